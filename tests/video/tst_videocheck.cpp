// SPDX-License-Identifier: MIT
// Reading a written video back: what the file's own index and ffprobe say against what the run asked for.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "IsoBoxes.h"
#include "external/Processes.h"
#include "video/Mp4Index.h"
#include "video/VideoCheck.h"

namespace {

// A full box's version and flags, then its fields.
QByteArray full(const QByteArray& fields)
{
    return QByteArray(4, '\0') + fields;
}

// A movie index with one track of the given handler: `frames` samples of 64 x 48 and 1 byte each, 10 s at timescale
// 1000, the sample entry's contents `entryBytes` long (78: a whole entry).
QByteArray movie(const char* handler, quint32 frames, int entryBytes = 78)
{
    const QByteArray mvhd =
        isoBox("mvhd", full(bigEndian32(0) + bigEndian32(0) + bigEndian32(1000) + bigEndian32(10000)));
    const QByteArray hdlr = isoBox("hdlr", full(bigEndian32(0) + QByteArray(handler, 4) + QByteArray(12, '\0')));
    const QByteArray entry =
        isoBox("avc1", (QByteArray(24, '\0') + QByteArray("\0\x40\0\x30", 4) + QByteArray(50, '\0')).left(entryBytes));
    const QByteArray stbl = isoBox("stbl", isoBox("stsd", full(bigEndian32(1) + entry)) +
                                               isoBox("stsz", full(bigEndian32(1) + bigEndian32(frames))));
    return isoBox("moov", mvhd + isoBox("trak", isoBox("mdia", hdlr + isoBox("minf", stbl))));
}

// What ffprobe says of a file's first video stream, as the check reads it.
VideoCheck::Result probed(const QString& video)
{
    QProcess ffprobe;
    ffprobe.setProcessChannelMode(QProcess::MergedChannels);
    ffprobe.start(QStringLiteral("ffprobe"), VideoCheck::probeArguments(video));
    if (!ffprobe.waitForFinished(60000))
        return {};
    return VideoCheck::compare(QString::fromUtf8(ffprobe.readAll()), {});
}

} // namespace

class TestVideoCheck : public QObject
{
    Q_OBJECT

private slots:
    void compare_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("status"); // VideoCheck::Result::Status
        QTest::addColumn<QString>("problem");
        const int matches = int(VideoCheck::Result::Status::Matches);
        const int differs = int(VideoCheck::Result::Status::Differs);
        const int unreadable = int(VideoCheck::Result::Status::Unreadable);
        // Asked: 25 frames of 640 x 480 at 1/3 frame per second, 75 s.
        QTest::newRow("as asked") << "width=640\nheight=480\nnb_read_packets=25\nduration=75.000000\n" << matches << "";
        QTest::newRow("container rounding") << "width=640\nheight=480\nnb_read_packets=25\nduration=75.0417\n"
                                            << matches << "";
        QTest::newRow("one frame too few") << "width=640\nheight=480\nnb_read_packets=24\nduration=72.000000\n"
                                           << differs << "24 frames instead of 25, 72.000 s long instead of 75.000 s";
        QTest::newRow("another size") << "width=640\nheight=360\nnb_read_packets=25\nduration=75.0\n"
                                      << differs << "640 x 360 pixels instead of 640 x 480";
        QTest::newRow("rate rounded") << "width=640\nheight=480\nnb_read_packets=25\nduration=50.0\n"
                                      << differs << "50.000 s long instead of 75.000 s";
        QTest::newRow("no duration") << "width=640\nheight=480\nnb_read_packets=25\nduration=N/A\n"
                                     << differs << "? s long instead of 75.000 s";
        QTest::newRow("no stream") << "duration=75.0\n" << unreadable << "it holds no video stream";
        QTest::newRow("ffprobe's own error")
            << "file:/v/video.mp4: Invalid data found when processing input\n"
            << unreadable << "file:/v/video.mp4: Invalid data found when processing input";
        QTest::newRow("empty") << "" << unreadable << "it holds no video stream";
    }
    void compare()
    {
        QFETCH(QString, output);
        QFETCH(int, status);
        QFETCH(QString, problem);
        const VideoCheck::Result result = VideoCheck::compare(output, {25, QSize(640, 480), 1.0 / 3});
        QCOMPARE(int(result.status), status);
        QCOMPARE(result.problem, problem);
    }

    // Held pictures: the stream's own rate and its colour description are checked as well.
    void rateAndColour_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("problem");
        const QString colour =
            QStringLiteral("color_primaries=bt709\ncolor_transfer=bt709\ncolor_space=bt709\ncolor_range=tv\n");
        // Asked: 75 frames of 320 x 240 at 25 frames per second, 3 s, BT.709 in the video's range.
        const QString as = QStringLiteral("width=320\nheight=240\nnb_read_packets=75\nduration=3.0\n");
        QTest::newRow("as asked") << as + "r_frame_rate=25/1\n" + colour << "";
        QTest::newRow("another rate")
            << QStringLiteral("width=320\nheight=240\nnb_read_packets=75\nduration=2.5\nr_frame_rate=30/1\n") + colour
            << "2.500 s long instead of 3.000 s, 30 frames per second instead of 25";
        QTest::newRow("no colour description")
            << as + "r_frame_rate=25/1\ncolor_primaries=unknown\ncolor_transfer=unknown\ncolor_space=unknown\n"
                    "color_range=unknown\n"
            << "colours described as unknown/unknown/unknown/unknown instead of bt709/bt709/bt709/tv";
        QTest::newRow("BT.601 matrix")
            << as + "r_frame_rate=25/1\n" + QString(colour).replace("space=bt709", "space=smpte170m")
            << "colours described as bt709/bt709/smpte170m/tv instead of bt709/bt709/bt709/tv";
        QTest::newRow("full range") << as + "r_frame_rate=25/1\n" + QString(colour).replace("=tv", "=pc")
                                    << "colours described as bt709/bt709/bt709/pc instead of bt709/bt709/bt709/tv";
        QTest::newRow("told nothing") << as
                                      << "a varying number of frames per second instead of 25, colours described as "
                                         "nothing instead of bt709/bt709/bt709/tv";
    }
    void rateAndColour()
    {
        QFETCH(QString, stream);
        QFETCH(QString, problem);
        VideoCheck::Expected expected{75, QSize(320, 240), 25};
        expected.checkRate = expected.checkColour = true;
        const VideoCheck::Result result = VideoCheck::compare(stream, expected);
        QCOMPARE(result.problem, problem);
        QCOMPARE(result.matches(), problem.isEmpty());
    }

    void framesPerSecond_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<double>("perSecond");
        QTest::newRow("FAST") << "25" << 25.0;
        QTest::newRow("FAST fraction") << "2.5" << 2.5;
        QTest::newRow("SLOW") << "1/3" << 1.0 / 3;
        QTest::newRow("SLOW fraction") << "1/0.5" << 2.0;
        QTest::newRow("nonsense") << "x" << 0.0;
        QTest::newRow("zero seconds") << "1/0" << 0.0;
    }
    void framesPerSecond()
    {
        QFETCH(QString, rate);
        QFETCH(double, perSecond);
        QCOMPARE(VideoCheck::framesPerSecond(rate), perSecond);
    }

    // The real prober on real videos: the one asked for matches, one a frame short does not; a name that looks like
    // an option stays a name; a prober that cannot be started says so.
    void realVideos()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString video = dir.filePath(QStringLiteral("-v.mp4"));
        const auto make = [&](int frames) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=2", "-frames:v",
                          QString::number(frames), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-y", video});
            return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
        };
        Processes processes;
        const VideoCheck::Expected expected{6, QSize(320, 240), 2};
        QVERIFY(make(6));
        VideoCheck::Result result = VideoCheck::check(processes, QStringLiteral("ffprobe"), video, expected);
        QVERIFY2(result.matches(), qPrintable(result.problem));
        QCOMPARE(result.frames, 6);
        QCOMPARE(result.seconds, 3.0);
        // The file's own index agrees, so the prober is not needed at all.
        result = VideoCheck::check(processes, dir.filePath("no-prober"), video, expected);
        QVERIFY2(result.matches(), qPrintable(result.problem));

        QVERIFY(make(5));
        result = VideoCheck::check(processes, QStringLiteral("ffprobe"), video, expected);
        QCOMPARE(int(result.status), int(VideoCheck::Result::Status::Differs));
        QCOMPARE(result.problem, QStringLiteral("5 frames instead of 6, 2.500 s long instead of 3.000 s"));

        result = VideoCheck::check(processes, QStringLiteral("ffprobe"), dir.filePath("missing.mp4"), expected);
        QCOMPARE(int(result.status), int(VideoCheck::Result::Status::Unreadable));
        QVERIFY2(result.problem.contains(QLatin1String("No such file")), qPrintable(result.problem));

        // The five-frame video's index disagrees: the prober is asked, and is not there.
        result = VideoCheck::check(processes, dir.filePath("no-prober"), video, expected);
        QCOMPARE(int(result.status), int(VideoCheck::Result::Status::Unreadable));
        QCOMPARE(result.problem, QStringLiteral("no-prober is not installed"));
    }

    // The file's own index gives what ffprobe gives, with the index at the front (+faststart) or at the end, at a
    // slow and a fast rate, with and without B-frames.
    void indexAgreesWithFfprobe_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("index first, 1/3 per second")
            << QStringList{"-r", "1/3", "-frames:v", "4", "-movflags", "+faststart"};
        QTest::newRow("index last, 25 per second") << QStringList{"-frames:v", "30"};
        QTest::newRow("no B-frames, odd size") << QStringList{"-frames:v", "7", "-bf", "0", "-s", "322x182"};
        QTest::newRow("BT.709 described, 30 per second") << QStringList{
            "-r",         "30",    "-frames:v",   "12",    "-bf",          "0",  "-color_primaries", "bt709",
            "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv", "-movflags",        "+faststart"};
        QTest::newRow("full range, BT.601 matrix")
            << QStringList{"-frames:v", "3",           "-color_primaries", "bt709",        "-color_trc",
                           "bt709",     "-colorspace", "smpte170m",        "-color_range", "pc"};
    }
    void indexAgreesWithFfprobe()
    {
        QFETCH(QStringList, options);
        QTemporaryDir dir;
        const QString video = dir.filePath(QStringLiteral("video.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240"} +
                                                   options +
                                                   QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-y", video});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const auto index = Mp4Index::read(video);
        QVERIFY(index);
        const VideoCheck::Result probe = probed(video);
        QVERIFY(probe.frames > 0);
        QCOMPARE(index->frames, probe.frames);
        QCOMPARE(index->size, probe.size);
        QCOMPARE(index->seconds, probe.seconds);
        QVERIFY2(qAbs(index->framesPerSecond - probe.framesPerSecond) < 1e-6,
                 qPrintable(QStringLiteral("%1 against %2").arg(index->framesPerSecond).arg(probe.framesPerSecond)));
        // Described streams: the index's colour description is ffprobe's.
        if (options.contains(QStringLiteral("-colorspace")))
            QCOMPARE(index->colour, probe.colour);
    }

    // Damaged, cut short or foreign files give no figures (and the check then asks ffprobe), never a crash or a read
    // beyond what was read.
    void damagedIndex_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray ftyp = isoBox("ftyp", "isom\0\0\x02\0");
        const QByteArray moov = movie("vide", 5);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no index") << ftyp + isoBox("mdat", QByteArray(100, '\x55'));
        QTest::newRow("index cut short") << ftyp + moov.left(moov.size() - 10);
        QTest::newRow("size below its header") << ftyp + QByteArray("\0\0\0\x04moov", 8) + moov;
        QTest::newRow("64-bit size cut short") << ftyp + QByteArray("\0\0\0\x01moov\0\0", 10);
        QTest::newRow("64-bit size beyond the file")
            << ftyp + QByteArray("\0\0\0\x01moov\x7f\xff\xff\xff\xff\xff\xff\xff", 16) + moov;
        QTest::newRow("sound only") << ftyp + movie("soun", 5);
        QTest::newRow("sample entry cut short") << ftyp + movie("vide", 5, 20);
        QTest::newRow("media data short of the samples") << ftyp + moov + isoBox("mdat", "abcd");
        QTest::newRow("media data cut short") << ftyp + moov + isoBox("mdat", QByteArray(100, 'x')).left(60);
    }
    void damagedIndex()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("video.mp4"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        QVERIFY(!Mp4Index::read(path));
    }

    // A whole index built by hand: its figures, the index found after the media data too, whose box has a 64-bit size
    // and holds the samples' 5 bytes.
    void handBuiltIndex()
    {
        const QByteArray moov = movie("vide", 5);
        const auto summary = Mp4Index::fromMovie(moov.mid(8));
        QVERIFY(summary);
        QCOMPARE(summary->frames, 5);
        QCOMPARE(summary->size, QSize(64, 48));
        QCOMPARE(summary->seconds, 10.0);

        char largeSize[8];
        qToBigEndian(quint64(16 + 5), largeSize);
        const QByteArray mdat = QByteArray("\0\0\0\x01mdat", 8) + QByteArray(largeSize, 8) + "abcde";
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("video.mp4")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(isoBox("ftyp", "isom\0\0\x02\0") + mdat + moov);
        out.close();
        const auto read = Mp4Index::read(out.fileName());
        QVERIFY(read);
        QCOMPARE(read->frames, 5);
    }
};

QTEST_MAIN(TestVideoCheck)
#include "tst_videocheck.moc"
