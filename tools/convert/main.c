// SPDX-License-Identifier: MIT
/*
 * pictoreel-convert: turns one PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture into a 24-bit JPEG of the same
 * pixel size (as shown: turned as the picture asks).
 *
 *     pictoreel-convert -out jpeg -truecolors [-yuv420] [FRAME] -o OUT IN
 *     pictoreel-convert -out jpeg -truecolors [-yuv420] [FRAME] -batch
 *     pictoreel-convert -out yuv420p FRAME -o OUT IN
 *     pictoreel-convert -out yuv420p FRAME -batch
 *
 * FRAME (any of, in any order): -frame WxH brings every picture to that frame (even sides), -fit (the default) or
 * -fill, -background RRGGBB behind a fitted picture (white by default); see FrameFit.h.
 *
 * -out yuv420p writes the frame's pixels as a video encoder takes them (pc_encode_yuv420: W * H * 3 / 2 bytes, no
 * header) instead of a JPEG, and needs -frame. OUT "-" is standard output: in the batch form the frame's bytes then
 * follow the answer of each picture converted (status 0), so a caller gets the frames through one pipe in the order
 * it asked for them, and nothing is written to any file.
 *
 * The JPEG keeps every pixel's colour (4:4:4); with -yuv420 it keeps the colour at half the resolution each way
 * (4:2:0), as an H.264 video does: the frames of a video lose nothing by it, and are cheaper to write and to read.
 *
 * The format is taken from the file's content, never from its name, and IN must be a regular file: a FIFO, a
 * device or a folder is refused before anything is read from it. The file's first bytes are read first: they choose
 * the reader, and the reader's limits bound what is read of the rest (a file that is no picture, or larger than a
 * picture of its kind and size can be, is refused after those first bytes; InputFile.c reads it).
 *
 * Exit status:
 *   0  converted;
 *   1  the picture cannot be converted, or OUT cannot be written for any other reason: one line on stderr names
 *      the file and the reason, and OUT is left untouched;
 *   2  wrong command line;
 *   3  when OUT cannot be written because its disk is full: the caller should stop, every further picture would
 *      fail the same way. The stderr line and OUT are as for 1.
 *
 * OUT is written under a temporary name beside it and renamed into place, so a reader never sees half a file and
 * a failed run leaves nothing behind.
 *
 * -batch converts one picture after another in the same process, for a caller with many pictures: starting a
 * process costs more than converting a small picture. Each request on standard input is OUT and IN, each ended by a
 * NUL byte (so any path works); each answer on standard output, in the order of the requests and written as soon as
 * the picture is done, is the line "STATUS REASON LENGTH" followed by LENGTH bytes: the reason the picture was refused
 * in words (nothing when STATUS is 0). STATUS is the single form's exit status, REASON the reason's code (both in
 * ConvertStatus.h, which the caller shares). The converter ends with status 0 at the end of its input, or with 2 when
 * the input ends within a request.
 *
 *     pictoreel-convert -header IN
 *     pictoreel-convert -header -batch
 *
 * -header answers the header question (PictureHeader.h): "KIND WIDTH HEIGHT", the size as shown, read from the
 * header alone within a conversion's limits; in the batch form as the answer's bytes when STATUS is 0 (OUT unused).
 */
#define _GNU_SOURCE
#include "ConvertCore.h"
#include "ConvertStatus.h"
#include "FrameFit.h"
#include "InputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#ifndef PICTOREEL_VERSION
#define PICTOREEL_VERSION "0"
#endif

enum {
    EXIT_CONVERT_FAILED = PC_STATUS_REFUSED,
    EXIT_USAGE = PC_STATUS_USAGE,
    EXIT_DISK_FULL = PC_STATUS_DISK_FULL,
    JPEG_QUALITY = 100
};

static const char kUsage[] = "usage: pictoreel-convert -out jpeg -truecolors [-yuv420] -o OUT IN\n"
                             "       pictoreel-convert -out jpeg -truecolors [-yuv420] -batch\n"
                             "       with, after -yuv420: [-frame WxH] [-fit|-fill] [-background RRGGBB]\n"
                             "       pictoreel-convert -out yuv420p -frame WxH [-fit|-fill] [-background RRGGBB]\n"
                             "                         -o OUT|- IN  or  -batch\n"
                             "       pictoreel-convert -header IN  or  -header -batch\n";

/* The temporary output while it exists, so that a terminating signal can still remove it. */
static char* volatile s_tempPath;

/* Returns 0, or -1 with errno set when the text could not all be written. */
static int write_all(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return -1;
        }
        text += written;
        length -= (size_t)written;
    }
    return 0;
}

/* What went wrong with one picture: one line naming the file and the reason, or nothing. */
typedef struct Report
{
    const char* line;
    size_t length;
    int owned;       /* line is malloc'd (else a fixed text) */
    int code;        /* the reason's code (ConvertStatus.h) */
    size_t reasonAt; /* where the reason starts in line (after the program's and the file's names) */
} Report;

/* What is said when not even the line could be made: a fixed text needs no memory. */
static const char kNoMemory[] = "pictoreel-convert: out of memory\n";

static void clear_report(Report* report)
{
    if (report->owned)
        free((char*)report->line);
    report->line = NULL;
    report->length = 0;
    report->owned = 0;
    report->code = PC_REASON_NONE;
    report->reasonAt = 0;
}

/* One line whatever bytes the path holds: control characters are shown escaped. */
static void report(Report* report, const char* path, const char* reason)
{
    static const char prefix[] = "pictoreel-convert: ";
    clear_report(report);
    const size_t pathLength = strlen(path);
    const size_t capacity = sizeof prefix + pathLength * 4 + strlen(reason) + 4;
    char* line = malloc(capacity);
    report->code = pc_reason_code(reason);
    if (!line) {
        report->line = kNoMemory;
        report->length = sizeof kNoMemory - 1;
        report->code = PC_REASON_NO_MEMORY;
        report->reasonAt = sizeof "pictoreel-convert: " - 1;
        return;
    }
    size_t n = 0;
    memcpy(line, prefix, sizeof prefix - 1);
    n += sizeof prefix - 1;
    for (const unsigned char* p = (const unsigned char*)path; *p; ++p) {
        if (*p == '\n' || *p == '\r' || *p == '\t') {
            line[n++] = '\\';
            line[n++] = *p == '\n' ? 'n' : *p == '\r' ? 'r' : 't';
        } else if (*p < 0x20 || *p == 0x7f) {
            n += (size_t)snprintf(line + n, 5, "\\x%02x", *p);
        } else {
            line[n++] = (char)*p;
        }
    }
    line[n++] = ':';
    line[n++] = ' ';
    report->reasonAt = n;
    for (const char* r = reason; *r; ++r)
        line[n++] = (*r == '\n' || *r == '\r') ? ' ' : *r;
    line[n++] = '\n';
    report->line = line;
    report->length = n;
    report->owned = 1;
}

static void remove_temp_and_reraise(int signal)
{
    char* path = s_tempPath;
    if (path)
        unlink(path);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, NULL);
    raise(signal);
}

static void guard_temp_file(int on)
{
    static const int signals[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on ? remove_temp_and_reraise : SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; ++i)
        sigaction(signals[i], &action, NULL);
}

/* Creates OUT + ".XXXXXX"; falls back to a short name in OUT's folder when that name would be too long. */
static int create_temp(const char* out, char** tempPath)
{
    const size_t length = strlen(out);
    char* path = malloc(length + sizeof ".XXXXXX");
    if (!path)
        return -1;
    memcpy(path, out, length);
    memcpy(path + length, ".XXXXXX", sizeof ".XXXXXX");
    int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0 && errno == ENAMETOOLONG) {
        const char* slash = strrchr(out, '/');
        const size_t folderLength = slash ? (size_t)(slash - out) + 1 : 0;
        memcpy(path, out, folderLength);
        memcpy(path + folderLength, ".pcXXXXXX", sizeof ".pcXXXXXX");
        fd = mkostemp(path, O_CLOEXEC);
    }
    if (fd < 0) {
        const int saved = errno;
        free(path);
        errno = saved;
        return -1;
    }
    *tempPath = path;
    return fd;
}

/* The exit status for a failure to put OUT on its disk: a full disk (or a used-up quota) is told apart, since no
 * later picture could be written either. */
static int output_failure(int error)
{
    return error == ENOSPC || error == EDQUOT ? EXIT_DISK_FULL : EXIT_CONVERT_FAILED;
}

/* Returns 0, or the exit status with a reason. */
static int write_output(const char* out, const unsigned char* jpeg, size_t size, char* reason, size_t reasonSize)
{
    char* tempPath = NULL;
    guard_temp_file(1);
    const int fd = create_temp(out, &tempPath);
    if (fd < 0) {
        const int error = errno;
        snprintf(reason, reasonSize, "cannot create the output (%s)", strerror(error));
        guard_temp_file(0);
        return output_failure(error);
    }
    s_tempPath = tempPath;

    /* mkstemp makes the file private; the frame should get the permissions any new file gets. */
    const mode_t mask = umask(0);
    umask(mask);
    int error = fchmod(fd, 0666 & ~mask) ? errno : 0;
    while (!error && size > 0) {
        const ssize_t written = write(fd, jpeg, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        jpeg += written;
        size -= (size_t)written;
    }
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && rename(tempPath, out) != 0)
        error = errno;
    if (error) {
        unlink(tempPath);
        snprintf(reason, reasonSize, "cannot write the output (%s)", strerror(error));
    }
    s_tempPath = NULL;
    guard_temp_file(0);
    free(tempPath);
    return error ? output_failure(error) : 0;
}

#if defined(__SANITIZE_ADDRESS__)
#define KEEP_STDERR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEEP_STDERR 1
#endif
#endif

/* Some decoders' libraries print complaints of their own on stderr (dav1d's input checks, for one), where this
 * program's one line per picture goes: while a picture is decoded, stderr leads nowhere. Returns what restores it, or
 * -1. Sanitizer builds keep stderr, so that their reports are seen. */
static int quiet_stderr(void)
{
#ifdef KEEP_STDERR
    return -1;
#else
    const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = saved < 0 ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, 2) < 0) {
        if (saved >= 0)
            close(saved);
        if (null >= 0)
            close(null);
        return -1;
    }
    close(null);
    return saved;
#endif
}

static void restore_stderr(int saved)
{
    if (saved < 0)
        return;
    dup2(saved, 2);
    close(saved);
}

/* A raw frame for standard output, when OUT is "-". */
typedef struct Frame
{
    unsigned char* bytes; /* pc_alloc'd */
    unsigned long size;
} Frame;

static int to_standard_output(const char* out)
{
    return pc_raw_output() && strcmp(out, "-") == 0;
}

/* Converts IN into OUT; returns the exit status of the single form, with the reason in *failure. For OUT "-" the
 * frame is left in *frame for the caller to send. */
static int convert_file(const char* out, const char* in, Report* failure, Frame* frame)
{
    char reason[512];
    PcInput input;
    if (pc_read_input(in, &input, reason, sizeof reason)) {
        report(failure, in, reason);
        return EXIT_CONVERT_FAILED;
    }
    unsigned char* jpeg = NULL;
    unsigned long jpegSize = 0;
    int converted;
    const int stderrKept = quiet_stderr();
    if (input.fd >= 0) {
        converted = pc_convert_file(input.fd, input.fileSize, input.format, JPEG_QUALITY, &jpeg, &jpegSize, reason,
                                    sizeof reason);
        close(input.fd);
    } else {
        converted = pc_convert(input.data, input.size, JPEG_QUALITY, &jpeg, &jpegSize, reason, sizeof reason);
        pc_free(input.data);
    }
    restore_stderr(stderrKept);
    if (converted) {
        report(failure, in, reason);
        return EXIT_CONVERT_FAILED;
    }
    if (to_standard_output(out)) {
        frame->bytes = jpeg;
        frame->size = jpegSize;
        return 0;
    }
    const int status = write_output(out, jpeg, jpegSize, reason, sizeof reason);
    pc_jpeg_free(jpeg);
    if (status)
        report(failure, out, reason);
    return status;
}

/* Reads one NUL-ended field of a request: 1 with the field, 0 at the end of the input, -1 on an incomplete field. */
static int read_field(char** field, size_t* capacity)
{
    const ssize_t length = getdelim(field, capacity, '\0', stdin);
    if (length < 0)
        return 0;
    return (*field)[length - 1] == '\0' ? 1 : -1;
}

/* Writes the pieces in order, in as few system calls as the pipe allows; returns 0, or -1 when the output failed. */
static int write_pieces(int fd, struct iovec* pieces, int count)
{
    while (count > 0) {
        const ssize_t written = writev(fd, pieces, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return -1;
        size_t left = (size_t)written;
        for (; count > 0 && left >= pieces->iov_len; ++pieces, --count)
            left -= pieces->iov_len;
        if (count > 0) { /* a piece written in part: its rest goes next */
            pieces->iov_base = (char*)pieces->iov_base + left;
            pieces->iov_len -= left;
        }
    }
    return 0;
}

/* The answer line, the reason in words and the frame in one go: through stdio they took three writes a picture. The
 * reason goes without the program's and the file's names and the line's end: the caller knows both. */
static int answer(int status, const Report* failure, const char* text, const Frame* frame)
{
    const char* reason = failure->line ? failure->line + failure->reasonAt : text;
    const size_t reasonLength = failure->line ? failure->length - failure->reasonAt - 1 : strlen(text);
    char line[64];
    const int length = snprintf(line, sizeof line, "%d %d %zu\n", status, failure->code, reasonLength);
    struct iovec pieces[3] = {
        {line, (size_t)length}, {(void*)reason, reasonLength}, {frame->bytes, frame->bytes ? (size_t)frame->size : 0}};
    return write_pieces(1, pieces, 3);
}

/* Answers the header question for IN: 0 with "KIND WIDTH HEIGHT", or the status with the reason in *failure. */
static int ask_header(const char* in, char* text, size_t textSize, Report* failure)
{
    char reason[512];
    PcHeader header;
    const int stderrKept = quiet_stderr();
    const int refused = pc_read_header(in, &header, reason, sizeof reason);
    restore_stderr(stderrKept);
    if (refused) {
        report(failure, in, reason);
        return EXIT_CONVERT_FAILED;
    }
    snprintf(text, textSize, "%s %u %u", pc_format_name(header.format), (unsigned)header.width,
             (unsigned)header.height);
    return 0;
}

/* Raw frames go to standard output one after another: when that is a pipe, one that holds a whole frame (up to the
 * 1 MiB a user may ask for) takes each in a single write, where the default 64 KiB made the converter and its reader
 * wake each other several times a frame. Advice only: anything else keeps its size. */
static void widen_output_pipe(void)
{
#ifdef F_SETPIPE_SZ
    const PcFrame* frame = pc_frame();
    if (!pc_raw_output() || !frame)
        return;
    const size_t frameBytes = (size_t)frame->width * frame->height * 3 / 2 + 64;
    const int current = fcntl(1, F_GETPIPE_SZ);
    if (current > 0 && (size_t)current < frameBytes)
        fcntl(1, F_SETPIPE_SZ, frameBytes < ((size_t)1 << 20) ? (int)frameBytes : 1 << 20);
#endif
}

/* The header question's single form: the answer on stdout, or the reason on stderr. */
static int header_alone(const char* in)
{
    if (in[0] == '\0') {
        write_all(2, kUsage, sizeof kUsage - 1);
        return EXIT_USAGE;
    }
    Report failure = {NULL, 0, 0, PC_REASON_NONE, 0};
    char text[64] = "";
    const int status = ask_header(in, text, sizeof text - 1, &failure);
    const size_t length = strlen(text);
    text[length] = '\n';
    if (status == 0 && write_all(1, text, length + 1))
        return EXIT_CONVERT_FAILED;
    write_all(2, failure.line ? failure.line : "", failure.length);
    clear_report(&failure);
    return status;
}

static int run_batch(int headers)
{
    widen_output_pipe();
    char* out = NULL;
    char* in = NULL;
    size_t outCapacity = 0, inCapacity = 0;
    int status = 0;
    for (;;) {
        const int gotOut = read_field(&out, &outCapacity);
        if (gotOut == 0)
            break;
        if (gotOut < 0 || read_field(&in, &inCapacity) <= 0) {
            write_all(2, kUsage, sizeof kUsage - 1);
            status = EXIT_USAGE;
            break;
        }
        Report failure = {NULL, 0, 0, PC_REASON_NONE, 0};
        Frame frame = {NULL, 0};
        char text[64] = "";
        int converted;
        if ((!headers && out[0] == '\0') || in[0] == '\0') {
            report(&failure, in, "empty path in the request");
            converted = EXIT_USAGE;
        } else if (headers) {
            /* The answer's text stands where a reason would. */
            converted = ask_header(in, text, sizeof text, &failure);
        } else {
            converted = convert_file(out, in, &failure, &frame);
        }
        const int answered = answer(converted, &failure, text, &frame);
        pc_jpeg_free(frame.bytes);
        clear_report(&failure);
        /* Nobody is reading the answers any more: the rest would be converted for nothing. */
        if (answered) {
            status = EXIT_CONVERT_FAILED;
            break;
        }
    }
    free(out);
    free(in);
    return status;
}

/* "-out jpeg -truecolors", then "-yuv420" or not, or "-out yuv420p"; then the frame options. Returns the index of
 * the argument after them, or 0. */
static int common_options(int argc, char** argv)
{
    if (argc < 3 || strcmp(argv[1], "-out") != 0)
        return 0;
    int next;
    if (strcmp(argv[2], "yuv420p") == 0) {
        pc_set_raw_output(1);
        next = 3;
    } else if (argc >= 4 && strcmp(argv[2], "jpeg") == 0 && strcmp(argv[3], "-truecolors") == 0) {
        next = 4;
        if (argc > next && strcmp(argv[next], "-yuv420") == 0) {
            pc_set_chroma_halved(1);
            ++next;
        }
    } else {
        return 0;
    }
    for (int taken; next < argc && (taken = pc_frame_option(argc, argv, next)) != 0; next += taken)
        if (taken < 0)
            return 0;
    /* Raw pixels carry no size of their own: the frame gives it. */
    if (pc_raw_output() && !pc_frame())
        return 0;
    return next;
}

/* The blocks of up to 32 MiB that the decoding libraries take for each picture (libde265's pictures and tables,
 * libheif's and libtiff's buffers) come from this process's heap, where the next picture of a batch finds them again,
 * instead of each being mapped anew and faulted in page by page: that cost a batch of HEIC photos a fifth of its CPU
 * time. The price is a little more memory at the peak (about 95 MB for a 100-megapixel HEIC). Larger blocks are
 * pc_alloc's, which keeps its own.
 * The heap is not trimmed either: by default each free that leaves 128 KiB at its top gives those pages back, and
 * the next picture faults them in again, cleared (a hundred faults for each small PNG, a third of the converter's
 * time on 320x240 pictures). What stays is at most the largest picture's peak, which the process had anyway. */
static void keep_freed_memory(void)
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

/* The converter works for the program that started it: when that ends, however it ends (a SIGKILL too), so does the
 * converter, rather than finish a picture no one will read. (One that ended before this call leaves a batch at the end
 * of its input, and a single picture is soon done.) */
static void end_with_parent(void)
{
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

int main(int argc, char** argv)
{
    end_with_parent();
    keep_freed_memory();
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(kUsage, stdout);
        fputs("Converts a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture (recognised by its content) into a 24-bit\n"
              "JPEG of the same size.\n"
              "-yuv420 keeps the colour at half the resolution each way, as a video does (4:2:0; else 4:4:4).\n"
              "-frame WxH scales every picture to that frame: -fit (the default) shows it whole on the\n"
              "-background colour (hex RRGGBB, white by default), -fill covers the frame and cuts the overflow.\n"
              "-out yuv420p writes the frame as raw 4:2:0 pixels (W*H*3/2 bytes) instead of a JPEG; OUT \"-\" is\n"
              "standard output, where in the batch form each frame follows its answer.\n"
              "With -batch, converts the pictures named on standard input (OUT and IN, each ended by a NUL byte)\n"
              "and answers each with \"STATUS REASON LENGTH\" and that many bytes of its reason.\n"
              "-header answers with the picture's kind and size as shown (\"KIND WIDTH HEIGHT\"), read from its\n"
              "header alone; with -batch, for each request, as the answer's bytes.\n"
              "Exit status: 0 converted, 1 the picture could not be converted, 2 wrong command line,\n"
              "3 the output's disk is full.\n",
              stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        fputs("pictoreel-convert " PICTOREEL_VERSION "\n", stdout);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "-header") == 0)
        return strcmp(argv[2], "-batch") == 0 ? run_batch(1) : header_alone(argv[2]);
    const int next = common_options(argc, argv);
    if (next && argc == next + 1 && strcmp(argv[next], "-batch") == 0)
        return run_batch(0);
    if (!next || argc != next + 3 || strcmp(argv[next], "-o") != 0 || argv[next + 1][0] == '\0' ||
        argv[next + 2][0] == '\0') {
        write_all(2, kUsage, sizeof kUsage - 1);
        return EXIT_USAGE;
    }
    Report failure = {NULL, 0, 0, PC_REASON_NONE, 0};
    Frame frame = {NULL, 0};
    int status = convert_file(argv[next + 1], argv[next + 2], &failure, &frame);
    /* A frame that did not reach its reader is lost: the caller must not take the picture as converted. */
    if (write_all(1, (const char*)frame.bytes, frame.bytes ? frame.size : 0) != 0 && status == 0)
        status = errno == ENOSPC || errno == EDQUOT ? EXIT_DISK_FULL : EXIT_CONVERT_FAILED;
    pc_jpeg_free(frame.bytes);
    write_all(2, failure.line ? failure.line : "", failure.length);
    clear_report(&failure);
    return status;
}
