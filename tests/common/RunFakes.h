// SPDX-License-Identifier: MIT
#pragma once

// Stand-ins for the window in the run's tests.

#include <QFileInfo>
#include <QMutex>
#include <QTest>
#include <QStringList>

#include <algorithm>
#include <functional>

#include "TestPictures.h"
#include "video/RunInterfaces.h"
#include "video/RunRequest.h"

// A request as the window's tests start from: SLOW at 3 seconds a picture, quality 75 %, saved to the chosen
// folder (outputFolder, empty until a test sets it).
struct FakeInputs : RunRequest
{
    FakeInputs()
    {
        slow = true;
        secondsPerPicture = QStringLiteral("3");
        picturesPerSecond = QStringLiteral("1");
        quality = 75;
        qualityMaximum = 100;
        saveToChosenFolder = true;
        saveBesideFirstPicture = false;
    }
};

// Remembers everything the run shows. The run may be on a thread of its own (RunThread): progressText() and
// progressValue() may be read meanwhile; the lists only once the run has ended.
class RecordingReporter : public RunReporter
{
public:
    struct Report
    {
        QString description;
        QString location;
        int line;
    };

    QList<ProgressValue> progress; // every value shown
    QList<int> values;             // the share of each
    QStringList messages;
    QList<Report> reports;
    QList<bool> busy; // every setBusy
    // Called on the run's thread after every change of the bar: tests act at a stage of the run there.
    std::function<void()> onProgress;
    std::function<void()> onMessage;

    void showProgress(const ProgressValue& shown) override
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_current = shown;
        }
        progress.append(shown);
        values.append(shown.percent);
        if (onProgress)
            onProgress();
    }
    ProgressValue current() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_current;
    }
    // The file name of the picture the run waits for now; "" when it waits for none.
    QString inHand() const
    {
        const ProgressValue now = current();
        return now.stage == ProgressValue::Stage::Pictures ? QFileInfo(now.picture).fileName() : QString();
    }
    // The pictures the run waited for, in order, by their paths as given.
    QStringList picturesInHand() const
    {
        QStringList shown;
        for (const ProgressValue& p : progress)
            if (p.stage == ProgressValue::Stage::Pictures && !p.picture.isEmpty() &&
                (shown.isEmpty() || shown.last() != p.picture))
                shown.append(p.picture);
        return shown;
    }
    void setBusy(bool on) override { busy.append(on); }
    void showMessage(const QString& text) override
    {
        messages.append(text);
        if (onMessage)
            onMessage();
    }
    void reportError(const QString& description, const QString& location, int line) override
    {
        reports.append({description, location, line});
    }

private:
    mutable QMutex m_mutex;
    ProgressValue m_current;
};

// What a whole run showed: the bar never went back and its stages came in their order until it came to rest (at 0,
// Idle) at the end, full before that when the run completed; every picture it named is one of the request's, by
// its path as given, in list order, never a work file.
inline void checkRunProgress(const RecordingReporter& reporter, const QStringList& pictures, bool completed = true)
{
    QVERIFY(!reporter.progress.isEmpty());
    QCOMPARE(reporter.progress.last(), ProgressValue{});
    const QList<ProgressValue> during = reporter.progress.mid(0, reporter.progress.size() - 1);
    for (qsizetype i = 1; i < during.size(); ++i) {
        QVERIFY2(during.at(i).percent >= during.at(i - 1).percent,
                 qPrintable(QStringLiteral("%1 after %2").arg(during.at(i).percent).arg(during.at(i - 1).percent)));
        QVERIFY(during.at(i).stage >= during.at(i - 1).stage);
    }
    if (completed)
        QCOMPARE(during.isEmpty() ? -1 : during.last().percent, 100);
    qsizetype next = 0;
    for (const QString& shown : reporter.picturesInHand()) {
        next = pictures.indexOf(shown, next);
        QVERIFY2(next >= 0, qPrintable(shown));
    }
}
