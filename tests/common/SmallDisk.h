// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>

#include <unistd.h>

// A small tmpfs on the folder while it lives, where the machine allows mounting one (as root); tests of a full disk
// skip with error() where it cannot be had.
class SmallDisk
{
public:
    SmallDisk(const QString& folder, const QString& size) : m_folder(folder)
    {
        if (::geteuid() != 0) {
            m_error = QStringLiteral("not running as root");
            return;
        }
        QProcess p;
        p.start(QStringLiteral("mount"),
                {"-t", "tmpfs", "-o", QStringLiteral("size=%1,mode=0755").arg(size), "tmpfs", folder});
        m_ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        m_error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    }
    ~SmallDisk()
    {
        if (m_ok)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    bool m_ok = false;
};
