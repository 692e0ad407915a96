// SPDX-License-Identifier: MIT
// Preloaded into the ThreadSanitizer test runs (tests labelled "threads"): QProcess (Qt 6, forkfd) starts every
// program with clone(CLONE_VM | CLONE_VFORK), so the child runs, until its exec, in the parent's memory and with the
// parent thread's own ThreadSanitizer state, which its intercepted calls (close, dup2, sigaction ...) then change
// behind the runtime's back: afterwards the parent's locks are no longer seen and every later hand-over between
// threads reads as a data race. Such a clone is made a fork here, which ThreadSanitizer knows: the child works on a
// copy. Only the way the child is made changes; the program it runs, its pidfd and its exit signal stay the same.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

typedef int (*CloneFunction)(int (*)(void*), void*, int, void*, ...);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & (CLONE_VM | CLONE_VFORK)) != (CLONE_VM | CLONE_VFORK)) {
        static CloneFunction real;
        if (!real)
            real = (CloneFunction)dlsym(RTLD_NEXT, "clone");
        return real(fn, stack, flags, arg, parentTid, tls, childTid);
    }
    const pid_t child = fork();
    if (child == 0)
        _exit(fn(arg));
    if (child > 0 && (flags & CLONE_PIDFD)) {
        const long pidfd = syscall(SYS_pidfd_open, child, 0);
        if (pidfd < 0) {
            // Told that nothing started, the caller would never wait for it: it must not run on.
            kill(child, SIGKILL);
            waitpid(child, NULL, 0);
            return -1;
        }
        *(int*)parentTid = (int)pidfd;
    }
    return child;
}
