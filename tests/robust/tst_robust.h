// SPDX-License-Identifier: MIT
#pragma once

// Bad input, hostile names and failing parts, with the real converter and the real ffmpeg (mostly through
// pictoreel-cli). Every case either makes the video or is refused with a message that names the cause; nothing
// but the work folder and the video is touched (checked by hashing the whole sandbox before and after), an
// earlier video.mp4 survives a failed run, no process is left behind, and the next run works.
//
// The test is spread over files by topic: tst_robust_pictures.cpp (bad, special and vanishing pictures),
// tst_robust_names.cpp (hostile and undecodable names), tst_robust_tools.cpp (a missing, unusable or killed encoder
// or converter), tst_robust_folders.cpp (work and output folders unwritable, vanishing, full or odd) and
// tst_robust_runs.cpp (runs side by side, a killed run's debris, a rival in a shared folder). The sandbox and the
// helpers are in tst_robust_support.cpp.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/encode.h>

#include "RunFakes.h"
#include "SmallDisk.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "VideoProbe.h"
#include "video/VideoRun.h"

inline const QString kLeftOut = QStringLiteral("These pictures could not be converted and were left out:");

QString binDir();

// A name as the run shows it in a message: one line, control characters escaped.
QString oneLine(QString name);

// A well-formed PNG head that claims width x height pixels, followed by a few bytes of data: a few hundred bytes.
QByteArray pngClaiming(quint32 width, quint32 height);

// The picture as a lossless WebP: a kind whose header Qt reads only with an extra plugin, so that the run cannot know
// the frame size before the conversion (Qt's reader is checked by the test) and makes its frames as files.
bool saveWebp(const QImage& picture, const QString& path);

QImage noisePicture(int width, int height, quint32 seed);

using Probe = VideoProbe;

Probe probe(const QString& video);

// Everything under root as "relative path" -> what it is: kind, permissions and, for a file, its content's hash.
using Tree = QMap<QString, QByteArray>;

Tree snapshot(const QString& root, const QStringList& skipped);

// What changed between two snapshots, leaving out the paths that may change.
QStringList changes(const Tree& before, const Tree& after, const QStringList& mayChange);

// Processes (other than this one) working in the folder or naming it on their command line.
QStringList processesUsing(const QString& folder);

// Makes a folder impossible to write into while it lives: by its permissions, or, for root (whom permissions do
// not stop), by a read-only bind mount.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& folder) : m_folder(folder)
    {
        if (::geteuid() != 0) {
            m_permissions = QFile::permissions(folder);
            m_ok = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            m_how = QStringLiteral("permissions");
            return;
        }
        m_how = QStringLiteral("read-only bind mount");
        m_mounted = run({"--bind", folder, folder});
        m_ok = m_mounted && run({"-o", "remount,bind,ro", folder});
    }
    ~ReadOnlyFolder()
    {
        if (::geteuid() != 0)
            QFile::setPermissions(m_folder, m_permissions);
        else if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
    bool ok() const { return m_ok; }
    QString how() const { return m_how; }

private:
    static bool run(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("mount"), arguments);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString m_folder;
    QString m_how;
    QFile::Permissions m_permissions;
    bool m_ok = false;
    bool m_mounted = false;
};

class TestRobust : public QObject
{
    Q_OBJECT

private:
    struct Result
    {
        int code = -100; // -100: did not end in time
        QString out;
        QString err;
    };

    QTemporaryDir* m_dir = nullptr;
    QString m_root, m_work, m_pics, m_out, m_bin, m_record;
    QString m_ffmpeg; // the real one
    QProcessEnvironment m_env;
    Tree m_before;
    // Paths (relative to the sandbox) a run may change; everything else must stay as it was.
    QStringList m_mayChange;

    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

    QString picture(const QString& relative, int w, int h, int seed);
    QString fileWith(const QString& relative, const QByteArray& bytes);

    // An "ffmpeg" first on PATH that runs the given shell lines and then the real ffmpeg with extra arguments.
    void wrapEncoder(const QByteArray& lines, const QByteArray& extraArguments = {});
    // Keeps a copy of the encoder script, which the run deletes at its end.
    QByteArray keepScript() const { return "cp jpg2avi.sh " + shQuoted(m_record + QStringLiteral("/script.sh")); }

    QProcess* startCli(const QStringList& arguments, const QString& program = {});
    static Result finish(QProcess* p);
    Result cli(const QStringList& arguments, const QString& program = {});

    void previousVideo(const QString& folder);
    void takeSnapshot(const QStringList& mayChange = {});
    // Nothing but the allowed paths changed; the work folder holds its lock and an empty frame folder only; no
    // process the run started is still there.
    void expectCleanEnd();
    // After a failure: a plain run now works and replaces the earlier video.
    void expectNextRunWorks(const QString& outputFolder);

    // A picture the run is to leave out.
    struct BadPicture
    {
        QString path;
        QString reason; // a part of the converter's reason
    };
    // Broken, empty, disguised and oversized pictures: the PNG suite's corrupt ones, cut, empty, text, GIF and huge.
    void makeBadPictures(QList<BadPicture>& bad);
    // Good pictures of every kind the run reads, some under names that are not theirs.
    void makeGoodPictures(QStringList& good);
    // Starts a run (a picture with a name that is not UTF-8 among six good ones) with an encoder that records its
    // process id, kills it with SIGKILL once ffmpeg writes, and kills what it left running, as a power loss would.
    void killARunWhileEncoding();

private slots:
    void initTestCase();

    void init();
    void cleanup();

    void badPicturesInARun();

    void hostileNames_data();
    void hostileNames();

    void relativeOutputFolderInTheWindow();

    void undecodableNames_data();
    void undecodableNames();

    void encoderMissingFromPath();

    void converterUnusable_data();
    void converterUnusable();

    void workFolderNotWritable_data();
    void workFolderNotWritable();

    void outputFolderNotWritable();

    void outputFolderVanishesWhileEncoding_data();
    void outputFolderVanishesWhileEncoding();

    void outputFolderVanishesWhileConverting();

    void encoderKilled_data();
    void encoderKilled();

    void diskFullWhileEncoding();

    void specialFilesAsPictures_data();
    void specialFilesAsPictures();

    void outputIsAFolder();

    void twoRunsAtOnce();

    void tempWithTheUsersOwnFiles_data();
    void tempWithTheUsersOwnFiles();

    void outputFolderInsideTheWorkFolder_data();
    void outputFolderInsideTheWorkFolder();

    void debrisOfAKilledRun();

    void sharedOutputFolderWithARival();

    void pictureDeletedBeforeTheRun();

    void pictureDeletedDuringTheRun();
};
