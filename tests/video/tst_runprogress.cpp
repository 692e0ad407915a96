// SPDX-License-Identifier: MIT
// The one owner of the progress bar: items, the long-wait animation, and the bar at rest.

#include <QTest>

#include "RunFakes.h"
#include "video/RunProgress.h"

class TestRunProgress : public QObject
{
    Q_OBJECT

private slots:
    void itemsSetValueAndText()
    {
        RecordingReporter reporter;
        RunProgress progress(reporter);
        progress.showItem(1, 3, QStringLiteral("Processing: a.png"));
        progress.showItem(3, 3, QStringLiteral("Processing: c.png"));
        QCOMPARE(reporter.values, (QList<int>{33, 100}));
        QCOMPARE(reporter.texts, (QStringList{"Processing: a.png", "Processing: c.png"}));
        progress.setValue(250);
        QCOMPARE(progress.value(), 100);
        progress.reset();
        QCOMPARE(reporter.values.last(), 0);
        QCOMPARE(reporter.texts.last(), QStringLiteral("Progress Bar"));
    }

    void shortWaitLeavesTheBarAlone()
    {
        RecordingReporter reporter;
        RunProgress progress(reporter);
        progress.showItem(1, 2, QStringLiteral("Processing: a.png"));
        const auto tick = progress.waitTicks(2);
        for (int poll = 1; poll < 50; ++poll)
            tick(poll);
        progress.endWait();
        QCOMPARE(reporter.texts, QStringList{QStringLiteral("Processing: a.png")});
        QCOMPARE(reporter.values, QList<int>{50});
    }

    void longWaitAnimation()
    {
        RecordingReporter reporter;
        RunProgress progress(reporter);
        progress.showItem(1, 2, QStringLiteral("Processing: a.png"));
        reporter.texts.clear();
        reporter.values.clear();
        const auto tick = progress.waitTicks(2);
        for (int poll = 1; poll <= 1000; ++poll)
            tick(poll);
        progress.endWait();
        QCOMPARE(reporter.texts.first(), QStringLiteral("Processing: a.png, Please wait.. 0"));
        for (int i = 0; i + 1 < reporter.texts.size(); ++i)
            QCOMPARE(reporter.texts.at(i), QStringLiteral("Processing: a.png, Please wait.. %1").arg(i));
        QCOMPARE(reporter.texts.last(), QStringLiteral("Processing: a.png"));
        // Value 50 of item 1 of 2: steps of 5 every 150 polls, never past 95.
        QVERIFY(!reporter.values.isEmpty());
        QCOMPARE(reporter.values.first(), 50);
        for (int i = 0; i < reporter.values.size(); ++i)
            QCOMPARE(reporter.values.at(i), std::min(50 + 5 * i, 95));
    }

    void longWaitWithoutText()
    {
        RecordingReporter reporter;
        RunProgress progress(reporter);
        progress.setText(QString());
        progress.setValue(100);
        const auto tick = progress.waitTicks(1);
        for (int poll = 1; poll <= 300; ++poll)
            tick(poll);
        progress.endWait();
        QCOMPARE(reporter.texts.at(1), QStringLiteral("Please wait.. 0"));
        QCOMPARE(reporter.texts.last(), QStringLiteral("Progress Bar"));
        // The last item starts at 100 already; the bar never goes beyond it.
        for (int v : reporter.values)
            QVERIFY(v >= 0 && v <= 100);
    }
};

QTEST_GUILESS_MAIN(TestRunProgress)
#include "tst_runprogress.moc"
