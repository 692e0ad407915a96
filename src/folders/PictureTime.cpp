// SPDX-License-Identifier: MIT
#include "folders/PictureTime.h"

#include "platform/Descriptors.h"

#include <QFile>

namespace {

// What one picture may cost at most: an EXIF block, chunk or HEIF meta box is read only up to this size, and no more
// directory entries, segments, chunks or boxes than these are walked.
constexpr qint64 kMaxBlock = 1024 * 1024;
constexpr int kMaxEntries = 512;
constexpr int kMaxBoxes = 256;

constexpr quint16 kExifPointer = 0x8769;
constexpr quint16 kDateTimeOriginal = 0x9003;
constexpr quint16 kOffsetTimeOriginal = 0x9011;
constexpr quint16 kAscii = 2;
constexpr quint16 kLong = 4;

// Big- or little-endian numbers out of bytes, every read checked against their end.
struct Bytes
{
    QByteArray data;
    bool littleEndian = false;

    bool has(qint64 at, qint64 n) const { return at >= 0 && n >= 0 && at <= data.size() && n <= data.size() - at; }
    quint64 number(qint64 at, int n) const
    {
        quint64 v = 0;
        for (int i = 0; i < n; ++i) {
            const quint64 byte = uchar(data.at(at + (littleEndian ? n - 1 - i : i)));
            v = (v << 8) | byte;
        }
        return v;
    }
    bool u16(qint64 at, quint16& v) const
    {
        if (!has(at, 2))
            return false;
        v = quint16(number(at, 2));
        return true;
    }
    bool u32(qint64 at, quint32& v) const
    {
        if (!has(at, 4))
            return false;
        v = quint32(number(at, 4));
        return true;
    }
    // A number of 2 or 4 bytes (an item's ID, a count).
    bool sized4or2(qint64 at, int n, quint64& v) const
    {
        if ((n != 2 && n != 4) || !has(at, n))
            return false;
        v = number(at, n);
        return true;
    }
    // A number of 0, 4 or 8 bytes (the sizes a HEIF item location gives).
    bool sized(qint64 at, int n, quint64& v) const
    {
        if (n != 0 && n != 4 && n != 8)
            return false;
        if (!has(at, n))
            return false;
        v = number(at, n);
        return true;
    }
};

// One TIFF directory entry: its type, count, and where its value is (inline or at an offset).
struct Entry
{
    quint16 type = 0;
    quint32 count = 0;
    quint32 valueAt = 0; // offset of the value within the TIFF structure
};

// A TIFF structure read through a reader: the header at 0, every offset from there.
class TiffReader
{
public:
    explicit TiffReader(const PictureTime::Reader& read) : m_read(read) {}

    bool open()
    {
        m_head.data = m_read(0, 8);
        if (m_head.data.size() < 8)
            return false;
        if (m_head.data.startsWith("II"))
            m_head.littleEndian = true;
        else if (!m_head.data.startsWith("MM"))
            return false;
        quint16 magic = 0;
        return m_head.u16(2, magic) && magic == 42 && m_head.u32(4, m_firstDirectory);
    }
    quint32 firstDirectory() const { return m_firstDirectory; }

    std::optional<Entry> find(quint32 directory, quint16 tag) const
    {
        Bytes count{m_read(directory, 2), m_head.littleEndian};
        quint16 n = 0;
        if (!count.u16(0, n) || n > kMaxEntries)
            return {};
        Bytes entries{m_read(qint64(directory) + 2, qint64(n) * 12), m_head.littleEndian};
        for (int i = 0; i < n; ++i) {
            quint16 entryTag = 0;
            Entry e;
            if (!entries.u16(i * 12, entryTag) || !entries.u16(i * 12 + 2, e.type) || !entries.u32(i * 12 + 4, e.count))
                return {};
            if (entryTag != tag)
                continue;
            const qint64 size = qint64(e.count) * (e.type == kLong ? 4 : 1);
            if (size <= 4)
                e.valueAt = directory + 2 + i * 12 + 8;
            else if (!entries.u32(i * 12 + 8, e.valueAt))
                return {};
            return e;
        }
        return {};
    }

    std::optional<quint32> offsetValue(const Entry& e) const
    {
        Bytes value{m_read(e.valueAt, 4), m_head.littleEndian};
        quint32 v = 0;
        if (e.type != kLong || e.count != 1 || !value.u32(0, v))
            return {};
        return v;
    }

    // An ASCII value up to its first NUL; none when it is not ASCII, too long or cut off.
    std::optional<QByteArray> text(const Entry& e) const
    {
        if (e.type != kAscii || e.count == 0 || e.count > 64)
            return {};
        const QByteArray bytes = m_read(e.valueAt, e.count);
        if (bytes.size() != qint64(e.count))
            return {};
        const qsizetype nul = bytes.indexOf('\0');
        return nul < 0 ? bytes : bytes.left(nul);
    }

private:
    const PictureTime::Reader& m_read;
    Bytes m_head;
    quint32 m_firstDirectory = 0;
};

// "YYYY:MM:DD HH:MM:SS" with an offset "+HH:MM" / "-HH:MM" (or none: the machine's local time).
std::optional<QDateTime> timeOf(const QByteArray& stamp, const QByteArray& offset)
{
    const QDateTime local =
        QDateTime::fromString(QString::fromLatin1(stamp.left(19)), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!local.isValid())
        return {};
    if (offset.size() >= 6 && (offset[0] == '+' || offset[0] == '-') && offset[3] == ':') {
        bool hoursOk = false;
        bool minutesOk = false;
        const int hours = offset.mid(1, 2).toInt(&hoursOk);
        const int minutes = offset.mid(4, 2).toInt(&minutesOk);
        if (hoursOk && minutesOk && hours <= 14 && minutes < 60) {
            const int seconds = (offset[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
            return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, seconds);
        }
    }
    return local;
}

PictureTime::Reader readerOf(const QByteArray& bytes)
{
    return [&bytes](qint64 offset, qint64 length) {
        if (offset < 0 || offset >= bytes.size() || length <= 0)
            return QByteArray();
        return bytes.mid(offset, qMin(length, kMaxBlock));
    };
}

} // namespace

std::optional<QDateTime> PictureTime::fromTiff(const Reader& read)
{
    TiffReader tiff(read);
    if (!tiff.open())
        return {};
    const std::optional<Entry> pointer = tiff.find(tiff.firstDirectory(), kExifPointer);
    const std::optional<quint32> exif = pointer ? tiff.offsetValue(*pointer) : std::nullopt;
    if (!exif)
        return {};
    const std::optional<Entry> stamp = tiff.find(*exif, kDateTimeOriginal);
    const std::optional<QByteArray> stampText = stamp ? tiff.text(*stamp) : std::nullopt;
    if (!stampText)
        return {};
    // An offset that is there but cannot be read is a damaged block, not a time on the camera's clock.
    const std::optional<Entry> offset = tiff.find(*exif, kOffsetTimeOriginal);
    const std::optional<QByteArray> offsetText = offset ? tiff.text(*offset) : std::nullopt;
    if (offset && !offsetText)
        return {};
    return timeOf(*stampText, offsetText.value_or(QByteArray()));
}

std::optional<QDateTime> PictureTime::fromExif(const QByteArray& block)
{
    const QByteArray tiff = block.startsWith(QByteArray("Exif\0\0", 6)) ? block.mid(6) : block;
    return fromTiff(readerOf(tiff));
}

// The segments before the picture data, up to the first APP1 that holds an EXIF block: a few small reads, each
// segment's header, and the block itself.
std::optional<QDateTime> PictureTime::fromJpeg(const Reader& read)
{
    qint64 at = 2;
    for (int segments = 0; segments < kMaxBoxes; ++segments) {
        const Bytes header{read(at, 4), false};
        if (!header.has(0, 2) || uchar(header.data.at(0)) != 0xFF)
            return {};
        const uchar marker = uchar(header.data.at(1));
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // the end, or the picture data: no EXIF before it
            return {};
        quint16 length = 0;
        if (!header.u16(2, length) || length < 2)
            return {};
        if (marker == 0xE1) {
            const QByteArray body = read(at + 4, length - 2);
            if (body.size() != length - 2)
                return {};
            if (body.startsWith(QByteArray("Exif\0\0", 6)))
                return fromExif(body);
        }
        at += 2 + length;
    }
    return {};
}

// The RIFF chunks after the header, up to the EXIF chunk (most writers put it after the picture data).
std::optional<QDateTime> PictureTime::fromWebp(const Reader& read)
{
    qint64 at = 12;
    for (int chunks = 0; chunks < kMaxBoxes; ++chunks) {
        const Bytes header{read(at, 8), true};
        quint32 size = 0;
        if (!header.u32(4, size))
            return {};
        if (header.data.startsWith("EXIF")) {
            if (size > kMaxBlock)
                return {};
            const QByteArray block = read(at + 8, size);
            return block.size() == qint64(size) ? fromExif(block) : std::nullopt;
        }
        at += 8 + qint64(size) + (size & 1);
    }
    return {};
}

namespace {

// A box of a HEIF file or of a box's body: where its body starts and ends, and its type.
struct Box
{
    QByteArray type;
    qint64 body = 0;
    qint64 end = 0;
};

// The boxes in bytes from at to end.
QList<Box> boxesOf(const Bytes& bytes, qint64 at, qint64 end)
{
    QList<Box> boxes;
    while (at + 8 <= end && boxes.size() < kMaxBoxes) {
        quint32 size = 0;
        bytes.u32(at, size);
        Box box{bytes.data.mid(at + 4, 4), at + 8, at + qint64(size)};
        if (size == 0)
            box.end = end;
        if (size == 1 || box.end < box.body || box.end > end) // 64-bit sizes are for picture data, not these
            break;
        boxes.append(box);
        at = box.end;
    }
    return boxes;
}

const Box* findBox(const QList<Box>& boxes, const char* type)
{
    for (const Box& box : boxes) {
        if (box.type == type)
            return &box;
    }
    return nullptr;
}

// The item ID of the Exif item in an "iinf" box, or 0.
quint32 exifItem(const Bytes& meta, const Box& iinf)
{
    const int version = meta.has(iinf.body, 1) ? uchar(meta.data.at(iinf.body)) : -1;
    const qint64 first = iinf.body + 4 + (version == 0 ? 2 : 4);
    for (const Box& infe : boxesOf(meta, first, iinf.end)) {
        const int v = meta.has(infe.body, 1) ? uchar(meta.data.at(infe.body)) : 0;
        if (infe.type != "infe" || v < 2)
            continue;
        quint64 id = 0;
        const int idSize = v == 2 ? 2 : 4;
        if (!meta.has(infe.body + 4, idSize + 2 + 4))
            continue;
        id = meta.number(infe.body + 4, idSize);
        if (meta.data.mid(infe.body + 4 + idSize + 2, 4) == "Exif")
            return quint32(id);
    }
    return 0;
}

// Where the item's data is in the file, from an "iloc" box: its first extent (offset and length); none when it is
// not stored in the file itself.
std::optional<std::pair<quint64, quint64>> itemPlace(const Bytes& meta, const Box& iloc, quint32 item)
{
    if (!meta.has(iloc.body, 8))
        return {};
    const int version = uchar(meta.data.at(iloc.body));
    const int offsetSize = uchar(meta.data.at(iloc.body + 4)) >> 4;
    const int lengthSize = uchar(meta.data.at(iloc.body + 4)) & 15;
    const int baseSize = uchar(meta.data.at(iloc.body + 5)) >> 4;
    const int indexSize = version >= 1 ? uchar(meta.data.at(iloc.body + 5)) & 15 : 0;
    qint64 at = iloc.body + 6;
    const int idSize = version < 2 ? 2 : 4;
    quint64 count = 0;
    if (!meta.sized4or2(at, idSize, count))
        return {};
    at += idSize;
    for (quint64 i = 0; i < count && i < quint64(kMaxEntries); ++i) {
        quint64 id = 0;
        quint64 method = 0;
        quint64 base = 0;
        quint64 extents = 0;
        if (!meta.sized4or2(at, idSize, id))
            return {};
        at += idSize;
        if (version >= 1) {
            if (!meta.sized4or2(at, 2, method))
                return {};
            at += 2;
        }
        at += 2; // data reference index
        if (!meta.sized(at, baseSize, base))
            return {};
        at += baseSize;
        if (!meta.sized4or2(at, 2, extents))
            return {};
        at += 2;
        quint64 offset = 0;
        quint64 length = 0;
        for (quint64 e = 0; e < extents; ++e) {
            at += indexSize;
            quint64 o = 0;
            quint64 l = 0;
            if (!meta.sized(at, offsetSize, o) || !meta.sized(at + offsetSize, lengthSize, l))
                return {};
            at += offsetSize + lengthSize;
            if (e == 0) {
                offset = o;
                length = l;
            }
        }
        if (id == item) {
            if ((method & 15) != 0 || extents == 0)
                return {};
            return std::pair{base + offset, length};
        }
    }
    return {};
}

} // namespace

// The Exif item of the "meta" box: found by its type in "iinf", placed by "iloc"; its data begins with the offset of
// the TIFF header within it.
std::optional<QDateTime> PictureTime::fromHeif(const Reader& read)
{
    qint64 at = 0;
    Box meta;
    for (int boxes = 0; boxes < kMaxBoxes && meta.type.isEmpty(); ++boxes) {
        const Bytes header{read(at, 8), false};
        quint32 size = 0;
        if (!header.u32(0, size) || size < 8)
            return {}; // 64-bit sizes (1) and "to the end" (0) are for picture data, after the meta box
        if (header.data.mid(4, 4) == "meta")
            meta = {"meta", at + 8, at + qint64(size)};
        else
            at += size;
    }
    if (meta.type.isEmpty() || meta.end - meta.body > kMaxBlock)
        return {};
    const Bytes body{read(meta.body, meta.end - meta.body), false};
    const QList<Box> children = boxesOf(body, 4, body.data.size()); // after the meta box's version and flags
    const Box* iinf = findBox(children, "iinf");
    const Box* iloc = findBox(children, "iloc");
    const quint32 item = iinf ? exifItem(body, *iinf) : 0;
    const auto place = item && iloc ? itemPlace(body, *iloc, item) : std::nullopt;
    if (!place || place->second < 4 || place->second > quint64(kMaxBlock))
        return {};
    const Bytes data{read(qint64(place->first), qint64(place->second)), false};
    quint32 skip = 0;
    if (!data.u32(0, skip) || !data.has(4 + qint64(skip), 8))
        return {};
    return fromExif(data.data.mid(4 + skip));
}

std::optional<QDateTime> PictureTime::takenAt(const QString& path)
{
    // Only a regular file: a FIFO in the list would hold the sort (and the window waiting for it) for ever.
    QFile file;
    if (!Descriptors::openRegularFile(path, file))
        return {};
    const Reader read = [&file](qint64 offset, qint64 length) {
        if (offset < 0 || length <= 0 || !file.seek(offset))
            return QByteArray();
        return file.read(qMin(length, kMaxBlock));
    };
    const QByteArray magic = read(0, 12);
    if (magic.startsWith("\xFF\xD8"))
        return fromJpeg(read);
    if (magic.startsWith(QByteArray("II*\0", 4)) || magic.startsWith(QByteArray("MM\0*", 4)))
        return fromTiff(read);
    if (magic.startsWith("RIFF") && magic.mid(8, 4) == "WEBP")
        return fromWebp(read);
    if (magic.mid(4, 4) == "ftyp")
        return fromHeif(read);
    return {};
}
