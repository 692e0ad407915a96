// SPDX-License-Identifier: MIT
// Draws the program icon in every installed size and the two arrow pictures of the Move Up / Move Down
// buttons, from the same shapes as the SVG files beside the PNGs. Run it after changing a shape:
//   cmake --build <build> --target pictoreel-drawicons && <build>/bin/pictoreel-drawicons <source>/resources
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>

namespace {

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

// The icon on its 256-unit grid, scaled to the target size.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);

    QLinearGradient back(0, 12, 0, 244);
    back.setColorAt(0, QColor(0x2f5a94));
    back.setColorAt(1, QColor(0x1a2d50));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(12, 12, 232, 232), 44, 44);

    p.setBrush(QColor(0x15161a));
    p.drawRoundedRect(QRectF(28, 56, 200, 144), 10, 10);
    p.setBrush(QColor(0xe9e4d8));
    for (int x = 40; x <= 200; x += 32) {
        p.drawRoundedRect(QRectF(x, 64, 16, 12), 3, 3);
        p.drawRoundedRect(QRectF(x, 180, 16, 12), 3, 3);
    }

    QLinearGradient sky(0, 86, 0, 170);
    sky.setColorAt(0, QColor(0x7cc8f2));
    sky.setColorAt(1, QColor(0xd8f1ff));
    p.setBrush(sky);
    p.drawRect(QRectF(40, 86, 176, 84));
    p.setBrush(QColor(0xffcf3a));
    p.drawEllipse(QPointF(176, 110), 13, 13);
    p.setBrush(QColor(0x3b9a4a));
    p.drawPolygon(polygon({{40, 170}, {88, 114}, {120, 146}, {150, 122}, {216, 170}}));
    p.setBrush(QColor(0x2b7538));
    p.drawPolygon(polygon({{40, 170}, {70, 140}, {112, 170}}));

    p.setPen(QPen(Qt::white, 6));
    p.setBrush(QColor(0xe2483d));
    p.drawEllipse(QPointF(190, 190), 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(polygon({{178, 170}, {178, 210}, {212, 190}}));
    return image;
}

// The arrow on its 32-unit grid; scale 2 and 3 make the pictures QIcon picks at 200 % and 300 %
// (move-up@2x.png, move-up@3x.png beside move-up.png).
QImage drawArrow(bool up, int scale)
{
    QImage image(32 * scale, 32 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QPolygonF arrow = polygon({{16, 2}, {30, 16}, {21, 16}, {21, 30}, {11, 30}, {11, 16}, {2, 16}});
    if (!up) {
        for (QPointF& point : arrow)
            point.setY(32 - point.y());
    }
    QPen pen(QColor(0x1b4f86), 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(QColor(0x2f7fd0));
    p.drawPolygon(arrow);
    return image;
}

bool save(const QImage& image, const QString& path)
{
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pictoreel-drawicons RESOURCES_FOLDER\n");
        return 2;
    }
    const QString resources = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        ok &= save(drawIcon(size), QStringLiteral("%1/icons/pictoreel-%2.png").arg(resources).arg(size));
    for (int scale : {1, 2, 3}) {
        const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("@%1x.png").arg(scale);
        ok &= save(drawArrow(true, scale), resources + QStringLiteral("/pictures/move-up") + suffix);
        ok &= save(drawArrow(false, scale), resources + QStringLiteral("/pictures/move-down") + suffix);
    }
    return ok ? 0 : 1;
}
