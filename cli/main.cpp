// SPDX-License-Identifier: MIT
// pictoreel-cli: makes video.mp4 from pictures given on the command line, with the same run as the window.

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "cli/CliInputs.h"
#include "cli/CliOptions.h"
#include "cli/CliReporter.h"
#include "cli/RawNameLinks.h"
#include "external/CancelToken.h"
#include "video/VideoRun.h"

namespace {

void printText(std::FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// SIGINT, SIGTERM and SIGHUP cancel the run: its tools end and its files go before the program exits.
CancelToken g_cancel;
volatile std::sig_atomic_t g_signal = 0;

extern "C" void onStopSignal(int number)
{
    g_signal = number;
    g_cancel.cancel();
}

void catchStopSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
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
        printText(stderr, QStringLiteral("pictoreel-cli: ") + undecodable);
        return 2;
    }
    const CliOptions options = CliOptions::parse(arguments, &links);
    if (options.help) {
        std::fputs(CliOptions::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("pictoreel-cli %s\n", PICTOREEL_VERSION);
        return 0;
    }
    for (const QString& note : options.notes)
        printText(stderr, links.shown(note));
    if (!options.error.isEmpty()) {
        printText(stderr, QStringLiteral("pictoreel-cli: ") + links.shown(options.error));
        std::fputs(CliOptions::usage().toLocal8Bit().constData(), stderr);
        return 2;
    }

    CliReporter reporter(stderr, ::isatty(fileno(stderr)) == 1);
    bool busy = false;
    RunEnvironment environment;
    environment.cancel = &g_cancel;
    catchStopSignals();
    const RunOutcome outcome = VideoRun(CliInputs::requestFrom(options), reporter, environment).run(busy);
    reporter.finish();

    switch (outcome.status) {
    case RunOutcome::Status::Succeeded:
        if (!outcome.skipped.isEmpty()) {
            printText(stderr, QStringLiteral("These pictures could not be converted and were left out:\n") +
                                  links.shown(outcome.skipped.join(QLatin1Char('\n'))));
        }
        if (!outcome.note.isEmpty())
            printText(stderr, outcome.note);
        printText(stdout, outcome.videoPath);
        return 0;
    case RunOutcome::Status::Cancelled:
        printText(stderr, QStringLiteral("Cancelled."));
        // As the shell reports a program ended by the signal.
        return 128 + (g_signal > 0 ? int(g_signal) : SIGINT);
    case RunOutcome::Status::Invalid:
        printText(stderr, links.shown(outcome.message));
        return 2;
    default:
        printText(stderr, links.shown(outcome.message));
        return 1;
    }
}
