// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "platform/Dialogs.h"

struct RunRequest;

// What the window asks around a run. Before it starts: whether to make the video's folder when it is missing, and
// what to do about a video already there under the video's name (replace it, keep both, or not start). While it
// goes on: whether a run that has worked a while is really to stop, so that one stray key cannot lose it.
class RunQuestions
{
public:
    // A run younger than this stops at once: little is lost, and the Cancel of a wrong start stays one press.
    static constexpr qint64 kAskToStopAfterMs = 10000;

    // What the run would refuse in the request's inputs, with the run's own words ("You must enter a delay.", "No
    // files added."), and a video name that is empty or names a folder; "" when they are all good. Checked before any
    // question about the output, so that nobody answers Replace for a run that then does not start.
    static QString inputProblem(const RunRequest& request);
    // Settles where the request's video goes, asking through dialogs; false when the user chose not to start. With
    // "Keep Both" the request gets the next free name ("video (2).mp4" ...) and will not replace any file.
    static bool settlePlace(Dialogs& dialogs, RunRequest& request);
    // True when a run that has worked workedMs may stop: at once when younger than askAfterMs, otherwise when the
    // user says Stop.
    static bool mayStop(Dialogs& dialogs, qint64 workedMs, qint64 askAfterMs = kAskToStopAfterMs);
    // "video (2).mp4", "video (3).mp4" ...: the first name beside videoPath that nothing has taken.
    static QString nextFreeName(const QString& videoPath);

private:
    static bool settleFolder(Dialogs& dialogs, const RunRequest& request);
};
