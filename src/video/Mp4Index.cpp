// SPDX-License-Identifier: MIT
#include "video/Mp4Index.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <climits>
#include <initializer_list>

namespace {

// Far beyond the index of any video a run makes (about 12 bytes a frame); a larger "moov" is not read into memory.
constexpr qint64 kLargestIndex = 64 * 1024 * 1024;

// A box's type and where its contents lie in the bytes read.
struct Box
{
    QByteArray type;
    qsizetype begin = 0;
    qsizetype end = 0;
    bool holds(qsizetype bytes) const { return end - begin >= bytes; }
};

quint16 be16(const QByteArray& b, qsizetype at)
{
    return qFromBigEndian<quint16>(b.constData() + at);
}

quint32 be32(const QByteArray& b, qsizetype at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

quint64 be64(const QByteArray& b, qsizetype at)
{
    return qFromBigEndian<quint64>(b.constData() + at);
}

// The size of the box whose header starts at `at` in `b`, with `room` bytes from there to the end of what holds it
// (which `b` need not hold); 0 when the header is cut short or malformed or the box overruns the room. *header is
// the header's length.
quint64 boxSize(const QByteArray& b, qsizetype at, quint64 room, qsizetype* header)
{
    if (b.size() - at < 8 || room < 8)
        return 0;
    quint64 size = be32(b, at);
    *header = 8;
    if (size == 1) {
        if (b.size() - at < 16)
            return 0;
        size = be64(b, at + 8);
        *header = 16;
    } else if (size == 0) {
        size = room; // up to the end of what holds it
    }
    return size >= quint64(*header) && size <= room ? size : 0;
}

// The boxes directly inside [begin, end), up to the first malformed one.
QList<Box> children(const QByteArray& b, qsizetype begin, qsizetype end)
{
    QList<Box> boxes;
    qsizetype header = 0;
    for (qsizetype at = begin; const quint64 size = boxSize(b, at, quint64(end - at), &header); at += qsizetype(size))
        boxes.append({b.mid(at + 4, 4), at + header, at + qsizetype(size)});
    return boxes;
}

// The first box of each type along the path, from inside `box`.
std::optional<Box> descend(const QByteArray& b, Box box, std::initializer_list<const char*> path)
{
    for (const char* type : path) {
        bool found = false;
        for (const Box& inner : children(b, box.begin, box.end)) {
            if (inner.type == type) {
                box = inner;
                found = true;
                break;
            }
        }
        if (!found)
            return std::nullopt;
    }
    return box;
}

// The movie header ("mvhd", a full box): 32-bit times in version 0, 64-bit ones in version 1.
double movieSeconds(const QByteArray& b, const Box& mvhd)
{
    const bool wide = mvhd.holds(1) && b[mvhd.begin] == 1;
    if (!mvhd.holds(wide ? 32 : 20))
        return 0;
    const qsizetype timescaleAt = mvhd.begin + (wide ? 20 : 12);
    const quint32 timescale = be32(b, timescaleAt);
    const quint64 duration = wide ? be64(b, timescaleAt + 4) : be32(b, timescaleAt + 4);
    return timescale ? double(duration) / timescale : 0;
}

// The track's rate from its media header's time scale ("mdhd", a full box) and the samples' durations ("stts": a
// run of samples of one duration per entry): 0 unless one duration holds for all.
double trackRate(const QByteArray& b, const Box& trak, const Box& table)
{
    const auto header = descend(b, trak, {"mdia", "mdhd"});
    const auto times = descend(b, table, {"stts"});
    if (!header || !times || !header->holds(24) || !times->holds(16) || be32(b, times->begin + 4) != 1)
        return 0;
    const bool wide = b[header->begin] == 1;
    if (wide && !header->holds(32))
        return 0;
    const quint32 timescale = be32(b, header->begin + (wide ? 20 : 12));
    const quint32 duration = be32(b, times->begin + 12);
    return timescale && duration ? double(timescale) / duration : 0;
}

// ffprobe's names of the codes (ISO/IEC 23091-2) a video is commonly described with; another code as its number.
QString colourName(quint16 code, int kind) // kind: 0 primaries, 1 transfer, 2 matrix
{
    switch (code) {
    case 1:
        return QStringLiteral("bt709");
    case 2:
        return QStringLiteral("unknown");
    case 5:
        return kind == 1 ? QStringLiteral("gamma28") : QStringLiteral("bt470bg");
    case 6:
        return QStringLiteral("smpte170m");
    default:
        return QString::number(code);
    }
}

// The colour description among the boxes after the sample entry's 78 bytes of fields: "colr" of type "nclx" holds
// the primaries, transfer and matrix codes and the full-range flag.
QString sampleColour(const QByteArray& b, const Box& entry)
{
    if (!entry.holds(78))
        return {};
    for (const Box& box : children(b, entry.begin + 78, entry.end)) {
        if (box.type == "colr" && box.holds(11) && b.mid(box.begin, 4) == "nclx") {
            const bool full = (uchar(b[box.begin + 10]) & 0x80) != 0;
            return colourName(be16(b, box.begin + 4), 0) + QLatin1Char('/') + colourName(be16(b, box.begin + 6), 1) +
                   QLatin1Char('/') + colourName(be16(b, box.begin + 8), 2) + QLatin1Char('/') +
                   (full ? QStringLiteral("pc") : QStringLiteral("tv"));
        }
    }
    return {};
}

std::optional<Mp4Index::Summary> videoTrack(const QByteArray& b, const Box& trak)
{
    // The handler ("hdlr", a full box) names the track's kind after 4 bytes of nothing.
    const auto handler = descend(b, trak, {"mdia", "hdlr"});
    if (!handler || !handler->holds(12) || b.mid(handler->begin + 8, 4) != "vide")
        return std::nullopt;
    const auto table = descend(b, trak, {"mdia", "minf", "stbl"});
    const auto descriptions = table ? descend(b, *table, {"stsd"}) : std::nullopt;
    const auto sizes = table ? descend(b, *table, {"stsz"}) : std::nullopt;
    // "stsd": full box, entry count, then the first sample entry: its header, 24 bytes, width and height.
    // "stsz": full box, the one size of every sample (or 0), the sample count.
    if (!descriptions || !sizes || !descriptions->holds(8 + 8 + 28) || !sizes->holds(12))
        return std::nullopt;
    const qsizetype entry = descriptions->begin + 8;
    const quint32 sampleSize = be32(b, sizes->begin + 4), count = be32(b, sizes->begin + 8);
    // Without one size for all, each sample's size follows.
    if (count > quint32(INT_MAX) || (!sampleSize && !sizes->holds(12 + 4 * qsizetype(count))))
        return std::nullopt;
    Mp4Index::Summary summary;
    summary.size = QSize(be16(b, entry + 8 + 24), be16(b, entry + 8 + 26));
    summary.frames = int(count);
    summary.framesPerSecond = trackRate(b, trak, *table);
    if (const QList<Box> entries = children(b, descriptions->begin + 8, descriptions->end); !entries.isEmpty())
        summary.colour = sampleColour(b, entries.first());
    summary.sampleBytes = quint64(sampleSize) * count;
    for (qsizetype i = 0; !sampleSize && i < qsizetype(count); ++i)
        summary.sampleBytes += be32(b, sizes->begin + 12 + 4 * i);
    return summary;
}

} // namespace

std::optional<Mp4Index::Summary> Mp4Index::fromMovie(const QByteArray& movie)
{
    std::optional<Summary> summary;
    for (const Box& box : children(movie, 0, movie.size())) {
        if (box.type == "trak" && !summary)
            summary = videoTrack(movie, box);
    }
    if (!summary)
        return std::nullopt;
    if (const auto header = descend(movie, Box{"moov", 0, movie.size()}, {"mvhd"}))
        summary->seconds = movieSeconds(movie, *header);
    return summary;
}

std::optional<Mp4Index::Summary> Mp4Index::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    QByteArray movie;
    quint64 mediaBytes = 0;
    // Every top-level box must lie whole within the file (a file cut short is not confirmed here); only their
    // headers are read on the way, but for the index's.
    for (qint64 at = 0; at < fileSize;) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray head = file.read(16);
        qsizetype header = 0;
        const quint64 whole = boxSize(head, 0, quint64(fileSize - at), &header);
        if (!whole)
            return std::nullopt;
        const QByteArray type = head.mid(4, 4);
        if (type == "mdat")
            mediaBytes += whole - quint64(header);
        if (type == "moov" && movie.isNull()) {
            const qint64 length = qint64(whole) - header;
            if (length > kLargestIndex || !file.seek(at + header))
                return std::nullopt;
            movie = file.read(length);
            if (movie.size() != length)
                return std::nullopt;
        }
        at += qint64(whole);
    }
    auto summary = movie.isNull() ? std::nullopt : fromMovie(movie);
    // The samples the index lists must be in the file: a video whose media data was cut short is not the one asked.
    if (!summary || summary->sampleBytes > mediaBytes)
        return std::nullopt;
    return summary;
}
