// SPDX-License-Identifier: MIT
#include "app/ListTimes.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

#include "imagelist/ImageListController.h"
#include "imagelist/PictureList.h"
#include "video/FrameTiming.h"
#include "video/RunCommands.h"
#include "video/RunRequest.h"
#include "video/RunTools.h"

ListTimes::ListTimes(ImageListController& list, QLabel& total, QRadioButton& slow, QLineEdit& secondsPerPicture,
                     QLineEdit& picturesPerSecond, QObject* parent)
    : QObject(parent), m_list(list), m_total(total), m_slow(slow), m_secondsPerPicture(secondsPerPicture),
      m_picturesPerSecond(picturesPerSecond)
{
    // Every change of the rows, the mode or either delay text refreshes the durations and the
    // line, and the first refresh below fills them before any change.
    PictureList& model = m_list.list();
    connect(&model, &PictureList::rowsInserted, this, &ListTimes::refresh);
    connect(&model, &PictureList::rowsRemoved, this, &ListTimes::refresh);
    connect(&model, &PictureList::modelReset, this, &ListTimes::refresh);
    connect(&model, &PictureList::dataChanged, this, &ListTimes::refresh);
    connect(&m_slow, &QRadioButton::toggled, this, &ListTimes::refresh);
    connect(&m_secondsPerPicture, &QLineEdit::textChanged, this, &ListTimes::refresh);
    connect(&m_picturesPerSecond, &QLineEdit::textChanged, this, &ListTimes::refresh);
    refresh();
}

void ListTimes::refresh()
{
    m_list.showDurations(m_slow.isChecked());
    m_total.setText(totalText(m_list.list().pictures(), m_slow.isChecked(), m_secondsPerPicture.text(),
                              m_picturesPerSecond.text()));
}

QString ListTimes::totalText(const QList<Picture>& pictures, bool slow, const QString& secondsPerPicture,
                             const QString& picturesPerSecond)
{
    const qsizetype count = pictures.size();
    QString text = count == 1 ? QStringLiteral("1 picture") : QStringLiteral("%1 pictures").arg(count);
    const QString delay = slow ? secondsPerPicture : picturesPerSecond;
    // With no pictures, or a delay that is not a positive number, only the count is shown, e.g. "0
    // pictures".
    if (count == 0 || !RunCommands::isPositiveNumber(delay))
        return text;
    const FrameTiming timing = FrameTiming::choose(slow, RunCommands::numberValue(delay), FrameTiming::kDefaultRate);
    qint64 frames = 0;
    if (slow) {
        // One running elapsed time is handed to every hold in turn, so each picture's frames
        // follow from where the one before ended; a duration of 0 means the typed delay.
        double elapsed = 0;
        for (const Picture& picture : pictures)
            frames += timing.hold(elapsed, picture.duration);
        if (RunTools::slowVideosEndOnBlack())
            frames += timing.hold(elapsed, 0);
    } else {
        frames = timing.totalFrames(count);
    }
    // The length is frames divided by the timing's rate, so it matches the frames the video gets,
    // not the typed seconds.
    return text + QStringLiteral(" · ") + lengthText(double(frames) / timing.framesPerSecond());
}

QString ListTimes::lengthText(double seconds)
{
    // Whole seconds from a minute on; below it, tenths where there are any.
    if (seconds < 59.95)
        return QString::number(std::round(seconds * 10) / 10, 'g', 4) + QStringLiteral(" s");
    // The 59.95 threshold sends 59.96 s here as "1 min 0 s" rather than "60 s" from the branch
    // above; 3725 s gives 62 % 60 = 2 and 3725 % 60 = 5, so "1 h 2 min 5 s".
    const qint64 whole = std::llround(seconds);
    const QString minutes = QStringLiteral("%1 min %2 s").arg((whole / 60) % 60).arg(whole % 60);
    return whole >= 3600 ? QStringLiteral("%1 h ").arg(whole / 3600) + minutes : minutes;
}

void ListTimes::fillRequest(RunRequest& request, const PictureList& list)
{
    // The durations list is cleared first and filled in list order, so index i of durations
    // belongs to index i of pictures even when the request is filled again.
    request.pictures = list.paths();
    request.durations.clear();
    for (const Picture& picture : list.pictures())
        request.durations << picture.duration;
}
