// SPDX-License-Identifier: MIT
#include "external/PipedProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "external/Processes.h"
#include "platform/Descriptors.h"

extern char** environ;

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Appends what one read from fd gives to bytes; false at the end (or on an error, or with no fd).
bool readSome(int fd, QByteArray& bytes)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = fd >= 0 ? ::read(fd, chunk, sizeof chunk) : 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes.append(chunk, got);
        return true;
    }
}

// Both ends close on exec: a program started meanwhile from another thread must not hold them open.
struct Pipe
{
    int read = -1, write = -1;
    bool open()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        read = ends[0];
        write = ends[1];
        return true;
    }
    void close()
    {
        closeFd(read);
        closeFd(write);
    }
};

// What the child gets: our signal mask is ours, not the program's, and so are the signals we ignore for our own
// sake (SIGPIPE for pictoreel-cli's output) or end the group with (SIGTERM). The terminal's signals that our parent
// ignored (SIGHUP under nohup, SIGINT and SIGQUIT in a background job) stay ignored in the tools as in us.
bool prepareAttributes(posix_spawnattr_t& attributes)
{
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (const int signal : {SIGPIPE, SIGTERM, SIGCHLD})
        sigaddset(&reset, signal);
    return posix_spawnattr_setflags(&attributes,
                                    POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
           posix_spawnattr_setpgroup(&attributes, 0) == 0 && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes, &reset) == 0;
}

} // namespace

std::unique_ptr<PipedProcess> PipedProcess::start(const QString& program, const QStringList& arguments,
                                                  ErrorOutput errorOutput, qint32* failure)
{
    const bool keepErrors = errorOutput == ErrorOutput::Keep;
    Pipe input, output, errors;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (!input.open() || !output.open() || (keepErrors && !errors.open()) ||
        posix_spawn_file_actions_init(&actions) != 0) {
        input.close();
        output.close();
        errors.close();
        *failure = Processes::notStartedCodeFor(program);
        return nullptr;
    }
    posix_spawn_file_actions_adddup2(&actions, input.read, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write, 1);
    if (keepErrors)
        posix_spawn_file_actions_adddup2(&actions, errors.write, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> encoded{path};
    for (const QString& argument : arguments)
        encoded << QFile::encodeName(argument);
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::unique_ptr<PipedProcess> process(new PipedProcess);
    const bool initialised = posix_spawnattr_init(&attributes) == 0;
    const int spawned =
        initialised && prepareAttributes(attributes)
            ? posix_spawn(&process->m_pid, path.constData(), &actions, &attributes, argv.data(), environ)
            : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (initialised)
        posix_spawnattr_destroy(&attributes);
    closeFd(input.read);
    closeFd(output.write);
    closeFd(errors.write);
    if (spawned != 0) {
        input.close();
        output.close();
        errors.close();
        process->m_pid = -1;
        *failure = Processes::notStartedCodeFor(program);
        return nullptr;
    }
    process->m_input = input.write;
    process->m_output = output.read;
    process->m_error = errors.read;
    return process;
}

PipedProcess::~PipedProcess()
{
    closeFd(m_input);
    closeFd(m_output);
    closeFd(m_error);
    if (m_pid > 0 && !m_reaped) {
        signalGroup(m_pid, SIGKILL);
        wait();
    }
}

bool PipedProcess::write(const QByteArray& bytes)
{
    return m_input >= 0 && Descriptors::writeAll(m_input, bytes) == 0;
}

// Reads what the program has written so far into the buffer; false at the end of its output.
bool PipedProcess::fill()
{
    return readSome(m_output, m_buffer);
}

bool PipedProcess::readLine(QByteArray& line)
{
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) < 0)
        if (!fill())
            return false;
    line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    return true;
}

bool PipedProcess::read(qsizetype count, QByteArray& bytes)
{
    if (m_buffer.size() >= count) {
        bytes = m_buffer.left(count);
        m_buffer.remove(0, count);
        return true;
    }
    // What is not here yet is read straight into its place: a frame of megabytes is not copied chunk by chunk.
    bytes.resize(count);
    qsizetype have = m_buffer.size();
    std::memcpy(bytes.data(), m_buffer.constData(), size_t(have));
    m_buffer.clear();
    while (have < count) {
        const ssize_t got = m_output >= 0 ? ::read(m_output, bytes.data() + have, size_t(count - have)) : 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        have += got;
    }
    return true;
}

QByteArray PipedProcess::readErrorOutput()
{
    QByteArray all;
    while (readSome(m_error, all)) {
    }
    return all;
}

void PipedProcess::closeInput()
{
    closeFd(m_input);
}

qint32 PipedProcess::wait()
{
    if (m_reaped || m_pid <= 0)
        return m_code;
    int status = 0;
    pid_t ended;
    // Its input is closed: a converter ends at once. One that does not within the limit is ended, with whatever
    // it started, so that nothing waits for it for ever.
    for (int waited = 0;; waited += kReapSliceMs) {
        ended = ::waitpid(m_pid, &status, waited < kEndLimitMs ? WNOHANG : 0);
        if (ended < 0 && errno == EINTR)
            continue;
        if (ended != 0)
            break;
        if (waited + kReapSliceMs >= kEndLimitMs)
            signalGroup(m_pid, SIGKILL);
        ::usleep(kReapSliceMs * 1000);
    }
    m_reaped = true;
    m_code = ended == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : Processes::kCrashed;
    return m_code;
}

void PipedProcess::signalGroup(pid_t leader, int signal)
{
    if (leader > 0)
        ::kill(-leader, signal);
}

void PipedProcess::blockBrokenPipeSignal()
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}
