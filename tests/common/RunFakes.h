// SPDX-License-Identifier: MIT
#pragma once

// Stand-ins for the window in the run's tests.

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

// Remembers everything the run shows.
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
    int yields = 0;
    std::function<void()> onYield;
    std::function<void()> onMessage;

    void setProgressValue(int value) override
    {
        m_value = value;
        values.append(value);
    }
    int progressValue() const { return m_value; }
    void setProgressText(const QString& text) override
    {
        m_text = text;
        texts.append(text);
    }
    QString progressText() const { return m_text; }
    void setBusy(bool on) override { busy.append(on); }
    void showMessage(const QString& text) override
    {
        messages.append(text);
        if (onMessage)
            onMessage();
    }
    void yield() override
    {
        ++yields;
        if (onYield)
            onYield();
    }
    void reportError(const QString& description, const QString& location, int line) override
    {
        reports.append({description, location, line});
    }

private:
    int m_value = 0;
    QString m_text = QStringLiteral("Progress Bar");
};
