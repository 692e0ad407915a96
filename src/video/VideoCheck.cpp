// SPDX-License-Identifier: MIT
#include "video/VideoCheck.h"

#include "external/Processes.h"
#include "video/Mp4Index.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

// "-of default=nw=1" prints bare key=value lines without section wrappers, and "-o pipe:2" sends
// them to the error output.
QStringList VideoCheck::probeArguments(const QString& video)
{
    // "file:" keeps a name that looks like another protocol or an option what it is.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),
            QStringLiteral("-count_packets"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=width,height,nb_read_packets,r_frame_rate,color_primaries,color_transfer,"
                           "color_space,color_range:format=duration"),
            QStringLiteral("-of"),
            QStringLiteral("default=nw=1"),
            QStringLiteral("-o"),
            QStringLiteral("pipe:2"),
            QStringLiteral("file:") + video};
}

VideoCheck::Result VideoCheck::compare(const QString& probeOutput, const Expected& expected)
{
    Result result;
    // sawFrames comes from toInt's success flag, so a stream without a readable packet count
    // counts as no video.
    bool sawFrames = false, sawDuration = false;
    QStringList errors;
    QString colour[4]; // primaries, transfer, matrix, range
    // Each trimmed line splits at its first '=': "r_frame_rate=30000/1001" gives the key
    // r_frame_rate and the value 30000/1001, which is about 29.97 frames per second.
    for (const QString& rawLine : probeOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = rawLine.trimmed();
        const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
        // ok is used only for the duration; "duration=N/A" fails to parse, falls through the chain
        // and ends up among the error lines.
        bool ok = false;
        if (key == QLatin1String("width"))
            result.size.setWidth(value.toInt());
        else if (key == QLatin1String("height"))
            result.size.setHeight(value.toInt());
        else if (key == QLatin1String("nb_read_packets"))
            result.frames = value.toInt(&sawFrames);
        else if (key == QLatin1String("duration") && (result.seconds = QLocale::c().toDouble(value, &ok), ok))
            sawDuration = true;
        else if (key == QLatin1String("r_frame_rate"))
            result.framesPerSecond = framesPerSecond(value);
        else if (const int at = QStringList{QStringLiteral("color_primaries"), QStringLiteral("color_transfer"),
                                            QStringLiteral("color_space"), QStringLiteral("color_range")}
                                    .indexOf(key);
                 at >= 0)
            colour[at] = value;
        else if (!line.isEmpty())
            errors << line;
    }
    // With no packet count or an empty size, the status stays Unreadable and the problem is
    // ffprobe's last unrecognised line, or the no-stream text when there was none.
    if (!sawFrames || result.size.isEmpty()) {
        result.problem = errors.isEmpty() ? QStringLiteral("it holds no video stream") : errors.constLast();
        return result;
    }
    // The colour is joined only when the primaries were given, for example "bt709/bt709/bt709/tv";
    // missing later fields leave empty parts.
    if (!colour[0].isEmpty())
        result.colour = QStringList{colour[0], colour[1], colour[2], colour[3]}.join(QLatin1Char('/'));
    return judged(result, sawDuration ? std::optional(result.seconds) : std::nullopt, expected);
}

VideoCheck::Result VideoCheck::judged(Result found, std::optional<double> seconds, const Expected& expected)
{
    // An unknown duration is stored as 0 but kept apart through sawDuration, so it is never taken
    // for a real length.
    found.seconds = seconds.value_or(0);
    const bool sawDuration = seconds.has_value();
    QStringList differences;
    if (found.frames != expected.frames)
        differences << QStringLiteral("%1 frames instead of %2").arg(found.frames).arg(expected.frames);
    if (found.size != expected.size)
        differences << QStringLiteral("%1 x %2 pixels instead of %3 x %4")
                           .arg(found.size.width())
                           .arg(found.size.height())
                           .arg(expected.size.width())
                           .arg(expected.size.height());
    // Within half a frame: the container rounds its times, a lost or extra frame moves the end by a whole one.
    if (expected.framesPerSecond > 0) {
        // Example: 250 frames at 25 frames per second should last 10 s, with a tolerance of 0.5 /
        // 25 = 0.02 s, so 10.015 s matches and 10.04 s differs; an unknown duration always
        // differs.
        const double wanted = expected.frames / expected.framesPerSecond;
        if (!sawDuration || std::abs(found.seconds - wanted) > 0.5 / expected.framesPerSecond)
            differences << QStringLiteral("%1 s long instead of %2 s")
                               .arg(sawDuration ? QString::number(found.seconds, 'f', 3) : QStringLiteral("?"),
                                    QString::number(wanted, 'f', 3));
    }
    // A rate off by a thousandth is another rate: players would drift from the pictures' times.
    if (expected.checkRate &&
        std::abs(found.framesPerSecond - expected.framesPerSecond) > 1e-3 * expected.framesPerSecond)
        differences << QStringLiteral("%1 frames per second instead of %2")
                           .arg(found.framesPerSecond > 0 ? QString::number(found.framesPerSecond, 'g', 6)
                                                          : QStringLiteral("a varying number of"),
                                QString::number(expected.framesPerSecond, 'g', 6));
    // The colour must equal kColour exactly; a missing description shows as "nothing".
    if (expected.checkColour && found.colour != QLatin1String(kColour))
        differences << QStringLiteral("colours described as %1 instead of %2")
                           .arg(found.colour.isEmpty() ? QStringLiteral("nothing") : found.colour,
                                QLatin1String(kColour));
    // judged gives only Matches or Differs; Unreadable is set by its callers.
    found.status = differences.isEmpty() ? Result::Status::Matches : Result::Status::Differs;
    found.problem = differences.join(QStringLiteral(", "));
    return found;
}

VideoCheck::Result VideoCheck::check(Processes& processes, const QString& prober, const QString& video,
                                     const Expected& expected)
{
    // The file's own index answers at once when it agrees; ffprobe, whose start alone takes a tenth of a second or
    // more, is asked only when the index is missing or says otherwise, and its answer then stands.
    if (const auto index = Mp4Index::read(video)) {
        // A non-positive duration in the index counts as unknown, which is a difference whenever a
        // rate is expected, so ffprobe is asked.
        const std::optional<double> seconds = index->seconds > 0 ? std::optional(index->seconds) : std::nullopt;
        Result fromIndex;
        fromIndex.frames = index->frames;
        fromIndex.size = index->size;
        fromIndex.framesPerSecond = index->framesPerSecond;
        fromIndex.colour = index->colour;
        // An index result that differs is dropped; only ffprobe's answer is returned as a
        // difference.
        const Result found = judged(fromIndex, seconds, expected);
        if (found.matches())
            return found;
    }
    QString output;
    // Counting a finished video's packets takes ffprobe seconds at most: one that hangs (a stalled network folder)
    // is not waited for beyond the limit.
    Processes probing = processes;
    // The time limit is set on the copy, not on processes itself.
    probing.setTimeLimit(kProbeLimitMs);
    const qint32 code = probing.runAndWait(prober, probeArguments(video), {}, &output);
    const QString name = QFileInfo(prober).fileName();
    // Without output there is nothing to compare: the result stays Unreadable; a timeout message
    // gives kProbeLimitMs / 1000, which is 120 s.
    if (Processes::isNotStarted(code) || code == Processes::kCancelled || code == Processes::kTimedOut) {
        Result result;
        result.problem = code == Processes::kCancelled ? QStringLiteral("the check was cancelled")
                         : code == Processes::kTimedOut
                             ? QStringLiteral("%1 did not answer within %2 s").arg(name).arg(kProbeLimitMs / 1000)
                             : Processes::notStartedText(prober, code);
        return result;
    }
    Result result = compare(output, expected);
    // A non-zero exit whose output still matches is not trusted and becomes Unreadable; when the
    // output differs, the differences stand as the problem.
    if (code != 0 && result.matches()) {
        result.status = Result::Status::Unreadable;
        result.problem = code == Processes::kCrashed ? QStringLiteral("%1 ended abnormally").arg(name)
                                                     : QStringLiteral("%1 ended with code %2").arg(name).arg(code);
    }
    return result;
}

// Parsed in the C locale, so "2.5" reads the same everywhere: "25" gives 25, "1/3" about 0.333,
// "1/2.5" gives 0.4.
double VideoCheck::framesPerSecond(const QString& rateText)
{
    const QString numerator = rateText.section(QLatin1Char('/'), 0, 0);
    const QString denominator = rateText.section(QLatin1Char('/'), 1);
    bool ok = false;
    const double n = QLocale::c().toDouble(numerator, &ok);
    if (!ok)
        return 0;
    // Without a '/', the whole text is the rate, and zero or a negative value gives 0.
    if (denominator.isEmpty())
        return n > 0 ? n : 0;
    const double d = QLocale::c().toDouble(denominator, &ok);
    // A part that does not parse or is not positive gives 0, so the division never runs with a
    // zero denominator; 0 then means the rate is not known.
    return ok && d > 0 && n > 0 ? n / d : 0;
}
