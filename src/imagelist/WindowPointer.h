// SPDX-License-Identifier: MIT
#pragma once

// The main window's mouse pointer. It shows the window's state (a run, a folder scan going on); it never decides it.
enum class WindowPointer { Normal, Busy, Hand };
