// SPDX-License-Identifier: MIT
// Where the program looks for its own files: beside itself in a build folder, in ../lib/pictoreel when installed.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ProgramFolder.h"

class TestProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data();
    void resolve();
    void resolveCleansThePath();
    void overrideWins();
};

void TestProgramFolder::resolve_data()
{
    // beside: what sits as "pictoreel-convert" in the executable's folder ("file", "folder" or "").
    // privateFolder: whether <root>/lib/pictoreel exists. expected: the answer, relative to <root>.
    QTest::addColumn<QString>("beside");
    QTest::addColumn<bool>("privateFolder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("build folder") << "file" << false << "bin";
    QTest::newRow("build folder wins over an installed copy") << "file" << true << "bin";
    QTest::newRow("installed") << "" << true << "lib/pictoreel";
    QTest::newRow("a folder named like the converter is no converter") << "folder" << true << "lib/pictoreel";
    QTest::newRow("neither: the executable's folder") << "" << false << "bin";
}

void TestProgramFolder::resolve()
{
    QFETCH(QString, beside);
    QFETCH(bool, privateFolder);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("bin")));
    const QString bin = root.filePath(QStringLiteral("bin"));
    if (beside == QLatin1String("file")) {
        QFile converter(bin + QStringLiteral("/pictoreel-convert"));
        QVERIFY(converter.open(QIODevice::WriteOnly));
    } else if (beside == QLatin1String("folder")) {
        QVERIFY(dir.mkpath(QStringLiteral("bin/pictoreel-convert")));
    }
    if (privateFolder)
        QVERIFY(dir.mkpath(QStringLiteral("lib/pictoreel")));

    QCOMPARE(ProgramFolder::resolve(bin), root.filePath(expected));
}

void TestProgramFolder::resolveCleansThePath()
{
    // The answer is used to build paths shown to the user and recorded in the settings: no "/../" in it.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("usr/lib/pictoreel")));
    const QString answer = ProgramFolder::resolve(root.filePath(QStringLiteral("usr/bin")));
    QCOMPARE(answer, root.filePath(QStringLiteral("usr/lib/pictoreel")));
    QVERIFY(!answer.contains(QLatin1String("..")));
    QVERIFY(!answer.endsWith(QLatin1Char('/')));
}

void TestProgramFolder::overrideWins()
{
    ProgramFolder::setOverride(QStringLiteral("/somewhere/else"));
    QCOMPARE(ProgramFolder::path(), QStringLiteral("/somewhere/else"));
    ProgramFolder::setOverride(QString());
    QVERIFY(ProgramFolder::path() != QLatin1String("/somewhere/else"));
}

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
