#pragma once

#include <QString>

#include "ErrorReport.h"
#include "WindowPointer.h"

// What the run reads from the window, at the moment it needs it. The main window answers from its live
// controls; pictoreel-cli answers from its command line.
class RunInputs
{
public:
    virtual ~RunInputs() = default;

    virtual bool slowSelected() const = 0;    // Option1 (SLOW); otherwise FAST
    virtual QString text1() const = 0;        // seconds per picture
    virtual QString text2() const = 0;        // pictures per second
    virtual QString text3() const = 0;        // output folder
    virtual bool option3Selected() const = 0; // save to the folder in text3
    virtual bool option4Selected() const = 0; // save beside the first picture
    virtual int sliderValue() const = 0;
    virtual int sliderMaximum() const = 0;
    virtual int listCount() const = 0;
    virtual QString listText(int position) const = 0; // 1-based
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
