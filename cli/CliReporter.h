// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "video/RunInterfaces.h"

class OutputChannel;

// The run's window outputs on a terminal's error stream: on a terminal one progress line that is redrawn in
// place, otherwise one plain line per step. Messages are collected for the caller; error reports are printed.
// Called on the run's thread. Progress that the stream cannot take at once is dropped, so a pipe nobody reads
// never holds the run up.
class CliReporter : public RunReporter
{
public:
    // interactive: redraw one line (a terminal); otherwise write plain lines.
    CliReporter(OutputChannel& stream, bool interactive);

    void setProgressValue(int value) override;
    int progressValue() const { return m_value; }
    void setProgressText(const QString& text) override;
    QString progressText() const { return m_text; }
    void setBusy(bool) override {}
    void showMessage(const QString& text) override { m_messages.append(text); }
    void reportError(const QString& description, const QString& location, int line) override;

    // Removes the progress line so that what follows starts on a clean line.
    void finish();
    const QStringList& messages() const { return m_messages; }
    // The progress line for a width of columns characters.
    static QString progressLine(int value, const QString& text, int columns);

private:
    void draw();
    void print(const QString& line, int waitMs);

    OutputChannel& m_stream;
    bool m_interactive;
    int m_value = 0;
    QString m_text = QStringLiteral("Progress Bar");
    QString m_lastPlain;
    bool m_lineShown = false;
    QStringList m_messages;
};
