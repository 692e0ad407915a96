// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <memory>

class ImageListController;
class ImageListView;
class ListPresentation;
class QMenu;

// The list's context menu (a right-click, or Shift+F10 or the Menu key on the list, which open it at the current
// row). It is made anew each time it opens, so its items follow the list's state; each group of items is added by
// a function of its own. One is open at a time.
class ListContextMenu : public QObject
{
    Q_OBJECT
public:
    ListContextMenu(ImageListView& view, ImageListController& controller, ListPresentation& presentation,
                    QObject* parent = nullptr);

    // The menu as it would open now.
    std::unique_ptr<QMenu> makeMenu() const;

private:
    void open(const QPoint& viewportPos);
    void openAtCurrentRow();

    ImageListView& m_view;
    ImageListController& m_controller;
    ListPresentation& m_presentation;
    QPointer<QMenu> m_open;
};
