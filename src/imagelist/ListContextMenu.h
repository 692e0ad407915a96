// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPoint>

#include <memory>

class ImageListController;
class ImageListView;
class ListPresentation;
class QMenu;

// The list's context menu (a right-click, or the menu key, on the list). It is made anew each time it opens, so its
// items follow the list's state; each group of items is added by a function of its own.
class ListContextMenu : public QObject
{
    Q_OBJECT
public:
    ListContextMenu(ImageListView& view, ImageListController& controller, ListPresentation& presentation,
                    QObject* parent = nullptr);

    // The menu as it would open now.
    std::unique_ptr<QMenu> makeMenu() const;

private:
    void open(const QPoint& viewportPos) const;

    ImageListView& m_view;
    ImageListController& m_controller;
    ListPresentation& m_presentation;
};
