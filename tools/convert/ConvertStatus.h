// SPDX-License-Identifier: MIT
#pragma once
/*
 * What pictoreel-convert answers, in numbers its callers share: the exit status of a run (and the STATUS of each
 * answer of the batch form), and the reason a picture was refused (the REASON of each answer). Plain C, included by
 * the converter and by the program that starts it, so that both read the same numbers.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* Exit status of the single form, STATUS of an answer in the batch form. */
enum PcStatus {
    PC_STATUS_DONE = 0,      /* converted, or the header question answered */
    PC_STATUS_REFUSED = 1,   /* the picture cannot be converted, or OUT cannot be written for any other reason */
    PC_STATUS_USAGE = 2,     /* wrong command line, or a batch request cut short */
    PC_STATUS_DISK_FULL = 3, /* OUT cannot be written because its disk is full: every later picture would fail too */
};

/* Why a picture was refused: the REASON of an answer (PC_REASON_NONE with PC_STATUS_DONE). The text that comes with
 * it only says more of the same. */
enum PcReason {
    PC_REASON_NONE = 0,
    PC_REASON_UNREADABLE = 1,   /* cannot be opened or read, or not a regular file */
    PC_REASON_UNKNOWN_KIND = 2, /* empty, or no kind of picture read here */
    PC_REASON_TOO_LARGE = 3,    /* over the limits on sides, pixels or file size, or no pixels at all */
    PC_REASON_TRUNCATED = 4,    /* the file ends before the picture does */
    PC_REASON_CORRUPT = 5,      /* damaged or inconsistent */
    PC_REASON_UNSUPPORTED = 6,  /* a kind of its kind not read here (an animation, a coding without decoder) */
    PC_REASON_NO_MEMORY = 7,
    PC_REASON_OUTPUT = 8,    /* OUT could not be written (a full disk: PC_STATUS_DISK_FULL) */
    PC_REASON_REQUEST = 9,   /* the request itself was wrong (an empty path) */
    PC_REASON_INTERNAL = 10, /* the converter failed at something else (an encoder that would not start) */
};

#ifdef __cplusplus
}
#endif
