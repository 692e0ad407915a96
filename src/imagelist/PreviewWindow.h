// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class ThumbnailProvider;

// A window of its own showing one picture of the list large, with its path and pixel size. The picture is decoded
// on the provider's workers once the selection has rested on it for a moment (a decoding under way cannot be called
// back, so holding an arrow key down must not queue one per picture passed); its thumbnail stands in until then. The
// arrow keys ask for the previous or next row of the list (the list's selection moves, and the window follows it);
// Escape and Space close it.
class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewWindow(ThumbnailProvider& provider, QWidget* parent = nullptr);

    void showPicture(const QString& path);
    QString path() const { return m_path; }
    // The path and the pixel size, as shown.
    QString text() const;
    // True once the picture itself (not its stand-in) is shown.
    bool hasPicture() const { return m_decoded; }

signals:
    // -1: the row before, 1: the row after.
    void stepRequested(int step);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void requestDecoding();
    void pictureArrived(const QString& path, const QImage& image, QSize pictureSize);
    void updateText(QSize pictureSize, bool failed);

    ThumbnailProvider& m_provider;
    QLabel* m_text;
    QTimer* m_restTimer;
    QString m_path;
    QImage m_image;
    bool m_decoded = false;
    bool m_placed = false; // brought inside the screen's free area when it was first shown
};
