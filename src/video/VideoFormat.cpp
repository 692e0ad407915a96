// SPDX-License-Identifier: MIT
#include "video/VideoFormat.h"

#include "video/FrameLimits.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The first choice's label; sizeLabel returns it for QSize(), the default invalid size that choice
// holds, and playableChoice's indexes 1, 4 and 5 count from this entry.
const QString kLargestLabel = QStringLiteral("As the largest picture");

// Levels 4.1, 4.2, 5.1 and 5.2 of H.264 (its table of level limits), with the High profile's factor of 1.25 on the
// bitrate. 4.2 and 5.2 are their neighbours at twice the frame rate or so (1080p at 50 or 60, 4K at 50 or 60).
constexpr VideoFormat::Level kLevels[] = {
    {"4.1", 8192, 256, 245760, 62500},
    {"4.2", 8704, 263, 522240, 62500},
    {"5.1", 36864, 543, 983040, 300000},
    {"5.2", 36864, 543, 2073600, 300000},
};

bool withinLevel(QSize frame, double framesPerSecond, const VideoFormat::Level& level)
{
    // Each side is rounded up to whole macroblocks: 1920 × 1080 gives 120 × 68 = 8160 blocks,
    // within 4.1's 8192. At 30 frames a second that is 244800 ≤ 245760, so 4.1 holds it; at 60 it
    // is 489600, beyond 4.1, and 4.2 (522240) is the first to hold it.
    const int w = (frame.width() + 15) / 16, h = (frame.height() + 15) / 16;
    // The block count is taken in 64 bits so that large sides cannot overflow the product.
    const qint64 blocks = qint64(w) * h;
    // The rate is compared in doubles because frames a second may be fractional, such as 1/3.
    return blocks <= level.maxMacroblocks && w <= level.maxSideMacroblocks && h <= level.maxSideMacroblocks &&
           double(blocks) * framesPerSecond <= double(level.maxMacroblocksPerSecond);
}

} // namespace

const QList<VideoFormat::Choice>& VideoFormat::choices()
{
    // Built once on the first call and shared by every later one; the order of its entries is what
    // the fixed indexes below rely on.
    static const QList<Choice> list{
        {kLargestLabel, QSize()},
        {QStringLiteral("3840 × 2160"), QSize(3840, 2160)},
        {QStringLiteral("1920 × 1080"), QSize(1920, 1080)},
        {QStringLiteral("1280 × 720"), QSize(1280, 720)},
        {QStringLiteral("1080 × 1920 (vertical)"), QSize(1080, 1920)},
        {QStringLiteral("1080 × 1080 (square)"), QSize(1080, 1080)},
    };
    return list;
}

QString VideoFormat::sizeLabel(QSize size)
{
    for (const Choice& choice : choices())
        if (choice.size == size)
            return choice.label;
    // Any size not in the list gets "W × H", such as "1000 × 500".
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

QString VideoFormat::sizeText(QSize size)
{
    // An invalid size ("largest") is stored and typed as the empty string.
    return size.isValid() ? QStringLiteral("%1x%2").arg(size.width()).arg(size.height()) : QString();
}

bool VideoFormat::parseSize(const QString& text, QSize* size, QString* error)
{
    // Trimmed and lowercased, so " 4K " matches "4k", and "1920X1080" reaches the pattern with a
    // lowercase "x".
    const QString t = text.trimmed().toLower();
    static const QList<QPair<QString, QSize>> names{
        {QStringLiteral("largest"), QSize()},
        {QStringLiteral("4k"), QSize(3840, 2160)},
        {QStringLiteral("1080p"), QSize(1920, 1080)},
        {QStringLiteral("720p"), QSize(1280, 720)},
        {QStringLiteral("vertical"), QSize(1080, 1920)},
        {QStringLiteral("square"), QSize(1080, 1080)},
    };
    for (const auto& [name, named] : names) {
        if (t == name) {
            *size = named;
            return true;
        }
    }
    // At most six digits a side, so toInt below cannot overflow; "×" and blanks around the
    // separator are accepted.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,6})\\s*[x×]\\s*(\\d{1,6})$"));
    const QRegularExpressionMatch match = pattern.match(t);
    if (!match.hasMatch()) {
        *error = QStringLiteral("The video size \"%1\" is not WIDTHxHEIGHT (such as 1920x1080) or one of largest, "
                                "4k, 1080p, 720p, vertical, square.")
                     .arg(text);
        return false;
    }
    const QSize wanted(match.captured(1).toInt(), match.captured(2).toInt());
    // Evenness is checked before the bounds, so 1921x1080 is refused as odd even though it is
    // otherwise in range.
    if (wanted.width() % 2 || wanted.height() % 2) {
        *error = QStringLiteral("The video size %1 must have even sides: H.264 keeps the colour at half the "
                                "resolution each way.")
                     .arg(sizeText(wanted));
        return false;
    }
    if (wanted.width() < 16 || wanted.height() < 16 || wanted.width() > FrameLimits::kMaxSide ||
        wanted.height() > FrameLimits::kMaxSide || FrameLimits::macroblocks(wanted) > FrameLimits::kMaxMacroblocks) {
        *error = QStringLiteral("The video size %1 is beyond what H.264 takes: each side from 16 to %2, and at most "
                                "%3 blocks of 16 x 16 (such as 8192x4320).")
                     .arg(sizeText(wanted))
                     .arg(FrameLimits::kMaxSide)
                     .arg(FrameLimits::kMaxMacroblocks);
        return false;
    }
    *size = wanted;
    return true;
}

bool VideoFormat::parseBackground(const QString& text, quint32* rgb)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("white")) {
        *rgb = 0xffffff;
        return true;
    }
    if (t == QLatin1String("black")) {
        *rgb = 0;
        return true;
    }
    // The "#" is optional and the digits are already lowercase; six hex digits always fit in 24
    // bits.
    static const QRegularExpression hex(QStringLiteral("^#?([0-9a-f]{6})$"));
    const QRegularExpressionMatch match = hex.match(t);
    if (!match.hasMatch())
        return false;
    *rgb = match.captured(1).toUInt(nullptr, 16);
    return true;
}

QString VideoFormat::backgroundText(quint32 rgb)
{
    // Only the low 24 bits count, so a value with its top byte set still reads as its colour, or
    // as "white" or "black".
    rgb &= 0xffffff;
    if (rgb == 0xffffff)
        return QStringLiteral("white");
    if (rgb == 0)
        return QStringLiteral("black");
    // Padded to six lowercase digits: 0x00ff00 gives "#00ff00".
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

const VideoFormat::Level* VideoFormat::levelFor(QSize frame, double framesPerSecond)
{
    // A frame with no positive sides has no level, so levelArguments then gives no arguments.
    if (frame.width() <= 0 || frame.height() <= 0)
        return nullptr;
    for (const Level& level : kLevels)
        if (withinLevel(frame, std::max(0.0, framesPerSecond), level))
            return &level;
    return nullptr;
}

const VideoFormat::Choice& VideoFormat::playableChoice(QSize frame)
{
    const QList<Choice>& list = choices();
    // A zero height counts as square (ratio 1).
    const double shape = frame.height() > 0 ? double(frame.width()) / frame.height() : 1.0;
    // A ratio of at least 1.2 is wide: 4032 × 3024 (1.33) gets 3840 × 2160; at most 1/1.2 (about
    // 0.83) is tall, anything between is square.
    if (shape >= 1.2)
        return list.at(1);
    return shape <= 1 / 1.2 ? list.at(4) : list.at(5);
}

const VideoFormat::Choice& VideoFormat::playableChoice(QSize frame, const QList<QSize>& pictures)
{
    int wide = 0, tall = 0, square = 0;
    for (QSize picture : pictures) {
        // Pictures of unknown size are not counted; if none is left, the frame's own shape
        // decides.
        if (picture.isEmpty())
            continue;
        const Choice& nearest = playableChoice(picture);
        // Each picture is counted by the orientation of the choice nearest its own shape.
        nearest.size.width() > nearest.size.height()   ? ++wide
        : nearest.size.width() < nearest.size.height() ? ++tall
                                                       : ++square;
    }
    if (wide + tall + square == 0)
        return playableChoice(frame);
    const QList<Choice>& list = choices();
    // Ties go to wide first, then to tall over square.
    if (wide >= tall && wide >= square)
        return list.at(1);
    return tall >= square ? list.at(4) : list.at(5);
}

QString VideoFormat::deviceNote(QSize frame, const QList<QSize>& pictures)
{
    // No note for an empty frame or one that some common level holds at the lowest rate.
    if (frame.isEmpty() || levelFor(frame))
        return {};
    return QStringLiteral("Some TVs and phones cannot play frames this large (%1 × %2). The video size %3 makes a "
                          "video they can play.")
        .arg(frame.width())
        .arg(frame.height())
        .arg(playableChoice(frame, pictures).label);
}

QStringList VideoFormat::levelArguments(QSize frame, double framesPerSecond)
{
    const Level* level = levelFor(frame, framesPerSecond);
    if (!level)
        return {};
    // Half the level's rate for both the rate cap and the buffer: for 4.1, 62500 / 2 gives
    // "31250k".
    const QString rate = QString::number(encoderRateKbps(*level)) + QLatin1Char('k');
    return {QStringLiteral("-profile:v"), QStringLiteral("high"),
            QStringLiteral("-level:v"),   QLatin1String(level->name),
            QStringLiteral("-maxrate"),   rate,
            QStringLiteral("-bufsize"),   rate};
}
