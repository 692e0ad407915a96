// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "external/Processes.h"

class RunReporter;

// The one owner of the progress bar during a run. The run, the frame sizer and the waits for the tools tell it
// what is going on; only this object writes the bar, through the reporter.
class RunProgress
{
public:
    static constexpr const char* kIdleText = "Progress Bar";

    explicit RunProgress(RunReporter& reporter);

    // Item `item` of `count` (from 1) has begun: the bar stands at item / count and shows the text.
    void showItem(int item, int count, const QString& text);
    void setText(const QString& text);
    // The bar's value, kept within 0..100.
    void setValue(double percent);
    int value() const { return m_value; }
    QString text() const { return m_text; }

    // The ticks of a long wait for the tool working on the current item, one of `count` items: from the 50th
    // poll on the text gains "Please wait.. <n>", and every 150 polls the value creeps on within the item's share.
    Processes::TickFunction waitTicks(int count);
    // After a wait: the item's own text again.
    void endWait();
    // The bar at rest: 0 and "Progress Bar".
    void reset();

private:
    void waitTick(int poll, int count, int startValue);

    RunReporter& m_reporter;
    int m_value = 0;
    QString m_text = QLatin1String(kIdleText);
    bool m_animated = false;
};
