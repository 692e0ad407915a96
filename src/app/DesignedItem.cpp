// SPDX-License-Identifier: MIT
#include "app/DesignedItem.h"

#include <QFontInfo>
#include <QPushButton>
#include <QWidget>

DesignedItem::DesignedItem(QWidget* widget, QSize designed, qreal designPoints, int compactHeight)
    : QWidgetItem(widget), m_designed(designed), m_designPoints(designPoints), m_compactHeight(compactHeight)
{
}

qreal DesignedItem::fontScale() const
{
    return qMax(1.0, QFontInfo(widget()->font()).pointSizeF() / m_designPoints);
}

// A button's caption with a little room each side: the style asks for a dialog button's width for any caption,
// far wider than a "?" or "..." was drawn.
int DesignedItem::captionWidth() const
{
    const auto* button = qobject_cast<const QPushButton*>(widget());
    if (!button || !button->icon().isNull())
        return QWIDGETSIZE_MAX;
    return button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))) + 12;
}

QSize DesignedItem::sizeHint() const
{
    if (isEmpty())
        return {0, 0};
    const qreal scale = fontScale();
    const QSize designed(qRound(m_designed.width() * scale), qRound(m_designed.height() * scale));
    // A control that takes the window's growth (the list) asks for its designed size alone: its own wish is a
    // guess of Qt's. The others never ask for less than their contents need.
    const QSizePolicy policy = widget()->sizePolicy();
    const bool grows =
        (policy.horizontalPolicy() & QSizePolicy::ExpandFlag) && (policy.verticalPolicy() & QSizePolicy::ExpandFlag);
    QSize own = grows ? QWidgetItem::minimumSize() : QWidgetItem::sizeHint();
    own.setWidth(qMin(own.width(), captionWidth()));
    return own.expandedTo(designed).boundedTo(maximumSize());
}

QSize DesignedItem::minimumSize() const
{
    if (isEmpty())
        return {0, 0};
    QSize least = QWidgetItem::minimumSize();
    least.setWidth(qMax(widget()->minimumWidth(), qMin(least.width(), captionWidth())));
    if (m_compactHeight > 0)
        least.setHeight(qMax(widget()->minimumHeight(), qRound(m_compactHeight * fontScale())));
    return least;
}

// A control grows with the window only where it is meant to (the list, the wide rows); the others keep their
// designed height however tall the window is.
QSize DesignedItem::maximumSize() const
{
    QSize most = QWidgetItem::maximumSize();
    if (!(widget()->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) && m_designed.height() > 0)
        most.setHeight(
            qMin(most.height(), qMax(QWidgetItem::sizeHint().height(), qRound(m_designed.height() * fontScale()))));
    return most;
}
