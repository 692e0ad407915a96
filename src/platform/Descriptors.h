// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>

class QFile;
class QString;

// Plain file descriptor work shared by the rooms that write through descriptors (work files, frames, pipes).
namespace Descriptors {

// Writes all of bytes to fd, waiting as long as the reader needs and going on after an interrupted write. Returns 0,
// or the error number of the write that failed (EPIPE for a pipe whose reader has gone).
int writeAll(int fd, QByteArrayView bytes);

// Opens path for reading into file when it is a regular file. Opening a FIFO would wait for a writer and a device may
// never end, so the file is opened without waiting and checked as opened: nothing can be put in its place meanwhile.
bool openRegularFile(const QString& path, QFile& file);

} // namespace Descriptors
