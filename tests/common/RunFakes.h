// SPDX-License-Identifier: MIT
#pragma once

// Stand-ins for the window in the run's tests.

#include <QMutex>
#include <QStringList>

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

    QList<int> values;
    QStringList texts;
    QStringList messages;
    QList<Report> reports;
    QList<bool> busy; // every setBusy
    // Called on the run's thread after every change of the bar: tests act at a stage of the run there.
    std::function<void()> onProgress;
    std::function<void()> onMessage;

    void setProgressValue(int value) override
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_value = value;
        }
        values.append(value);
        if (onProgress)
            onProgress();
    }
    int progressValue() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_value;
    }
    void setProgressText(const QString& text) override
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_text = text;
        }
        texts.append(text);
        if (onProgress)
            onProgress();
    }
    QString progressText() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_text;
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
    int m_value = 0;
    QString m_text = QStringLiteral("Progress Bar");
};
