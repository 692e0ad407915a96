// SPDX-License-Identifier: MIT
#include "cli/CliOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include "cli/RawNameLinks.h"
#include "core/Paths.h"
#include "folders/FolderScan.h"
#include "folders/NameScreening.h"
#include "folders/PictureKinds.h"

// The option list here has to agree with the options parse() declares and with those takesValue()
// lists.
QString CliOptions::usage()
{
    return QStringLiteral(
        "Usage: pictoreel-cli [--slow SECONDS | --fast PER_SECOND] [--quality 0-100]\n"
        "                     [--size WxH|NAME] [--fill] [--background white|black|#RRGGBB]\n"
        "                     [--output-dir DIR | --beside-first] [--output FILE] [--no-overwrite]\n"
        "                     [--all-pictures] [--sort name|taken|modified] [--end black|fade|hold]\n"
        "                     PICTURE|FOLDER...\n"
        "\n"
        "Makes video.mp4, an H.264 slideshow of the pictures in the order given.\n"
        "\n"
        "A FOLDER stands for its PNG pictures and those of all its sub-folders, the folder's own first,\n"
        "then level by level, each folder's in name order (names beginning with \"~\" or \".\" are left out).\n"
        "With --all-pictures it stands for every picture of those kinds: PNG, JPEG, HEIC/HEIF, AVIF, WebP,\n"
        "TIFF and BMP.\n"
        "\n"
        "  --slow SECONDS       show each picture SECONDS seconds (default 3); a black frame closes the video\n"
        "  --fast PER_SECOND    show PER_SECOND pictures per second\n"
        "  --quality 0-100      output quality (default 75)\n"
        "  --size WxH|NAME      the video's frame size, even, such as 1920x1080; or largest (the default: the\n"
        "                       largest picture's size), 4k, 1080p, 720p, vertical (1080x1920), square (1080x1080)\n"
        "  --fill               cover the frame, cutting what overflows equally from both sides (default: fit\n"
        "                       the whole picture, with bars)\n"
        "  --background COLOUR  the colour of the bars: white (default), black or #RRGGBB\n"
        "  --output-dir DIR     write video.mp4 into DIR (default: the current folder)\n"
        "  --beside-first       write video.mp4 into the folder of the first picture\n"
        "  --output FILE        name the video FILE (\".mp4\" is added when missing); a relative FILE goes into\n"
        "                       the folder above\n"
        "  --no-overwrite       leave a file already there under the video's name as it is, and fail (status 1)\n"
        "                       instead of replacing it (default: replace it)\n"
        "  --all-pictures       a FOLDER gives every kind of picture this program reads, not only PNG\n"
        "  --sort name|taken|modified\n"
        "                       put all the pictures in order: by file name (numbers by value), by the time\n"
        "                       each was taken (its EXIF date; those without one by the time the file was last\n"
        "                       changed, and said so) or by the time each file was last changed\n"
        "  --end black|fade|hold\n"
        "                       how the video ends: SLOW on a black picture held the delay (black, the\n"
        "                       default; FAST ends on its last picture), a fade of the last picture to black\n"
        "                       over one second (fade), or the last picture held the delay (hold; FAST: one\n"
        "                       second)\n"
        "  --help               show this text\n"
        "  --version            show the version\n"
        "\n"
        "Names that begin with \"-\" go after \"--\", which ends the options.\n"
        "Progress goes to standard error, the written video's path to standard output.\n"
        "Exit status: 0 the video was made, 1 the run failed, 2 bad usage.\n");
}

namespace {

QString undecodableMessage(const QByteArray& raw)
{
    // The name cannot be turned into text, so it is shown through RawNameLinks::shownBytes
    // instead.
    return QStringLiteral("The name \"%1\" is not valid UTF-8 text and cannot be passed on unchanged. Please "
                          "rename it.")
        .arg(RawNameLinks::shownBytes(raw));
}

bool isUndecodable(const QByteArray& raw)
{
    // The bytes are decoded with the file-name codec and encoded back. If the result differs,
    // decoding lost information and no QString can name the file. A byte sequence that is not
    // valid UTF-8, for example, comes back different.
    return QFile::encodeName(QFile::decodeName(raw)) != raw;
}

// Options followed by a value, as parse() declares them; "-slow" is read as "--slow".
bool takesValue(QByteArray option)
{
    // Stripping one dash makes both spellings compare alike: "--output-dir" and "-output-dir" both
    // become "-output-dir" and match, while "--beside-first" matches nothing.
    if (option.startsWith("--"))
        option.remove(0, 1);
    // An option left out of this list would have its value read as a positional name by
    // textArguments.
    return option == "-slow" || option == "-fast" || option == "-quality" || option == "-output-dir" ||
           option == "-output" || option == "-size" || option == "-background" || option == "-sort";
}

// A message of the name screening without the empty lines it ends on.
QString asLines(QString text)
{
    // Only trailing newlines go; the line breaks inside the message stay.
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The PNG pictures of a folder's tree as the folder button gives them to the list, and the list's screening
// leaves them: names beginning with "." are left out there (and said so in notes).
QStringList picturesOfFolder(const QString& folder, const QStringList& patterns, RawNameLinks* links,
                             QStringList* notes, QStringList* unusable)
{
    Folders::ScanHooks hooks;
    // A path whose bytes cannot be text is replaced by a link when links are given. Without a link
    // it is recorded as unusable and returns empty.
    hooks.standIn = [&](const QByteArray& rawPath) {
        const QString link = links ? links->linkTo(rawPath) : QString();
        if (link.isEmpty())
            unusable->append(RawNameLinks::shownBytes(rawPath));
        return link;
    };
    // A passed-over path is recorded with a trailing "/" so that the note shows it as a folder.
    hooks.passedOver = [&](const QByteArray& rawPath) {
        unusable->append(RawNameLinks::shownBytes(rawPath) + QLatin1Char('/'));
    };
    QStringList pictures = FolderScan::collectFiles(folder, patterns, hooks);
    // Found by the scan a moment ago: only the names beginning with "." are looked up again.
    const NameScreening::Result screening = NameScreening::screen(pictures, NameScreening::seenByScan(pictures));
    // Positions are 1-based, hence the - 1. They are walked from the last, so with positions in
    // rising order each removal leaves the positions still to come pointing at the same rows.
    for (qsizetype k = screening.badPositions.size() - 1; k >= 0; --k)
        pictures.removeAt(screening.badPositions.at(k) - 1);
    if (!screening.message.isEmpty())
        notes->append(asLines(screening.message));
    return pictures;
}

// Why a folder gave no picture: with PNG pictures only, the other pictures it holds are named with the option that
// takes them.
QString emptyFolderNote(const QString& folder, bool allPictures)
{
    if (allPictures)
        return QStringLiteral("No pictures in %1.").arg(folder);
    // This second scan, with only the other kinds' patterns, runs only when the PNG scan found
    // nothing, to suggest --all-pictures. Example: three JPEG files give "3 other pictures".
    const QStringList others = FolderScan::collectFiles(folder, PictureKinds::otherPatterns());
    if (others.isEmpty())
        return QStringLiteral("No PNG pictures in %1.").arg(folder);
    const QString count =
        others.size() == 1 ? QStringLiteral("1 other picture") : QStringLiteral("%1 other pictures").arg(others.size());
    return QStringLiteral("No PNG pictures in %1, but %2 (%3): --all-pictures takes them.")
        .arg(folder, count, PictureKinds::namesFound(others));
}

} // namespace

// Returns each argument as text, with index 0, the program name, included. An undecodable
// positional name is replaced by a link; any other undecodable argument, or a name no link can
// stand for, sets *error and returns an empty list.
QStringList CliOptions::textArguments(const QList<QByteArray>& rawArguments, RawNameLinks* links, QString* error)
{
    QStringList arguments;
    bool optionsEnded = false;
    bool valueNext = false;
    for (qsizetype i = 0; i < rawArguments.size(); ++i) {
        const QByteArray& raw = rawArguments.at(i);
        // Example for prog --slow 2 a.png: "--slow" is an option that takes a value, so valueNext
        // is set. "2" is that value and clears valueNext. "a.png" is then positional. A lone "-"
        // counts as a name.
        const bool positional = i > 0 && (optionsEnded || (!valueNext && (!raw.startsWith('-') || raw == "-")));
        if (i > 0 && !positional) {
            // A "--" that arrives as an option's value does not end the options. "--slow=2"
            // carries its own value, so the next argument is not a value.
            optionsEnded = !valueNext && raw == "--";
            valueNext = !valueNext && !raw.contains('=') && takesValue(raw);
        } else {
            valueNext = false;
        }
        if (!isUndecodable(raw)) {
            arguments.append(QFile::decodeName(raw));
            continue;
        }
        // Only positional names can be replaced by a link; an undecodable option value, such as a
        // folder after --output-dir, always gives the error.
        const QString link = positional && links ? links->linkTo(raw) : QString();
        if (link.isEmpty()) {
            *error = undecodableMessage(raw);
            return {};
        }
        arguments.append(link);
    }
    return arguments;
}

// Each argument yields either pictures or a note about an empty folder. Files go in as absolute
// paths, and folders are expanded in argument order.
QStringList CliOptions::collectPictures(const QStringList& arguments, RawNameLinks* links, QString* error,
                                        QStringList* notes, bool allPictures)
{
    const QStringList patterns = allPictures ? PictureKinds::allPatterns() : QStringList{QStringLiteral("*.png")};
    QStringList pictures;
    QStringList emptyFolders;
    QStringList unusable;
    pictures.reserve(arguments.size());
    for (const QString& argument : arguments) {
        // An empty name would resolve to the current folder, so it is refused first.
        if (argument.isEmpty()) {
            *error = QStringLiteral("An empty picture name was given.");
            return {};
        }
        const QString path = QFileInfo(argument).absoluteFilePath();
        // A folder stands for its PNG pictures (or all its pictures) and those of its sub-folders, taken as the folder
        // button takes them.
        if (!Paths::folderExists(path)) {
            // Anything that is not an existing folder is kept, made absolute, with no check here
            // on whether the file exists.
            pictures.append(path);
            continue;
        }
        const QStringList found = picturesOfFolder(path, patterns, links, notes, &unusable);
        if (found.isEmpty())
            emptyFolders.append(emptyFolderNote(path, allPictures));
        pictures.append(found);
    }
    // The unusable names from every folder are gathered into a single note.
    if (!unusable.isEmpty()) {
        notes->append(QStringLiteral("These names are not valid UTF-8 text and were left out:\n") +
                      unusable.join(QLatin1Char('\n')));
    }
    // Every non-empty argument adds either a path or an empty-folder entry. If all of them were
    // empty folders, the folder notes become the error; otherwise they are only notes. With "a.png
    // emptydir", a.png is kept and emptydir gets a note.
    if (pictures.isEmpty() && !emptyFolders.isEmpty())
        *error = emptyFolders.join(QLatin1Char('\n'));
    else
        notes->append(emptyFolders);
    return pictures;
}

namespace {

// The quality and the video's folder into options; returns why they are refused, or "".
QString takeQualityAndFolder(const QCommandLineParser& parser, const QCommandLineOption& quality,
                             const QCommandLineOption& outputDir, CliOptions& options)
{
    if (parser.isSet(quality)) {
        bool ok = false;
        // Trimming lets " 80" through; "80%" or "7.5" fail toInt. When --quality is absent,
        // options.quality keeps its default.
        const int value = parser.value(quality).trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 100)
            return QStringLiteral("--quality takes a whole number from 0 to 100.");
        options.quality = value;
    }
    if (!parser.isSet(outputDir)) {
        // With no --output-dir, the current folder is taken as it is while the options are parsed.
        options.outputDir = QDir::currentPath();
        return {};
    }
    const QString dir = parser.value(outputDir);
    // "--output-dir=" reaches this point as an empty value.
    if (dir.isEmpty())
        return QStringLiteral("--output-dir needs a folder.");
    // "--output-dir=~/Videos" reaches the program with its "~" unexpanded; a shell user means their home.
    options.outputDir = QFileInfo(Paths::expandHome(dir)).absoluteFilePath();
    return {};
}

// The frame size, fit or fill, the bars' colour and the end into options; returns why they are refused, or "".
QString takeFormat(const QCommandLineParser& parser, const QCommandLineOption& size, const QCommandLineOption& fill,
                   const QCommandLineOption& background, const QCommandLineOption& end, CliOptions& options)
{
    // The checks run in the order end, size, background, and the first refusal is returned.
    // Scaling is set on every call that gets past the size check.
    if (parser.isSet(end) && !RunRequest::parseEnding(parser.value(end), options.ending))
        return QStringLiteral("--end takes black, fade or hold.");
    QString error;
    // parseSize writes its own reason into error.
    if (parser.isSet(size) && !VideoFormat::parseSize(parser.value(size), &options.format.size, &error))
        return error;
    options.format.scaling = parser.isSet(fill) ? VideoFormat::Scaling::Fill : VideoFormat::Scaling::Fit;
    if (parser.isSet(background) && !VideoFormat::parseBackground(parser.value(background), &options.format.background))
        return QStringLiteral("--background takes white, black or a colour as #RRGGBB.");
    return {};
}

// --all-pictures, and the order --sort names; returns why the order is refused, or "".
QString takeFolderRules(const QCommandLineParser& parser, const QCommandLineOption& allPictures,
                        const QCommandLineOption& sort, CliOptions& options)
{
    options.allPictures = parser.isSet(allPictures);
    // keyNamed's result is stored and tested in one step; an unknown name gives an empty key,
    // which is refused.
    if (parser.isSet(sort) && !(options.sort = PictureOrder::keyNamed(parser.value(sort))))
        return QStringLiteral("--sort takes name, taken or modified.");
    return {};
}

// The video's name from --output: ".mp4" added when it ends otherwise; "~" is the home, as for --output-dir.
QString takeOutput(const QCommandLineParser& parser, const QCommandLineOption& output, CliOptions& options)
{
    if (!parser.isSet(output))
        return {};
    QString name = parser.value(output);
    // An empty name, a trailing "/", and a last part of "." or ".." all name a folder, not a file.
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || QFileInfo(name).fileName() == QLatin1String(".") ||
        QFileInfo(name).fileName() == QLatin1String(".."))
        return QStringLiteral("--output needs a file name.");
    // The test ignores case: "clip.MP4" stays as it is, "clip" becomes "clip.mp4" and "clip.mov"
    // becomes "clip.mov.mp4".
    if (!name.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        name += QStringLiteral(".mp4");
    // A relative name stays relative here; unlike --output-dir, it is not made absolute.
    options.output = Paths::expandHome(name);
    return {};
}

// Why options given together cannot be taken, or "": one of once given twice, or both of a pair of exclusive ones.
QString clashes(const QCommandLineParser& parser, const QList<const QCommandLineOption*>& once,
                std::pair<const QCommandLineOption*, const QCommandLineOption*> speeds,
                std::pair<const QCommandLineOption*, const QCommandLineOption*> places)
{
    for (const QCommandLineOption* option : once) {
        // values() counts repeats, so "--slow 2 --slow 3" is refused. Options missing from the
        // once list may be repeated.
        if (parser.values(*option).size() > 1)
            return QStringLiteral("An option was given more than once.");
    }
    // Each pair is checked only after the repeats, so a repeated option is reported before a
    // clash.
    if (parser.isSet(*speeds.first) && parser.isSet(*speeds.second))
        return QStringLiteral("--slow and --fast cannot be used together.");
    if (parser.isSet(*places.first) && parser.isSet(*places.second))
        return QStringLiteral("--output-dir and --beside-first cannot be used together.");
    return {};
}

} // namespace

// The stages run in order: parse, then help or version, then clashes, speed, format, quality and
// folder, output, folder rules, flags and finally the pictures. Each stage runs only while
// options.error is empty, and the first failure is returned in options.error.
CliOptions CliOptions::parse(const QStringList& arguments, RawNameLinks* links)
{
    CliOptions options;
    QCommandLineParser parser;
    // In this mode "-slow" reads as "--slow", which matches how takesValue treats a single dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption slow(QStringLiteral("slow"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption fast(QStringLiteral("fast"), {}, QStringLiteral("PER_SECOND"));
    const QCommandLineOption quality(QStringLiteral("quality"), {}, QStringLiteral("0-100"));
    const QCommandLineOption outputDir(QStringLiteral("output-dir"), {}, QStringLiteral("DIR"));
    const QCommandLineOption besideFirst(QStringLiteral("beside-first"));
    const QCommandLineOption output(QStringLiteral("output"), {}, QStringLiteral("FILE"));
    const QCommandLineOption noOverwrite(QStringLiteral("no-overwrite"));
    const QCommandLineOption size(QStringLiteral("size"), {}, QStringLiteral("WxH"));
    const QCommandLineOption fill(QStringLiteral("fill"));
    const QCommandLineOption background(QStringLiteral("background"), {}, QStringLiteral("COLOUR"));
    const QCommandLineOption allPictures(QStringLiteral("all-pictures"));
    const QCommandLineOption sort(QStringLiteral("sort"), {}, QStringLiteral("KEY"));
    const QCommandLineOption end(QStringLiteral("end"), {}, QStringLiteral("END"));
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({slow, fast, quality, outputDir, besideFirst, output, noOverwrite, size, fill, background,
                       allPictures, sort, end, help, version});
    parser.addPositionalArgument(QStringLiteral("PICTURE"), {}, QStringLiteral("PICTURE..."));

    // parse() is used instead of process(), so an unknown option or a missing value becomes error
    // text here rather than ending the program.
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    // Help and version return before any other check, even when other options would be refused.
    if (options.help || options.version)
        return options;

    options.error = clashes(parser, {&slow, &fast, &quality, &outputDir, &output, &size, &background, &sort, &end},
                            {&slow, &fast}, {&outputDir, &besideFirst});
    if (!options.error.isEmpty())
        return options;
    // clashes has already refused --slow and --fast together. The speed stays as text and is not
    // checked here. With neither option given, the defaults remain.
    if (parser.isSet(fast)) {
        options.slow = false;
        options.perSecond = parser.value(fast);
    } else if (parser.isSet(slow)) {
        options.seconds = parser.value(slow);
    }
    options.error = takeFormat(parser, size, fill, background, end, options);
    if (options.error.isEmpty())
        options.error = takeQualityAndFolder(parser, quality, outputDir, options);
    if (options.error.isEmpty())
        options.error = takeOutput(parser, output, options);
    if (options.error.isEmpty())
        options.error = takeFolderRules(parser, allPictures, sort, options);
    if (!options.error.isEmpty())
        return options;
    // These fields and allPictures must be set before takePictures, which reads besideFirst and
    // allPictures.
    options.besideFirst = parser.isSet(besideFirst);
    options.overwrite = !parser.isSet(noOverwrite);

    options.takePictures(parser.positionalArguments(), links);
    return options;
}

// Each step runs only while there is no error. Sorting comes before the beside-first step, so the
// folder is taken from whichever picture comes first after sorting.
void CliOptions::takePictures(const QStringList& positional, RawNameLinks* links)
{
    pictures = collectPictures(positional, links, &error, &notes, allPictures);
    // Pictures can be empty without an error only when no positional argument was given at all.
    if (error.isEmpty() && pictures.isEmpty())
        error = QStringLiteral("No pictures given.");
    if (error.isEmpty() && sort)
        sortPictures();
    if (error.isEmpty() && besideFirst && links)
        takeFolderOfLinkedFirstPicture(*links);
}

void CliOptions::sortPictures()
{
    const PictureOrder::Sorted sorted = PictureOrder::sort(pictures, *sort);
    pictures = sorted.paths;
    // The note names the pictures that had no time of their own; it is empty when every picture
    // had one.
    const QString note = PictureOrder::untimedNote(sorted.untimed);
    if (!note.isEmpty())
        notes.append(note);
}

void CliOptions::takeFolderOfLinkedFirstPicture(const RawNameLinks& links)
{
    // Beside a link the video would land in the links' folder, which goes at the end: it goes beside the file
    // the link stands for, when that folder can be named.
    const QByteArray target = links.target(pictures.first());
    // A target equal to the picture's own encoded name means the first picture is not a link, so
    // the beside-first setting stays as it is.
    if (target == QFile::encodeName(pictures.first()))
        return;
    // The folder is the bytes before the last "/", keeping at least one byte. For "/a.png" the
    // last "/" is at 0, so the folder is "/". For "/pics/a.png" it is "/pics".
    const QByteArray folder = target.left(std::max<qsizetype>(target.lastIndexOf('/'), 1));
    // The target's folder must be text to serve as outputDir; undecodable bytes there become the
    // error.
    if (isUndecodable(folder)) {
        error = undecodableMessage(folder);
        return;
    }
    // The run switches from beside-first to an explicit folder, so the video goes beside the file
    // the link stands for rather than into the links' folder.
    besideFirst = false;
    outputDir = QFile::decodeName(folder);
}
