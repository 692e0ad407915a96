// SPDX-License-Identifier: MIT
#include "folders/NaturalOrder.h"

namespace {

bool isDigit(QChar c)
{
    // Only the ASCII digits '0' to '9' count, so other Unicode digits are compared as ordinary
    // characters.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

namespace NaturalOrder {

int compare(const QString& a, const QString& b)
{
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    int zeroTieBreak = 0; // fewer leading zeros first, used only when everything else is equal
    while (i < na && j < nb) {
        // Both sides start a digit run here: leading zeros are skipped, then the longer
        // significant run is the larger number, so "img2" against "img10" compares lengths 1 and 2
        // and returns -1 without looking at the digits.
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype zi = i;
            while (zi < na && a[zi] == u'0')
                ++zi;
            qsizetype zj = j;
            while (zj < nb && b[zj] == u'0')
                ++zj;
            qsizetype ei = zi;
            while (ei < na && isDigit(a[ei]))
                ++ei;
            qsizetype ej = zj;
            while (ej < nb && isDigit(b[ej]))
                ++ej;
            const qsizetype lenA = ei - zi;
            const qsizetype lenB = ej - zj;
            if (lenA != lenB)
                return lenA < lenB ? -1 : 1;
            // Runs of equal length compare digit by digit, which matches their numeric order.
            for (qsizetype k = 0; k < lenA; ++k) {
                if (a[zi + k] != b[zj + k])
                    return a[zi + k] < b[zj + k] ? -1 : 1;
            }
            // Only the first run whose zero counts differ is recorded: "a007" against "a7" has 2
            // against 0 leading zeros, so it gives 1 if nothing else differs.
            if (zeroTieBreak == 0 && (zi - i) != (zj - j))
                zeroTieBreak = (zi - i) < (zj - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Outside digit runs each UTF-16 unit is case-folded before comparison, so "Photo" and
        // "photo" match at this stage.
        const char16_t ca = a[i].toCaseFolded().unicode();
        const char16_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter sorts first.
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    if (zeroTieBreak != 0)
        return zeroTieBreak;
    // Same name apart from letter case: upper case first, as a plain code comparison gives.
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : (a == b ? 0 : 1);
}

} // namespace NaturalOrder
