// SPDX-License-Identifier: MIT
#pragma once

#include <QWidgetItem>

// A control in one of the window's layouts, asking for its designed size: the size it was drawn at for the design
// font, grown with its own font and never smaller than the control needs. Below that, the layout may take it down to
// its compact height (the control's own minimum, or the height given), so that a small screen still holds every
// control.
class DesignedItem : public QWidgetItem
{
public:
    // designed: width and height at a font of designPoints points; 0 leaves that side to the control.
    // compactHeight: the least height for the design font, grown with the control's font; 0: the control's own.
    DesignedItem(QWidget* widget, QSize designed, qreal designPoints, int compactHeight = 0);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;

    // How much larger than designed the control's font is (1 at the design font).
    qreal fontScale() const;

private:
    int captionWidth() const;

    QSize m_designed;
    qreal m_designPoints;
    int m_compactHeight;
};
