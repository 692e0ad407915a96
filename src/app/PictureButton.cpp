// SPDX-License-Identifier: MIT
#include "app/PictureButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

PictureButton::PictureButton(QWidget* parent) : QPushButton(parent) {}

namespace {

constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
constexpr int kGap = 4; // between the picture and the caption

} // namespace

QRect PictureButton::contentRect() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

// The bevel's room around the contents; the style's own size for a button with a caption is a dialog button's,
// far wider than an arrow beside the list.
QSize PictureButton::around(QSize contents) const
{
    return contents + QSize(12, 10);
}

QSize PictureButton::sizeHint() const
{
    int widest = iconSize().width();
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = qMax(widest, fontMetrics().horizontalAdvance(QString(word).remove(QLatin1Char('&'))));
    const QRect caption = fontMetrics().boundingRect(QRect(0, 0, widest, 1000), kCaptionFlags, text());
    return around(QSize(widest, iconSize().height() + kGap + caption.height()));
}

QSize PictureButton::minimumSizeHint() const
{
    return around(iconSize());
}

// Too short for both (a window made small), the button shows its picture alone, as large as it fits.
bool PictureButton::showsPictureAlone() const
{
    const QRect content = contentRect();
    return content.height() <
           iconSize().height() + kGap + fontMetrics().boundingRect(content, kCaptionFlags, text()).height();
}

// Its caption hidden, the button names itself in its tip.
void PictureButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    setToolTip(showsPictureAlone() ? QString(text()).remove(QLatin1Char('&')) : QString());
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect content = contentRect();
    const int flags = kCaptionFlags;
    const QRect textBounds = fontMetrics().boundingRect(content, flags, text());
    const int gap = kGap;
    const bool pictureOnly = showsPictureAlone();
    const int side = qMin(iconSize().height(), content.height());
    const QSize picture = pictureOnly ? QSize(side, side) : iconSize();
    const int total = pictureOnly ? picture.height() : picture.height() + gap + textBounds.height();
    int top = content.top() + qMax(0, (content.height() - total) / 2);
    const int shift = isDown() ? style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this) : 0;
    top += shift;

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap pixmap = icon().pixmap(picture, devicePixelRatio(), mode);
    const QRect pictureRect(content.left() + (content.width() - picture.width()) / 2 + shift, top, picture.width(),
                            picture.height());
    painter.drawPixmap(pictureRect, pixmap);

    if (!pictureOnly) {
        const QRect textRect(content.left() + shift, top + picture.height() + gap, content.width(),
                             textBounds.height());
        painter.drawItemText(textRect, flags, option.palette, isEnabled(), text(), QPalette::ButtonText);
    }

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
