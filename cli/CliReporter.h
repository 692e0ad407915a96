// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "video/RunInterfaces.h"

class OutputChannel;

// The run's window outputs on a terminal's error stream: on a terminal one progress line that is redrawn in
// place, otherwise one plain line per step (a picture, a frame written, a stage), worded here from the run's
// progress values. Messages are collected for the caller; error reports are printed.
// Called on the run's thread. Progress that the stream cannot take at once is dropped, so a pipe nobody reads
// never holds the run up.
class CliReporter : public RunReporter
{
public:
    // How a picture's path is shown (the name the user gave, for a link made in its place).
    using NameFunction = std::function<QString(const QString&)>;
    // interactive: redraw one line (a terminal); otherwise write plain lines.
    CliReporter(OutputChannel& stream, bool interactive, NameFunction shownName = {});

    void showProgress(const ProgressValue& progress) override;
    void setBusy(bool) override {}
    void showMessage(const QString& text) override { m_messages.append(text); }
    void reportError(const QString& description, const QString& location, int line) override;

    // Removes the progress line so that what follows starts on a clean line.
    void finish();
    const QStringList& messages() const { return m_messages; }
    // The progress line for a width of columns characters.
    static QString progressLine(int value, const QString& text, int columns);
    // What the run is doing, in this program's words: "Picture 3 of 40: /p/a.png", "Encoding: frame 7 of 41", ...;
    // "" at rest.
    static QString stepText(const ProgressValue& progress, const QString& shownPicture);
    // ", about 40 s left", ", about 2:05 left"; "" without an estimate.
    static QString timeLeftText(const ProgressValue& progress);

private:
    void print(const QString& line, int waitMs);

    OutputChannel& m_stream;
    bool m_interactive;
    NameFunction m_shownName;
    QString m_lastLine;  // the terminal's line as last drawn
    QString m_lastPlain; // the step of the last plain line
    bool m_lineShown = false;
    QStringList m_messages;
};
