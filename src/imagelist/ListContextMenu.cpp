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
}

std::unique_ptr<QMenu> ListContextMenu::makeMenu() const
{
    auto menu = std::make_unique<QMenu>(&m_view);
    menu->setObjectName(QStringLiteral("listMenu"));
    m_presentation.addViewItems(*menu);
    menu->addSeparator();
    m_controller.addSortActions(*menu);
    return menu;
}

// The menu pops up and the window goes on: it is deleted once it closes.
void ListContextMenu::open(const QPoint& viewportPos) const
{
    QMenu* menu = makeMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_view.viewport()->mapToGlobal(viewportPos));
}
