// SPDX-License-Identifier: MIT
#pragma once

// The main window's mouse pointer states, with the values the work procedures compare.
enum class WindowPointer { Default = 0, Busy = 11, Hand = 99 };
