// SPDX-License-Identifier: MIT
// The run as a whole, with the real converter and a recording stand-in for ffmpeg (which then runs the real
// one): input checks, the lock, numbering without gaps, the closing frame, the success test, clearing up.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

#include "RunFakes.h"
#include "VideoProbe.h"
#include "WorkFolderLock.h"
#include "external/CancelToken.h"
#include "video/VideoRun.h"

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeExecutable(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QByteArray shQuoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return "'" + q.toUtf8() + "'";
}

} // namespace

class TestVideoRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir* m_dir = nullptr;
    QString m_work, m_out, m_pics, m_record;
    FakeInputs m_inputs;
    RunEnvironment m_env;

    QString picture(const QString& name, int w, int h, int seed)
    {
        const QString path = m_pics + QLatin1Char('/') + name;
        savePicture(path, w, h, seed);
        return path;
    }
    QString corrupt(const QString& name)
    {
        const QString path = m_pics + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("\x89PNG\r\n\x1a\n this is no picture");
        return path;
    }
    // ffmpeg behind a recorder of its arguments and of the frames it finds.
    void recordingEncoder()
    {
        const QString path = m_dir->filePath(QStringLiteral("ffmpeg-recorder"));
        writeExecutable(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + shQuoted(m_record + "/args.txt") +
                                  "\nls temp > " + shQuoted(m_record + "/frames.txt") + "\nexec ffmpeg \"$@\"\n");
        m_env.encoder = path;
        m_env.encodeWhileConverting = false; // it looks at the frame files before the encoder starts
    }
    QStringList recorded(const char* name) const
    {
        return QString::fromUtf8(readAll(m_record + QLatin1Char('/') + QLatin1String(name)))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The decoded frames' checksums, in order.
    static QStringList frameSums(const QString& video)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-f", "framemd5", "-"});
        if (!ffmpeg.waitForFinished(60000))
            return {};
        QStringList sums;
        for (const QByteArray& line : ffmpeg.readAllStandardOutput().split('\n'))
            if (!line.isEmpty() && !line.startsWith('#'))
                sums << QString::fromLatin1(line.split(',').last().trimmed());
        return sums;
    }
    // The average PSNR (all planes) of one video against another of the same size and length.
    static double averagePsnr(const QString& video, const QString& reference)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "info", "-nostats", "-i", video, "-i", reference, "-lavfi", "psnr", "-f", "null", "-"});
        if (!ffmpeg.waitForFinished(60000))
            return 0;
        const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
        const qsizetype at = log.lastIndexOf(QLatin1String("average:"));
        if (at < 0)
            return 0;
        const QString value = log.mid(at + 8).section(QLatin1Char(' '), 0, 0);
        return value == QLatin1String("inf") ? 99 : value.toDouble();
    }
    // This test's child processes still there (by their name, cut to 15 bytes as the kernel keeps it, when given).
    static QList<pid_t> childProcesses(const QByteArray& name = {})
    {
        QList<pid_t> children;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number)
                continue;
            const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
            const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
            if (open < 0 || close < 0)
                continue;
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            if (fields.value(1).toInt() == ::getpid() && fields.value(0) != "Z" &&
                (name.isEmpty() || stat.mid(open + 1, close - open - 1) == name))
                children << pid;
        }
        return children;
    }
    // Everything in the folder, folders and hidden entries too: what a run left.
    static QStringList allIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                      QDir::Name);
    }
    QStringList filesIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(
            QFileInfo(qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert")).isExecutable(),
            "PICTOREEL_BIN_DIR must hold pictoreel-convert");
    }

    void init()
    {
        m_dir = new QTemporaryDir;
        QDir root(m_dir->path());
        for (const char* sub : {"work", "out", "pics", "record"})
            QVERIFY(root.mkdir(QLatin1String(sub)));
        m_work = m_dir->filePath(QStringLiteral("work"));
        m_out = m_dir->filePath(QStringLiteral("out"));
        m_pics = m_dir->filePath(QStringLiteral("pics"));
        m_record = m_dir->filePath(QStringLiteral("record"));
        m_inputs = FakeInputs();
        m_inputs.outputFolder = m_out;
        m_env = RunEnvironment();
        m_env.programFolder = qEnvironmentVariable("PICTOREEL_BIN_DIR");
        m_env.workRoot = m_work;
        m_env.pollIntervalMs = 10;
    }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void refusedInput_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("secondsPerPicture");
        QTest::addColumn<QString>("picturesPerSecond");
        QTest::addColumn<bool>("withPictures");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("message");
        const QString delay = QStringLiteral("You must enter a delay.");
        QTest::newRow("SLOW with empty seconds, FAST text numeric") << true << ""
                                                                    << "1" << true << true << delay;
        QTest::newRow("SLOW zero") << true << "0"
                                   << "1" << true << true << delay;
        QTest::newRow("SLOW negative") << true << "-2"
                                       << "1" << true << true << delay;
        QTest::newRow("FAST text not a number") << false << "3"
                                                << "abc" << true << true << delay;
        QTest::newRow("SLOW with shell text") << true << "3 $(x)"
                                              << "1" << true << true << delay;
        const QString seconds = QStringLiteral("The delay must be between 0.001 and 3600 seconds per picture.");
        const QString perSecond = QStringLiteral("The delay must be between 0.001 and 1000 pictures per second.");
        QTest::newRow("SLOW above an hour") << true << "3601"
                                            << "1" << true << true << seconds;
        QTest::newRow("SLOW far above, as an exponent") << true << "1e11"
                                                        << "1" << true << true << seconds;
        QTest::newRow("SLOW below a millisecond") << true << "0,0001"
                                                  << "1" << true << true << seconds;
        QTest::newRow("FAST above 1000") << false << "3"
                                         << "1001" << true << true << perSecond;
        QTest::newRow("FAST below") << false << "3"
                                    << "0.0009" << true << true << perSecond;
        QTest::newRow("no pictures") << true << "3"
                                     << "1" << false << true << "No files added.";
        QTest::newRow("output folder missing")
            << true << "3"
            << "1" << true << false << "Folder does not exist: @\nPlease select another folder.";
    }
    void refusedInput()
    {
        QFETCH(bool, slow);
        QFETCH(QString, secondsPerPicture);
        QFETCH(QString, picturesPerSecond);
        QFETCH(bool, withPictures);
        QFETCH(bool, folderExists);
        QFETCH(QString, message);
        m_inputs.slow = slow;
        m_inputs.secondsPerPicture = secondsPerPicture;
        m_inputs.picturesPerSecond = picturesPerSecond;
        if (withPictures)
            m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
        if (!folderExists)
            m_inputs.outputFolder = m_dir->filePath(QStringLiteral("missing"));
        message.replace(QLatin1Char('@'), m_inputs.outputFolder); // the folder is named
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QCOMPARE(outcome.status, RunOutcome::Status::Invalid);
        QCOMPARE(reporter.messages, QStringList{message});
        QVERIFY(!busy);
        QVERIFY(reporter.busy.isEmpty());
        QVERIFY(QDir(m_work).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    void startWhileBusyDoesNothing()
    {
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
        RecordingReporter reporter;
        bool busy = true;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QCOMPARE(outcome.status, RunOutcome::Status::Ignored);
        QVERIFY(busy);
        QVERIFY(reporter.messages.isEmpty());
    }

    void secondProgramIsTurnedAway()
    {
        QVERIFY(QDir(m_work).mkdir(QStringLiteral("temp")));
        QFile sentinel(m_work + QStringLiteral("/temp/image1.jpg"));
        QVERIFY(sentinel.open(QIODevice::WriteOnly));
        sentinel.write("another run's frame");
        sentinel.close();
        WorkFolderLock other(m_work);
        QVERIFY(other.tryLock());

        m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QCOMPARE(outcome.status, RunOutcome::Status::Refused);
        QCOMPARE(reporter.messages, QStringList{VideoRun::workFolderBusyMessage(m_work)});
        QCOMPARE(readAll(sentinel.fileName()), QByteArray("another run's frame"));
        QVERIFY(allIn(m_out).isEmpty());
        QVERIFY(!busy);
    }

    void run_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("q");
        QTest::addColumn<int>("frames"); // three pictures, the middle one corrupt
        QTest::newRow("SLOW 3 closes on a black frame") << true << "3" << 75 << "1/3"
                                                        << "18" << 3;
        QTest::newRow("FAST 5, lowest quality") << false << "5" << 0 << "5"
                                                << "35" << 2;
    }
    void run()
    {
        QFETCH(bool, slow);
        QFETCH(QString, delay);
        QFETCH(int, slider);
        QFETCH(QString, rate);
        QFETCH(QString, q);
        QFETCH(int, frames);
        recordingEncoder();
        m_inputs.slow = slow;
        (slow ? m_inputs.secondsPerPicture : m_inputs.picturesPerSecond) = delay;
        m_inputs.quality = slider;
        const QString bad = corrupt(QStringLiteral("broken.png"));
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 64, 48, 1), bad,
                             picture(QStringLiteral("b.png"), 48, 64, 2)};

        RecordingReporter reporter;
        bool busy = false;
        VideoRun run(m_inputs, reporter, m_env);
        int turnedAway = 0;
        reporter.onProgress = [&] {
            // A second start while the run is under way.
            if (run.run(busy).status == RunOutcome::Status::Ignored)
                ++turnedAway;
        };
        bool freeWhileTheMessageShows = false;
        reporter.onMessage = [&] {
            WorkFolderLock next(m_work);
            freeWhileTheMessageShows = next.tryLock();
        };
        const RunOutcome outcome = run.run(busy);
        reporter.onProgress = nullptr;
        QVERIFY(freeWhileTheMessageShows);

        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QVERIFY(turnedAway > 0);
        QVERIFY(!busy);
        QCOMPARE(outcome.videoPath, m_out + QStringLiteral("/video.mp4"));
        QVERIFY(QFileInfo(outcome.videoPath).size() > 0);
        QCOMPARE(outcome.frames, frames);

        // The corrupt picture is left out and named with the converter's reason; no gap in the numbering.
        QCOMPARE(outcome.skipped.size(), 1);
        QVERIFY(outcome.skipped[0].startsWith(bad + QStringLiteral(": ")));
        QVERIFY(outcome.skipped[0].size() > bad.size() + 2);
        QStringList expectedFrames;
        for (int i = 1; i <= frames; ++i)
            expectedFrames << QStringLiteral("image%1.jpg").arg(i);
        QStringList seen = recorded("frames.txt");
        std::sort(seen.begin(), seen.end());
        QCOMPARE(seen, expectedFrames);
        QCOMPARE(reporter.messages.size(), 1);
        QVERIFY(reporter.messages[0].startsWith(VideoRun::doneMessage(outcome.videoPath)));
        QVERIFY(reporter.messages[0].contains(bad));

        // The rate and the quality reach ffmpeg as arguments of their own; libx264 gets -crf.
        const QStringList args = recorded("args.txt");
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-r")) + 1), rate);
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-q:v")) + 1), q);
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-crf")) + 1), q);
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-i")) + 1), QStringLiteral("temp/image%d.jpg"));

        // Cleared up: an empty frame folder, no script, log or marker; only the video in the output folder.
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
        QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});

        for (int v : reporter.values)
            QVERIFY2(v >= 0 && v <= 100, qPrintable(QString::number(v)));
        QCOMPARE(reporter.busy, (QList<bool>{true, false}));
        QCOMPARE(reporter.values.last(), 0);
        QCOMPARE(reporter.texts.last(), QStringLiteral("Progress Bar"));
        QVERIFY(reporter.texts.contains(QStringLiteral("Processing: broken.png")));
        QVERIFY(reporter.texts.contains(QStringLiteral("Processing: output video")));
        // The real encoder's progress is read to its end.
        QStringList encoded = reporter.texts.filter(QStringLiteral("Encoding: frame "));
        QVERIFY(!encoded.isEmpty());
        QVERIFY2(encoded.last().startsWith(QStringLiteral("Encoding: frame %1 of %1").arg(frames)),
                 qPrintable(encoded.last()));
        QVERIFY(reporter.reports.isEmpty());
    }

    void outputFolderFromHome()
    {
        // "~/..." is the user's home, as in a shell.
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", m_dir->path().toLocal8Bit());
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Videos"))));
        m_inputs.outputFolder = QStringLiteral("~/Videos");
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        qputenv("HOME", home);
        QCOMPARE(outcome.status, RunOutcome::Status::Succeeded);
        QCOMPARE(outcome.videoPath, m_dir->filePath(QStringLiteral("Videos/video.mp4")));
        QVERIFY(QFileInfo(outcome.videoPath).size() > 0);
    }

    void failedEncoderKeepsThePreviousVideo()
    {
        const QString encoder = m_dir->filePath(QStringLiteral("failing-ffmpeg"));
        writeExecutable(encoder, "#!/bin/sh\nfor a; do last=$a; done\nprintf 'half a video' > \"$last\"\n"
                                 "echo 'frame=    1' >&2\necho 'boom: the encoder failed' >&2\nexit 1\n");
        m_env.encoder = encoder;
        const QString video = m_out + QStringLiteral("/video.mp4");
        QFile previous(video);
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("the previous video");
        previous.close();
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};

        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QCOMPARE(outcome.status, RunOutcome::Status::Failed);
        QCOMPARE(reporter.messages,
                 QStringList{QStringLiteral("The video could not be made.\nffmpeg: boom: the encoder failed")});
        QCOMPARE(readAll(video), QByteArray("the previous video"));
        QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    }

    // Converters run side by side, yet the frames keep list order, skipped pictures leave no gap and the bar names
    // the pictures in list order. With a converter per picture, pictures named slow* take longer, so later pictures
    // end first; converters that take several pictures each are ended and replaced after so many.
    void parallelConversionKeepsListOrder_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("perConverter");
        QTest::newRow("one at a time") << 1 << 1;
        QTest::newRow("two at once") << 2 << 1;
        QTest::newRow("more converters than pictures") << 12 << 1;
        QTest::newRow("two converters for the whole run") << 2 << 0;
        QTest::newRow("a new converter every two pictures") << 2 << 2;
    }
    void parallelConversionKeepsListOrder()
    {
        QFETCH(int, jobs);
        QFETCH(int, perConverter);
        const QString realConverter = qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert");
        const QString tools = m_dir->filePath(QStringLiteral("tools"));
        QVERIFY(QDir().mkpath(tools));
        writeExecutable(tools + QStringLiteral("/pictoreel-convert"),
                        "#!/bin/sh\ncase \"$6\" in */slow*) sleep 0.3 ;; esac\nexec " + shQuoted(realConverter) +
                            " \"$@\"\n");
        // The frames' checksums in frame order, as the encoder finds them.
        const QString encoder = m_dir->filePath(QStringLiteral("ffmpeg-summer"));
        writeExecutable(encoder, "#!/bin/sh\ni=1\nwhile [ -f temp/image$i.jpg ]; do md5sum < temp/image$i.jpg | "
                                 "cut -d' ' -f1; i=$((i + 1)); done > " +
                                     shQuoted(m_record + "/sums.txt") + "\nexec ffmpeg \"$@\"\n");
        m_env.encoder = encoder;
        m_env.programFolder = tools;
        m_env.converterJobs = jobs;
        m_env.picturesPerConverter = perConverter;
        m_env.encodeWhileConverting = false; // the stand-in reads the frame files
        m_inputs.slow = false;
        m_inputs.picturesPerSecond = QStringLiteral("10");
        const QStringList names = {"bad0.png", "slow1.png", "a.png",    "bad1.png", "slow2.png",
                                   "b.png",    "c.png",     "bad2.png", "d.png"};
        QStringList expectedSums;
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].startsWith(QLatin1String("bad"))) {
                m_inputs.pictures << corrupt(names[i]);
                continue;
            }
            m_inputs.pictures << picture(names[i], 32, 24, i);
            const QString alone = m_dir->filePath(QStringLiteral("alone.jpg"));
            QCOMPARE(QProcess::execute(realConverter, {"-out", "jpeg", "-truecolors", "-yuv420", "-o", alone,
                                                       m_inputs.pictures.last()}),
                     0);
            expectedSums << QString::fromLatin1(
                QCryptographicHash::hash(readAll(alone), QCryptographicHash::Md5).toHex());
        }

        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(outcome.frames, 6);
        QCOMPARE(recorded("sums.txt"), expectedSums);
        QCOMPARE(outcome.skipped.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(outcome.skipped[i].startsWith(m_pics + QStringLiteral("/bad%1.png: ").arg(i)));
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});

        // The bar: each picture once, in list order, its value never going back.
        QStringList named;
        for (const QString& text : reporter.texts) {
            const QString name = text.section(QLatin1Char(','), 0, 0).mid(12);
            if (text.startsWith(QLatin1String("Processing: ")) && names.contains(name) &&
                named.value(named.size() - 1) != name)
                named << name;
        }
        QCOMPARE(named, names);
        const qsizetype endOfConversion = reporter.texts.indexOf(QStringLiteral("Processing: output video"));
        QVERIFY(endOfConversion > 0);
        QVERIFY(std::is_sorted(reporter.values.begin(), reporter.values.begin() + reporter.values.indexOf(100)));
    }

    // A converter that dies within a picture costs that picture only: it is left out with the reason, and the
    // pictures after it go to a new converter. The stand-in speaks the batch form through the real converter and
    // dies on pictures named crash*.
    void converterDyingWithinAPicture_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one converter") << 1;
        QTest::newRow("two converters") << 2;
    }
    void converterDyingWithinAPicture()
    {
        QFETCH(int, jobs);
        recordingEncoder();
        const QString realConverter = qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert");
        const QString tools = m_dir->filePath(QStringLiteral("tools"));
        QVERIFY(QDir().mkpath(tools));
        writeExecutable(tools + QStringLiteral("/pictoreel-convert"),
                        "#!/bin/bash\nexport LC_ALL=C\n"
                        "while IFS= read -r -d '' out && IFS= read -r -d '' in; do\n"
                        "  case \"$in\" in */crash*) kill -SEGV $$ ;; esac\n"
                        "  err=$(" +
                            shQuoted(realConverter) +
                            " -out jpeg -truecolors -yuv420 -o \"$out\" \"$in\" 2>&1)\n"
                            "  status=$?\n"
                            "  if [ -n \"$err\" ]; then err=\"$err\"$'\\n'; fi\n"
                            "  printf '%d %d\\n%s' $status ${#err} \"$err\"\n"
                            "done\n");
        m_env.programFolder = tools;
        m_env.converterJobs = jobs;
        m_inputs.pictures = {
            picture(QStringLiteral("a.png"), 32, 24, 1),      picture(QStringLiteral("crash1.png"), 32, 24, 2),
            picture(QStringLiteral("b.png"), 32, 24, 3),      corrupt(QStringLiteral("bad.png")),
            picture(QStringLiteral("crash2.png"), 32, 24, 4), picture(QStringLiteral("c.png"), 32, 24, 5)};
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(outcome.frames, 3);
        QCOMPARE(outcome.skipped.size(), 3);
        QCOMPARE(outcome.skipped[0], m_pics + QStringLiteral("/crash1.png: the converter ended abnormally"));
        QVERIFY(outcome.skipped[1].startsWith(m_pics + QStringLiteral("/bad.png: ")));
        QVERIFY(!outcome.skipped[1].contains(QLatin1String("converter")));
        QCOMPARE(outcome.skipped[2], m_pics + QStringLiteral("/crash2.png: the converter ended abnormally"));
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    }

    // The bar follows the frames the encoder has written out, not those it has taken in. The stand-in reports every
    // frame taken in from its first block on, and the time written out in quarters, each after the test has seen
    // the bar at the one before; then the real encoder makes the video.
    void barFollowsTheFramesWritten()
    {
        const QString go = m_record + QStringLiteral("/go");
        const QString encoder = m_dir->filePath(QStringLiteral("ffmpeg-in-steps"));
        writeExecutable(encoder,
                        "#!/bin/sh\n"
                        "prev=; for a do shift\n"
                        "  if [ \"$prev\" = -progress ]; then p=$a; a=/dev/null; fi\n"
                        "  set -- \"$@\" \"$a\"; prev=$a\ndone\n"
                        "for step in 1 2 3; do\n"
                        "  printf 'frame=4\\nout_time_us=%d\\nprogress=continue\\n' $((step * 2000000)) >> \"$p\"\n"
                        "  n=0; while [ ! -e " +
                            shQuoted(go) +
                            "$step ] && [ $n -lt 2400 ]; do\n"
                            "    sleep 0.05; n=$((n + 1)); done\n"
                            "done\n"
                            "ffmpeg \"$@\" && printf 'frame=4\\nout_time_us=7000000\\nprogress=end\\n' >> \"$p\"\n");
        m_env.encoder = encoder;
        m_env.encodeWhileConverting = false;
        m_inputs.secondsPerPicture = QStringLiteral("2");
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 24, 1), picture(QStringLiteral("b.png"), 32, 24, 2),
                             picture(QStringLiteral("c.png"), 32, 24, 3)};
        RecordingReporter reporter;
        QList<int> seen; // the bar's value as each frame written shows
        QStringList encoding;
        static const QRegularExpression shown(QStringLiteral("^Encoding: frame (\\d) of 4"));
        reporter.onProgress = [&] {
            const QRegularExpressionMatch m = shown.match(reporter.progressText());
            if (!m.hasMatch() || (!encoding.isEmpty() && encoding.last() == m.captured(0)))
                return;
            encoding << m.captured(0);
            const int frame = m.captured(1).toInt();
            seen << reporter.progressValue();
            QFile(go + QString::number(frame)).open(QIODevice::WriteOnly);
        };
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(encoding, (QStringList{"Encoding: frame 0 of 4", "Encoding: frame 1 of 4", "Encoding: frame 2 of 4",
                                        "Encoding: frame 3 of 4", "Encoding: frame 4 of 4"}));
        QCOMPARE(seen, (QList<int>{0, 25, 50, 75, 100}));
    }

    // With the frame known before the conversion, each picture is converted once, straight to its frame, and the
    // encoder started first takes it through its pipe. The video is the one the frame files make, frame for frame
    // (the same count and size; within what the JPEG frames and, for the largest picture fitted on white, the frame
    // sizer's own drawing change): SLOW with its end frame and FAST, pictures of one size and of several, fit and fill.
    void streamedAsTheFramesFilesMakeIt_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<QSize>("size"); // invalid: as the largest picture
        QTest::addColumn<bool>("fill");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("psnr"); // the lowest average PSNR against the frame files' video
        // Measured: 46 to 52 dB, and 38 dB where the frame sizer drew the frames of another size its own way.
        QTest::newRow("FAST, one size") << false << false << QSize() << false << 4 << 43.0;
        QTest::newRow("SLOW, one size, end frame") << true << false << QSize() << false << 5 << 43.0;
        QTest::newRow("FAST, mixed, as the largest") << false << true << QSize() << false << 4 << 35.0;
        QTest::newRow("SLOW, mixed, as the largest, filled") << true << true << QSize() << true << 5 << 43.0;
        QTest::newRow("FAST, mixed, fixed size, filled") << false << true << QSize(80, 60) << true << 4 << 43.0;
        QTest::newRow("SLOW, mixed, fixed size, fitted") << true << true << QSize(80, 60) << false << 5 << 43.0;
    }
    void streamedAsTheFramesFilesMakeIt()
    {
        QFETCH(bool, slow);
        QFETCH(bool, mixed);
        QFETCH(QSize, size);
        QFETCH(bool, fill);
        QFETCH(int, frames);
        QFETCH(double, psnr);
        m_inputs.slow = slow;
        m_inputs.picturesPerSecond = QStringLiteral("10");
        m_inputs.secondsPerPicture = QStringLiteral("1");
        m_inputs.format.size = size;
        m_inputs.format.scaling = fill ? VideoFormat::Scaling::Fill : VideoFormat::Scaling::Fit;
        // The best quality: what the encoder loses would hide what the two roads do differently.
        m_inputs.quality = 100;
        // Larger than the black 128 x 128 picture of the end frame, which the frame files' road measures as well.
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 160, 120, 1),
                             picture(QStringLiteral("b.png"), mixed ? 120 : 160, mixed ? 180 : 120, 2),
                             corrupt(QStringLiteral("bad.png")), picture(QStringLiteral("c.png"), 160, 120, 3),
                             picture(QStringLiteral("d.png"), mixed ? 240 : 160, mixed ? 130 : 120, 4)};
        QStringList videos;
        for (const bool streamed : {true, false}) {
            recordingEncoder();
            m_env.encodeWhileConverting = streamed;
            RecordingReporter reporter;
            bool busy = false;
            const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
            QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
            QCOMPARE(outcome.frames, frames);
            QCOMPARE(outcome.skipped.size(), 1);
            const QStringList args = recorded("args.txt");
            QCOMPARE(args.value(args.indexOf(QStringLiteral("-i")) + 1),
                     streamed ? QStringLiteral("jpg2avi.frames") : QStringLiteral("temp/image%d.jpg"));
            QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
            videos << m_dir->filePath(streamed ? QStringLiteral("streamed.mp4") : QStringLiteral("files.mp4"));
            QVERIFY(QFile::rename(outcome.videoPath, videos.last()));
        }
        const VideoProbe streamed = probeVideo(videos[0]), files = probeVideo(videos[1]);
        QCOMPARE(streamed.frames, frames);
        QCOMPARE(files.frames, frames);
        QCOMPARE(QSize(streamed.width, streamed.height), QSize(files.width, files.height));
        QCOMPARE(streamed.duration, files.duration);
        const double measured = averagePsnr(videos[0], videos[1]);
        QVERIFY2(measured >= psnr, qPrintable(QString::number(measured)));
    }

    // An encoder that fails after a few frames: its own reason is the run's, said once (the frames are not encoded
    // again), the conversion stops, and nothing is left behind.
    void encoderFailingWhileFed()
    {
        const QString encoder = m_dir->filePath(QStringLiteral("ffmpeg-dying"));
        writeExecutable(encoder, "#!/bin/sh\nhead -c 2000 jpg2avi.frames > /dev/null\necho 'broken down' >&2\n"
                                 "echo x >> " +
                                     shQuoted(m_record + "/starts.txt") + "\nexit 1\n");
        m_env.encoder = encoder;
        m_inputs.slow = false;
        // More than a pipe holds, and for longer than the encoder lives.
        for (int i = 1; i <= 40; ++i)
            m_inputs.pictures << picture(QStringLiteral("p%1.png").arg(i), 320, 240, i);
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QCOMPARE(outcome.status, RunOutcome::Status::Failed);
        QVERIFY2(outcome.message.contains(QLatin1String("broken down")), qPrintable(outcome.message));
        QCOMPARE(recorded("starts.txt").size(), 1);
        QVERIFY(!reporter.texts.contains(QStringLiteral("Processing: p40.png")));
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
        QVERIFY(allIn(m_out).isEmpty());
        QVERIFY(childProcesses().isEmpty());
    }

    // A picture that has another size by the time it is converted than its header said at the start: it is brought
    // to the frame the headers gave, like every other, and no frame is lost.
    void pictureWhoseHeaderLied()
    {
        recordingEncoder();
        m_env.encodeWhileConverting = true;
        m_inputs.slow = false;
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 24, 1), picture(QStringLiteral("b.png"), 32, 24, 2),
                             picture(QStringLiteral("c.png"), 32, 24, 3)};
        RecordingReporter reporter;
        bool replaced = false;
        reporter.onProgress = [&] {
            if (!replaced && reporter.progressText() == QLatin1String("Processing: a.png"))
                replaced = !picture(QStringLiteral("c.png"), 64, 30, 9).isEmpty();
        };
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        reporter.onProgress = nullptr;
        QVERIFY(replaced);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QVERIFY(outcome.skipped.isEmpty());
        const VideoProbe video = probeVideo(outcome.videoPath);
        QCOMPARE(video.frames, 3);
        QCOMPARE(QSize(video.width, video.height), QSize(32, 24));
        const QStringList args = recorded("args.txt");
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-i")) + 1), QStringLiteral("jpg2avi.frames"));
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
        QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});
    }

    // A converter killed while the frames stream to the encoder costs the picture it had in hand: that one is named,
    // a new converter takes the pictures after it and the video is made of the rest, with nothing left running.
    void converterKilledMidStream()
    {
        m_inputs.slow = false;
        m_inputs.picturesPerSecond = QStringLiteral("25");
        // One converter: whether it is killed within a picture or waiting for the next, the next one is its.
        m_env.converterJobs = 1;
        constexpr int count = 16;
        for (int i = 1; i <= count; ++i)
            m_inputs.pictures << picture(QStringLiteral("p%1.png").arg(i), 320, 240, i);
        RecordingReporter reporter;
        pid_t killed = 0;
        reporter.onProgress = [&] {
            if (killed == 0 && reporter.progressText() == QLatin1String("Processing: p4.png"))
                for (const pid_t child : childProcesses(QByteArrayLiteral("pictoreel-conve")))
                    if (killed == 0 && ::kill(child, SIGKILL) == 0)
                        killed = child;
        };
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        reporter.onProgress = nullptr;
        QVERIFY(killed > 0);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(outcome.skipped.size(), 1);
        QVERIFY2(outcome.skipped[0].endsWith(QLatin1String(": the converter ended abnormally")),
                 qPrintable(outcome.skipped[0]));
        QCOMPARE(outcome.frames, count - 1);
        QCOMPARE(probeVideo(outcome.videoPath).frames, count - 1);
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
        QVERIFY(childProcesses().isEmpty());
    }

    // Cancel while the frames stream to the encoder: the converters and the encoder end, no frame, pipe or partial
    // video is left, and the earlier video stays.
    void cancelWhileStreaming()
    {
        CancelToken cancel;
        m_env.cancel = &cancel;
        m_inputs.slow = false;
        for (int i = 1; i <= 30; ++i)
            m_inputs.pictures << picture(QStringLiteral("p%1.png").arg(i), 320, 240, i);
        QFile earlier(m_out + QStringLiteral("/video.mp4"));
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
        earlier.close();
        RecordingReporter reporter;
        reporter.onProgress = [&] {
            if (reporter.progressText() == QLatin1String("Processing: p8.png"))
                cancel.cancel();
        };
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        reporter.onProgress = nullptr;
        QCOMPARE(outcome.status, RunOutcome::Status::Cancelled);
        QVERIFY(!reporter.texts.contains(QStringLiteral("Processing: p9.png")));
        QVERIFY(childProcesses().isEmpty());
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
        QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});
        QCOMPARE(readAll(m_out + QStringLiteral("/video.mp4")), QByteArray("earlier"));
    }

    void allPicturesCorrupt()
    {
        recordingEncoder();
        m_inputs.pictures = {corrupt(QStringLiteral("x1.png")), corrupt(QStringLiteral("x2.png"))};
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QCOMPARE(outcome.status, RunOutcome::Status::Failed);
        QCOMPARE(outcome.skipped.size(), 2);
        QVERIFY(reporter.messages.value(0).startsWith(
            QStringLiteral("The video could not be made.\nNone of the pictures could be converted.")));
        // Not even the closing frame was made, and the encoder never ran.
        QVERIFY(!QFile::exists(m_record + QStringLiteral("/args.txt")));
        QVERIFY(allIn(m_out).isEmpty());
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    }

    // A work root that takes a few new entries only (a small disk for root, whom permissions do not stop; a
    // folder without write permission otherwise): the run's own folder or its frame folder cannot be made. Every
    // later stage depends on them, so the run shows the report of line 102 once and ends there: no converter is
    // started (one once wrote its frames into "/"), the earlier video stays and nothing is left.
    void stageWithoutAPlaceStopsTheRun_data()
    {
        QTest::addColumn<int>("entries"); // entries the work root's disk takes, its own folder and the lock among them
        QTest::newRow("the run's own folder") << 3;
        QTest::newRow("the frame folder") << 4;
    }
    void stageWithoutAPlaceStopsTheRun()
    {
        QFETCH(int, entries);
        QProcess mount;
        if (::geteuid() == 0) {
            mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                  QStringLiteral("size=1m,mode=0700,nr_inodes=%1").arg(entries),
                                                  QStringLiteral("tmpfs"), m_work});
            if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
                QSKIP("mounting a small tmpfs is not allowed here");
        } else if (entries != 3) {
            QSKIP("only root can give the work root room for a few entries");
        } else {
            QVERIFY(QFile(m_work + QStringLiteral("/pictoreel.lock")).open(QIODevice::WriteOnly));
            QVERIFY(QFile::setPermissions(m_work, QFile::ReadOwner | QFile::ExeOwner));
        }
        struct Unmount
        {
            QString folder;
            ~Unmount()
            {
                if (::geteuid() == 0)
                    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
                else
                    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        } unmount{m_work};
        const auto inRoot = [] {
            return QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        const QStringList rootBefore = inRoot();
        {
            QFile previous(m_out + QStringLiteral("/video.mp4"));
            QVERIFY(previous.open(QIODevice::WriteOnly) && previous.write("the previous video") > 0);
        }
        recordingEncoder();
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1), picture(QStringLiteral("b.png"), 32, 32, 2)};
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);

        QCOMPARE(outcome.status, RunOutcome::Status::Failed);
        QVERIFY2(outcome.message.startsWith(QStringLiteral("The video was not made: ")), qPrintable(outcome.message));
        QCOMPARE(reporter.messages, QStringList{outcome.message});
        QCOMPARE(reporter.reports.size(), 1);
        QCOMPARE(reporter.reports[0].line, 102);
        QCOMPARE(reporter.reports[0].location, QStringLiteral("in Reelcast2021/08/31.Form1.PushButton2_Click "));
        QVERIFY2(reporter.reports[0].description.contains(QStringLiteral(": cannot create the folder (")),
                 qPrintable(reporter.reports[0].description));
        QVERIFY(!reporter.texts.contains(QStringLiteral("Processing: a.png")));
        QVERIFY(!QFile::exists(m_record + QStringLiteral("/args.txt")));
        QCOMPARE(readAll(m_out + QStringLiteral("/video.mp4")), QByteArray("the previous video"));
        QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
        QCOMPARE(inRoot(), rootBefore);
        QCOMPARE(reporter.busy, (QList<bool>{true, false}));
    }

    // Cancel while the frames are brought to one size (many frames of two shapes): the sizing stops at the frame
    // in hand instead of redrawing the rest, and the run ends cancelled with nothing left.
    void cancelDuringFrameSizing()
    {
        CancelToken cancel;
        m_env.cancel = &cancel;
        m_env.encodeWhileConverting = false;
        m_inputs.slow = false;
        constexpr int count = 40;
        for (int i = 1; i <= count; ++i)
            m_inputs.pictures << (i % 2 ? picture(QStringLiteral("w%1.png").arg(i), 640, 360, i)
                                        : picture(QStringLiteral("t%1.png").arg(i), 360, 640, i));
        RecordingReporter reporter;
        int sizingTextsAtCancel = -1;
        const auto sizing = [&reporter] {
            return std::count_if(reporter.texts.cbegin(), reporter.texts.cend(), [](const QString& text) {
                return text.startsWith(QStringLiteral("Processing: image"));
            });
        };
        reporter.onProgress = [&] {
            if (sizingTextsAtCancel < 0 && sizing() > 0) {
                sizingTextsAtCancel = int(sizing());
                cancel.cancel();
            }
        };
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QCOMPARE(outcome.status, RunOutcome::Status::Cancelled);
        QCOMPARE(outcome.message, VideoRun::cancelledMessage());
        QVERIFY(sizingTextsAtCancel > 0);
        // The bar names no frame after the one in hand when the cancel came.
        QCOMPARE(int(sizing()), sizingTextsAtCancel);
        QVERIFY(allIn(m_out).isEmpty());
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    }

    void missingEncoderConvertsNothing()
    {
        m_env.encoder = QStringLiteral("pictoreel-no-such-encoder");
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QCOMPARE(outcome.status, RunOutcome::Status::Failed);
        QVERIFY(reporter.messages.value(0).contains(QStringLiteral("pictoreel-no-such-encoder")));
        QVERIFY(!reporter.texts.contains(QStringLiteral("Processing: a.png")));
        QCOMPARE(reporter.busy, (QList<bool>{true, false}));
    }

    void namesThatLookLikeShellText()
    {
        recordingEncoder();
        const QString folder = m_dir->filePath(QStringLiteral("my \"pics\" $(touch pwned) 'q'"));
        QVERIFY(QDir().mkpath(folder));
        const QString name = folder + QStringLiteral("/a\"b $(x)'c.png");
        QVERIFY(savePicture(name, 40, 30, 4));
        m_inputs.pictures = {name};
        m_inputs.saveToChosenFolder = false;
        m_inputs.saveBesideFirstPicture = true;
        m_inputs.outputFolder = m_dir->filePath(QStringLiteral("not there"));
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(outcome.videoPath, folder + QStringLiteral("/video.mp4"));
        QVERIFY(QFileInfo(outcome.videoPath).size() > 0);
        QVERIFY(!QFile::exists(m_work + QStringLiteral("/pwned")));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("pwned"))));
    }
};

QTEST_GUILESS_MAIN(TestVideoRun)
#include "tst_videorun.moc"
