// SPDX-License-Identifier: MIT
#pragma once

// The mouse pointer over the main window: the arrow, the busy pointer while a run or a folder read goes on, or the
// hand over the list buttons. It shows the window's state; it never decides it.
enum class MousePointer { Normal, Busy, Hand };
