// SPDX-License-Identifier: MIT
#include "video/RunCommands.h"

#include <QRegularExpression>

#include <cmath>

bool RunCommands::isPositiveNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return false;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok && std::isfinite(value) && value > 0;
}

QString RunCommands::rateText(bool slow, const QString& secondsPerPicture, const QString& picturesPerSecond)
{
    return slow ? QStringLiteral("1/") + secondsPerPicture.trimmed() : picturesPerSecond.trimmed();
}

int RunCommands::qualityNumber(int quality, int qualityMaximum)
{
    const int q = int(std::nearbyint(double(qualityMaximum - quality) * 10.0 / 32.0));
    return q == 0 ? 1 : q;
}

QString RunCommands::frameName(int number)
{
    return QStringLiteral("image") + QString::number(number) + QStringLiteral(".jpg");
}

RunCommands::Command RunCommands::converterCommand(const QString& converter, const QString& outputFrame,
                                                   const QString& input)
{
    const auto quoted = [](const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); };
    Command command;
    command.program = converter;
    command.arguments = {QStringLiteral("-out"),
                         QStringLiteral("jpeg"),
                         QStringLiteral("-truecolors"),
                         QStringLiteral("-o"),
                         outputFrame,
                         input};
    command.commandLine = quoted(converter) + QStringLiteral(" -out jpeg -truecolors -o ") + quoted(outputFrame) +
                          QLatin1Char(' ') + quoted(input);
    return command;
}

QStringList RunCommands::encoderArguments(const QString& rate, int quality, const QString& output)
{
    const QString q = QString::number(quality);
    // Progress lines and statistics would bury the one line that says why the encoder failed.
    return {QStringLiteral("-v"),        QStringLiteral("error"),
            QStringLiteral("-progress"), QLatin1String(kProgress),
            QStringLiteral("-f"),        QStringLiteral("image2"),
            QStringLiteral("-r"),        rate,
            QStringLiteral("-i"),        QLatin1String(kFramePattern),
            QStringLiteral("-c:v"),      QStringLiteral("libx264"),
            QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p"),
            QStringLiteral("-q:v"),      q,
            QStringLiteral("-crf"),      q,
            QStringLiteral("-y"),        output};
}

QString RunCommands::shellQuoted(const QString& argument)
{
    QString s = argument;
    s.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString RunCommands::encoderScript(const QString& encoder, const QStringList& arguments)
{
    QString line1 = shellQuoted(encoder);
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
    const QStringList lines = log.split(lineEnd, Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}
