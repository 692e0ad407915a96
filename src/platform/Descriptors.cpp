// SPDX-License-Identifier: MIT
#include "platform/Descriptors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Descriptors {

// write may take fewer bytes than offered, so it is called again from where it stopped. A write
// that returns 0 is reported as EIO so the loop cannot spin forever.
int writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return 0;
}

bool openRegularFile(const QString& path, QFile& file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    // Reads then wait for data: a file on a FUSE or network mount may otherwise answer EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    // The descriptor is checked with fstat, so the file tested is the file read. On any failure
    // the descriptor is closed here; once file.open succeeds, the QFile owns and closes it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace Descriptors
