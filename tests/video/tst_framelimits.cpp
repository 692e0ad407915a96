// SPDX-License-Identifier: MIT
// The video's frame size for the largest picture: even, at least 2 x 2, within H.264's largest frame and x264's side.

#include <QTest>

#include "video/FrameLimits.h"

class TestFrameLimits : public QObject
{
    Q_OBJECT

private slots:
    // Each row is the largest picture and the frame expected for it.
    void fitted_data()
    {
        QTest::addColumn<QSize>("largest");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("ordinary") << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("odd sides made even") << QSize(321, 241) << QSize(320, 240);
        // Sides below 2 are raised to 2, and an odd side is lowered to even, so 1 x 3 becomes 2 x
        // 2.
        QTest::newRow("1 x 1") << QSize(1, 1) << QSize(2, 2);
        QTest::newRow("1 x 3") << QSize(1, 3) << QSize(2, 2);
        QTest::newRow("1 x 400") << QSize(1, 400) << QSize(2, 400);
        // 5970 x 5970 would be 374 x 374 macroblocks, above the 139264 of level 6.2; 373 x 373 fits.
        QTest::newRow("10000 x 10000") << QSize(10000, 10000) << QSize(5968, 5968);
        // 100 scaled by 16384 / 20000 is about 81.9, lowered to the even 80.
        QTest::newRow("20000 x 100: the side limit") << QSize(20000, 100) << QSize(16384, 80);
        QTest::newRow("100 x 20000: the same upright") << QSize(100, 20000) << QSize(80, 16384);
        QTest::newRow("16384 x 16: both limits exactly") << QSize(16384, 16) << QSize(16384, 16);
        // 16 scaled by 16384 / 16386 is just under 16, lowered to the even 14.
        QTest::newRow("16386 x 16") << QSize(16386, 16) << QSize(16384, 14);
        QTest::newRow("exactly the macroblocks") << QSize(8704, 4096) << QSize(8704, 4096);
        // 8706 needs 545 columns of 16, and 545 x 256 = 139520 exceeds 139264; at 8704 x 4094 the
        // frame is 544 x 256 macroblocks, which is exactly the limit.
        QTest::newRow("one column of macroblocks more") << QSize(8706, 4096) << QSize(8704, 4094);
        QTest::newRow("8K") << QSize(7680, 4320) << QSize(7680, 4320);
        // A picture without pixels gives an invalid size.
        QTest::newRow("no pixels") << QSize(0, 0) << QSize();
    }
    void fitted()
    {
        QFETCH(QSize, largest);
        QFETCH(QSize, fitted);
        const QSize size = FrameLimits::fitted(largest);
        QCOMPARE(size, fitted);
        // The remaining checks hold for every valid result, whatever the expected size.
        if (!size.isValid())
            return;
        QVERIFY(size.width() % 2 == 0 && size.height() % 2 == 0);
        QVERIFY(FrameLimits::macroblocks(size) <= FrameLimits::kMaxMacroblocks);
        QVERIFY(size.width() <= FrameLimits::kMaxSide && size.height() <= FrameLimits::kMaxSide);
    }

    void largeFrames_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<bool>("large");
        QTest::newRow("full HD") << QSize(1920, 1080) << false;
        QTest::newRow("5120 x 2880") << QSize(5120, 2880) << false;
        // 5120 x 2880 is not counted large, but two more lines are.
        QTest::newRow("5120 x 2882") << QSize(5120, 2882) << true;
        QTest::newRow("5968 x 5968") << QSize(5968, 5968) << true;
    }
    void largeFrames()
    {
        QFETCH(QSize, frame);
        QFETCH(bool, large);
        QCOMPARE(FrameLimits::isLarge(frame), large);
    }
};

QTEST_GUILESS_MAIN(TestFrameLimits)
#include "tst_framelimits.moc"
