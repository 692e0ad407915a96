// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "core/ErrorReport.h"
#include "imagelist/WindowPointer.h"

// What the run reads from the window, at the moment it needs it. The main window answers from its live
// controls; pictoreel-cli answers from its command line.
class RunInputs
{
public:
    virtual ~RunInputs() = default;

    virtual bool slowSelected() const = 0;    // Option1 (SLOW); otherwise FAST
    virtual QString secondsPerPicture() const = 0;        // seconds per picture
    virtual QString picturesPerSecond() const = 0;        // pictures per second
    virtual QString outputFolder() const = 0;        // output folder
    virtual bool saveToChosenFolder() const = 0; // save to the folder in outputFolder
    virtual bool saveBesideFirstPicture() const = 0; // save beside the first picture
    virtual int quality() const = 0;
    virtual int qualityMaximum() const = 0;
    virtual int pictureCount() const = 0;
    virtual QString picture(int position) const = 0; // 1-based
};

// How the run reports back. Message boxes here have an OK button, no icon and the application title.
class RunReporter : public ErrorReporter
{
public:
    virtual void setProgressValue(int value) = 0; // clamped to 0..100 by the caller
    virtual int progressValue() const = 0;
    virtual void setProgressText(const QString& text) = 0;
    virtual QString progressText() const = 0;
    virtual void setPointer(WindowPointer pointer) = 0;
    virtual void showMessage(const QString& text) = 0;
    // Lets the window process its pending events, then returns.
    virtual void yield() = 0;
};
