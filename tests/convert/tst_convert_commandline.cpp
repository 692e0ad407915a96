// SPDX-License-Identifier: MIT
// Hostile names, the command line, the batch form, chroma, output handling, special files, a full disk and the
// fuzzer's finds.
#include "tst_convert.h"

#include "convert/ConvertStatus.h"

// Builds a 128 x 128 all-black 8-bit palette bitmap, rewrites it with a full 256-entry palette,
// and runs it through the converter under a .jpg name. Any pixel above 0 in the decoded output
// means a palette entry other than 0 was used.
void TestConvert::blackEndFrameBitmap()
{
    // The end frame: a 128 x 128 8-bit palette bitmap, all entry 0 (black), stored under a .jpg name.
    QImage black(128, 128, QImage::Format_RGB32);
    black.fill(Qt::black);
    // makeBmp writes only as many palette entries as it needs, so its 14-byte file header and
    // 40-byte info header are kept and everything after them is rebuilt below.
    QByteArray bmp = makeBmp(black, {BmpLayout::Palette, 8, false});
    // Writers commonly store the full 256-entry palette; keep entry 0 black and the rest something else.
    const int offset = 14 + 40;
    QByteArray full = bmp.left(offset);
    // Offset 46 is the info header's colours-used field; 0 there means the full 2^8 = 256 entries,
    // which matches the palette appended next.
    qToLittleEndian(quint32(0), full.data() + 46);
    for (int i = 0; i < 256; ++i)
        full.append(i == 0 ? QByteArray(4, '\0') : QByteArray::fromHex("ffffff00"));
    // Offset 10 is the start of the pixel data, here 14 + 40 + 256 * 4 = 1078. It has to be set
    // after the palette is appended and before the pixels are.
    qToLittleEndian(quint32(full.size()), full.data() + 10);
    // Each 8-bit row of 128 bytes is already a multiple of 4, so the 16384 zero bytes need no row
    // padding.
    full.append(QByteArray(128 * 128, '\0'));
    // Offset 2 holds the total file size: 1078 + 16384 = 17462.
    qToLittleEndian(quint32(full.size()), full.data() + 2);

    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("image_1.jpg"));
    const QString out = dir.filePath(QStringLiteral("image7.jpg"));
    QVERIFY(writeFile(in, full));
    const RunResult result = convert(in, out);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QByteArray jpeg = readFile(out);
    const JpegInfo info = parseJpeg(jpeg);
    QCOMPARE(info.components, 3);
    QCOMPARE(QSize(info.width, info.height), QSize(128, 128));
    const QImage decoded = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    int brightest = 0;
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x)
            brightest = qMax(brightest, qMax(qRed(decoded.pixel(x, y)),
                                             qMax(qGreen(decoded.pixel(x, y)), qBlue(decoded.pixel(x, y)))));
    // The white entries 1 to 255 would give 255 here, so a result of 0 shows that only entry 0 was
    // read.
    QCOMPARE(brightest, 0);
}

void TestConvert::hostileNames_data()
{
    // Each row pairs an input and an output name that shells or option parsers would misread.
    // relative passes the bare names, so a leading dash reaches the converter's argument list as
    // it stands.
    QTest::addColumn<QString>("inName");
    QTest::addColumn<QString>("outName");
    QTest::addColumn<bool>("relative");

    QTest::newRow("spaces") << QStringLiteral("my picture 1.png") << QStringLiteral("frame one.jpg") << false;
    QTest::newRow("quotes") << QStringLiteral("say \"cheese\" it's.png") << QStringLiteral("o\"u't.jpg") << false;
    QTest::newRow("command substitution")
        << QStringLiteral("$(touch pwned)`touch pwned2`.png") << QStringLiteral("$(touch pwned3).jpg") << false;
    QTest::newRow("newline") << QStringLiteral("two\nlines.png") << QStringLiteral("out\nput.jpg") << false;
    // With relative set, these names are passed without a folder. The converter must treat
    // "-o.png" and "-out" as file names, not as options.
    QTest::newRow("leading dash, relative") << QStringLiteral("-o.png") << QStringLiteral("-out") << true;
    QTest::newRow("leading dashes, relative") << QStringLiteral("--help") << QStringLiteral("--version") << true;
    QTest::newRow("shell metacharacters")
        << QStringLiteral("a;b|c&d>e<f*?.png") << QStringLiteral("x;y|z.jpg") << false;
    QTest::newRow("non-ascii") << QStringLiteral("Bild Größe ü.png") << QStringLiteral("Kuva ä.jpg") << false;
}

void TestConvert::hostileNames()
{
    QFETCH(QString, inName);
    QFETCH(QString, outName);
    QFETCH(bool, relative);
    QTemporaryDir dir;
    const QByteArray png = encoded(gradientImage(33, 17, false), "png");
    QVERIFY(writeFile(dir.filePath(inName), png));
    // Relative names resolve against dir, because convert below runs with dir as its working
    // directory.
    const QString in = relative ? inName : dir.filePath(inName);
    const QString out = relative ? outName : dir.filePath(outName);
    const RunResult result = convert(in, out, dir.path());
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const JpegInfo info = parseJpeg(readFile(dir.filePath(outName)));
    QVERIFY(info.valid);
    QCOMPARE(QSize(info.width, info.height), QSize(33, 17));
    QStringList expected{inName, outName};
    expected.sort();
    // The folder must hold exactly the input and the output. A stray "pwned" file, a temporary or
    // a file under a mangled name fails here.
    QCOMPARE(entries(dir.path()), expected);

    // The same name failing still yields a single stderr line.
    QVERIFY(writeFile(dir.filePath(inName), png.left(60)));
    // The input is now cut to 60 bytes. Its decode fails, and the output written by the first run
    // must stay as it was.
    const RunResult failed = convert(in, out, dir.path());
    QCOMPARE(failed.exitCode, 1);
    // Exactly one newline on stderr. For the "newline" row this means the file's name cannot
    // appear there in its raw form.
    QCOMPARE(failed.err.count('\n'), 1);
    QCOMPARE(entries(dir.path()), expected);
}

void TestConvert::commandLine_data()
{
    // Each row is an argument list with its expected exit code. For code 0, it also gives text
    // that stdout must contain. Every non-zero row is a usage error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stdoutPart");

    const QString out = QStringLiteral("OUT.jpg");
    const QString in = QStringLiteral("in.png");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QByteArray("usage:");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << QByteArray("pictoreel-convert ");
    // Exit 2 marks a misuse of the command line, as opposed to 1 for a picture that is refused.
    QTest::newRow("nothing") << QStringList{} << 2 << QByteArray();
    QTest::newRow("input only") << QStringList{in} << 2 << QByteArray();
    QTest::newRow("missing input") << QStringList{QStringLiteral("-out"), QStringLiteral("jpeg"),
                                                  QStringLiteral("-truecolors"), QStringLiteral("-o"), out}
                                   << 2 << QByteArray();
    QTest::newRow("extra argument") << QStringList{QStringLiteral("-out"),
                                                   QStringLiteral("jpeg"),
                                                   QStringLiteral("-truecolors"),
                                                   QStringLiteral("-o"),
                                                   out,
                                                   in,
                                                   in}
                                    << 2 << QByteArray();
    QTest::newRow("other output format") << QStringList{QStringLiteral("-out"),
                                                        QStringLiteral("png"),
                                                        QStringLiteral("-truecolors"),
                                                        QStringLiteral("-o"),
                                                        out,
                                                        in}
                                         << 2 << QByteArray();
    // The option order is fixed, so the same options in another order are refused.
    QTest::newRow("options reordered") << QStringList{QStringLiteral("-truecolors"),
                                                      QStringLiteral("-out"),
                                                      QStringLiteral("jpeg"),
                                                      QStringLiteral("-o"),
                                                      out,
                                                      in}
                                       << 2 << QByteArray();
    QTest::newRow("empty output name") << QStringList{QStringLiteral("-out"),
                                                      QStringLiteral("jpeg"),
                                                      QStringLiteral("-truecolors"),
                                                      QStringLiteral("-o"),
                                                      QString(),
                                                      in}
                                       << 2 << QByteArray();
    // --help is accepted only on its own. A further argument turns it into a usage error.
    QTest::newRow("help with more") << QStringList{QStringLiteral("--help"), in} << 2 << QByteArray();
    QTest::newRow("-yuv420 after -o") << QStringList{"-out", "jpeg", "-truecolors", "-o", out, "-yuv420", in} << 2
                                      << QByteArray();
    QTest::newRow("-yuv420 twice") << QStringList{"-out", "jpeg", "-truecolors", "-yuv420", "-yuv420", "-o", out, in}
                                   << 2 << QByteArray();
    // -batch takes its requests from stdin, so a file argument after it is an error.
    QTest::newRow("batch with more") << QStringList{"-out", "jpeg", "-truecolors", "-batch", in} << 2 << QByteArray();
}

void TestConvert::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutPart);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("in.png")), encoded(gradientImage(8, 8, false), "png")));
    // Every row runs in a folder holding a real in.png, so the rows with "in.png" fail because of
    // their arguments, not because the input is missing.
    const RunResult result = run(arguments, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode == 0) {
        QVERIFY(result.out.contains(stdoutPart));
    } else {
        // Every usage error begins stderr with the one fixed synopsis.
        QVERIFY(result.err.startsWith("usage: pictoreel-convert -out jpeg -truecolors [-yuv420] -o OUT IN"));
    }
    // Whether the run succeeds or not, OUT.jpg is never created.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("in.png")});
}

// The batch form answers each request in turn, as the single form would have converted it: the same bytes, the
// same reason (with its code), the same status. Large pictures in between check that memory kept from one picture for
// the next carries nothing over.
void TestConvert::batchForm()
{
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.png"));
    const QString other = dir.filePath(QStringLiteral("other large.png"));
    const QString small = dir.filePath(QStringLiteral("odd\nname.png"));
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    QVERIFY(writeFile(large, encoded(patternImage(700, 500, 40, 1), "png")));
    QVERIFY(writeFile(other, encoded(gradientImage(640, 480, true), "png")));
    QVERIFY(writeFile(small, encoded(patternImage(20, 10, 5, 2), "png")));
    QVERIFY(writeFile(bad, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)));
    // Order matters: the large pictures come before and after the small and bad ones, to catch
    // state kept between pictures. The final empty path checks the request error.
    const QStringList inputs = {large, small, other, bad, large, QString()};

    QByteArray requests;
    // Each request is the output path, a NUL, the input path and a NUL. This lets the
    // "odd\nname.png" name go through unchanged.
    for (int i = 0; i < inputs.size(); ++i)
        requests += QFile::encodeName(dir.filePath(QStringLiteral("b%1.jpg").arg(i))) + '\0' +
                    QFile::encodeName(inputs[i]) + '\0';
    QProcess batch;
    batch.start(converterPath(), {"-out", "jpeg", "-truecolors", "-batch"});
    QVERIFY(batch.waitForStarted());
    batch.write(requests);
    batch.closeWriteChannel();
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitStatus(), QProcess::NormalExit);
    // The batch as a whole exits 0 even though requests 3 and 5 fail. Failures are reported per
    // request on stdout.
    QCOMPARE(batch.exitCode(), 0);

    QByteArray expected;
    // Builds the expected stdout one request at a time, from a single-form run of the same input.
    // The last request, with the empty path, is added separately after the loop.
    for (int i = 0; i < inputs.size() - 1; ++i) {
        const QString single = dir.filePath(QStringLiteral("s%1.jpg").arg(i));
        const RunResult alone = convert(inputs[i], single);
        // The reason without the program's and the file's names, which the caller knows, and with its code.
        const QByteArray named = "pictoreel-convert: " + QFile::encodeName(inputs[i]) + ": ";
        QVERIFY(alone.err.isEmpty() || (alone.err.startsWith(named) && alone.err.endsWith('\n')));
        // Removes the prefix and the trailing newline. For example, "pictoreel-convert:
        // /d/bad.png: truncated\n" leaves "truncated". An empty stderr stays empty.
        const QByteArray reason = alone.err.mid(named.size()).chopped(alone.err.isEmpty() ? 0 : 1);
        // bad.png, index 3, is the only input that fails, and it is cut short in its header, so
        // every failure here expects the truncated code.
        const int code = alone.exitCode == 0 ? PC_REASON_NONE : PC_REASON_TRUNCATED;
        // One answer is "<exit> <code> <length>\n" followed by the reason's bytes, with no newline
        // after them. The length lets a reader split answers whose reasons could hold anything.
        expected += QByteArray::number(alone.exitCode) + ' ' + QByteArray::number(code) + ' ' +
                    QByteArray::number(reason.size()) + '\n' + reason;
        QCOMPARE(readFile(dir.filePath(QStringLiteral("b%1.jpg").arg(i))), readFile(single));
    }
    const QByteArray empty = "empty path in the request";
    // The empty path is answered with status 2 and the request code, in the same framing as the
    // other answers.
    expected += "2 " + QByteArray::number(PC_REASON_REQUEST) + ' ' + QByteArray::number(empty.size()) + '\n' + empty;
    QCOMPARE(batch.readAllStandardOutput(), expected);
    // No output is left for the refused picture, index 3, or for the empty request, index 5.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b3.jpg"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b5.jpg"))));
}

// -yuv420 (for the frames of a video) writes 4:2:0 on every way a picture goes through: the same size, the same
// picture up to the colour's finer detail, in the single and the batch form.
void TestConvert::halvedChroma_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 701 x 501 is odd in both directions, so the halved chroma planes do not divide evenly. The
    // edge handling is therefore exercised for each input format.
    const QImage picture = gradientImage(701, 501, false);
    QTest::newRow("PNG, row by row") << encoded(picture, "png");
    QTest::newRow("PNG with transparency") << encoded(gradientImage(64, 48, true), "png");
    QTest::newRow("BMP") << makeBmp(picture, {BmpLayout::Rgb24, 24, false});
    QTest::newRow("JPEG") << encoded(picture, "jpg", 95);
}

void TestConvert::halvedChroma()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    // The input has no extension, so PNG, BMP and JPEG must each be recognised from their bytes.
    const QString in = dir.filePath(QStringLiteral("in"));
    QVERIFY(writeFile(in, bytes));
    const QString full = dir.filePath(QStringLiteral("full.jpg"));
    QCOMPARE(convert(in, full).exitCode, 0);
    const RunResult single = run({"-out", "jpeg", "-truecolors", "-yuv420", "-o", dir.filePath("half.jpg"), in});
    QCOMPARE(single.exitCode, 0);

    QProcess batch;
    batch.start(converterPath(), {"-out", "jpeg", "-truecolors", "-yuv420", "-batch"});
    QVERIFY(batch.waitForStarted());
    batch.write(QFile::encodeName(dir.filePath(QStringLiteral("batch.jpg"))) + '\0' + QFile::encodeName(in) + '\0');
    batch.closeWriteChannel();
    QVERIFY(batch.waitForFinished(60000));
    // The single answer: exit 0, code 0 and a reason of length 0.
    QCOMPARE(batch.readAllStandardOutput(), QByteArray("0 0 0\n"));

    const QByteArray half = readFile(dir.filePath(QStringLiteral("half.jpg")));
    // The batch form with -yuv420 must give exactly the bytes of the single form.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("batch.jpg"))), half);
    const JpegInfo info = parseJpeg(half), fullInfo = parseJpeg(readFile(full));
    QVERIFY(info.valid);
    // 0x22 on the first component means 4:2:0. The plain run must stay 4:4:4, which is 0x11.
    QCOMPARE(info.lumaSampling, 0x22);
    QCOMPARE(fullInfo.lumaSampling, 0x11);
    QCOMPARE(QSize(info.width, info.height), QSize(fullInfo.width, fullInfo.height));
    // The brightness is all there; only the colour's finer detail differs.
    const auto grey = [](const QByteArray& jpeg) {
        // Greyscale keeps only brightness, so halving the chroma should barely change the result.
        // The 40 dB threshold allows for rounding only.
        return QImage::fromData(jpeg, "JPEG")
            .convertToFormat(QImage::Format_Grayscale8)
            .convertToFormat(QImage::Format_RGB32);
    };
    const double alike = psnr(grey(half), grey(readFile(full)));
    QVERIFY2(alike > 40.0, qPrintable(QString::number(alike)));
}

void TestConvert::batchFormRefusesATruncatedRequest()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.png"));
    QVERIFY(writeFile(in, encoded(gradientImage(8, 8, false), "png")));
    QProcess batch;
    batch.start(converterPath(), {"-out", "jpeg", "-truecolors", "-batch"});
    QVERIFY(batch.waitForStarted());
    // The second request has no final NUL after its input path. It is incomplete, while the first
    // request is whole.
    batch.write(QFile::encodeName(dir.filePath(QStringLiteral("a.jpg"))) + '\0' + QFile::encodeName(in) + '\0' +
                QFile::encodeName(dir.filePath(QStringLiteral("b.jpg"))) + '\0' + QFile::encodeName(in));
    batch.closeWriteChannel();
    QVERIFY(batch.waitForFinished(60000));
    // The complete first request is still carried out and answered. The truncated one then ends
    // the run as a usage error.
    QCOMPARE(batch.exitCode(), 2);
    QCOMPARE(batch.readAllStandardOutput(), QByteArray("0 0 0\n"));
    QVERIFY(batch.readAllStandardError().startsWith("usage: pictoreel-convert"));
    // Only a.jpg exists; nothing is written for the unfinished request.
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("in.png")}));
}

void TestConvert::outputHandling()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    const QString out = dir.filePath(QStringLiteral("frame.jpg"));
    QVERIFY(writeFile(good, encoded(gradientImage(20, 10, false), "png")));
    QVERIFY(writeFile(bad, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)));

    // An existing frame is replaced whole.
    QVERIFY(writeFile(out, QByteArray("old frame")));
    // "old frame" is not a JPEG. After the run, the file parses with the new width, so it was
    // replaced in full rather than written over in part.
    QCOMPARE(convert(good, out).exitCode, 0);
    QCOMPARE(parseJpeg(readFile(out)).width, 20);

    // The new file gets the usual permissions, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can only be read by setting it, so it is set to 0 and its old value is restored
    // straight away.
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(out).constData(), &st), 0);
    // For example, with a umask of 022 the frame must be 0644, not the 0600 that a private
    // temporary file would carry over.
    QCOMPARE(st.st_mode & 0777, 0666 & ~mask);

    // A failed conversion leaves the earlier file as it was.
    const QByteArray before = readFile(out);
    // bad.png ends inside its header chunk, so it is refused with exit 1. The frame from the
    // earlier run must be left byte for byte.
    QCOMPARE(convert(bad, out).exitCode, 1);
    QCOMPARE(readFile(out), before);
    QStringList expected{QStringLiteral("bad.png"), QStringLiteral("frame.jpg"), QStringLiteral("good.png")};
    // No temporary file is left next to the frame.
    QCOMPARE(entries(dir.path()), expected);

    // Output that cannot be written: the message names the output, nothing is left behind.
    const QString missingFolder = dir.filePath(QStringLiteral("no such folder/frame.jpg"));
    // The folder does not exist, so nothing can be created there. The single error line must name
    // the output path.
    RunResult result = convert(good, missingFolder);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY(result.err.contains(QFile::encodeName(missingFolder)));

    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("taken/inside")), "x"));
    // The output path is a non-empty folder, which cannot be replaced by a file. The folder and
    // its contents must remain.
    result = convert(good, dir.filePath(QStringLiteral("taken")));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err.count('\n'), 1);
    expected.append(QStringLiteral("taken"));
    QCOMPARE(entries(dir.path()), expected);

    // Input that is not a readable file.
    result = convert(dir.filePath(QStringLiteral("absent.png")), out);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.err.contains("absent.png"));
    // A folder given as the input is refused without touching the existing frame.
    result = convert(dir.filePath(QStringLiteral("taken")), out);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err.count('\n'), 1);
    QCOMPARE(readFile(out), before);
    QCOMPARE(entries(dir.path()), expected);
}

void TestConvert::refusesSpecialFiles_data()
{
    // "fifo" and "folder" are made in the test's folder; anything else is an existing path.
    QTest::addColumn<QString>("input");
    // The names hold a .png extension when they are made, so refusing them cannot depend on the
    // name.
    QTest::newRow("fifo named .png") << QStringLiteral("fifo");
    QTest::newRow("character device /dev/null") << QStringLiteral("/dev/null");
    QTest::newRow("character device /dev/zero") << QStringLiteral("/dev/zero");
    QTest::newRow("folder named .png") << QStringLiteral("folder");
}

void TestConvert::refusesSpecialFiles()
{
    QFETCH(QString, input);
    QTemporaryDir dir;
    QString in = input;
    if (input == QLatin1String("fifo")) {
        in = dir.filePath(QStringLiteral("x.png"));
        // mkfifo creates the FIFO without opening it, so no process is writing to it when the
        // converter starts.
        QCOMPARE(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
    } else if (input == QLatin1String("folder")) {
        in = dir.filePath(QStringLiteral("pictures.png"));
        // The path is absolute, so QDir() creates it inside dir regardless of the current
        // directory.
        QVERIFY(QDir().mkdir(in));
    }
    QVERIFY(QFileInfo::exists(in));
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    QVERIFY(writeFile(out, "the earlier frame"));
    const QStringList before = entries(dir.path());

    // Opened the ordinary way, the FIFO blocks for ever (nobody writes to it) and /dev/zero is read for a gigabyte;
    // the refusal takes milliseconds, so a run still going after 10 s has regressed.
    const RunResult result = convert(in, out, {}, 10000);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    // The whole of stderr must be this one line, and no read error may take its place.
    QCOMPARE(result.err, "pictoreel-convert: " + QFile::encodeName(in) + ": not a regular file\n");
    QCOMPARE(readFile(out), QByteArray("the earlier frame"));
    QCOMPARE(entries(dir.path()), before);
}

void TestConvert::fullDisk()
{
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(disk));
    // SmallDisk mounts a 64 KB tmpfs on the folder. Where that cannot be done, the test is skipped
    // rather than failed.
    SmallDisk mount(disk, QStringLiteral("64k"));
    if (!mount.ok())
        QSKIP(qPrintable(
            QStringLiteral("cannot mount a 64 KB tmpfs here (%1); the full disk is not tested").arg(mount.error())));
    // Noise at quality 100 makes a JPEG several times the disk's size.
    QImage noise(300, 300, QImage::Format_RGB32);
    // A fixed seed gives the same noise on every run. Setting the top byte makes each pixel
    // opaque.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    const QString in = dir.filePath(QStringLiteral("noise.png"));
    QVERIFY(writeFile(in, encoded(noise, "png")));
    const QString out = disk + QStringLiteral("/frame.jpg");
    // The earlier frame is small enough to fit on the disk, so the replacement is what runs out of
    // room.
    QVERIFY(writeFile(out, "the earlier frame"));

    const RunResult result = convert(in, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // Exit 3 is the status for an output that could not be written, as distinct from 1 for a
    // refused picture.
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.err,
             "pictoreel-convert: " + QFile::encodeName(out) + ": cannot write the output (No space left on device)\n");
    QCOMPARE(readFile(out), QByteArray("the earlier frame"));
    // Only the old frame remains on the small disk, with no half-written temporary.
    QCOMPARE(entries(disk), QStringList{QStringLiteral("frame.jpg")});

    // The same picture converts where there is room: the failure was the disk's, not the picture's.
    QCOMPARE(convert(in, dir.filePath(QStringLiteral("frame.jpg"))).exitCode, 0);
    // The same conversion with room to spare is larger than 64 KB, which proves the small disk
    // could not have held it.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("frame.jpg"))).size() > 64 * 1024);
}

// A raw frame sent to standard output that cannot take it is a failure, not a converted picture: the run would
// otherwise count a frame the encoder never got.
void TestConvert::frameLostOnItsWayOut()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("a.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(40, 90, 160));
    QVERIFY(writeFile(in, encoded(image, "png")));
    QProcess converter;
    // On Linux, every write to /dev/full fails with ENOSPC.
    converter.setStandardOutputFile(QStringLiteral("/dev/full"));
    // This uses the raw-frame form: -out yuv420p with -frame 64x48, writing to stdout through "-".
    converter.start(converterPath(), {QStringLiteral("-out"), QStringLiteral("yuv420p"), QStringLiteral("-frame"),
                                      QStringLiteral("64x48"), QStringLiteral("-o"), QStringLiteral("-"), in});
    QVERIFY(converter.waitForFinished(60000));
    QCOMPARE(converter.exitStatus(), QProcess::NormalExit);
    // A frame that stdout could not take gives exit 3, the same as a full disk.
    QCOMPARE(converter.exitCode(), 3);
}

void TestConvert::fuzzRegressions_data()
{
    QTest::addColumn<QString>("path");
    // The inputs are read from the source tree named by PICTOREEL_SOURCE_DIR, one row per file in
    // name order.
    const QDir folder(
        QDir(qEnvironmentVariable("PICTOREEL_SOURCE_DIR")).filePath(QStringLiteral("tests/convert/fuzz-regressions")));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << folder.filePath(name);
    // The rows are added first, and the skip applies only when the folder has none.
    if (names.isEmpty())
        QSKIP("no fuzz regression inputs");
}

void TestConvert::fuzzRegressions()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    const RunResult result = convert(path, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // A fuzz input may be converted or refused, but never crash, hang, or end in a usage or write
    // error.
    QVERIFY2(result.exitCode == 0 || result.exitCode == 1, result.err.constData());
    if (result.exitCode == 0) {
        QVERIFY(parseJpeg(readFile(out)).valid);
    } else {
        // A refusal is a single stderr line, with no output or temporary left in the folder.
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY(entries(dir.path()).isEmpty());
    }
}
