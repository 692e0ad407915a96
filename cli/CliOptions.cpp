// SPDX-License-Identifier: MIT
#include "cli/CliOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "folders/FolderScan.h"
#include "core/Paths.h"

QString CliOptions::usage()
{
    return QStringLiteral(
        "Usage: pictoreel-cli [--slow SECONDS | --fast PER_SECOND] [--quality 0-100]\n"
        "                     [--output-dir DIR | --beside-first] PICTURE|FOLDER...\n"
        "\n"
        "Makes video.mp4, an H.264 slideshow of the pictures in the order given.\n"
        "\n"
        "A FOLDER stands for its PNG pictures and those of all its sub-folders, the folder's own first,\n"
        "then level by level, each folder's in name order (names beginning with \"~\" are left out).\n"
        "\n"
        "  --slow SECONDS       show each picture SECONDS seconds (default 3); a black frame closes the video\n"
        "  --fast PER_SECOND    show PER_SECOND pictures per second\n"
        "  --quality 0-100      output quality (default 75)\n"
        "  --output-dir DIR     write video.mp4 into DIR (default: the current folder)\n"
        "  --beside-first       write video.mp4 into the folder of the first picture\n"
        "  --help               show this text\n"
        "  --version            show the version\n"
        "\n"
        "Names that begin with \"-\" go after \"--\", which ends the options.\n"
        "Progress goes to standard error, the written video's path to standard output.\n"
        "Exit status: 0 the video was made, 1 the run failed, 2 bad usage.\n");
}

namespace {

// The bytes as text: valid UTF-8 sequences as their characters, every other byte as \xNN.
QString shownBytes(const QByteArray& raw)
{
    QString shown;
    for (qsizetype i = 0; i < raw.size();) {
        const uchar c = uchar(raw.at(i));
        const int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length > 0) {
            const QByteArray piece = raw.mid(i, length);
            const QString text = QString::fromUtf8(piece);
            if (piece.size() == length && !text.contains(QChar::ReplacementCharacter) && text.toUtf8() == piece) {
                shown += text;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        ++i;
    }
    return shown;
}

} // namespace

QString CliOptions::undecodableArgument(const QList<QByteArray>& rawArguments)
{
    for (const QByteArray& raw : rawArguments) {
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            return QStringLiteral("The name \"%1\" is not valid UTF-8 text and cannot be passed on unchanged. Please "
                                  "rename it.")
                .arg(shownBytes(raw));
    }
    return {};
}

QStringList CliOptions::collectPictures(const QStringList& arguments, QString* error)
{
    QStringList pictures;
    pictures.reserve(arguments.size());
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) {
            *error = QStringLiteral("An empty picture name was given.");
            return {};
        }
        const QString path = QFileInfo(argument).absoluteFilePath();
        // A folder stands for its PNG pictures and those of its sub-folders, taken as the folder button takes them.
        if (Paths::folderExists(path))
            pictures.append(FolderScan::collectPngFiles(path));
        else
            pictures.append(path);
    }
    return pictures;
}

CliOptions CliOptions::parse(const QStringList& arguments)
{
    CliOptions options;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption slow(QStringLiteral("slow"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption fast(QStringLiteral("fast"), {}, QStringLiteral("PER_SECOND"));
    const QCommandLineOption quality(QStringLiteral("quality"), {}, QStringLiteral("0-100"));
    const QCommandLineOption outputDir(QStringLiteral("output-dir"), {}, QStringLiteral("DIR"));
    const QCommandLineOption besideFirst(QStringLiteral("beside-first"));
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({slow, fast, quality, outputDir, besideFirst, help, version});
    parser.addPositionalArgument(QStringLiteral("PICTURE"), {}, QStringLiteral("PICTURE..."));

    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    if (options.help || options.version)
        return options;

    const auto single = [&](const QCommandLineOption& option) { return parser.values(option).size() <= 1; };
    if (!single(slow) || !single(fast) || !single(quality) || !single(outputDir)) {
        options.error = QStringLiteral("An option was given more than once.");
        return options;
    }
    if (parser.isSet(slow) && parser.isSet(fast)) {
        options.error = QStringLiteral("--slow and --fast cannot be used together.");
        return options;
    }
    if (parser.isSet(outputDir) && parser.isSet(besideFirst)) {
        options.error = QStringLiteral("--output-dir and --beside-first cannot be used together.");
        return options;
    }
    if (parser.isSet(fast)) {
        options.slow = false;
        options.perSecond = parser.value(fast);
    } else if (parser.isSet(slow)) {
        options.seconds = parser.value(slow);
    }
    if (parser.isSet(quality)) {
        bool ok = false;
        const int value = parser.value(quality).trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 100) {
            options.error = QStringLiteral("--quality takes a whole number from 0 to 100.");
            return options;
        }
        options.quality = value;
    }
    options.besideFirst = parser.isSet(besideFirst);
    if (parser.isSet(outputDir)) {
        const QString dir = parser.value(outputDir);
        if (dir.isEmpty()) {
            options.error = QStringLiteral("--output-dir needs a folder.");
            return options;
        }
        options.outputDir = QFileInfo(dir).absoluteFilePath();
    } else {
        options.outputDir = QDir::currentPath();
    }

    options.pictures = collectPictures(parser.positionalArguments(), &options.error);
    if (options.error.isEmpty() && options.pictures.isEmpty())
        options.error = QStringLiteral("No pictures given.");
    return options;
}
