// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "imagelist/WindowPointer.h"

// What the list operations need from the main window: its pointer (the busy guards read it),
// a way to keep the window alive during long scans, and the folder the program's files sit in.
class ListHost
{
public:
    virtual ~ListHost() = default;
    virtual WindowPointer pointer() const = 0;
    virtual void setPointer(WindowPointer pointer) = 0;
    virtual void yield() = 0;
    virtual QString programFolder() const = 0;
};
