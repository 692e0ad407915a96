// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>

// Plain file descriptor work shared by the rooms that write through descriptors (work files, frames, pipes).
namespace Descriptors {

// Writes all of bytes to fd, waiting as long as the reader needs and going on after an interrupted write. Returns 0,
// or the error number of the write that failed (EPIPE for a pipe whose reader has gone).
int writeAll(int fd, QByteArrayView bytes);

} // namespace Descriptors
