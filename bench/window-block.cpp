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
    form.show();
    app.processEvents();

    QElapsedTimer clock;
    struct Gap
    {
        qint64 start = 0, length = 0;
        QString before, after; // the progress bar's text at both ends
    };
    std::vector<Gap> gaps; // the longest few, longest first
    qint64 last = 0, ticks = 0;
    QString lastText;
    const auto tick = [&](const QString& text) {
        const qint64 now = clock.elapsed();
        const Gap gap{last, now - last, lastText, text};
        gaps.insert(std::upper_bound(gaps.begin(), gaps.end(), gap,
                                     [](const Gap& a, const Gap& b) { return a.length > b.length; }),
                    gap);
        if (gaps.size() > 5)
            gaps.pop_back();
        last = now;
        lastText = text;
        ++ticks;
    };
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { tick(form.progressText()); });
    probe.start();
    lastText = form.progressText();
    // The run has a thread of its own: the event loop runs until the run has ended, or until the window closed.
    const int closeAfterMs = argc == 4 ? std::atoi(argv[3]) : -1;
    qint64 closedAt = -1;
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        closedAt = clock.elapsed();
        form.close(); // the last window: the event loop ends after it
    });
    QTimer ended;
    ended.setInterval(1);
    QObject::connect(&ended, &QTimer::timeout, [&] {
        if (!form.busy() && closedAt < 0)
            app.quit();
    });
    clock.start();
    form.findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
    ended.start();
    if (closeAfterMs >= 0)
        closer.start(closeAfterMs);
    app.exec();
    const qint64 end = clock.elapsed();
    tick(QStringLiteral("(the end of the run)"));
    probe.stop();
    if (closedAt >= 0) {
        std::printf("closed %.2f s after the press; the program's event loop ended %lld ms after the close\n",
                    closedAt / 1000.0, end - closedAt);
        return 0;
    }

    const QStringList messages = dialogs.messageTexts();
    const bool done = !messages.isEmpty() && messages.last().startsWith(QStringLiteral("Done."));
    std::printf("window: %lld pictures, run %.1f s, %lld event-loop turns, longest without one %lld ms%s\n",
                qint64(names.size()), end / 1000.0, ticks, gaps.empty() ? 0 : gaps.front().length,
                done ? "" : "  -- the run did not finish with \"Done.\"");
    // The window process's own high-water mark (the converter and ffmpeg are processes of their own).
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                std::printf("  peak memory of the window process: %lld MB\n",
                            line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024);
        }
    }
    for (const Gap& g : gaps)
        std::printf("  %5lld ms from %.2f s, bar \"%s\" -> \"%s\"\n", g.length, g.start / 1000.0, qPrintable(g.before),
                    qPrintable(g.after));
    if (!done) {
        for (const QString& m : messages)
            std::fprintf(stderr, "message: %s\n", qPrintable(m));
    }
    return done ? 0 : 1;
}
