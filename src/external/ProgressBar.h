// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The progress bar as the waits see it: a value from 0 to 100 and a text shown on the bar.
class ProgressBar
{
public:
    virtual ~ProgressBar() = default;
    virtual int value() const = 0;
    virtual void setValue(int value) = 0; // the bar keeps values within 0..100
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};
