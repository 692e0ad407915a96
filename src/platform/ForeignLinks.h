// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Links another user placed where others can write. In a folder that another user can write into (a group- or
// world-writable one, sticky or not, or one of another user's), that user can put a link in place of a picture or
// of a folder on its path, and so have our run read a file of ours they cannot read themselves (a private picture
// in their video), or write where they cannot (our video over one of ours). The kernel refuses to follow such a
// link in sticky world-writable folders only; we refuse it wherever others can write, as the kernel does there.
// Links of our own, or of the administrator, and links in folders only we can write keep working.
namespace ForeignLinks {

// The first such link on path (the file itself or a folder on its way, links within links too), named as the path
// leads to it; "" when there is none (or the path does not lead anywhere: that is told elsewhere).
QString firstOn(const QString& path);

// "<link> is a link placed by another user."
QString message(const QString& link);

} // namespace ForeignLinks
