// SPDX-License-Identifier: MIT
#include "video/RunWorkspace.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include "platform/WorkRoot.h"
#include "video/RunCommands.h"
#include "video/RunMessages.h"

StageResult RunWorkspace::take(const QString& chosenRoot)
{
    // A chosen root is opened with the Owned check; without one, WorkRoot::locate() picks the
    // folder and its error is passed through unchanged.
    if (!chosenRoot.isEmpty()) {
        // A folder the caller chose (tests do): it must still be this user's folder, and no link.
        if (const QString reason = m_root.open(chosenRoot, WorkFolder::Check::Owned); !reason.isEmpty())
            return StageResult::refused(
                QStringLiteral("The work folder %1 cannot be used: %2").arg(chosenRoot, reason));
    } else {
        WorkRoot::Location location = WorkRoot::locate();
        if (!location.ok())
            return StageResult::refused(location.error);
        m_root = std::move(location.folder);
    }
    // The lock is made only after m_root is open, because it refers to m_root's descriptor.
    m_lock = std::make_unique<RunLock>(m_root);
    if (m_lock->tryLock())
        return StageResult::ok();
    // Another run holding the lock gives the busy message; any other failure to lock gives the
    // lock's own error text.
    const QString reason =
        m_lock->heldByAnother()
            ? RunMessages::workFolderBusy(m_root.path())
            : QStringLiteral("The work folder %1 cannot be used: %2").arg(m_root.path(), m_lock->errorString());
    // The lock goes before m_root is reset because it uses m_root's descriptor; the workspace is
    // then empty again, so a later take() starts afresh.
    m_lock.reset();
    m_root = WorkFolder();
    return StageResult::refused(reason);
}

StageResult RunWorkspace::prepare(int reportLine)
{
    // Runs that were killed (SIGKILL, power lost) left their folders; ours carry a marker whose lock is gone.
    removeKilledRunsIn(m_root.path());
    // where names the folder for the error message: it starts as the template path and moves on to
    // each folder once the step before it succeeds, so the message names the first folder that
    // could not be made.
    QString where = m_root.filePath(QLatin1String(kRunFolderPrefix) + QStringLiteral("XXXXXX"));
    QString reason = m_own.make(m_root.path(), QLatin1String(kRunFolderPrefix));
    if (reason.isEmpty()) {
        where = m_own.path();
        // The last part of the made path is opened below the root's descriptor, for example
        // "pictoreel-run-a1b2c3" from "<root>/pictoreel-run-a1b2c3".
        reason = m_run.openSub(m_root, where.mid(where.lastIndexOf(QLatin1Char('/')) + 1));
    }
    if (reason.isEmpty()) {
        where = m_run.filePath(QLatin1String(RunCommands::kFrameFolder));
        reason = m_frames.openSub(m_run, QLatin1String(RunCommands::kFrameFolder));
    }
    if (reason.isEmpty())
        return StageResult::ok();
    return StageResult::stoppedAt(reportLine, QStringLiteral("%1: cannot create the folder (%2)").arg(where, reason),
                                  RunMessages::stageStopped(QStringLiteral("the folder for its frames could not be "
                                                                           "made.")));
}

void RunWorkspace::removeKilledRuns(const QString& chosenRoot)
{
    if (!chosenRoot.isEmpty()) {
        removeKilledRunsIn(chosenRoot);
        return;
    }
    // When no work root can be found, nothing is removed and no error is reported.
    if (const WorkRoot::Location location = WorkRoot::locate(); location.ok())
        removeKilledRunsIn(location.path);
}

void RunWorkspace::removeKilledRunsIn(const QString& root)
{
    // A killed run's folder names the folder of its partial video; the partial video is ours by its own marker.
    MarkedFolder::removeStale(root, [](int folderFd) {
        // O_NOFOLLOW refuses a record that is a link; with no record the killed run never reserved
        // a video, and only its own folder goes.
        const int record = ::openat(folderFd, RunCommands::kVideoFolderRecord, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (record < 0)
            return;
        QFile file;
        // A QFile that failed to open has not taken the descriptor, so it is closed here.
        if (!file.open(record, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(record);
            return;
        }
        // At most 64 KiB is read, which bounds how much a damaged record can hand over as a path.
        QByteArray folder = file.read(64 * 1024);
        if (folder.endsWith('\n')) // the one line break the record was written with
            folder.chop(1);
        // An empty record removes nothing; a named folder is removed only when its own marker
        // shows it to be stale.
        if (!folder.isEmpty())
            MarkedFolder::removeStale(QFile::decodeName(folder));
    });
}

QString RunWorkspace::framePath(int number) const
{
    return m_frames.filePath(RunCommands::frameName(number));
}

void RunWorkspace::release()
{
    // The frame and run folders are let go before m_own removes the run folder they lie in.
    m_frames = WorkFolder();
    m_run = WorkFolder();
    m_own.remove();
    // Without a lock, take() never succeeded or release() has already run, so there is no root to
    // let go of.
    if (!m_lock)
        return;
    m_lock->unlock();
    m_lock.reset();
    // The unlock comes first; the root then goes only when removeIfFresh allows it, with the lock
    // file's name passed along.
    m_root.removeIfFresh({QLatin1String(RunLock::kFileName)});
    m_root = WorkFolder();
}
