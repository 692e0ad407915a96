// SPDX-License-Identifier: MIT
// pictoreel-cli: makes video.mp4 from pictures given on the command line, with the same run as the window.

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "cli/CliInputs.h"
#include "cli/CliOptions.h"
#include "cli/CliReporter.h"
#include "cli/OutputChannel.h"
#include "cli/RawNameLinks.h"
#include "external/CancelToken.h"
#include "video/RunThread.h"

namespace {

// The program's standard streams. Nothing written to them may hold the run up: a pipe nobody reads gets what
// fits, and a closed one nothing (SIGPIPE is ignored, the write fails).
OutputChannel g_out(STDOUT_FILENO);
OutputChannel g_err(STDERR_FILENO);
// What is written after the run waits this long at most for a full pipe.
constexpr int kFinalWaitMs = 200;

void printText(OutputChannel& stream, const QString& text)
{
    stream.writeLine(text.toLocal8Bit(), kFinalWaitMs);
}

// SIGINT, SIGTERM and SIGHUP cancel the run: its tools end and its files go before the program exits. One the
// parent ignored stays ignored, as in every Unix tool: `nohup` (SIGHUP) and a shell's background job (SIGINT) mean
// the run is to go on whatever the terminal does; the tools inherit it.
CancelToken* g_cancel = nullptr;
volatile std::sig_atomic_t g_signal = 0;

extern "C" void onStopSignal(int number)
{
    g_signal = number;
    if (g_cancel)
        g_cancel->cancel();
}

void catchStopSignals(CancelToken& cancel)
{
    g_cancel = &cancel;
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited
        {
        };
        if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}

// Says how the run ended; returns the program's exit status.
int reportOutcome(const RunOutcome& outcome, const RawNameLinks& links)
{
    switch (outcome.status) {
    case RunOutcome::Status::Succeeded:
        if (!outcome.skipped.isEmpty()) {
            printText(g_err, QStringLiteral("These pictures could not be converted and were left out:\n") +
                                 links.shown(outcome.skipped.join(QLatin1Char('\n'))));
        }
        if (!outcome.note.isEmpty())
            printText(g_err, outcome.note);
        printText(g_out, outcome.videoPath);
        return 0;
    case RunOutcome::Status::Cancelled:
        printText(g_err, QStringLiteral("Cancelled."));
        // As the shell reports a program ended by the signal.
        return 128 + (g_signal > 0 ? int(g_signal) : SIGINT);
    case RunOutcome::Status::Invalid:
        printText(g_err, links.shown(outcome.message));
        return 2;
    default:
        printText(g_err, links.shown(outcome.message));
        return 1;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // A reader that goes away (`pictoreel-cli ... | head`) must not end the run half-way: writes fail instead. The
    // tools get the default back when they start.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // Qt's argument list has already replaced what is not UTF-8; the bytes themselves tell. Removed at every
    // return below, links included.
    RawNameLinks links;
    QList<QByteArray> rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QByteArray(argv[i]));
    QString undecodable;
    const QStringList arguments = CliOptions::textArguments(rawArguments, &links, &undecodable);
    if (!undecodable.isEmpty()) {
        printText(g_err, QStringLiteral("pictoreel-cli: ") + undecodable);
        return 2;
    }
    const CliOptions options = CliOptions::parse(arguments, &links);
    if (options.help) {
        g_out.write(CliOptions::usage().toLocal8Bit(), kFinalWaitMs);
        return 0;
    }
    if (options.version) {
        g_out.writeLine(QByteArrayLiteral("pictoreel-cli " PICTOREEL_VERSION), kFinalWaitMs);
        return 0;
    }
    for (const QString& note : options.notes)
        printText(g_err, links.shown(note));
    if (!options.error.isEmpty()) {
        printText(g_err, QStringLiteral("pictoreel-cli: ") + links.shown(options.error));
        g_err.write(CliOptions::usage().toLocal8Bit(), kFinalWaitMs);
        return 2;
    }

    // The run goes on a thread of its own; this one only waits for it (a signal sets the run's cancel).
    // The pictures are named as the user gave them, a link made for a name that is not UTF-8 too.
    CliReporter reporter(g_err, ::isatty(STDERR_FILENO) == 1, [&links](const QString& path) { return links.shown(path); });
    RunThread run;
    run.start(CliInputs::requestFrom(options), RunEnvironment{}, reporter);
    catchStopSignals(run.cancelToken()); // after start(), which clears the token
    run.wait();
    const RunOutcome outcome = run.outcome();
    reporter.finish();

    return reportOutcome(outcome, links);
}
