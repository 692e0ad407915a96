// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class ThumbnailProvider;

// The larger picture shown while the pointer rests on a row of the thumbnail list, like a tooltip: the large cached
// thumbnail with the picture's full path and its size in pixels below. It never takes the focus; the list hides it
// when the pointer leaves the row, a button is pressed or the list scrolls.
class PicturePopup : public QFrame
{
    Q_OBJECT
public:
    explicit PicturePopup(ThumbnailProvider& provider, QWidget* parent = nullptr);

    // Shows the popup for this picture near a point of the screen; what is not at hand yet follows when it arrives.
    void showFor(const QString& path, const QPoint& globalPos);
    QString path() const { return m_path; }
    // The path and the pixel size, as shown.
    QString text() const;

    // "4032 × 3024 pixels"; empty for an invalid size.
    static QString sizeText(QSize size);

private:
    void refresh();

    ThumbnailProvider& m_provider;
    QLabel* m_picture;
    QLabel* m_text;
    QString m_path;
};
