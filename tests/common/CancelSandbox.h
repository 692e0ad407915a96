// SPDX-License-Identifier: MIT
#pragma once

// A sandbox for runs that are stopped halfway: pictures, a work folder, an output folder holding an earlier video,
// and slowed-down tools so that a run is sure to be caught converting or encoding. The converter's stand-in sleeps a
// little before it runs the real pictoreel-convert (its sleep is a grandchild that only the process group reaches);
// the slowed run keeps two converters going whatever the cores, so that a stop meets several converters and the
// conversion lasts as long on any machine. The encoder's stand-in runs the real ffmpeg reading its frames in real
// time (-re), so encoding lasts frames / rate seconds, and writing each frame out as it reads it. Both mark themselves
// and what they start with the sandbox's path in the environment, so that whatever outlives a run is found in /proc.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include "TestFiles.h"
#include "TestPictures.h"
#include "video/VideoRun.h"

class CancelSandbox
{
public:
    static constexpr const char* kMarkName = "PICTOREEL_TEST_SANDBOX";

    explicit CancelSandbox(int pictureCount, int width = 320, int height = 180)
    {
        root = m_dir.path();
        for (const char* sub : {"work", "out", "pics", "tools"})
            QDir(root).mkdir(QLatin1String(sub));
        work = root + QStringLiteral("/work");
        // Private, as TEMP must be for pictoreel-cli to work there rather than in a folder of its own choosing.
        QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        out = root + QStringLiteral("/out");
        tools = root + QStringLiteral("/tools");
        for (int i = 1; i <= pictureCount; ++i) {
            pictures << root + QStringLiteral("/pics/p%1.png").arg(i);
            savePicture(pictures.last(), width, height, i);
        }
        writeFile(out + QStringLiteral("/video.mp4"), "the previous video");
        previousHash = sha1Of(out + QStringLiteral("/video.mp4"));
        const QString binDir = qEnvironmentVariable("PICTOREEL_BIN_DIR");
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        ok = !ffmpeg.isEmpty() && QFileInfo(binDir + QStringLiteral("/pictoreel-convert")).isExecutable() &&
             // Each picture handed on a tenth of a second late; the header question at once.
             writeTool(QStringLiteral("pictoreel-convert"),
                       "real=" + shQuoted(binDir + QStringLiteral("/pictoreel-convert")) +
                           "\ncase \"$1\" in -header) exec \"$real\" \"$@\" ;; esac\n" + holdWhile(kHoldConverters) +
                           "while IFS= read -r -d '' out && IFS= read -r -d '' in; do\n"
                           "  sleep 0.1; printf '%s\\0%s\\0' \"$out\" \"$in\"\ndone | \"$real\" \"$@\"",
                       "/bin/bash") &&
             writeTool(QStringLiteral("ffmpeg"),
                       // Without look-ahead, on one thread, the encoder writes each frame out as it takes it in, so
                       // a run is caught with frames written, as a long one is. It takes every frame in first (an
                       // encoder far behind the conversion), so that the encoding outlasts the conversion.
                       "n=$#; i=0\nfor a do shift; i=$((i + 1))\n"
                       "  if [ \"$a\" = jpg2avi.frames ]; then f=" + shQuoted(root) +
                           "/frames.$$.raw; cat jpg2avi.frames > \"$f\"; a=$f; fi\n"
                       "  [ $i -eq $n ] && set -- \"$@\" -tune zerolatency -threads 1\n"
                       "  set -- \"$@\" \"$a\"\ndone\n"
                       "[ -e " +
                           shQuoted(holdPath(kHoldEncoder)) + " ] || exec " + shQuoted(ffmpeg) + " -re \"$@\"\n" +
                           shQuoted(ffmpeg) + " -re \"$@\"\nstatus=$?\n" + holdWhile(kHoldEncoder) + "exit $status");
    }

    // Holds a run where a test needs it, for as long as it needs, however slow or fast the machine: while the
    // converters' hold is on, every slowed converter waits before it starts (the run is converting); while the
    // encoder's is on, the slowed encoder, once done, waits before it ends (the run is encoding). Each says it is
    // held by a file (heldPath) beside the hold's. Whatever ends the run's tools ends a held one.
    enum Hold { kHoldConverters, kHoldEncoder };
    bool hold(Hold which) const { return writeFile(holdPath(which), "hold"); }
    bool release(Hold which) const { return QFile::remove(holdPath(which)); }
    bool isHeld(Hold which) const { return QFileInfo::exists(holdPath(which) + QStringLiteral(".held")); }

    // The slowed-down tools (slow) or the real ones.
    RunEnvironment environment(bool slow) const { return environmentAt(root, slow); }
    // The same for the sandbox at root, made by another process.
    static RunEnvironment environmentAt(const QString& root, bool slow)
    {
        const QString tools = root + QStringLiteral("/tools");
        RunEnvironment env;
        env.programFolder = slow ? tools : qEnvironmentVariable("PICTOREEL_BIN_DIR");
        env.workRoot = root + QStringLiteral("/work");
        env.encoder = slow ? tools + QStringLiteral("/ffmpeg") : QStringLiteral("ffmpeg");
        if (slow)
            env.converterJobs = 2;
        return env;
    }

    // What a stopped run left behind: processes, work files, hidden or partial videos, a changed video.mp4.
    QStringList leftovers() const
    {
        QStringList found = processes();
        found << files();
        return found;
    }

    // The files a run left: in the work root, beside the video, and a changed video.mp4.
    QStringList files() const
    {
        QStringList found;
        // The run's own folder (its frames and work files) must be gone with it; the lock stays.
        for (const QString& name : entries(work))
            if (name != QLatin1String("pictoreel.lock"))
                found << QStringLiteral("work file: ") + name;
        for (const QString& name : entries(out))
            if (name != QLatin1String("video.mp4"))
                found << QStringLiteral("output file: ") + name;
        if (sha1Of(out + QStringLiteral("/video.mp4")) != previousHash)
            found << QStringLiteral("video.mp4 changed");
        return found;
    }

    // Processes of the sandbox (by working folder, command line or the stand-ins' mark), or any ffmpeg or
    // pictoreel-convert started by this process. Ended processes get a moment to be reaped.
    QStringList processes() const
    {
        QStringList found;
        for (int attempt = 0; attempt < 20; ++attempt) {
            found = scan();
            if (found.isEmpty())
                break;
            ::usleep(50000);
        }
        return found;
    }

    // True when the process pid ignores signal (its SigIgn mask in /proc).
    static bool ignores(const QString& pid, int signal)
    {
        for (const QByteArray& line : readFile(QStringLiteral("/proc/") + pid + QStringLiteral("/status")).split('\n'))
            if (line.startsWith("SigIgn:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1U;
        return false;
    }

    static int lastEncodedFrame(const QStringList& texts, QList<int>* frames = nullptr)
    {
        static const QRegularExpression encoding(QStringLiteral("Encoding: frame (\\d+) of \\d+"));
        int last = -1;
        for (const QString& text : texts) {
            const QRegularExpressionMatch m = encoding.match(text);
            if (!m.hasMatch())
                continue;
            last = m.captured(1).toInt();
            if (frames && (frames->isEmpty() || frames->last() != last))
                frames->append(last);
        }
        return last;
    }

    bool ok = false;
    QString root, work, out, tools;
    QStringList pictures;
    QByteArray previousHash;

private:
    QString holdPath(Hold which) const
    {
        return root + (which == kHoldConverters ? QStringLiteral("/hold-converters") : QStringLiteral("/hold-encoder"));
    }
    QByteArray holdWhile(Hold which) const
    {
        const QByteArray path = shQuoted(holdPath(which));
        const QByteArray held = shQuoted(holdPath(which) + QStringLiteral(".held"));
        return "if [ -e " + path + " ]; then : >" + held + "; fi\nwhile [ -e " + path + " ]; do sleep 0.02; done\n";
    }
    bool writeTool(const QString& name, const QByteArray& body, const QByteArray& shell = "/bin/sh") const
    {
        const QString path = tools + QLatin1Char('/') + name;
        const QByteArray script =
            "#!" + shell + "\nexport " + QByteArray(kMarkName) + "=" + shQuoted(root) + "\n" + body + "\n";
        return writeFile(path, script) &&
               QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    QStringList scan() const
    {
        QStringList found;
        const QByteArray self = QByteArray::number(::getpid());
        const QByteArray mark = QByteArray(kMarkName) + '=' + QFile::encodeName(root);
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            if (pid.toInt() <= 0 || pid.toUtf8() == self)
                continue;
            const QString proc = QStringLiteral("/proc/") + pid;
            const QByteArray stat = readFile(proc + QStringLiteral("/stat"));
            const qsizetype close = stat.lastIndexOf(')');
            if (close < 0 || stat.mid(close + 2, 1) == "Z")
                continue;
            const QByteArray parent = stat.mid(close + 4).split(' ').value(0);
            QByteArray commandLine = readFile(proc + QStringLiteral("/cmdline"));
            commandLine.replace('\0', ' ');
            const bool ours = QFile::symLinkTarget(proc + QStringLiteral("/cwd")).startsWith(root) ||
                              commandLine.contains(QFile::encodeName(root)) ||
                              readFile(proc + QStringLiteral("/environ")).contains(mark) ||
                              (parent == self && (commandLine.contains("ffmpeg") || commandLine.contains("convert")));
            if (ours)
                found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(commandLine);
        }
        return found;
    }

    QTemporaryDir m_dir;
};
