// SPDX-License-Identifier: MIT
// The PNG conformance suite, whole and corrupted, and the checks every conversion case shares.
#include "tst_convert.h"

void TestConvert::initTestCase()
{
    // Each test function is skipped if initTestCase fails, so a missing or non-executable
    // converter stops the whole run here, with the path that was looked at as the message.
    QVERIFY2(QFileInfo(converterPath()).isExecutable(), qPrintable(converterPath()));
    // m_suite is read once here and used by both data functions, which run only after
    // initTestCase.
    m_suite = qEnvironmentVariable("PICTOREEL_PNGSUITE");
    QVERIFY2(QDir(m_suite).exists(), qPrintable(m_suite));
}

void TestConvert::pngSuite_data()
{
    QTest::addColumn<QString>("path");
    // Files whose names start with 'x' are the corrupted ones, left to corruptPngSuite_data;
    // sorting by name keeps the rows in a stable order.
    const QStringList names = QDir(m_suite).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        if (!name.startsWith(QLatin1Char('x')))
            QTest::newRow(qPrintable(name)) << QDir(m_suite).filePath(name);
    // Guards against a wrong folder, which would otherwise pass with few or no rows.
    QVERIFY(names.size() > 100);
}

void TestConvert::pngSuite()
{
    QFETCH(QString, path);
    // The reference has any transparency composited on white, which is what the converted frame is
    // compared against.
    const QImage reference = pngReference(path);
    QVERIFY2(!reference.isNull(), "Qt cannot read the reference");
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("frame.jpg"));
    const RunResult result = convert(path, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // A good conversion must also leave standard error empty, which is stricter than
    // expectConverted.
    QVERIFY2(result.err.isEmpty(), result.err.constData());

    const QByteArray jpeg = readFile(out);
    const JpegInfo info = parseJpeg(jpeg);
    QVERIFY(info.valid);
    QCOMPARE(info.components, 3);
    // True only when every component is sampled 1x1 (4:4:4); the PSNR bound below relies on it.
    QVERIFY(info.fullResolutionChroma);
    QCOMPARE(QSize(info.width, info.height), reference.size());

    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    // psnr gives 0 when the decode is null or the sizes differ, so a bad JPEG also fails the
    // bound.
    const double quality = psnr(decoded, reference);
    // Quality 100 at full chroma resolution: even one-pixel checkerboards come through far above 35 dB.
    QVERIFY2(quality >= 38.0, qPrintable(QStringLiteral("PSNR %1 dB").arg(quality)));
    // The folder must hold only the output, with no leftover temporary or partial files from the
    // converter.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("frame.jpg")});
}

void TestConvert::corruptPngSuite_data()
{
    QTest::addColumn<QString>("path");
    const QStringList names = QDir(m_suite).entryList({QStringLiteral("x*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << QDir(m_suite).filePath(name);
    QVERIFY(names.size() >= 10);
}

void TestConvert::corruptPngSuite()
{
    QFETCH(QString, path);
    // An empty reasonPart checks only the message's form, not its wording.
    expectRefused(readFile(path), QFileInfo(path).fileName(), {});
}

// Shared by cases that build their own input bytes; unlike pngSuite, it allows output on standard
// error and takes its PSNR threshold from the caller.
void TestConvert::expectConverted(const QByteArray& bytes, const QString& name, const QImage& expected, double minPsnr)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(name);
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    QVERIFY(writeFile(in, bytes));
    const RunResult result = convert(in, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QByteArray jpeg = readFile(out);
    const JpegInfo info = parseJpeg(jpeg);
    QVERIFY(info.valid);
    QCOMPARE(info.components, 3);
    QVERIFY(info.fullResolutionChroma);
    QCOMPARE(QSize(info.width, info.height), expected.size());
    const double quality = psnr(QImage::fromData(jpeg, "JPEG"), expected);
    QVERIFY2(quality >= minPsnr, qPrintable(QStringLiteral("PSNR %1 dB").arg(quality)));
    // Exactly two entries, the input written above and out.jpg, and nothing else.
    QCOMPARE(entries(dir.path()).size(), 2);
}

void TestConvert::expectRefused(const QByteArray& bytes, const QString& name, const QByteArray& reasonPart)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(name);
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    QVERIFY(writeFile(in, bytes));
    const RunResult result = convert(in, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // A refused picture gives exit code 1, as opposed to the usage error code 2 that badOptions
    // expects.
    QCOMPARE(result.exitCode, 1);
    // The refusal is exactly one line ending in a newline.
    QVERIFY2(result.err.endsWith('\n') && result.err.count('\n') == 1, result.err.constData());
    // The input path is compared in the file system's encoding, as the converter would print it.
    QVERIFY2(result.err.startsWith("pictoreel-convert: ") && result.err.contains(QFile::encodeName(in)),
             result.err.constData());
    if (!reasonPart.isEmpty())
        QVERIFY2(result.err.contains(reasonPart), result.err.constData());
    QVERIFY(result.out.isEmpty());
    // Only the input remains, so a refused conversion leaves no partial out.jpg behind.
    QCOMPARE(entries(dir.path()), QStringList{name});
}

QTEST_GUILESS_MAIN(TestConvert)
