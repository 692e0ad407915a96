// SPDX-License-Identifier: MIT
#include "folders/SampleFiles.h"

#include "folders/FolderWalk.h"

namespace SampleFiles {

namespace {

int latin1Code(QChar c)
{
    return c.unicode() <= 0xFF ? int(c.unicode()) : int('?');
}

template <class Shift>
QString shifted(const QString& text, const QString& key, const std::function<void()>& yield, Shift shift)
{
    if (key.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype k = 0;
    for (const QChar c : text) {
        if (yield)
            yield();
        out.append(QChar(char16_t(shift(latin1Code(c), latin1Code(key.at(k))))));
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

QString scrambleText(const QString& text, const QString& key, const std::function<void()>& yield)
{
    return shifted(text, key, yield, [](int a, int k) {
        int v = a + k;
        if (v >= 256)
            v -= 255;
        return v;
    });
}

QString unscrambleText(const QString& text, const QString& key, const std::function<void()>& yield)
{
    return shifted(text, key, yield, [](int a, int k) {
        int v = a - k;
        if (v <= 0)
            v += 255;
        return v;
    });
}

} // namespace SampleFiles
