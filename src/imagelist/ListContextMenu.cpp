// SPDX-License-Identifier: MIT
#include "imagelist/ListContextMenu.h"

#include <QMenu>

#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/ListPresentation.h"

ListContextMenu::ListContextMenu(ImageListView& view, ImageListController& controller, ListPresentation& presentation,
                                 QObject* parent)
    : QObject(parent), m_view(view), m_controller(controller), m_presentation(presentation)
{
    m_view.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_view, &QWidget::customContextMenuRequested, this, &ListContextMenu::open);
    connect(&m_view, &ImageListView::menuKeyPressed, this, &ListContextMenu::openAtCurrentRow);
}

std::unique_ptr<QMenu> ListContextMenu::makeMenu() const
{
    auto menu = std::make_unique<QMenu>(&m_view);
    menu->setObjectName(QStringLiteral("listMenu"));
    m_presentation.addViewItems(*menu);
    menu->addSeparator();
    m_controller.addSortActions(*menu);
    menu->addSeparator();
    m_controller.addDurationAction(*menu);
    m_controller.addRemoveAction(*menu);
    return menu;
}

// The menu pops up and the window goes on: it is deleted once it closes. A desktop that also sends its own menu
// request for the Menu key finds it open already.
void ListContextMenu::open(const QPoint& viewportPos)
{
    if (m_open && m_open->isVisible())
        return;
    m_open = makeMenu().release();
    m_open->setAttribute(Qt::WA_DeleteOnClose);
    m_open->popup(m_view.viewport()->mapToGlobal(viewportPos));
}

// From the keyboard the menu opens below the current row, or at the list's top when there is none in view.
void ListContextMenu::openAtCurrentRow()
{
    const QRect row = m_view.visualRect(m_view.currentIndex());
    const QRect shown = m_view.viewport()->rect();
    open(row.isValid() && shown.intersects(row) ? QPoint(row.left() + row.height() / 2, row.bottom())
                                                : shown.topLeft());
}
