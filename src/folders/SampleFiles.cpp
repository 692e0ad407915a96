// SPDX-License-Identifier: MIT
#include "folders/SampleFiles.h"

#include "folders/FolderWalk.h"

namespace SampleFiles {

namespace {

// Shifts every byte by the key's byte at the same place (the key repeats). Each result is a code from 1 to 255.
template <class Shift> QByteArray shifted(const QByteArray& bytes, const QByteArray& key, Shift shift)
{
    QByteArray out;
    out.reserve(bytes.size());
    qsizetype k = 0;
    for (const char c : bytes) {
        out.append(char(shift(int(uchar(c)), int(uchar(key.at(k))))));
        k = (k + 1) % key.size();
    }
    return out;
}

} // namespace

QString sampleFolder(const QString& programFolder)
{
    return programFolder + QStringLiteral("/Samples");
}

QString sampleListText(const QString& programFolder)
{
    QStringList paths;
    const QString prefix = sampleFolder(programFolder) + QLatin1Char('/');
    for (const QString& name : Folders::listFiles(sampleFolder(programFolder), QStringLiteral("*.*")))
        paths.append(prefix + name);
    return paths.join(QLatin1Char('|'));
}

QStringList samplePaths(const QString& sampleList)
{
    if (sampleList.isEmpty())
        return {};
    return sampleList.split(QLatin1Char('|'));
}

QString scrambleText(const QString& text, const QString& key)
{
    if (key.isEmpty())
        return text;
    const QByteArray out = shifted(text.toUtf8(), key.toUtf8(), [](int a, int k) {
        int v = a + k;
        if (v >= 256)
            v -= 255;
        return v;
    });
    return QString::fromLatin1(out);
}

QString unscrambleText(const QString& text, const QString& key)
{
    if (key.isEmpty())
        return text;
    // Each character of a scrambled text is one byte; anything above 255 did not come from scrambleText and is
    // taken as "?", which no stored list holds.
    const QByteArray bytes = text.toLatin1();
    const QByteArray plain = shifted(bytes, key.toUtf8(), [](int a, int k) {
        int v = a - k;
        if (v <= 0)
            v += 255;
        return v;
    });
    // Lists stored before names were kept as UTF-8 hold one Latin-1 code per character; they are seldom valid
    // UTF-8 once they hold a letter above 127, so what does not decode is read the old way.
    const QString decoded = QString::fromUtf8(plain);
    return decoded.toUtf8() == plain ? decoded : QString::fromLatin1(plain);
}

} // namespace SampleFiles
