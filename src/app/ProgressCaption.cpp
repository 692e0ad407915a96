// SPDX-License-Identifier: MIT
#include "app/ProgressCaption.h"

#include <algorithm>
#include <cmath>

#include "core/Paths.h"
#include "video/RunMessages.h"

namespace {

// Takes only the file name from the path and passes it through RunMessages::oneLine before it goes
// into any caption.
QString nameOf(const QString& picture)
{
    return RunMessages::oneLine(Paths::fileNameOf(picture));
}

QString stageText(const ProgressValue& progress)
{
    using Stage = ProgressValue::Stage;
    switch (progress.stage) {
    case Stage::Idle:
        return QLatin1String(ProgressCaption::kIdle);
    case Stage::Reading:
        return QStringLiteral("Reading: ") + nameOf(progress.picture);
    case Stage::Pictures:
        // An empty picture while processing means the work is on the output video itself.
        if (progress.picture.isEmpty())
            return QStringLiteral("Processing: output video");
        // The counter starts at zero once patience runs out and goes up one per 100 ms, using
        // integer division: 6250 ms waited gives (6250 - 5000) / 100 = 12.
        if (progress.waitedMs >= ProgressCaption::kPatienceMs)
            return QStringLiteral("Processing: %1, Please wait.. %2")
                .arg(nameOf(progress.picture))
                .arg((progress.waitedMs - ProgressCaption::kPatienceMs) / 100);
        return QStringLiteral("Processing: ") + nameOf(progress.picture);
    case Stage::Finishing:
        return QStringLiteral("Encoding: frame %1 of %2").arg(progress.framesWritten).arg(progress.frames);
    case Stage::Checking:
        return QStringLiteral("Checking: output video");
    }
    // Reached only if the stage holds a value that none of the cases name.
    return {};
}

} // namespace

QString ProgressCaption::timeLeft(int seconds)
{
    // Zero or negative seconds read as 1 s.
    seconds = std::max(1, seconds);
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(seconds);
    // Rounds to the nearest minute: 90 s gives 1.5, which rounds to "about 2 min"; 89 s gives
    // "about 1 min".
    return QStringLiteral("about %1 min left").arg(std::lround(seconds / 60.0));
}

QString ProgressCaption::text(const ProgressValue& progress)
{
    QString text = stageText(progress);
    // Idle and Checking never get a time left, and the others get one only once secondsLeft is
    // above zero.
    if (progress.stage != ProgressValue::Stage::Idle && progress.stage != ProgressValue::Stage::Checking &&
        progress.secondsLeft > 0)
        text += QStringLiteral(", ") + timeLeft(progress.secondsLeft);
    return text;
}
