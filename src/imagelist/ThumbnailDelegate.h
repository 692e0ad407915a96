// SPDX-License-Identifier: MIT
#pragma once

#include <QStyledItemDelegate>

#include "thumbnails/ThumbnailCache.h"

class ThumbnailProvider;

// Draws a row of the list as a thumbnail beside the picture's file name, with its folder below. Every row has the
// same height, so the list lays 10,000 rows out without asking each one; only the rows being painted ask the provider
// for their thumbnails. Until a thumbnail arrives its place shows an empty frame; a picture that cannot be read shows
// a crossed one.
class ThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The thumbnail's square on screen, in the layout's units.
    static constexpr int kEdge = 64;
    static constexpr int kMargin = 4;

    explicit ThumbnailDelegate(ThumbnailProvider& provider, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The cached size whose pixels cover the square on a screen of this pixel ratio.
    static ThumbnailSize sizeFor(qreal pixelRatio);
    // Where the thumbnail of a row in this rectangle goes.
    static QRect thumbnailRect(const QRect& row);

private:
    void paintThumbnail(QPainter* painter, const QRect& square, const QString& path) const;
    void paintTexts(QPainter* painter, const QStyleOptionViewItem& option, const QString& path) const;

    ThumbnailProvider& m_provider;
};
