// SPDX-License-Identifier: MIT
// The video's size, fit or fill, background, and the H.264 level a frame size needs.
#include <QTest>

#include "video/VideoFormat.h"

// Qt Test fixture for VideoFormat's static helpers; each slot named X_data fills a table, and
// QTest runs the slot X once per row with QFETCH reading that row's columns.
class TestVideoFormat : public QObject
{
    Q_OBJECT

private slots:
    // The first offered choice has an invalid QSize, and that invalid size is what stands for "as
    // the largest picture" in both sizeLabel and sizeText.
    void choicesComeInTheirOrder()
    {
        QStringList labels;
        for (const VideoFormat::Choice& choice : VideoFormat::choices())
            labels << choice.label;
        // The parentheses around the braced list keep its commas from being split into separate
        // QCOMPARE macro arguments.
        QCOMPARE(labels, (QStringList{"As the largest picture", "3840 × 2160", "1920 × 1080", "1280 × 720",
                                      "1080 × 1920 (vertical)", "1080 × 1080 (square)"}));
        QVERIFY(!VideoFormat::choices().first().size.isValid());
        // A size from the command line that the window does not offer still reads as a size.
        QCOMPARE(VideoFormat::sizeLabel(QSize(1080, 1920)), QStringLiteral("1080 × 1920 (vertical)"));
        // A size that is not among the choices gets the bare "W × H" label with no suffix.
        QCOMPARE(VideoFormat::sizeLabel(QSize(2560, 1440)), QStringLiteral("2560 × 1440"));
        QCOMPARE(VideoFormat::sizeLabel(QSize()), QStringLiteral("As the largest picture"));
        // sizeText gives the ASCII "WxH" form for command lines, and an empty string for the
        // invalid largest-picture size.
        QCOMPARE(VideoFormat::sizeText(QSize(2560, 1440)), QStringLiteral("2560x1440"));
        QCOMPARE(VideoFormat::sizeText(QSize()), QString());
    }

    // Each failing row names a word its refusal must contain: "even" for an odd side, "beyond" for
    // a size out of range, "WIDTHxHEIGHT" for text that is not a size at all.
    void parseSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("errorPart"); // a word the refusal names
        QTest::newRow("WxH") << "1920x1080" << true << QSize(1920, 1080) << "";
        // Case and surrounding blanks do not matter, and "×" is accepted as well as "x".
        QTest::newRow("capital X and blanks") << " 1280 X 720 " << true << QSize(1280, 720) << "";
        QTest::newRow("times sign") << "1080×1920" << true << QSize(1080, 1920) << "";
        // Names map to fixed sizes; "largest" yields an invalid QSize rather than a refusal.
        QTest::newRow("name 4k") << "4K" << true << QSize(3840, 2160) << "";
        QTest::newRow("name vertical") << "vertical" << true << QSize(1080, 1920) << "";
        QTest::newRow("name square") << "square" << true << QSize(1080, 1080) << "";
        QTest::newRow("largest") << "largest" << true << QSize() << "";
        QTest::newRow("smallest") << "16x16" << true << QSize(16, 16) << "";
        // 8192/16 = 512 columns by 4352/16 = 272 rows of 16×16 blocks gives 139264 blocks, the
        // most that is accepted.
        QTest::newRow("most blocks H.264 takes") << "8192x4352" << true << QSize(8192, 4352) << "";
        QTest::newRow("longest side") << "16384x128" << true << QSize(16384, 128) << "";
        QTest::newRow("odd width") << "1921x1080" << false << QSize() << "even";
        QTest::newRow("odd height") << "1920x1081" << false << QSize() << "even";
        QTest::newRow("too small") << "14x14" << false << QSize() << "beyond";
        QTest::newRow("side too long") << "16386x16" << false << QSize() << "beyond";
        // 4354/16 is 272.125, so a partial row counts as a whole one: 512 × 273 = 139776 blocks,
        // over the limit, while 4352 was accepted.
        QTest::newRow("too many blocks") << "8192x4354" << false << QSize() << "beyond";
        QTest::newRow("zero") << "0x0" << false << QSize() << "beyond";
        QTest::newRow("no height") << "1920x" << false << QSize() << "WIDTHxHEIGHT";
        // A minus sign is not read as part of a number, so the refusal is about the form, not the
        // range.
        QTest::newRow("negative") << "-1920x1080" << false << QSize() << "WIDTHxHEIGHT";
        QTest::newRow("word") << "big" << false << QSize() << "WIDTHxHEIGHT";
        QTest::newRow("empty") << "" << false << QSize() << "WIDTHxHEIGHT";
        // A number too big for an int is refused as bad form instead of wrapping into range.
        QTest::newRow("huge number") << "99999999999x2" << false << QSize() << "WIDTHxHEIGHT";
    }
    void parseSize()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QSize, size);
        QFETCH(QString, errorPart);
        // The 7x7 start value shows that a refusal leaves the output size untouched.
        QSize parsed(7, 7);
        QString error;
        QCOMPARE(VideoFormat::parseSize(text, &parsed, &error), ok);
        if (ok) {
            QCOMPARE(parsed, size);
            QVERIFY(error.isEmpty());
        } else {
            QCOMPARE(parsed, QSize(7, 7));
            QVERIFY2(error.contains(errorPart), qPrintable(error));
        }
    }

    // Only the names white and black are known, in any case; hex needs six digits, with or without
    // '#', and is written back in lowercase, except that 0xffffff is written as "white".
    void background_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("rgb");
        QTest::addColumn<QString>("written");
        QTest::newRow("white") << "white" << true << 0xffffffu << "white";
        QTest::newRow("black, capitals") << "BLACK" << true << 0u << "black";
        QTest::newRow("hex") << "#1a2B3c" << true << 0x1a2b3cu << "#1a2b3c";
        QTest::newRow("hex without #") << "ff8000" << true << 0xff8000u << "#ff8000";
        QTest::newRow("hex white is white") << "#FFFFFF" << true << 0xffffffu << "white";
        QTest::newRow("short hex") << "#fff" << false << 0u << "";
        QTest::newRow("not hex") << "#gg0000" << false << 0u << "";
        QTest::newRow("colour name") << "red" << false << 0u << "";
        QTest::newRow("empty") << "" << false << 0u << "";
    }
    void background()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(quint32, rgb);
        QFETCH(QString, written);
        // The 0x123456 sentinel shows that a refused text does not write the output.
        quint32 parsed = 0x123456;
        QCOMPARE(VideoFormat::parseBackground(text, &parsed), ok);
        if (ok) {
            QCOMPARE(parsed, rgb);
            QCOMPARE(VideoFormat::backgroundText(parsed), written);
        } else {
            QCOMPARE(parsed, 0x123456u);
        }
    }

    // The level from the frame size and the macroblocks a second: 4.1 up to 1080p at 30, 4.2 for 1080p at 50 or 60,
    // 5.1 for 4K up to 30, 5.2 for 4K at 50 or 60; beyond 5.2's frame or rate none (the encoder picks it).
    void level_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<double>("rate");
        // A rate of 0 means no rate is known, so the level is judged by the frame size alone.
        QTest::addColumn<QString>("level"); // "" beyond 5.2
        const QSize hd(1920, 1080), uhd(3840, 2160);
        QTest::newRow("1280x720 @ 25") << QSize(1280, 720) << 25.0 << "4.1";
        QTest::newRow("1280x720 @ 60") << QSize(1280, 720) << 60.0 << "4.1";
        QTest::newRow("1920x1080 @ 24") << hd << 24.0 << "4.1";
        // 1920x1080 is 120 × 68 blocks (1080/16 = 67.5, rounded up) = 8160 blocks; at 30 fps that
        // is 244800 blocks/s, and at 60 fps it is 489600.
        QTest::newRow("1920x1080 @ 30 (244800 blocks/s)") << hd << 30.0 << "4.1";
        QTest::newRow("1920x1080 @ 50") << hd << 50.0 << "4.2";
        QTest::newRow("1920x1080 @ 60 (489600 blocks/s)") << hd << 60.0 << "4.2";
        // 8160 × 65 = 530400 blocks/s is past 4.2's rate, so the choice moves up to 5.1.
        QTest::newRow("1920x1080 @ 65: beyond 4.2's rate") << hd << 65.0 << "5.1";
        QTest::newRow("1080x1920 @ 25") << QSize(1080, 1920) << 25.0 << "4.1";
        // 2048x1024 is 128 × 64 = 8192 blocks; at 1026 the height rounds up to 65 rows, giving
        // 8320 blocks and so level 4.2.
        QTest::newRow("2048x1024: 8192 blocks @ 25") << QSize(2048, 1024) << 25.0 << "4.1";
        QTest::newRow("2048x1026: within 4.2's 8704 blocks") << QSize(2048, 1026) << 25.0 << "4.2";
        QTest::newRow("2048x1088: 8704 blocks, 4.2's most") << QSize(2048, 1088) << 25.0 << "4.2";
        // 129 columns × 68 rows = 8772 blocks, just over 4.2's 8704.
        QTest::newRow("2064x1088: one column more") << QSize(2064, 1088) << 25.0 << "5.1";
        // Only 264 blocks in total, yet 4224/16 = 264 blocks on one side is past 4.2's limit for a
        // single side.
        QTest::newRow("4224x16: wider than 4.2's side") << QSize(4224, 16) << 25.0 << "5.1";
        QTest::newRow("3840x2160 @ 24") << uhd << 24.0 << "5.1";
        // 3840x2160 is 240 × 135 = 32400 blocks; at 30 fps that is 972000 blocks/s, and 60 fps
        // doubles it.
        QTest::newRow("3840x2160 @ 30 (972000 blocks/s)") << uhd << 30.0 << "5.1";
        QTest::newRow("3840x2160 @ 50") << uhd << 50.0 << "5.2";
        QTest::newRow("3840x2160 @ 60 (1944000 blocks/s)") << uhd << 60.0 << "5.2";
        QTest::newRow("3840x2160 @ 100: beyond 5.2's rate") << uhd << 100.0 << "";
        // 256 × 144 = 36864 blocks is accepted; 2306 rounds up to 145 rows (37120 blocks), and
        // 4032x3024 is 252 × 189 = 47628 blocks, so both are past 5.2's frame.
        QTest::newRow("4096x2304: 36864 blocks @ 25") << QSize(4096, 2304) << 25.0 << "5.1";
        QTest::newRow("4096x2306") << QSize(4096, 2306) << 25.0 << "";
        QTest::newRow("4032x3024 (a phone photo)") << QSize(4032, 3024) << 25.0 << "";
        QTest::newRow("8704x16: wider than 5.2's side") << QSize(8704, 16) << 25.0 << "";
        QTest::newRow("1920x1080 without a rate: by size") << hd << 0.0 << "4.1";
        QTest::newRow("no size") << QSize() << 25.0 << "";
    }
    void level()
    {
        QFETCH(QSize, frame);
        QFETCH(double, rate);
        QFETCH(QString, level);
        // levelFor returns nullptr when no level fits; the level's name is a Latin-1 C string.
        const VideoFormat::Level* found = VideoFormat::levelFor(frame, rate);
        QCOMPARE(found ? QString::fromLatin1(found->name) : QString(), level);
        // levelArguments is empty exactly when no level is found.
        QCOMPARE(VideoFormat::levelArguments(frame, rate).isEmpty(), level.isEmpty());
        if (found) {
            // Rate plus buffer (the most one second can carry) stays within the level's rate for the High profile,
            // and the buffer within the level's own (78125 and 300000 kbit).
            const int levelRate = level.startsWith(QLatin1String("4.")) ? 62500 : 300000;
            const QStringList arguments = VideoFormat::levelArguments(frame, rate);
            QCOMPARE(arguments.at(arguments.indexOf("-level:v") + 1), level);
            // Each option's value follows it in the list; chopped(1) drops a one-letter unit
            // suffix before the number is read.
            const int bitrate = arguments.at(arguments.indexOf("-maxrate") + 1).chopped(1).toInt();
            const int buffer = arguments.at(arguments.indexOf("-bufsize") + 1).chopped(1).toInt();
            QVERIFY(bitrate > 0 && buffer > 0);
            // The peak rate and the buffer together must fit within the level's rate.
            QVERIFY(bitrate + buffer <= levelRate);
        }
        // The Done box's advice is about the frame's size alone, as before.
        QCOMPARE(VideoFormat::deviceNote(frame).isEmpty(), !frame.isValid() || VideoFormat::levelFor(frame) != nullptr);
    }

    // The line the Done box adds for a frame beyond 5.2's frame size, naming the size that plays for the shape most
    // pictures have (the frame's own shape when no picture's size is known).
    void deviceNote_data()
    {
        QTest::addColumn<QSize>("frame");
        // An invalid QSize in the list stands for a picture whose size is not known.
        QTest::addColumn<QList<QSize>>("pictures");
        QTest::addColumn<QString>("note");
        // %1 is the frame's own label and %2 is the label of the suggested choice.
        const QString text = QStringLiteral("Some TVs and phones cannot play frames this large (%1). The video size %2 "
                                            "makes a video they can play.");
        const QList<QSize> none;
        // With no pictures given, the frame's own shape picks the suggestion: wide, tall or
        // square.
        QTest::newRow("phone photo, landscape") << QSize(4032, 3024) << none << text.arg("4032 × 3024", "3840 × 2160");
        QTest::newRow("phone photo, portrait")
            << QSize(3024, 4032) << none << text.arg("3024 × 4032", "1080 × 1920 (vertical)");
        QTest::newRow("square scan") << QSize(6000, 6000) << none << text.arg("6000 × 6000", "1080 × 1080 (square)");
        // 40 wallpapers, 33 of them 16:9 or 16:10, one square giant setting the frame.
        QList<QSize> wallpapers = QList<QSize>(20, QSize(3840, 2160)) + QList<QSize>(13, QSize(2560, 1600)) +
                                  QList<QSize>(6, QSize(1080, 1350)) + QList<QSize>{QSize(4096, 4096)};
        // 20 + 13 = 33 of the 40 pictures are wider than tall, so the wide size wins even though
        // the square 4096 picture sets the frame.
        QTest::newRow("square frame, wide pictures")
            << QSize(4096, 4096) << wallpapers << text.arg("4096 × 4096", "3840 × 2160");
        // Three portrait pictures outvote one wide picture and one unknown size, though the frame
        // itself is wide.
        QTest::newRow("wide frame, portrait pictures")
            << QSize(6000, 3000) << (QList<QSize>(3, QSize(3000, 4000)) + QList<QSize>{QSize(6000, 3000), QSize()})
            << text.arg("6000 × 3000", "1080 × 1920 (vertical)");
        // One square picture against one wide picture is a tie, and the tie goes to the wide 3840
        // × 2160.
        QTest::newRow("a tie goes to the wide size")
            << QSize(6000, 6000) << QList<QSize>{QSize(6000, 6000), QSize(4000, 3000)}
            << text.arg("6000 × 6000", "3840 × 2160");
        // A frame that fits a level gets no note, whatever the pictures are.
        QTest::newRow("within 5.1") << QSize(3840, 2160) << wallpapers << QString();
        QTest::newRow("within 4.1") << QSize(640, 480) << none << QString();
        QTest::newRow("no frame") << QSize() << none << QString();
    }
    void deviceNote()
    {
        QFETCH(QSize, frame);
        QFETCH(QList<QSize>, pictures);
        QFETCH(QString, note);
        // The note is compared as whole text, so any change to its wording or to the labels breaks
        // these rows.
        QCOMPARE(VideoFormat::deviceNote(frame, pictures), note);
    }
};

// Builds main() without a QApplication object; these tests call only static functions and need no
// event loop.
QTEST_APPLESS_MAIN(TestVideoFormat)
#include "tst_videoformat.moc"
