// SPDX-License-Identifier: MIT
// How long each picture stays: typed durations, "Set Duration…" on the selection, its undo, FAST hiding them, and
// the kept list carrying them.
#include <QAction>
#include <QMenu>

#include "ListRig.h"
#include "imagelist/ListContextMenu.h"

namespace {

QStringList letters(const QString& which)
{
    QStringList rows;
    for (const QChar c : which)
        rows << QStringLiteral("/pictures/%1.png").arg(c);
    return rows;
}

QList<double> durations(const ListRig& rig)
{
    QList<double> seconds;
    for (const Picture& picture : rig.list().pictures())
        seconds << picture.duration;
    return seconds;
}

QStringList menuActions(ListRig& rig)
{
    QStringList names;
    const std::unique_ptr<QMenu> menu = rig.controller->contextMenu().makeMenu();
    for (const QAction* action : menu->actions())
        names << action->objectName();
    return names;
}

} // namespace

class TestListDurations : public QObject
{
    Q_OBJECT

private slots:
    void typedDuration_data();
    void typedDuration();
    void setForTheSelectionAndUndone();
    void fastHidesThem();
    void keptListCarriesThem();
};

void TestListDurations::typedDuration_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("seconds");
    QTest::newRow("empty: the delay") << "" << true << 0.0;
    QTest::newRow("blanks: the delay") << "  " << true << 0.0;
    QTest::newRow("shortest") << "0.1" << true << 0.1;
    QTest::newRow("longest") << "3600" << true << 3600.0;
    QTest::newRow("decimal comma") << " 2,5 " << true << 2.5;
    QTest::newRow("too short") << "0.05" << false << 0.0;
    QTest::newRow("zero") << "0" << false << 0.0;
    QTest::newRow("too long") << "3600.1" << false << 0.0;
    QTest::newRow("negative") << "-1" << false << 0.0;
    QTest::newRow("not a number") << "two" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
}

void TestListDurations::typedDuration()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(double, seconds);
    double parsed = -1;
    QCOMPARE(Picture::parseDuration(typed, parsed), taken);
    if (taken) {
        QCOMPARE(parsed, seconds);
        // What the list shows is typed back to the same time.
        double again = -1;
        QVERIFY(Picture::parseDuration(Picture::durationText(parsed), again));
        QCOMPARE(again, parsed);
    }
}

// The selected rows get the time typed, as one edit; a time out of range is asked again, a cancel changes nothing,
// and each picture keeps its time when the rows move.
void TestListDurations::setForTheSelectionAndUndone()
{
    ListRig rig;
    rig.setRows(letters("ABC"));
    rig.list().select({0, 2});
    rig.dialogs.textAnswers = {QStringLiteral("5000"), QStringLiteral("2,5")};
    rig.controller->setDurationOfSelected();
    QCOMPARE(durations(rig), QList<double>({2.5, 0, 2.5}));
    QCOMPARE(rig.dialogs.messageTexts(), QStringList{ImageListController::durationRangeMessage()});
    QList<FakeDialogs::Call> asked = rig.dialogs.callsOf(FakeDialogs::Kind::AskText);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0].field, ImageListController::durationPrompt(2) + QStringLiteral("|"));
    QCOMPARE(asked[1].field, ImageListController::durationPrompt(2) + QStringLiteral("|5000"));
    const QModelIndex shown = rig.list().index(0, PictureList::DurationColumn);
    QCOMPARE(shown.data().toString(), QStringLiteral("2.5"));
    QCOMPARE(rig.list().index(1, PictureList::DurationColumn).data().toString(), QString());
    QCOMPARE(rig.history().stack().undoText(), QStringLiteral("Set Duration"));

    // The field starts with the time the chosen pictures share; empty gives them the delay back.
    rig.dialogs.textAnswers = {QString()};
    rig.controller->setDurationOfSelected();
    QCOMPARE(rig.dialogs.callsOf(FakeDialogs::Kind::AskText).last().field,
             ImageListController::durationPrompt(2) + QStringLiteral("|2.5"));
    QCOMPARE(durations(rig), QList<double>({0, 0, 0}));
    rig.controller->undo();
    QCOMPARE(durations(rig), QList<double>({2.5, 0, 2.5}));

    // Pictures of different times start with an empty field; a cancel is no edit.
    rig.list().select({0, 1});
    const int steps = rig.history().stack().count();
    rig.controller->setDurationOfSelected();
    QCOMPARE(rig.dialogs.callsOf(FakeDialogs::Kind::AskText).last().field,
             ImageListController::durationPrompt(2) + QStringLiteral("|"));
    QCOMPARE(durations(rig), QList<double>({2.5, 0, 2.5}));
    QCOMPARE(rig.history().stack().count(), steps);

    // A picture's time goes where the picture goes.
    rig.list().select({0});
    rig.dialogs.textAnswers = {QStringLiteral("7")};
    rig.controller->setDurationOfSelected();
    rig.controller->applyOrder(letters("CBA"), QStringLiteral("Sort"));
    QCOMPARE(durations(rig), QList<double>({2.5, 0, 7}));
    rig.controller->undo();
    rig.controller->undo();
    QCOMPARE(durations(rig), QList<double>({2.5, 0, 2.5}));

    // The menu offers it with its key; nothing is asked during a run.
    QVERIFY(menuActions(rig).contains(QStringLiteral("durationAction")));
    QAction* action = rig.view->findChild<QAction*>(QStringLiteral("durationAction"));
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    rig.host.running = true;
    const qsizetype calls = rig.dialogs.calls.size();
    action->trigger();
    QCOMPARE(rig.dialogs.calls.size(), calls);
}

// FAST ignores the durations: no column, no menu item, nothing asked; SLOW shows them again, as they were.
void TestListDurations::fastHidesThem()
{
    ListRig rig;
    rig.setRows(letters("AB"));
    rig.list().select({1});
    rig.dialogs.textAnswers = {QStringLiteral("4")};
    rig.controller->setDurationOfSelected();
    QVERIFY(!rig.view->isColumnHidden(PictureList::DurationColumn));
    rig.controller->showDurations(false);
    QVERIFY(rig.view->isColumnHidden(PictureList::DurationColumn));
    QCOMPARE(rig.view->durationColumnWidth(), 0);
    QVERIFY(!menuActions(rig).contains(QStringLiteral("durationAction")));
    rig.list().select({0});
    rig.dialogs.textAnswers = {QStringLiteral("9")};
    rig.controller->setDurationOfSelected();
    QCOMPARE(rig.dialogs.callsOf(FakeDialogs::Kind::AskText).size(), 1);
    rig.controller->showDurations(true);
    QVERIFY(!rig.view->isColumnHidden(PictureList::DurationColumn));
    QCOMPARE(durations(rig), QList<double>({0, 4}));
}

// The list kept between starts keeps each picture's time; a list kept before durations existed still opens.
void TestListDurations::keptListCarriesThem()
{
    ListRig rig;
    const QString a = makeFile(rig.files(), "a.png");
    const QString b = makeFile(rig.files(), "b.png");
    rig.setRows({a, b, a});
    rig.list().setDuration({0}, 0.5);
    rig.list().setDuration({2}, 12);
    rig.controller->saveList();

    ListRig next;
    next.settings = std::make_unique<SettingsStore>(rig.settings->fileName());
    next.controller =
        std::make_unique<ImageListController>(*next.view, next.dialogs, *next.settings, next.errors, next.host);
    next.controller->restoreList();
    QCOMPARE(next.rows(), QStringList({a, b, a}));
    QCOMPARE(durations(next), QList<double>({0.5, 0, 12}));

    next.settings->save(QStringLiteral("ListFiles"),
                        QStringLiteral("[\"%1\",{\"path\":\"%2\",\"duration\":9999}]").arg(a, b));
    next.list().clear();
    next.controller->restoreList();
    QCOMPARE(next.rows(), QStringList({a, b}));
    QCOMPARE(durations(next), QList<double>({0, 0}));
}

QTEST_MAIN(TestListDurations)
#include "tst_listdurations.moc"
