// SPDX-License-Identifier: MIT
#pragma once

// Stand-ins for the window in the run's tests.

#include <QStringList>

#include <functional>

#include "TestPictures.h"
#include "video/RunInterfaces.h"

// The window's controls as plain values.
class FakeInputs : public RunInputs
{
public:
    bool slow = true;
    QString t1 = QStringLiteral("3");
    QString t2 = QStringLiteral("1");
    QString t3;
    bool option3 = true;
    bool option4 = false;
    int slider = 75;
    int sliderMax = 100;
    QStringList pictures;

    bool slowSelected() const override { return slow; }
    QString secondsPerPicture() const override { return t1; }
    QString picturesPerSecond() const override { return t2; }
    QString outputFolder() const override { return t3; }
    bool saveToChosenFolder() const override { return option3; }
    bool saveBesideFirstPicture() const override { return option4; }
    int quality() const override { return slider; }
    int qualityMaximum() const override { return sliderMax; }
    int pictureCount() const override { return int(pictures.size()); }
    QString picture(int position) const override { return pictures.value(position - 1); }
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
