// SPDX-License-Identifier: MIT
// The application error report: its exact text, how it is shown, and how a reporting procedure goes on
// after a failing line.
#include <QTest>

#include <stdexcept>

#include "FakeDialogs.h"
#include "core/ErrorReport.h"

namespace {
// The sentence every expected message ends with, built from the same constant the report code
// uses.
const QString kRequest =
    QStringLiteral("Please email screenshot of this message to ") + QLatin1String(ErrorReport::kSupportAddress);

// Stands in for the real reporter and keeps every report in arrival order, so tests can check how
// many failures were reported, with which text, location and line.
class RecordingReporter : public ErrorReporter
{
public:
    struct Report
    {
        QString description;
        QString location;
        int line;
    };
    QList<Report> reports;
    void reportError(const QString& description, const QString& location, int line) override
    {
        reports.append({description, location, line});
    }
};
} // namespace

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void messageText_data();
    void messageText();
    void locationTexts_data();
    void locationTexts();
    void supportAddressIsAnAddress();
    void shownAsWarningWithOk();
    void failingLineIsReportedAndProcedureGoesOn();
    void eachFailingPassOfALoopReportsOnce();
    void failureInsideACalledProcedureCarriesTheCallingLine();
};

void TestErrorReport::messageText_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    // The text is the description, a line break, the location followed directly by "at line" and
    // the number, a blank line, then the request. The location's own trailing space is the only
    // gap before "at".
    QTest::newRow("missing file at start-up")
        << "File not found"
        << "in Reelcast2021/08/31.Form1.Form_Load " << 104
        << QStringLiteral("File not found\nin Reelcast2021/08/31.Form1.Form_Load at line 104\n\n") + kRequest;
    // An empty description still leaves the leading line break, so the location stays on the
    // second line.
    QTest::newRow("empty description keeps the line break")
        << ""
        << "in Reelcast2021/08/31.Form1.PushButton8_Click " << 100
        << QStringLiteral("\nin Reelcast2021/08/31.Form1.PushButton8_Click at line 100\n\n") + kRequest;
    QTest::newRow("folder scan")
        << "Permission denied"
        << "in Orvantis2021/08/31.AddFolder.GetSubDirectories2016 " << 1000
        << QStringLiteral("Permission denied\nin Orvantis2021/08/31.AddFolder.GetSubDirectories2016 at line "
                          "1000\n\n") +
               kRequest;
}

void TestErrorReport::messageText()
{
    QFETCH(QString, description);
    QFETCH(QString, location);
    QFETCH(int, line);
    QFETCH(QString, expected);
    QCOMPARE(ErrorReport::text(description, location, line), expected);
}

void TestErrorReport::locationTexts_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");
    // Both builders end the location with a space, which the message text relies on before "at
    // line". windowLocation fills in fixed module and form parts, while location takes all three
    // parts from the caller.
    QTest::newRow("window") << ErrorReport::windowLocation(QStringLiteral("PushButton11_Click"))
                            << "in Reelcast2021/08/31.Form1.PushButton11_Click ";
    QTest::newRow("frame sizing") << ErrorReport::windowLocation(QStringLiteral("GetImagesSizes"))
                                  << "in Reelcast2021/08/31.Form1.GetImagesSizes ";
    QTest::newRow("module") << ErrorReport::location(QStringLiteral("Orvantis"), QStringLiteral("AddFolder"),
                                                     QStringLiteral("GetSubDirectories2016"))
                            << "in Orvantis2021/08/31.AddFolder.GetSubDirectories2016 ";
}

void TestErrorReport::locationTexts()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

// Checks only the form: at least one '@' and no spaces.
void TestErrorReport::supportAddressIsAnAddress()
{
    const QString address = QLatin1String(ErrorReport::kSupportAddress);
    QVERIFY(address.contains(QLatin1Char('@')));
    QVERIFY(!address.contains(QLatin1Char(' ')));
}

void TestErrorReport::shownAsWarningWithOk()
{
    // FakeDialogs records each dialog call instead of showing it, so the test can check that there
    // was exactly one message box and what it carried.
    FakeDialogs dialogs;
    ErrorReport::show(dialogs, QStringLiteral("Disk full"),
                      ErrorReport::windowLocation(QStringLiteral("PushButton2_Click")), 120);
    QCOMPARE(dialogs.calls.size(), 1);
    const FakeDialogs::Call& box = dialogs.calls.first();
    QCOMPARE(box.kind, FakeDialogs::Kind::MessageBox);
    QCOMPARE(box.caption, QStringLiteral("Application Error"));
    QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
    QCOMPARE(box.icon, Dialogs::Icon::Warning);
    // show must use the same text that text() builds for these arguments.
    QCOMPARE(box.text,
             QStringLiteral("Disk full\nin Reelcast2021/08/31.Form1.PushButton2_Click at line 120\n\n") + kRequest);
}

void TestErrorReport::failingLineIsReportedAndProcedureGoesOn()
{
    RecordingReporter reporter;
    // Each trap.line call runs its lambda and returns true if the lambda finished. If it throws,
    // the rest of that lambda is skipped, one report is made with the trap's location and the
    // given line, and false is returned, so the procedure goes on with its next line.
    ErrorTrap trap(reporter, ErrorReport::windowLocation(QStringLiteral("Form_Load")));
    QStringList done;
    QVERIFY(trap.line(100, [&] { done << QStringLiteral("100"); }));
    QVERIFY(!trap.line(102, [&] {
        throw AppError(QStringLiteral("Type mismatch"), 13);
        done << QStringLiteral("102 after the failure"); // skipped
    }));
    // A std::exception gives its what() text as the description. A thrown value of any other type,
    // here an int, is still caught and reported with a non-empty description.
    QVERIFY(!trap.line(104, [&] { throw std::runtime_error("plain failure"); }));
    QVERIFY(!trap.line(106, [&] { throw 42; }));
    QVERIFY(trap.line(108, [&] { done << QStringLiteral("108"); }));

    // Only the lines that didn't throw got to record anything.
    QCOMPARE(done, (QStringList{QStringLiteral("100"), QStringLiteral("108")}));
    QCOMPARE(reporter.reports.size(), 3);
    QCOMPARE(reporter.reports[0].description, QStringLiteral("Type mismatch"));
    QCOMPARE(reporter.reports[0].line, 102);
    QCOMPARE(reporter.reports[0].location, QStringLiteral("in Reelcast2021/08/31.Form1.Form_Load "));
    QCOMPARE(reporter.reports[1].description, QStringLiteral("plain failure"));
    QCOMPARE(reporter.reports[1].line, 104);
    QVERIFY(!reporter.reports[2].description.isEmpty());
    QCOMPARE(reporter.reports[2].line, 106);
}

void TestErrorReport::eachFailingPassOfALoopReportsOnce()
{
    RecordingReporter reporter;
    ErrorTrap trap(reporter, ErrorReport::windowLocation(QStringLiteral("PushButton2_Click")));
    int after = 0;
    for (int i = 1; i <= 5; ++i) {
        trap.line(130, [&] {
            if (i % 2 == 0)
                throw AppError(QStringLiteral("pass %1").arg(i));
        });
        trap.line(132, [&] { ++after; });
    }
    QCOMPARE(reporter.reports.size(), 2);
    QCOMPARE(reporter.reports[0].description, QStringLiteral("pass 2"));
    QCOMPARE(reporter.reports[1].description, QStringLiteral("pass 4"));
    QCOMPARE(reporter.reports[1].line, 130);
    QCOMPARE(after, 5);
}

void TestErrorReport::failureInsideACalledProcedureCarriesTheCallingLine()
{
    RecordingReporter reporter;
    ErrorTrap trap(reporter, ErrorReport::windowLocation(QStringLiteral("PushButton8_Click")));
    QStringList steps;
    // Whatever the lambda does inside, the failure is charged to the line given to trap.line, here
    // 100, and the statements after the throw never run.
    auto loader = [&] {
        steps << QStringLiteral("first");
        throw AppError(QStringLiteral("Path not found"), 76);
        steps << QStringLiteral("rest"); // abandoned
    };
    trap.line(100, loader);
    QCOMPARE(steps, QStringList{QStringLiteral("first")});
    QCOMPARE(reporter.reports.size(), 1);
    QCOMPARE(reporter.reports[0].line, 100);
}

QTEST_APPLESS_MAIN(TestErrorReport)

#include "tst_errorreport.moc"
