// SPDX-License-Identifier: MIT
/*
 * Reading the picture file for pictoreel-convert (InputFile.h): the file's first bytes are read first; they choose
 * the reader, and the reader's limits bound what is read of the rest.
 */
#define _GNU_SOURCE
#include "InputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The first bytes of a file, read before anything else: its kind and what is worth reading of it come from them. Most
 * JPEGs have their frame header (and so their size) within these. */
#define HEAD_BYTES ((size_t)64 << 10)

/* Opens IN for reading, or returns -1 with a reason. Only a regular file is a picture: a FIFO would block in open()
 * until some writer came (for ever, when none does), and a device such as /dev/zero never ends. O_NONBLOCK makes
 * open() return at once whatever IN is, so that fstat() can turn it away before anything is read. */
static int open_input(const char* path, struct stat* st, char* reason, size_t reasonSize)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        snprintf(reason, reasonSize, "cannot open (%s)", strerror(errno));
        return -1;
    }
    int flags = 0;
    if (fstat(fd, st) != 0 || (flags = fcntl(fd, F_GETFL)) < 0)
        snprintf(reason, reasonSize, "cannot read (%s)", strerror(errno));
    else if (!S_ISREG(st->st_mode))
        snprintf(reason, reasonSize, "not a regular file");
    /* The reads below wait for data rather than expect EAGAIN, which a file on a FUSE or network mount may give. */
    else if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        snprintf(reason, reasonSize, "cannot read (%s)", strerror(errno));
    else
        return fd;
    close(fd);
    return -1;
}

/* Reads into buffer[*length] on until capacity or the end; returns 0, or -1 with errno. */
static int read_more(int fd, unsigned char* buffer, size_t capacity, size_t* length)
{
    while (*length < capacity) {
        const ssize_t got = read(fd, buffer + *length, capacity - *length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        *length += (size_t)got;
    }
    return 0;
}

/* The rest of a file after its first `length` bytes in *buffer, up to limit->maxBytes. The buffer grows as the bytes
 * come: a file that claims no size (as those under /proc do), or that grows meanwhile, is still read no further than
 * that. Returns 0, or -1 with a reason. */
static int read_rest(int fd, const struct stat* st, const PcInputLimit* limit, unsigned char** buffer, size_t* length,
                     char* reason, size_t reasonSize)
{
    const uint64_t cap = limit->maxBytes + 1; /* one more, to see that a file goes on past the limit */
    uint64_t capacity = st->st_size > 0 ? (uint64_t)st->st_size + 1 : (uint64_t)HEAD_BYTES * 16;
    for (;;) {
        if (capacity > cap)
            capacity = cap;
        if (capacity > *length) {
            unsigned char* grown = pc_alloc((size_t)capacity);
            if (!grown) {
                snprintf(reason, reasonSize, "out of memory");
                return -1;
            }
            memcpy(grown, *buffer, *length);
            pc_free(*buffer);
            *buffer = grown;
        }
        if (read_more(fd, *buffer, (size_t)capacity, length)) {
            snprintf(reason, reasonSize, "cannot read (%s)", strerror(errno));
            return -1;
        }
        if (*length < capacity)
            return 0; /* the end of the file */
        if (capacity == cap)
            break;
        capacity *= 2;
    }
    if (limit->endsThere) {
        *length = (size_t)limit->maxBytes;
        return 0;
    }
    snprintf(reason, reasonSize, "file too large (over %llu bytes, more than any %s picture of its size needs)",
             (unsigned long long)limit->maxBytes, pc_format_name(limit->format));
    return -1;
}

/* Where the first hole of the file (a range the file system stores no data for, read as zeros) starts, when one
 * starts before `end`; -1 when none does or the file system cannot tell. A PNG header for a huge picture followed by
 * gigabytes of hole costs a few kilobytes on disk: reading it whole would cost the memory of the picture it claims.
 * Compressed data cannot be zeros for long, so a hole ends every kind but BMP's (whose zeros are black pixels) there.
 */
static long long first_hole(int fd, long long end)
{
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const off_t hole = lseek(fd, 0, SEEK_HOLE);
    lseek(fd, at, SEEK_SET);
    return hole >= 0 && (long long)hole < end ? (long long)hole : -1;
}

int pc_read_input(const char* path, PcInput* input, char* reason, size_t reasonSize)
{
    memset(input, 0, sizeof *input);
    input->fd = -1;
    struct stat st;
    const int fd = open_input(path, &st, reason, reasonSize);
    if (fd < 0)
        return -1;
    unsigned char* buffer = pc_alloc(HEAD_BYTES);
    size_t length = 0;
    int result = -1;
    PcInputLimit limit;
    long long hole = -1;
    if (!buffer)
        snprintf(reason, reasonSize, "out of memory");
    else if (read_more(fd, buffer, HEAD_BYTES, &length))
        snprintf(reason, reasonSize, "cannot read (%s)", strerror(errno));
    else if (pc_input_limit(buffer, length, length < HEAD_BYTES, &limit, reason, reasonSize) == 0) {
        if (length < HEAD_BYTES)
            result = 0;
        else if (limit.readsItself)
            result = 1;
        else if (!limit.endsThere && (uint64_t)st.st_size > limit.maxBytes)
            snprintf(reason, reasonSize, "file too large (%lld bytes, more than any %s picture of its size needs)",
                     (long long)st.st_size, pc_format_name(limit.format));
        else if (limit.format != PC_FORMAT_BMP &&
                 (hole = first_hole(fd, (uint64_t)st.st_size < limit.maxBytes ? (long long)st.st_size
                                                                              : (long long)limit.maxBytes)) >= 0)
            snprintf(reason, reasonSize, "corrupt %s (no data from byte %lld on: the file has a hole there)",
                     pc_format_name(limit.format), hole);
        else
            result = read_rest(fd, &st, &limit, &buffer, &length, reason, reasonSize);
    }
    if (result == 1) {
        pc_free(buffer);
        input->fd = fd;
        input->fileSize = (uint64_t)st.st_size;
        input->format = limit.format;
        return 0;
    }
    close(fd);
    if (result) {
        pc_free(buffer);
        return -1;
    }
    if (limit.endsThere && length > limit.maxBytes)
        length = (size_t)limit.maxBytes;
    input->data = buffer;
    input->size = length;
    return 0;
}

int pc_read_header(const char* path, PcHeader* header, char* reason, size_t reasonSize)
{
    memset(header, 0, sizeof *header);
    struct stat st;
    const int fd = open_input(path, &st, reason, reasonSize);
    if (fd < 0)
        return -1;
    unsigned char* head = pc_alloc(HEAD_BYTES);
    size_t length = 0;
    int result = -1;
    if (!head)
        snprintf(reason, reasonSize, "out of memory");
    else if (read_more(fd, head, HEAD_BYTES, &length))
        snprintf(reason, reasonSize, "cannot read (%s)", strerror(errno));
    else {
        /* A file that claims less than was read (one under /proc) is as long as what it gave. */
        const uint64_t size = length < HEAD_BYTES || (uint64_t)st.st_size < length ? length : (uint64_t)st.st_size;
        const PcSource file = {length == size ? head : NULL, fd, size};
        result = pc_picture_header(&file, head, length, header, reason, reasonSize);
    }
    pc_free(head);
    close(fd);
    return result;
}
