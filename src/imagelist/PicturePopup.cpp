// SPDX-License-Identifier: MIT
#include "imagelist/PicturePopup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "thumbnails/ThumbnailProvider.h"

namespace {

// The enum's value is used as the pixel edge of the thumbnail.
constexpr ThumbnailSize kPopupSize = ThumbnailSize::Large;

} // namespace

PicturePopup::PicturePopup(ThumbnailProvider& provider, QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint), m_provider(provider), m_picture(new QLabel(this)),
      m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("picturePopup"));
    // Together with the ToolTip window flag, this keeps the keyboard focus on the list.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    m_picture->setAlignment(Qt::AlignCenter);
    const int edge = static_cast<int>(kPopupSize);
    // Half the edge keeps the popup from shrinking to a sliver while its thumbnail is still
    // missing.
    m_picture->setMinimumSize(edge / 2, edge / 2);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setForegroundRole(QPalette::ToolTipText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_picture);
    layout->addWidget(m_text);
    connect(&m_provider, &ThumbnailProvider::thumbnailReady, this, [this](const QString& path) {
        // A thumbnail arriving late refreshes the popup only if it is still showing that path.
        if (path == m_path && isVisible())
            refresh();
    });
}

QString PicturePopup::sizeText(QSize size)
{
    if (!size.isValid())
        return {};
    // Example: 4032 by 3024 gives "4032 × 3024 pixels".
    return QStringLiteral("%1 × %2 pixels").arg(size.width()).arg(size.height());
}

QString PicturePopup::text() const
{
    return m_text->text();
}

void PicturePopup::showFor(const QString& path, const QPoint& globalPos)
{
    m_path = path;
    // Refreshing first runs adjustSize, so the placement below uses the popup's new width and
    // height.
    refresh();
    // Below and to the right of the pointer, as a tooltip sits, but kept on the screen.
    QPoint place = globalPos + QPoint(16, 16);
    if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect room = screen->availableGeometry();
        place.setX(qMin(place.x(), room.right() - width()));
        // Example: the pointer is at y 1000, the popup is 300 high and the bottom is 1079. 1016 +
        // 300 passes the bottom, so the popup goes to y 684, above the pointer.
        if (place.y() + height() > room.bottom())
            place.setY(globalPos.y() - 16 - height());
    }
    move(place);
    show();
}

void PicturePopup::refresh()
{
    const QImage image = m_provider.thumbnail(m_path, kPopupSize);
    // A null image means the thumbnail is not at hand yet, so the label is cleared until
    // thumbnailReady.
    if (image.isNull()) {
        m_picture->clear();
    } else {
        QPixmap pixmap = QPixmap::fromImage(image);
        // A thumbnail of 256 pixels fills 128 points on a screen of two pixels per point, sharp.
        pixmap.setDevicePixelRatio(qMax(1.0, devicePixelRatioF()));
        m_picture->setPixmap(pixmap);
    }
    QString lines = m_path;
    const QString size = sizeText(m_provider.pictureSize(m_path));
    // The pixel size comes first. The failure note appears only when no size is known.
    if (!size.isEmpty())
        lines += QLatin1Char('\n') + size;
    else if (m_provider.failed(m_path, kPopupSize))
        lines += QStringLiteral("\nnot a picture this program reads");
    m_text->setText(lines);
    // Fits the frame to the new picture and text.
    adjustSize();
}
