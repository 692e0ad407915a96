// SPDX-License-Identifier: MIT
#include "cli/CliReporter.h"

#include <QRegularExpression>

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/OutputChannel.h"
#include "core/ErrorReport.h"

namespace {

// An error report waits this long at most for a full pipe; progress does not wait.
constexpr int kReportWaitMs = 100;

int terminalColumns(int fd)
{
    struct winsize size
    {
    };
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

bool isIdleText(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("Progress Bar");
}

} // namespace

CliReporter::CliReporter(OutputChannel& stream, bool interactive) : m_stream(stream), m_interactive(interactive) {}

QString CliReporter::progressLine(int value, const QString& text, int columns)
{
    constexpr int barWidth = 20;
    const int filled = std::clamp(value, 0, 100) * barWidth / 100;
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char('-')) +
                   QStringLiteral("] ") + QStringLiteral("%1% ").arg(std::clamp(value, 0, 100), 3) + text;
    // One column less than the terminal, or the cursor wraps to a new line.
    if (line.size() > columns - 1)
        line.truncate(std::max(0, columns - 1));
    return line;
}

void CliReporter::setProgressValue(int value)
{
    const int clamped = std::clamp(value, 0, 100);
    if (clamped == m_value)
        return;
    m_value = clamped;
    draw();
}

void CliReporter::setProgressText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    draw();
}

void CliReporter::draw()
{
    if (isIdleText(m_text))
        return;
    if (m_interactive) {
        const QString line = progressLine(m_value, m_text, terminalColumns(m_stream.fd()));
        m_stream.write("\r" + line.toLocal8Bit() + "\033[K");
        m_lineShown = true;
        return;
    }
    // Plain output: one line per step; the waiting counter would add ten lines a second, and the time left, which
    // changes as the wait goes on, as many.
    static const QRegularExpression counter(QStringLiteral(", Please wait\\.\\. \\d+|^Please wait\\.\\. \\d+(, )?"));
    static const QRegularExpression timeLeft(QStringLiteral("(, )?about \\d+ (s|min) left$"));
    QString line = m_text;
    line.remove(counter);
    QString step = line;
    step.remove(timeLeft);
    if (step.isEmpty() || step == m_lastPlain)
        return;
    m_lastPlain = step;
    print(QStringLiteral("%1% %2").arg(m_value, 3).arg(line), 0);
}

void CliReporter::print(const QString& line, int waitMs)
{
    m_stream.writeLine(line.toLocal8Bit(), waitMs);
}

void CliReporter::finish()
{
    if (m_interactive && m_lineShown) {
        m_stream.write("\r\033[K", kReportWaitMs);
        m_lineShown = false;
    }
}

void CliReporter::reportError(const QString& description, const QString& location, int line)
{
    finish();
    print(QLatin1String(ErrorReport::kCaption) + QStringLiteral(": ") + ErrorReport::text(description, location, line),
          kReportWaitMs);
}
