// SPDX-License-Identifier: MIT
#include "imagelist/ThumbnailDelegate.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>

#include "thumbnails/ThumbnailProvider.h"

ThumbnailDelegate::ThumbnailDelegate(ThumbnailProvider& provider, QObject* parent)
    : QStyledItemDelegate(parent), m_provider(provider)
{
}

ThumbnailSize ThumbnailDelegate::sizeFor(qreal pixelRatio)
{
    return kEdge * pixelRatio <= static_cast<int>(ThumbnailSize::Normal) ? ThumbnailSize::Normal : ThumbnailSize::Large;
}

QRect ThumbnailDelegate::thumbnailRect(const QRect& row)
{
    // The square sits kMargin in from the row's top-left corner: a row at (0, 100) puts it at (4,
    // 104), 64 by 64.
    return {row.left() + kMargin, row.top() + kMargin, kEdge, kEdge};
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The width is the text's; the height is the same for every row, whatever its text.
    const QSize text = QStyledItemDelegate::sizeHint(option, index);
    // Three margins sit left of the thumbnail, between it and the text, and right of the text. A
    // text 200 wide gives 276 by 72.
    return {kEdge + 3 * kMargin + text.width(), kEdge + 2 * kMargin};
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The selection and focus look of the style, without its own text.
    QStyleOptionViewItem look = option;
    // initStyleOption puts the model's display text, taken here as the picture's path, into
    // look.text. It is cleared before drawing so the style paints only background, selection and
    // focus, and the two text lines below are not drawn over by it.
    initStyleOption(&look, index);
    const QString path = look.text;
    look.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &look, painter, widget);

    // The pen, brush, font and smooth-scaling hint set below would otherwise carry over to
    // whatever this painter draws next.
    painter->save();
    paintThumbnail(painter, thumbnailRect(option.rect), path);
    paintTexts(painter, option, path);
    painter->restore();
}

void ThumbnailDelegate::paintThumbnail(QPainter* painter, const QRect& square, const QString& path) const
{
    // A high-density screen needs a bigger cached size for the same square. Without a device the
    // ratio is taken as 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const ThumbnailSize size = sizeFor(ratio);
    // A null image means the thumbnail is not ready yet or could not be made; failed() tells the
    // two apart.
    const QImage image = m_provider.thumbnail(path, size);
    if (image.isNull()) {
        const QColor frame = QApplication::palette().color(QPalette::Mid);
        painter->setPen(QPen(frame, 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        // Shrunk by one pixel so the 1-pixel frame stays inside the square rather than one pixel
        // past its right and bottom edges.
        painter->drawRect(square.adjusted(0, 0, -1, -1));
        if (m_provider.failed(path, size)) {
            painter->setPen(QPen(frame, 1));
            painter->drawLine(square.topLeft(), square.bottomRight());
            painter->drawLine(square.topRight(), square.bottomLeft());
        }
        return;
    }
    QSize shown = image.size();
    shown.scale(square.size(), Qt::KeepAspectRatio);
    // A 200×100 picture is scaled to 64×32, but a 40×30 one keeps its 40×30.
    if (image.width() <= square.width() && image.height() <= square.height())
        shown = image.size(); // a small picture is not blown up
    QRect target(QPoint(), shown);
    target.moveCenter(square.center());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}

void ThumbnailDelegate::paintTexts(QPainter* painter, const QStyleOptionViewItem& option, const QString& path) const
{
    const QFileInfo file(path);
    // Text starts past the left margin, the thumbnail and two more margins: 76 right of the row's
    // left edge.
    const int left = option.rect.left() + kEdge + 3 * kMargin;
    const QRect texts(left, option.rect.top() + kMargin, option.rect.right() - left - kMargin,
                      option.rect.height() - 2 * kMargin);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));

    QFont nameFont = option.font;
    nameFont.setBold(true);
    const QFontMetrics nameMetrics(nameFont);
    painter->setFont(nameFont);
    // The name line ends on the middle of the text area and the folder line starts there, so the
    // pair is centred vertically.
    const QRect nameLine(texts.left(), texts.center().y() - nameMetrics.height(), texts.width(), nameMetrics.height());
    painter->drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(file.fileName(), Qt::ElideMiddle, texts.width()));

    // The folder tells two pictures of one name apart; the middle of a long one goes.
    QFont folderFont = option.font;
    folderFont.setBold(false);
    const QFontMetrics folderMetrics(folderFont);
    painter->setFont(folderFont);
    const QRect folderLine(texts.left(), texts.center().y(), texts.width(), folderMetrics.height());
    painter->drawText(folderLine, Qt::AlignLeft | Qt::AlignVCenter,
                      folderMetrics.elidedText(file.path(), Qt::ElideMiddle, texts.width()));
}
