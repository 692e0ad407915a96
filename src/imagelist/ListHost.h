// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "imagelist/MousePointer.h"

// What the list operations need from the main window: whether a run is going on (the busy guards ask), its
// pointer, and the folder the program's files sit in.
class ListHost
{
public:
    virtual ~ListHost() = default;
    virtual bool runInProgress() const = 0;
    virtual MousePointer pointer() const = 0;
    virtual void setPointer(MousePointer pointer) = 0;
    virtual QString programFolder() const = 0;
};
