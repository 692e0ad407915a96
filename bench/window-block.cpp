// SPDX-License-Identifier: MIT
// window-block: how long a run started from the window keeps the window's event loop from running (figures to
// read, not a test; bench/perf-bench.sh builds and runs it).
//
//   window-block PICTURE_FOLDER PROGRAM_FOLDER [CLOSE_AFTER_MS]
//
// Opens the real main window (offscreen unless QT_QPA_PLATFORM says otherwise) with a fresh settings file and the
// dialog stand-in of the tests, lists every PNG picture of PICTURE_FOLDER in name order, keeps SLOW 3 and quality
// 75, and presses "Start Creating MP4 File". A 1 ms precise timer ticks whenever the event loop gets to run (a
// zero-interval one would keep the idle window thread spinning, taking a core from the run's own threads); the
// longest time between two ticks from the press to the end of the run is printed in milliseconds, followed by the
// five longest with when they began and what the progress bar said at either end. PROGRAM_FOLDER holds
// pictoreel-convert (build/bin). With CLOSE_AFTER_MS the window is closed that long after the press, in the middle
// of the run, and the time from the close to the end of the program's event loop is printed as well.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FakeDialogs.h"
#include "app/MainWindow.h"
#include "imagelist/ImageListView.h"
#include "platform/SettingsStore.h"

namespace {

// A stretch without an event-loop turn, and what the progress bar said at either end.
struct Gap
{
    qint64 start = 0, length = 0;
    QString before, after;
};

// Keeps the five longest stretches between two ticks, longest first.
class GapRecorder
{
public:
    void start(const QString& text)
    {
        m_lastText = text;
        m_clock.start();
    }
    qint64 elapsed() const { return m_clock.elapsed(); }
    void tick(const QString& text)
    {
        const qint64 now = m_clock.elapsed();
        const Gap gap{m_last, now - m_last, m_lastText, text};
        m_gaps.insert(std::upper_bound(m_gaps.begin(), m_gaps.end(), gap,
                                       [](const Gap& a, const Gap& b) { return a.length > b.length; }),
                      gap);
        if (m_gaps.size() > 5)
            m_gaps.pop_back();
        m_last = now;
        m_lastText = text;
        ++m_ticks;
    }
    const std::vector<Gap>& gaps() const { return m_gaps; }
    qint64 ticks() const { return m_ticks; }

private:
    QElapsedTimer m_clock;
    std::vector<Gap> m_gaps;
    qint64 m_last = 0, m_ticks = 0;
    QString m_lastText;
};

// The window as a user leaves it before pressing Start: its settings restored, a work folder and an output folder
// in the temporary home, and the pictures listed.
void prepareWindow(MainWindow& form, const QTemporaryDir& home, const QString& programFolder, const QDir& pictures,
                   const QStringList& names)
{
    form.restoreState();
    RunEnvironment environment;
    environment.programFolder = programFolder;
    environment.workRoot = home.filePath(QStringLiteral("work"));
    QDir().mkpath(environment.workRoot);
    QDir().mkpath(home.filePath(QStringLiteral("out")));
    form.setRunEnvironment(environment);
    form.findChild<QLineEdit*>(QStringLiteral("Text3"))
        ->setText(home.filePath(QStringLiteral("out")) + QLatin1Char('/'));
    for (const QString& name : names)
        form.listView().append(pictures.absoluteFilePath(name));
}

// Presses Start and runs the event loop while a 1 ms precise timer records every turn. The run has a thread of its
// own: the loop runs until the run has ended, or, with closeAfterMs >= 0, until the window closed that long after
// the press. Returns when the window was closed (-1 if it was not), with the end of the loop in *end.
qint64 pressStartAndWatch(QApplication& app, MainWindow& form, GapRecorder& recorder, int closeAfterMs, qint64* end)
{
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { recorder.tick(form.progressText()); });
    probe.start();
    qint64 closedAt = -1;
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        closedAt = recorder.elapsed();
        form.close(); // the last window: the event loop ends after it
    });
    QTimer ended;
    ended.setInterval(1);
    QObject::connect(&ended, &QTimer::timeout, [&] {
        if (!form.busy() && closedAt < 0)
            app.quit();
    });
    recorder.start(form.progressText());
    form.findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
    ended.start();
    if (closeAfterMs >= 0)
        closer.start(closeAfterMs);
    app.exec();
    *end = recorder.elapsed();
    recorder.tick(QStringLiteral("(the end of the run)"));
    probe.stop();
    return closedAt;
}

// The window process's own high-water mark (the converter and ffmpeg are processes of their own), or -1.
qint64 peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

int printFigures(const GapRecorder& recorder, qint64 pictureCount, qint64 end, const QStringList& messages)
{
    const bool done = !messages.isEmpty() && messages.last().startsWith(QStringLiteral("Done."));
    const std::vector<Gap>& gaps = recorder.gaps();
    std::printf("window: %lld pictures, run %.1f s, %lld event-loop turns, longest without one %lld ms%s\n",
                pictureCount, end / 1000.0, recorder.ticks(), gaps.empty() ? 0 : gaps.front().length,
                done ? "" : "  -- the run did not finish with \"Done.\"");
    const qint64 peak = peakMemoryMb();
    if (peak >= 0)
        std::printf("  peak memory of the window process: %lld MB\n", peak);
    for (const Gap& g : gaps)
        std::printf("  %5lld ms from %.2f s, bar \"%s\" -> \"%s\"\n", g.length, g.start / 1000.0, qPrintable(g.before),
                    qPrintable(g.after));
    if (!done) {
        for (const QString& m : messages)
            std::fprintf(stderr, "message: %s\n", qPrintable(m));
    }
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of its own, so that neither the user's settings nor desktop folder are touched.
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());

    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: window-block PICTURE_FOLDER PROGRAM_FOLDER [CLOSE_AFTER_MS]\n");
        return 2;
    }
    const QDir pictures(QString::fromLocal8Bit(argv[1]));
    const QString programFolder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const QStringList names = pictures.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "window-block: no PNG pictures in %s\n", argv[1]);
        return 2;
    }

    FakeDialogs dialogs;
    SettingsStore store(home.filePath(QStringLiteral("settings.ini")));
    MainWindow form(dialogs, store, programFolder);
    prepareWindow(form, home, programFolder, pictures, names);
    form.show();
    app.processEvents();

    GapRecorder recorder;
    qint64 end = 0;
    const qint64 closedAt = pressStartAndWatch(app, form, recorder, argc == 4 ? std::atoi(argv[3]) : -1, &end);
    if (closedAt >= 0) {
        std::printf("closed %.2f s after the press; the program's event loop ended %lld ms after the close\n",
                    closedAt / 1000.0, end - closedAt);
        return 0;
    }
    return printFigures(recorder, qint64(names.size()), end, dialogs.messageTexts());
}
