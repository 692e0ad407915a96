// SPDX-License-Identifier: MIT
#include "cli/CliReporter.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/OutputChannel.h"
#include "core/ErrorReport.h"
#include "video/RunMessages.h"

namespace {

// An error report waits this long at most for a full pipe; progress does not wait.
constexpr int kReportWaitMs = 100;

// Asks the terminal behind fd for its width; when the ioctl fails (a pipe or a file) or reports 0
// columns, 80 is used.
int terminalColumns(int fd)
{
    struct winsize size
    {
    };
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

CliReporter::CliReporter(OutputChannel& stream, bool interactive, NameFunction shownName)
    : m_stream(stream), m_interactive(interactive), m_shownName(std::move(shownName))
{
}

QString CliReporter::progressLine(int value, const QString& text, int columns)
{
    constexpr int barWidth = 20;
    // The bar is 20 cells wide and the value is clamped first: 37 gives 37 * 20 / 100 = 7 '#' and
    // 13 '-', and 150 gives a full bar.
    const int filled = std::clamp(value, 0, 100) * barWidth / 100;
    // The percent is padded to 3 characters, so the bar and text keep their place from 5% to 100%:
    // "[#######-------------]  37% text".
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char('-')) +
                   QStringLiteral("] ") + QStringLiteral("%1% ").arg(std::clamp(value, 0, 100), 3) + text;
    // One column less than the terminal, or the cursor wraps to a new line.
    if (line.size() > columns - 1)
        line.truncate(std::max(0, columns - 1));
    return line;
}

QString CliReporter::stepText(const ProgressValue& progress, const QString& shownPicture)
{
    using Stage = ProgressValue::Stage;
    switch (progress.stage) {
    case Stage::Idle:
        return {};
    // The shown number is picturesDone + 1 capped at pictures, so once all 3 are done it still
    // says "3 of 3", not "4 of 3".
    case Stage::Reading:
        return QStringLiteral("Reading picture %1 of %2: %3")
            .arg(std::min(progress.picturesDone + 1, progress.pictures))
            .arg(progress.pictures)
            .arg(shownPicture);
    case Stage::Pictures:
        if (progress.picture.isEmpty())
            return QStringLiteral("Converting the pictures");
        return QStringLiteral("Picture %1 of %2: %3")
            .arg(std::min(progress.picturesDone + 1, progress.pictures))
            .arg(progress.pictures)
            .arg(shownPicture);
    case Stage::Finishing:
        return QStringLiteral("Encoding: frame %1 of %2").arg(progress.framesWritten).arg(progress.frames);
    case Stage::Checking:
        return QStringLiteral("Checking the video");
    }
    return {};
}

QString CliReporter::timeLeftText(const ProgressValue& progress)
{
    const int seconds = progress.secondsLeft;
    // No estimate while checking, or when the run reports no positive number of seconds.
    if (seconds <= 0 || progress.stage == ProgressValue::Stage::Checking)
        return {};
    if (seconds < 60)
        return QStringLiteral(", about %1 s left").arg(seconds);
    // For 125 s: 125 / 60 = 2 and 125 % 60 = 5, padded to "05", giving ", about 2:05 left".
    return QStringLiteral(", about %1:%2 left").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void CliReporter::showProgress(const ProgressValue& progress)
{
    const QString picture = RunMessages::oneLine(m_shownName ? m_shownName(progress.picture) : progress.picture);
    const QString step = stepText(progress, picture);
    if (step.isEmpty())
        return;
    const QString text = step + timeLeftText(progress);
    if (m_interactive) {
        const QString line = progressLine(progress.percent, text, terminalColumns(m_stream.fd()));
        // Unchanged lines are not redrawn, so frequent progress values cost no writes.
        if (line == m_lastLine)
            return;
        m_lastLine = line;
        // "\r" returns to the line's start and "\033[K" erases what is left of a longer earlier
        // line; written without waiting, so a full pipe drops it.
        m_stream.write("\r" + line.toLocal8Bit() + "\033[K");
        m_lineShown = true;
        return;
    }
    // Plain output: one line per step (the headers are one step); the time waited for a picture and the time left,
    // which change as the run goes on, would add a line a second.
    const bool reading = progress.stage == ProgressValue::Stage::Reading;
    const QString plainStep = reading ? QStringLiteral("Reading the pictures' headers") : step;
    if (plainStep == m_lastPlain)
        return;
    m_lastPlain = plainStep;
    // While reading, the line leaves out the picture and the time left; other steps show the time
    // left known at the step's first report.
    print(QStringLiteral("%1% %2").arg(progress.percent, 3).arg(reading ? plainStep : text), 0);
}

void CliReporter::print(const QString& line, int waitMs)
{
    m_stream.writeLine(line.toLocal8Bit(), waitMs);
}

void CliReporter::finish()
{
    // Clearing waits up to kReportWaitMs, unlike progress, so that the next output does not land
    // on the bar; a second call writes nothing.
    if (m_interactive && m_lineShown) {
        m_stream.write("\r\033[K", kReportWaitMs);
        m_lineShown = false;
    }
}

void CliReporter::reportError(const QString& description, const QString& location, int line)
{
    // The progress line goes first so that the report starts at the line's start.
    finish();
    print(QLatin1String(ErrorReport::kCaption) + QStringLiteral(": ") + ErrorReport::text(description, location, line),
          kReportWaitMs);
}
