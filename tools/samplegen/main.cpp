// SPDX-License-Identifier: MIT
// pictoreel-samplegen: draws deterministic pictures with real detail (gradients, shapes, text, noise) for the
// sample folder, the tests and the benchmarks. Flat colour would flatter every encoder, so every picture has
// texture everywhere.
//
//   pictoreel-samplegen --out DIR --size WxH [--count N] [--seed S] [--alpha] [--prefix NAME] [--start K]
//   pictoreel-samplegen --samples DIR      (the pictures of the Samples folder)
//   pictoreel-samplegen --pointers DIR     (HAND-M.CUR and drag.ico, each at 32, 64 and 96 pixels)

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTextStream>

#include <cmath>

namespace {

// A smooth colour field with a ripple, so that nothing is flat; with alpha, a soft transparent vignette toward the
// corners.
void drawColourField(QImage& image, QRandomGenerator& rng, bool alpha)
{
    const int width = image.width(), height = image.height();
    const double fx = 2.0 + rng.bounded(6), fy = 2.0 + rng.bounded(6), phase = rng.bounded(628) / 100.0;
    const int hueBase = rng.bounded(360);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double ripple = std::sin(u * fx * 6.283 + phase) * std::cos(v * fy * 6.283);
            const int hue = (hueBase + int(u * 120 + v * 60 + ripple * 25) + 360) % 360;
            const int sat = 120 + int(60 * ripple) + int((x ^ y) & 15);
            const int val = 150 + int(70 * v * (1 - u)) + int(((x * 7 + y * 13) % 23));
            QColor c = QColor::fromHsv(hue, qBound(0, sat, 255), qBound(0, val, 255));
            int a = 255;
            if (alpha) {
                const double dx = u - 0.5, dy = v - 0.5;
                a = qBound(0, int(255 * (1.2 - 2.2 * std::sqrt(dx * dx + dy * dy))), 255);
            }
            line[x] = qRgba(c.red(), c.green(), c.blue(), a);
        }
    }
}

// Ellipses, rounded boxes and open curves in random colours, a little transparent, over the field.
void drawShapes(QPainter& p, QRandomGenerator& rng, int width, int height)
{
    const int shapes = 12 + rng.bounded(12);
    for (int i = 0; i < shapes; ++i) {
        QColor c =
            QColor::fromHsv(rng.bounded(360), 100 + rng.bounded(155), 80 + rng.bounded(175), 110 + rng.bounded(145));
        p.setPen(QPen(c.darker(150), 1 + rng.bounded(std::max(2, width / 200))));
        p.setBrush(c);
        const int w = 10 + rng.bounded(std::max(11, width / 4)), h = 10 + rng.bounded(std::max(11, height / 4));
        const int x = rng.bounded(std::max(1, width - w / 2)), y = rng.bounded(std::max(1, height - h / 2));
        switch (i % 3) {
        case 0:
            p.drawEllipse(x, y, w, h);
            break;
        case 1:
            p.drawRoundedRect(x, y, w, h, 8, 8);
            break;
        default: {
            QPainterPath path;
            path.moveTo(x, y + h);
            path.cubicTo(x + w / 3, y - h / 2, x + 2 * w / 3, y + 3 * h / 2, x + w, y);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        }
    }
}

QImage drawPicture(int width, int height, quint32 seed, bool alpha, const QString& caption)
{
    QRandomGenerator rng(seed);
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    drawColourField(image, rng, alpha);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawShapes(p, rng, width, height);
    if (!caption.isEmpty()) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setBold(true);
        font.setPixelSize(std::max(10, height / 9));
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 230));
        p.drawText(image.rect().adjusted(0, 0, 0, -height / 12), Qt::AlignHCenter | Qt::AlignBottom, caption);
    }
    p.end();
    return image;
}

// A pointing hand and a dragged sheet on a 32-unit grid, drawn as outlines so they read on any background;
// scale 2 and 3 draw the same shapes for screens at 200 % and 300 %.
QImage drawPointer(bool hand, int scale)
{
    QImage image(32 * scale, 32 * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::white);
    if (hand) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(QRectF(9, 1.5, 5, 16), 2.5, 2.5);    // index finger
        path.addRoundedRect(QRectF(14, 9, 4.5, 9), 2.2, 2.2);    // middle finger
        path.addRoundedRect(QRectF(18.5, 10, 4.5, 9), 2.2, 2.2); // ring finger
        path.addRoundedRect(QRectF(23, 11.5, 4, 8), 2, 2);       // little finger
        path.addRoundedRect(QRectF(4, 13, 7, 4.5), 2.2, 2.2);    // thumb
        path.addRoundedRect(QRectF(8, 14, 19, 15.5), 5, 5);      // palm
        p.drawPath(path.simplified());
    } else {
        p.drawRect(QRectF(6.5, 3.5, 17, 22));
        p.setPen(QPen(QColor(40, 90, 170), 1.5));
        for (int y = 9; y <= 20; y += 4)
            p.drawLine(QPointF(9.5, y), QPointF(20.5, y));
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(40, 90, 170));
        p.drawRect(QRectF(17.5, 20.5, 10, 8));
    }
    p.end();
    return image;
}

// Qt writes one picture per icon file; a file with several sizes is their entries in one directory, each
// picture's data moved along. A cursor file is the same with type 2 and each entry's hot spot (given for
// 32 x 32, scaled with the picture) where an icon keeps its planes and bit count.
bool savePointer(bool hand, const QString& path, bool cursor, int hotX, int hotY)
{
    const int scales[] = {1, 2, 3};
    const int count = int(std::size(scales));
    QByteArray directory(6, '\0');
    directory[2] = char(cursor ? 2 : 1);
    directory[4] = char(count);
    QByteArray data;
    for (int scale : scales) {
        QByteArray single;
        QBuffer buffer(&single);
        buffer.open(QIODevice::WriteOnly);
        if (!drawPointer(hand, scale).save(&buffer, "ICO"))
            return false;
        QByteArray entry = single.mid(6, 16);
        const quint32 offset = quint32(6 + 16 * count + data.size());
        for (int i = 0; i < 4; ++i)
            entry[12 + i] = char((offset >> (8 * i)) & 0xff);
        if (cursor) {
            entry[4] = char(hotX * scale);
            entry[5] = 0;
            entry[6] = char(hotY * scale);
            entry[7] = 0;
        }
        directory.append(entry);
        data.append(single.mid(6 + 16));
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(directory + data) == directory.size() + data.size();
}

bool save(const QImage& image, const QString& path)
{
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

int writePointers(const QDir& dir)
{
    dir.mkpath(".");
    if (!savePointer(true, dir.filePath("HAND-M.CUR"), true, 11, 2) ||
        !savePointer(false, dir.filePath("drag.ico"), false, 0, 0)) {
        QTextStream(stderr) << "cannot write the pointer files\n";
        return 1;
    }
    return 0;
}

int writeSamples(const QDir& dir)
{
    dir.mkpath(".");
    struct Sample
    {
        const char* name;
        int w, h;
        bool alpha;
        const char* caption;
    };
    const Sample samples[] = {
        {"01-harbour.png", 960, 540, false, "Harbour"},    {"02-tower.png", 480, 720, false, "Tower"},
        {"03-tile.png", 600, 600, false, "Tile"},          {"04-badge.png", 512, 512, true, "Badge"},
        {"05-panorama.png", 1280, 400, false, "Panorama"}, {"06-meadow.png", 800, 600, false, "Meadow"},
    };
    quint32 seed = 11;
    for (const Sample& s : samples) {
        if (!save(drawPicture(s.w, s.h, seed++, s.alpha, QString::fromLatin1(s.caption)),
                  dir.filePath(QString::fromLatin1(s.name))))
            return 1;
    }
    return 0;
}

// A numbered set of pictures of one size, for the tests and the benchmarks.
int writeSet(const QCommandLineParser& parser)
{
    const QStringList wh = parser.value("size").split('x');
    const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
    if (w <= 0 || h <= 0) {
        QTextStream(stderr) << "bad --size\n";
        return 2;
    }
    const QDir dir(parser.value("out"));
    dir.mkpath(".");
    const int count = parser.value("count").toInt();
    const int start = parser.value("start").toInt();
    const quint32 seed = parser.value("seed").toUInt();
    for (int i = 0; i < count; ++i) {
        const QString name =
            QStringLiteral("%1%2.png").arg(parser.value("prefix")).arg(start + i, 4, 10, QLatin1Char('0'));
        if (!save(drawPicture(w, h, seed + i, parser.isSet("alpha"), QString()), dir.filePath(name)))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"out", "Output folder.", "dir"});
    parser.addOption({"size", "Picture size WxH.", "size"});
    parser.addOption({"count", "Number of pictures.", "n", "1"});
    parser.addOption({"seed", "Seed of the first picture.", "s", "1"});
    parser.addOption({"alpha", "Pictures with transparency."});
    parser.addOption({"prefix", "File name prefix.", "name", "picture"});
    parser.addOption({"start", "Number of the first file.", "k", "1"});
    parser.addOption({"samples", "Draw the Samples folder into dir.", "dir"});
    parser.addOption({"pointers", "Draw HAND-M.CUR and drag.ico into dir.", "dir"});
    parser.process(app);

    if (parser.isSet("pointers"))
        return writePointers(QDir(parser.value("pointers")));
    if (parser.isSet("samples"))
        return writeSamples(QDir(parser.value("samples")));
    if (!parser.isSet("out") || !parser.isSet("size")) {
        parser.showHelp(2);
    }
    return writeSet(parser);
}
