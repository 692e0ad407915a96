// SPDX-License-Identifier: MIT
#include "imagelist/PreviewWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "imagelist/PicturePopup.h"
#include "thumbnails/ThumbnailProvider.h"

PreviewWindow::PreviewWindow(ThumbnailProvider& provider, QWidget* parent)
    : QWidget(parent, Qt::Window), m_provider(provider), m_text(new QLabel(this)), m_restTimer(new QTimer(this))
{
    m_restTimer->setSingleShot(true);
    m_restTimer->setInterval(150);
    connect(m_restTimer, &QTimer::timeout, this, &PreviewWindow::requestDecoding);
    setObjectName(QStringLiteral("PreviewWindow"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 240);
    resize(960, 720);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(m_text);
    connect(&m_provider, &ThumbnailProvider::pictureReady, this, &PreviewWindow::pictureArrived);
    connect(&m_provider, &ThumbnailProvider::thumbnailReady, this, [this](const QString& path) {
        if (path == m_path && !m_decoded) {
            m_image = m_provider.thumbnail(path, ThumbnailSize::Normal);
            update();
        }
    });
}

QString PreviewWindow::text() const
{
    return m_text->text();
}

void PreviewWindow::showPicture(const QString& path)
{
    if (path == m_path && m_decoded)
        return;
    m_path = path;
    m_decoded = false;
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - Preview"));
    // The list's thumbnail (at hand in the thumbnail look) while the picture itself is decoded.
    m_image = m_provider.thumbnail(path, ThumbnailSize::Normal);
    updateText(m_provider.pictureSize(path), false);
    m_restTimer->start();
    update();
}

void PreviewWindow::requestDecoding()
{
    // Decoded to the screen's size, so a larger window needs no second decoding.
    QSize bounds(1920, 1080);
    if (const QScreen* shown = screen())
        bounds = shown->availableSize() * shown->devicePixelRatio();
    m_provider.requestPicture(m_path, bounds);
}

void PreviewWindow::pictureArrived(const QString& path, const QImage& image, QSize pictureSize)
{
    // An answer for a picture the selection has since left is of no use.
    if (path != m_path)
        return;
    m_decoded = true;
    if (!image.isNull())
        m_image = image;
    updateText(pictureSize, image.isNull());
    update();
}

void PreviewWindow::updateText(QSize pictureSize, bool failed)
{
    QString lines = m_path;
    if (failed)
        lines += QStringLiteral("\nnot a picture this program reads");
    else if (pictureSize.isValid())
        lines += QLatin1Char('\n') + PicturePopup::sizeText(pictureSize);
    m_text->setText(lines);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Space:
        close();
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        emit stepRequested(-1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        emit stepRequested(1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The first time it shows, the window opens whole inside the free area of the list's screen, centred, with room for its
// title bar: on a small screen or at a large scale its usual size would reach under the panel.
void PreviewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const QScreen* shown = screen();
    if (m_placed || !shown)
        return;
    m_placed = true;
    const int titleBar = 2 * fontMetrics().height();
    const QRect area = shown->availableGeometry().adjusted(0, titleBar, 0, 0);
    const QSize size = this->size().boundedTo(area.size() * 0.95).expandedTo(minimumSize()).boundedTo(area.size());
    QRect place(QPoint(), size);
    place.moveCenter(area.center());
    setGeometry(place);
}

// The picture as large as the window allows above its text, its shape kept, on a dark ground.
void PreviewWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect room(0, 0, width(), height() - m_text->height());
    painter.fillRect(rect(), QColor(32, 32, 32));
    if (m_image.isNull())
        return;
    QSize shown = m_image.deviceIndependentSize().toSize();
    shown.scale(room.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), shown);
    target.moveCenter(room.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}
