// SPDX-License-Identifier: MIT
#pragma once

// Shared pieces of the image list tests: a host standing in for the main window, an error reporter that
// records, real files and folders in a temporary tree, and a way to test permission failures as root.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

#include "core/ErrorReport.h"
#include "imagelist/ListHost.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// A 1 x 1 PNG, so the fixtures are real pictures.
inline QByteArray tinyPng()
{
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
        0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
        0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// Creates the file (and its folders) under root; returns its full path.
inline QString makeFile(const QString& root, const QString& relative, const QByteArray& bytes = tinyPng())
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline QString makeFolder(const QString& root, const QString& relative)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
}

inline void setMode(const QString& path, mode_t mode)
{
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        qFatal("chmod failed on %s", qPrintable(path));
}

// The main window as the list sees it.
class FakeListHost : public ListHost
{
public:
    bool runInProgress() const override { return running; }
    MousePointer pointer() const override { return m_pointer; }
    void setPointer(MousePointer pointer) override
    {
        m_pointer = pointer;
        pointerHistory.append(pointer);
    }
    QString programFolder() const override { return folder; }

    bool running = false; // a run is going on
    MousePointer m_pointer = MousePointer::Normal;
    QList<MousePointer> pointerHistory;
    QString folder;
};

class RecordingReporter : public ErrorReporter
{
public:
    struct Report
    {
        QString description;
        QString location;
        int line = 0;
        QThread* thread = nullptr; // where the report was shown
    };
    void reportError(const QString& description, const QString& location, int line) override
    {
        reports.append({description, location, line, QThread::currentThread()});
    }
    QList<Report> reports;
};

// Root passes every permission check; to see what a user meets at a folder they may not read, the tests
// take the two overriding capabilities out of effect for a while. Does nothing for other users, who meet
// the permissions anyway.
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
        if (::geteuid() != 0)
            return;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (m_changed)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

    // True when a folder with no permissions really cannot be read now.
    static bool permissionsHold(const QString& lockedFolder)
    {
        const int fd = ::open(QFile::encodeName(lockedFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return fd < 0;
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};
