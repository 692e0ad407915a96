// SPDX-License-Identifier: MIT
// The texts a run hands to its tools: delay check, rate, quality, converter command, encoder script; and the
// black picture of the closing frame.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "video/RunCommands.h"
#include "video/RunTools.h"

class TestRunCommands : public QObject
{
    Q_OBJECT

private slots:
    // Accepted text is a positive, finite number with optional blanks around it, one sign, one
    // decimal point or comma, and an exponent. Zero, negatives, inf, nan, hexadecimal, values that
    // overflow a double such as 1e400, and any extra token are all refused.
    void delayText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("whole") << "3" << true;
        QTest::newRow("fraction") << "0.5" << true;
        QTest::newRow("leading point") << ".25" << true;
        QTest::newRow("blanks around") << " 2 " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "  " << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("zero point zero") << "0.0" << false;
        QTest::newRow("negative") << "-1" << false;
        QTest::newRow("word") << "abc" << false;
        QTest::newRow("fraction text") << "1/3" << false;
        // A single comma counts as the decimal separator. With a second separator, as in "1,5.2"
        // or "1,000,000", the text is refused.
        QTest::newRow("decimal comma") << "1,5" << true;
        QTest::newRow("exponent") << "1e3" << true;
        QTest::newRow("negative exponent") << "25E-1" << true;
        QTest::newRow("plus sign") << "+2" << true;
        QTest::newRow("two separators") << "1,5.2" << false;
        QTest::newRow("thousands groups") << "1,000,000" << false;
        QTest::newRow("exponent alone") << "e3" << false;
        QTest::newRow("exponent without digits") << "1e" << false;
        QTest::newRow("two signs") << "+-2" << false;
        QTest::newRow("sign after blank") << "+ 2" << false;
        QTest::newRow("infinity") << "inf" << false;
        QTest::newRow("not a number") << "nan" << false;
        QTest::newRow("hexadecimal") << "0x10" << false;
        QTest::newRow("beyond double") << "1e400" << false;
        // Text after the number is refused, so it can never reach the encoder's arguments.
        QTest::newRow("shell text") << "3; rm -rf x" << false;
        QTest::newRow("encoder option") << "3 -y" << false;
    }
    void delayText()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(RunCommands::isPositiveNumber(text), accepted);
    }

    // SLOW gives "1/" followed by the seconds per picture, and FAST gives the pictures per second.
    // The field for the other mode is ignored, even when it is junk.
    void rateText_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("secondsPerPicture");
        QTest::addColumn<QString>("picturesPerSecond");
        QTest::addColumn<QString>("rate");
        QTest::newRow("SLOW 3") << true << "3"
                                << "1"
                                << "1/3";
        QTest::newRow("FAST 10") << false << "3"
                                 << "10"
                                 << "10";
        QTest::newRow("FAST 25, SLOW text ignored") << false << "junk"
                                                    << "25"
                                                    << "25";
        QTest::newRow("SLOW fraction") << true << "0.5"
                                       << ""
                                       << "1/0.5";
        QTest::newRow("blanks dropped") << true << " 2 "
                                        << ""
                                        << "1/2";
        // The encoder gets a plain decimal whatever the person typed.
        QTest::newRow("decimal comma") << false << ""
                                       << "2,5"
                                       << "2.5";
        QTest::newRow("exponent") << false << ""
                                  << "1e3"
                                  << "1000";
        QTest::newRow("plus sign") << true << "+2"
                                   << ""
                                   << "1/2";
        // "25e-1" becomes the plain 2.5, so the rate is "1/2.5". Likewise "3.500" loses its
        // trailing zeros.
        QTest::newRow("SLOW negative exponent") << true << "25e-1"
                                                << ""
                                                << "1/2.5";
        QTest::newRow("trailing zeros") << true << "3.500"
                                        << ""
                                        << "1/3.5";
        QTest::newRow("shortest delay") << false << ""
                                        << "0.001"
                                        << "0.001";
        QTest::newRow("longest delay") << true << "3600"
                                       << ""
                                       << "1/3600";
        // The expected text keeps twelve significant digits of the sixteen given.
        QTest::newRow("many decimals") << false << ""
                                       << "0.1234567890123456"
                                       << "0.123456789012";
    }
    void rateText()
    {
        QFETCH(bool, slow);
        QFETCH(QString, secondsPerPicture);
        QFETCH(QString, picturesPerSecond);
        QFETCH(QString, rate);
        QCOMPARE(RunCommands::rateText(slow, secondsPerPicture, picturesPerSecond), rate);
    }

    // The delays the encoder handles, ends included.
    void delayRange_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("error");
        const QString seconds = QStringLiteral("The delay must be between 0.001 and 3600 seconds per picture.");
        const QString perSecond = QStringLiteral("The delay must be between 0.001 and 1000 pictures per second.");
        // Both ends of each range are accepted, and an empty string means no error.
        QTest::newRow("SLOW shortest") << true << 0.001 << "";
        QTest::newRow("SLOW longest") << true << 3600.0 << "";
        QTest::newRow("SLOW below") << true << 0.0009 << seconds;
        QTest::newRow("SLOW above (frames lost)") << true << 3600.5 << seconds;
        QTest::newRow("SLOW far above (encoder fails)") << true << 1e11 << seconds;
        QTest::newRow("FAST slowest") << false << 0.001 << "";
        QTest::newRow("FAST fastest") << false << 1000.0 << "";
        QTest::newRow("FAST below") << false << 0.0005 << perSecond;
        QTest::newRow("FAST above (clamped)") << false << 1000.01 << perSecond;
    }
    void delayRange()
    {
        QFETCH(bool, slow);
        QFETCH(double, value);
        QFETCH(QString, error);
        QCOMPARE(RunCommands::delayRangeError(slow, value), error);
    }

    // Large frames make the encoder lean; a frame within a common level adds the profile, the level and its bounds.
    // Everything else stays as tested in encoderScriptText.
    void encoderArgumentsByFrame_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QStringList>("added");
        const QStringList lean{"-rc-lookahead", "10", "-threads", "2"};
        const QStringList level41{"-profile:v", "high", "-level:v", "4.1", "-maxrate", "31250k", "-bufsize", "31250k"};
        const QStringList level51{"-profile:v", "high",    "-level:v", "5.1",
                                  "-maxrate",   "150000k", "-bufsize", "150000k"};
        // Without a frame size no level is added. A large run still gets the lean options, and
        // those replace the level even at 8192x4320.
        QTest::newRow("no size known") << false << QSize() << QStringList();
        QTest::newRow("large, no size known") << true << QSize() << lean;
        // Either orientation of 1920x1080 gets level 4.1. 3840x2160 gets 5.1, and 4032x3024 gets
        // no level at all.
        QTest::newRow("1920x1080") << false << QSize(1920, 1080) << level41;
        QTest::newRow("1080x1920") << false << QSize(1080, 1920) << level41;
        QTest::newRow("3840x2160") << false << QSize(3840, 2160) << level51;
        QTest::newRow("4032x3024: beyond 5.1") << false << QSize(4032, 3024) << QStringList();
        QTest::newRow("large 8192x4320") << true << QSize(8192, 4320) << lean;
    }
    // The expected list is the ordinary argument list with the added options put just before the
    // four-item tail. So those options must come right before "-movflags", and everything else
    // must stay unchanged.
    void encoderArgumentsByFrame()
    {
        QFETCH(bool, large);
        QFETCH(QSize, frame);
        QFETCH(QStringList, added);
        const QStringList ordinary = RunCommands::encoderArguments(QStringLiteral("5"), 18, QStringLiteral("o.mp4"));
        const QStringList tail{"-movflags", "+faststart", "-y", "o.mp4"};
        QCOMPARE(ordinary.mid(ordinary.size() - tail.size()), tail);
        const QStringList expected = ordinary.mid(0, ordinary.size() - tail.size()) + added + tail;
        QCOMPARE(RunCommands::encoderArguments(QStringLiteral("5"), 18, QStringLiteral("o.mp4"), large, false, frame),
                 expected);
    }

    void quality_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("q");
        // The slider maps onto a quality number that becomes -crf, where lower means better: 0
        // gives 35, 75 gives 18 and 100 gives 10. Values outside 0 to maximum are clamped to the
        // ends.
        QTest::newRow("lowest") << 0 << 100 << 35;
        QTest::newRow("a quarter") << 25 << 100 << 29;
        QTest::newRow("middle") << 50 << 100 << 24;
        QTest::newRow("default: visually lossless") << 75 << 100 << 18;
        QTest::newRow("just above the default") << 76 << 100 << 18;
        QTest::newRow("between default and best") << 90 << 100 << 13;
        QTest::newRow("highest: best short of lossless") << 100 << 100 << 10;
        // 15 of 20 is the same 75% as 75 of 100, so it also gives 18.
        QTest::newRow("another maximum scales") << 15 << 20 << 18;
        QTest::newRow("below the range") << -5 << 100 << 35;
        QTest::newRow("above the range") << 130 << 100 << 10;
    }
    void quality()
    {
        QFETCH(int, value);
        QFETCH(int, maximum);
        QFETCH(int, q);
        QCOMPARE(RunCommands::qualityNumber(value, maximum), q);
    }

    // Every step up the slider gives at least the quality of the step below it.
    void qualityNeverFallsAsTheSliderRises()
    {
        // Each slider step must give a number no higher than the step below. Equal values are
        // allowed, as at 75 and 76, which both give 18.
        for (int value = 1; value <= 100; ++value)
            QVERIFY2(RunCommands::qualityNumber(value, 100) <= RunCommands::qualityNumber(value - 1, 100),
                     qPrintable(QString::number(value)));
    }

    void converterCommand()
    {
        const RunCommands::Command c =
            RunCommands::converterCommand(QStringLiteral("/opt/pictoreel/pictoreel-convert"),
                                          QStringLiteral("/w/temp/image12.jpg"), QStringLiteral("/d/a b/x.png"));
        QCOMPARE(c.program, QStringLiteral("/opt/pictoreel/pictoreel-convert"));
        // The format options come first, then "-o" with the output, and the input picture is last.
        // A path with a blank stays a single argument.
        QCOMPARE(c.arguments,
                 (QStringList{"-out", "jpeg", "-truecolors", "-yuv420", "-o", "/w/temp/image12.jpg", "/d/a b/x.png"}));
        // The batch form takes the pictures on its standard input; the frames are 4:2:0 either way, as the video.
        const RunCommands::Command batch =
            RunCommands::converterBatchCommand(QStringLiteral("/opt/pictoreel/pictoreel-convert"));
        QCOMPARE(batch.program, QStringLiteral("/opt/pictoreel/pictoreel-convert"));
        QCOMPARE(batch.arguments, (QStringList{"-out", "jpeg", "-truecolors", "-yuv420", "-batch"}));

        // A fixed frame: every picture is brought to it as it is converted, in both forms.
        const QStringList frame = RunCommands::frameOptions(QSize(1920, 1080), true, 0x0a0b0c);
        // The bool chooses "-fill" or "-fit". The colour 0x0a0b0c is written as six lower-case hex
        // digits with leading zeros. An empty size gives no frame options at all.
        QCOMPARE(frame, (QStringList{"-frame", "1920x1080", "-fill", "-background", "0a0b0c"}));
        QCOMPARE(RunCommands::frameOptions(QSize(1280, 720), false, 0xffffff),
                 (QStringList{"-frame", "1280x720", "-fit", "-background", "ffffff"}));
        QVERIFY(RunCommands::frameOptions(QSize(), true, 0).isEmpty());
        const RunCommands::Command framed =
            RunCommands::converterCommand(QStringLiteral("c"), QStringLiteral("o.jpg"), QStringLiteral("i.png"), frame);
        // The frame options sit between the format options and "-o", in both the single and the
        // batch form.
        QCOMPARE(framed.arguments, (QStringList{"-out", "jpeg", "-truecolors", "-yuv420", "-frame", "1920x1080",
                                                "-fill", "-background", "0a0b0c", "-o", "o.jpg", "i.png"}));
        QCOMPARE(RunCommands::converterBatchCommand(QStringLiteral("c"), frame).arguments,
                 (QStringList{"-out", "jpeg", "-truecolors", "-yuv420", "-frame", "1920x1080", "-fill", "-background",
                              "0a0b0c", "-batch"}));
        // Raw frames for the encoder's pipe: the frame gives their size.
        QCOMPARE(RunCommands::converterBatchCommand(QStringLiteral("c"), frame, true).arguments,
                 (QStringList{"-out", "yuv420p", "-frame", "1920x1080", "-fill", "-background", "0a0b0c", "-batch"}));
    }

    // The encoder on the frame pipe reads raw 4:2:0 frames of the frame size at the rate, described as BT.709 in the
    // video's range, and says so in the stream; a keyframe begins each picture and nowhere else; the level follows
    // the size and the rate.
    void encoderArgumentsFromThePipe()
    {
        const QString keyframes = QStringLiteral("expr:gte(n,round(n_forced*75))");
        const QStringList arguments = RunCommands::encoderArguments(QStringLiteral("25"), 18, QStringLiteral("o.mp4"),
                                                                    false, true, QSize(640, 360), keyframes);
        const qsizetype input = arguments.indexOf(QStringLiteral("-i"));
        const QStringList colour{"-color_primaries", "bt709", "-color_trc",   "bt709",
                                 "-colorspace",      "bt709", "-color_range", "tv"};
        // The 16 items before "-i" are the 8 raw-format items and the 8 colour items, and "-i"
        // with its pipe name makes 18. "-r" must be absent because "-framerate" already gives the
        // rate.
        QCOMPARE(arguments.mid(input - 16, 18),
                 (QStringList{"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "640x360", "-framerate", "25"} + colour +
                  QStringList{"-i", "jpg2avi.frames"}));
        QVERIFY(!arguments.contains(QStringLiteral("-r")));
        // Only the options after "-i" and its value are searched, so the colour options found here
        // are the ones for the output stream.
        const QStringList output = arguments.mid(input + 2);
        QCOMPARE(output.at(output.indexOf("-force_key_frames") + 1), keyframes);
        // With B-frames off, scene-cut keyframes off and keyint=infinite, the forced expression is
        // the only source of keyframes.
        QCOMPARE(output.at(output.indexOf("-bf") + 1), QStringLiteral("0"));
        QCOMPARE(output.at(output.indexOf("-sc_threshold") + 1), QStringLiteral("0"));
        QVERIFY(output.at(output.indexOf("-x264-params") + 1).contains(QLatin1String("keyint=infinite")));
        QCOMPARE(output.mid(output.indexOf("-color_primaries"), 8), colour);
        // 640x360 at 25 gets 4.1, while 1920x1080 at 60 gets 4.2.
        QCOMPARE(output.at(output.indexOf("-level:v") + 1), QStringLiteral("4.1"));
        // 1080p at 60 needs 4.2.
        const QStringList fast = RunCommands::encoderArguments(QStringLiteral("60"), 18, QStringLiteral("o.mp4"), false,
                                                               true, QSize(1920, 1080), keyframes);
        QCOMPARE(fast.at(fast.indexOf("-level:v") + 1), QStringLiteral("4.2"));
    }

    void encoderScriptText()
    {
        // In the default form the quality number goes to both "-q:v" and "-crf", and the input is
        // the numbered picture pattern read at rate "1/3".
        const QStringList arguments =
            RunCommands::encoderArguments(QStringLiteral("1/3"), 8, QStringLiteral("/pics/.video-1a.mp4"));
        QCOMPARE(arguments, (QStringList{"-v",
                                         "error",
                                         "-nostats",
                                         "-progress",
                                         "jpg2avi.progress",
                                         "-f",
                                         "image2",
                                         "-r",
                                         "1/3",
                                         "-i",
                                         "temp/image%d.jpg",
                                         "-c:v",
                                         "libx264",
                                         "-pix_fmt",
                                         "yuv420p",
                                         "-q:v",
                                         "8",
                                         "-crf",
                                         "8",
                                         "-movflags",
                                         "+faststart",
                                         "-y",
                                         "/pics/.video-1a.mp4"}));
        // Every word is single-quoted and standard error goes to jpg2avi.log. The exit status is
        // saved before the marker file is removed, so the script exits with the encoder's own
        // status.
        QCOMPARE(RunCommands::encoderScript(QStringLiteral("/usr/bin/ffmpeg"), arguments),
                 QStringLiteral(
                     "'/usr/bin/ffmpeg' '-v' 'error' '-nostats' '-progress' 'jpg2avi.progress' '-f' 'image2' '-r' "
                     "'1/3' '-i' 'temp/image%d.jpg' '-c:v' 'libx264' "
                     "'-pix_fmt' 'yuv420p' '-q:v' '8' '-crf' '8' '-movflags' '+faststart' '-y' "
                     "'/pics/.video-1a.mp4' "
                     "2>'jpg2avi.log'\n"
                     "status=$?; rm -f jpg2avi.tmp; exit $status"));
    }

    void scriptHandsEveryArgumentOverWhole()
    {
        // sh itself runs the script: whatever the names hold, the program gets exactly the arguments given, the
        // marker goes and the program's exit status comes back.
        QTemporaryDir dir;
        // The program's own path contains a single quote, double quotes and "$(x)", so the quoting
        // of the program is tested as well as that of the arguments. The program prints each
        // argument on a line of args.txt, writes "last words" to standard error and exits with 7.
        const QString recorder = dir.filePath(QStringLiteral("it's a \"tool\" $(x)"));
        {
            QFile f(recorder);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\necho 'last words' >&2\n"
                    "exit 7\n");
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // These arguments hold quotes, backticks, command substitution, a semicolon, a variable
        // and a backslash. Each must arrive as exactly one unexpanded argument, and the "pwned"
        // file must never be created.
        const QStringList arguments{QStringLiteral("a\"b $(touch pwned)'c `id`.mp4"),
                                    QStringLiteral("temp/image%d.jpg"), QStringLiteral("; rm -rf ."),
                                    QStringLiteral("$HOME"), QStringLiteral("x\\y")};
        const QString script = dir.filePath(QStringLiteral("jpg2avi.sh"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(RunCommands::encoderScript(recorder, arguments).toUtf8() + '\n');
        }
        // The marker file is created so that the test can see the script remove it.
        QFile marker(dir.filePath(QStringLiteral("jpg2avi.tmp")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        QProcess sh;
        sh.setWorkingDirectory(dir.path());
        // The script is handed to /bin/sh as a file, so it needs no execute permission of its own.
        sh.start(QStringLiteral("/bin/sh"), {script});
        QVERIFY(sh.waitForFinished(10000));
        QCOMPARE(sh.exitCode(), 7);
        QVERIFY(!marker.exists());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
        QFile args(dir.filePath(QStringLiteral("args.txt")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(args.readAll()), arguments.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        QFile log(dir.filePath(QStringLiteral("jpg2avi.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds the program's standard error, so its last line is "last words".
        QCOMPARE(RunCommands::lastErrorLine(QString::fromUtf8(log.readAll())), QStringLiteral("last words"));
    }

    void lastErrorLine_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("line");
        // An empty log gives an empty line rather than an error.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("plain") << "first\nsecond\n"
                               << "second";
        QTest::newRow("trailing blank lines") << "first\nthe error\n\n  \n"
                                              << "the error";
        // A carriage return ends a line like a newline does, so the progress redraws before
        // "Conversion failed!" are passed over.
        QTest::newRow("progress redraws") << "frame=  1\rframe=  2\rConversion failed!\r\n"
                                          << "Conversion failed!";
        // A "Last message repeated N times" line is skipped, and the message above it is returned.
        // The next row shows that a line only mentioning repetition is kept.
        QTest::newRow("repetition notes skipped")
            << "[image2] Not yet implemented in FFmpeg, patches welcome\n    Last message repeated 12 times\n"
            << "[image2] Not yet implemented in FFmpeg, patches welcome";
        QTest::newRow("a line that only mentions repetition") << "first\nLast message repeated often\n"
                                                              << "Last message repeated often";
    }
    void lastErrorLine()
    {
        QFETCH(QString, log);
        QFETCH(QString, line);
        QCOMPARE(RunCommands::lastErrorLine(log), line);
    }

    // The closing frame is a BMP whose byte count is compared exactly. It must load as a 128x128
    // indexed image in which every pixel is black.
    void endFramePicture()
    {
        const QByteArray bmp = RunTools::endFramePicture();
        QCOMPARE(bmp.size(), 17464);
        QImage image;
        QVERIFY(image.loadFromData(bmp, "BMP"));
        QCOMPARE(image.size(), QSize(128, 128));
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                QCOMPARE(rgb.pixel(x, y), qRgb(0, 0, 0));
    }
};

QTEST_GUILESS_MAIN(TestRunCommands)
#include "tst_runcommands.moc"
