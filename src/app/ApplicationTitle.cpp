// SPDX-License-Identifier: MIT
#include "app/ApplicationTitle.h"

namespace {
// A function-local static, created on first use, holds the one title that get and set share.
QString& title()
{
    static QString t = QStringLiteral("Pictoreel");
    return t;
}
} // namespace

namespace ApplicationTitle {

QString get()
{
    return title();
}

void set(const QString& t)
{
    title() = t;
}

QString fromProductName(const QString& productName)
{
    QString result = productName;
    bool cutOnce = false;
    // cutOnce forces the first cut even for a short name, so "A B C" becomes "A B"; a name with no
    // space left stops the loop at once.
    while (!cutOnce || result.size() > 40) {
        const qsizetype space = result.lastIndexOf(QLatin1Char(' '));
        if (space < 0)
            break;
        result.truncate(space);
        cutOnce = true;
    }
    return result;
}

} // namespace ApplicationTitle
