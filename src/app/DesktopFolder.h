// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The default output folder: the user's desktop folder (as the XDG user folders name it) with a trailing
// "/", or the home folder when there is no desktop folder. Throws AppError when neither exists.
QString desktopFolder();
