// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The order a file manager shows names in: case-insensitive, with runs of digits compared by value, so
// "img2" comes before "img10" and "Photo" sits beside "photo". Names that differ only in letter case or in
// leading zeros still get a fixed order, so sorting is stable from run to run.
namespace NaturalOrder {
int compare(const QString& a, const QString& b);
inline bool less(const QString& a, const QString& b)
{
    return compare(a, b) < 0;
}
} // namespace NaturalOrder
