// SPDX-License-Identifier: MIT
#include "video/RunCommands.h"

#include "video/VideoCheck.h"
#include "video/VideoFormat.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

double RunCommands::numberValue(const QString& text)
{
    // One decimal separator, point or comma, and an optional exponent; a sign only in front, and only "+".
    static const QRegularExpression number(QStringLiteral("^\\+?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return 0;
    trimmed.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    return ok && std::isfinite(value) && value > 0 ? value : 0;
}

bool RunCommands::isPositiveNumber(const QString& text)
{
    return numberValue(text) > 0;
}

QString RunCommands::delayRangeError(bool slow, double value)
{
    const double maximum = slow ? kMaximumSeconds : kMaximumPerSecond;
    if (value >= kMinimumDelay && value <= maximum)
        return {};
    return QStringLiteral("The delay must be between %1 and %2 %3.")
        .arg(QString::number(kMinimumDelay), QString::number(maximum),
             slow ? QStringLiteral("seconds per picture") : QStringLiteral("pictures per second"));
}

namespace {

// Twelve decimals at most (ample for delays from 0.001 up), no exponent, no trailing zeros.
QString plainDecimal(double value)
{
    QString text = QString::number(value, 'f', 12);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString RunCommands::rateText(bool slow, const QString& secondsPerPicture, const QString& picturesPerSecond)
{
    return slow ? QStringLiteral("1/") + plainDecimal(numberValue(secondsPerPicture))
                : plainDecimal(numberValue(picturesPerSecond));
}

int RunCommands::qualityNumber(int quality, int qualityMaximum)
{
    if (qualityMaximum <= 0)
        return kDefaultCrf;
    const double x = std::clamp(double(quality) / qualityMaximum, 0.0, 1.0);
    const double crf = x <= 0.75 ? kLowestCrf - (kLowestCrf - kDefaultCrf) * x / 0.75
                                 : kDefaultCrf - (kDefaultCrf - kBestCrf) * (x - 0.75) / 0.25;
    return int(std::lround(crf));
}

QString RunCommands::frameName(int number)
{
    return QStringLiteral("image") + QString::number(number) + QStringLiteral(".jpg");
}

QStringList RunCommands::frameOptions(QSize frame, bool fill, quint32 background)
{
    if (!frame.isValid())
        return {};
    return {QStringLiteral("-frame"), QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height()),
            fill ? QStringLiteral("-fill") : QStringLiteral("-fit"), QStringLiteral("-background"),
            QStringLiteral("%1").arg(background & 0xffffff, 6, 16, QLatin1Char('0'))};
}

RunCommands::Command RunCommands::converterCommand(const QString& converter, const QString& outputFrame,
                                                   const QString& input, const QStringList& frameOptions)
{
    Command command;
    command.program = converter;
    command.arguments = QStringList{QStringLiteral("-out"), QStringLiteral("jpeg"), QStringLiteral("-truecolors"),
                                    QStringLiteral("-yuv420")} +
                        frameOptions + QStringList{QStringLiteral("-o"), outputFrame, input};
    return command;
}

RunCommands::Command RunCommands::converterBatchCommand(const QString& converter, const QStringList& frameOptions,
                                                        bool rawFrames)
{
    Command command;
    command.program = converter;
    command.arguments = rawFrames ? QStringList{QStringLiteral("-out"), QStringLiteral("yuv420p")}
                                  : QStringList{QStringLiteral("-out"), QStringLiteral("jpeg"),
                                                QStringLiteral("-truecolors"), QStringLiteral("-yuv420")};
    command.arguments += frameOptions + QStringList{QStringLiteral("-batch")};
    return command;
}

QStringList RunCommands::colourArguments()
{
    return {QStringLiteral("-color_primaries"), QStringLiteral("bt709"),
            QStringLiteral("-color_trc"),       QStringLiteral("bt709"),
            QStringLiteral("-colorspace"),      QStringLiteral("bt709"),
            QStringLiteral("-color_range"),     QStringLiteral("tv")};
}

QStringList RunCommands::heldPictureArguments(const QString& keyframes)
{
    QStringList arguments{QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-sc_threshold"),
                          QStringLiteral("0")};
    if (!keyframes.isEmpty())
        arguments << QStringLiteral("-force_key_frames") << keyframes;
    // keyint=infinite: a keyframe only where a picture begins (an hour's picture is one keyframe and skipped
    // frames, not 360 keyframes). scenecut=0 and bframes=0: a held picture's frames are all alike, and B-frames
    // or a scene cut inside it would only cost time and a keyframe in the wrong place.
    arguments << QStringLiteral("-x264-params") << QStringLiteral("keyint=infinite:scenecut=0:bframes=0");
    return arguments;
}

RunCommands::Command RunCommands::converterHeaderCommand(const QString& converter)
{
    return {converter, {QStringLiteral("-header"), QStringLiteral("-batch")}};
}

QStringList RunCommands::encoderArguments(const QString& rate, int quality, const QString& output, bool largeFrames,
                                          bool fromPipe, QSize frame, const QString& keyframes)
{
    const QString q = QString::number(quality);
    // Progress lines and statistics would bury the one line that says why the encoder failed.
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostats"),
                          QStringLiteral("-progress"), QLatin1String(kProgress)};
    if (fromPipe)
        arguments << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
                  << QStringLiteral("yuv420p") << QStringLiteral("-s")
                  << QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height()) << QStringLiteral("-framerate")
                  << rate << colourArguments() << QStringLiteral("-i") << QLatin1String(kFramePipe);
    else
        arguments << QStringLiteral("-f") << QStringLiteral("image2") << QStringLiteral("-r") << rate
                  << QStringLiteral("-i") << QLatin1String(kFramePattern);
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt")
              << QStringLiteral("yuv420p") << QStringLiteral("-q:v") << q << QStringLiteral("-crf") << q;
    // Each frame x264 looks ahead at (40 by default) or works on in a thread of its own costs a frame's worth of
    // buffers: at 5968 x 5968 the defaults reach about 6 GB.
    if (largeFrames)
        arguments << QStringLiteral("-rc-lookahead") << QStringLiteral("10") << QStringLiteral("-threads")
                  << QStringLiteral("2");
    // x264's look-ahead over a held picture's identical frames decides how much better its keyframe is made than
    // the frames after it (mbtree): 20 frames keeps each picture's quality that of the video of one frame a picture,
    // at 1.27 times its size; the default 40 buys 1.38 times the size for a little more (bench/held-pictures.sh).
    if (fromPipe && !largeFrames)
        arguments << QStringLiteral("-rc-lookahead") << QStringLiteral("20");
    if (fromPipe)
        arguments << heldPictureArguments(keyframes) << colourArguments();
    arguments << VideoFormat::levelArguments(frame, VideoCheck::framesPerSecond(rate));
    arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-y") << output;
    return arguments;
}

QString RunCommands::shellQuoted(const QString& argument)
{
    QString s = argument;
    s.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString RunCommands::encoderScript(const QString& encoder, const QStringList& arguments, const QString& guard)
{
    QString line1 = guard.isEmpty() ? QString() : shellQuoted(guard) + QStringLiteral(" --pdeathsig KILL -- ");
    line1 += shellQuoted(encoder);
    for (const QString& argument : arguments)
        line1 += QLatin1Char(' ') + shellQuoted(argument);
    line1 += QStringLiteral(" 2>") + shellQuoted(QLatin1String(kLog));
    const QString line2 =
        QStringLiteral("status=$?; rm -f ") + QLatin1String(kMarker) + QStringLiteral("; exit $status");
    return line1 + QLatin1Char('\n') + line2;
}

QString RunCommands::lastErrorLine(const QString& log)
{
    // The encoder redraws its progress line with carriage returns; each redraw counts as a line.
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
    static const QRegularExpression repeated(QStringLiteral("^\\s*Last message repeated \\d+ times$"));
    const QStringList lines = log.split(lineEnd, Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty() && !repeated.match(line).hasMatch())
            return line;
    }
    return {};
}
