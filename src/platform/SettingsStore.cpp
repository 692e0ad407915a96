// SPDX-License-Identifier: MIT
#include "platform/SettingsStore.h"

#include <QRegularExpression>
#include <QSettings>

#include <cfenv>
#include <cmath>
#include <limits>

namespace {
const QString kGroup = QStringLiteral("Pictoreel");
}

SettingsStore::SettingsStore()
    : m_settings(new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                               QStringLiteral("Pictoreel")))
{
}

SettingsStore::SettingsStore(const QString& iniPath) : m_settings(new QSettings(iniPath, QSettings::IniFormat)) {}

SettingsStore::~SettingsStore()
{
    delete m_settings;
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

// The INI backend compares keys by case; the store must not, so look the spelling up first.
QString SettingsStore::storedKey(const QString& key) const
{
    // childKeys lists only the keys of the current group, so the group is entered just for this
    // listing and left before the full-path reads and writes that follow.
    m_settings->beginGroup(kGroup);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    // The first spelling that matches wins: with both "Fps" and "FPS" in the file, whichever
    // childKeys lists first is the one read.
    for (const QString& k : keys) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return k;
    }
    return QString();
}

QString SettingsStore::value(const QString& key, const QString& defaultValue) const
{
    const QString k = storedKey(key);
    if (k.isEmpty())
        return defaultValue;
    const QVariant v = m_settings->value(kGroup + QLatin1Char('/') + k);
    // The INI format reads an unquoted value that holds commas, such as a,b, back as a list;
    // joining the list gives the text "a,b" again.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool SettingsStore::contains(const QString& key) const
{
    return !storedKey(key).isEmpty();
}

void SettingsStore::save(const QString& key, const QString& text)
{
    const QString k = storedKey(key);
    // Saving "width" when "Width" is stored removes "Width" first, so the file keeps one spelling,
    // the latest one given.
    if (!k.isEmpty() && k != key)
        m_settings->remove(kGroup + QLatin1Char('/') + k);
    m_settings->setValue(kGroup + QLatin1Char('/') + key, text);
    m_settings->sync();
}

namespace SettingValue {

std::optional<bool> toBoolean(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok || std::isnan(number))
        return std::nullopt;
    return number != 0.0;
}

int toWholeNumber(const QString& text)
{
    static const QRegularExpression leadingNumber(
        QStringLiteral("^\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = leadingNumber.match(text);
    // Traces: "12.5px" matches "12.5" and rounds to 12; "3e2 fps" gives 300; "-7.5" gives -8;
    // "px12" gives 0.
    if (!m.hasMatch())
        return 0;
    const QString number = m.captured(0).trimmed();
    bool ok = false;
    double value = number.toDouble(&ok);
    // Traces: "1e400" becomes HUGE_VAL and so INT_MAX, and "-1e400" becomes INT_MIN; an exponent
    // written with "e-" that is too small for a double gives 0.
    if (!ok) { // only an exponent beyond a double's range gets here
        if (number.contains(QLatin1String("e-"), Qt::CaseInsensitive))
            value = 0.0;
        else
            value = number.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL;
    }
    // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it.
    const int savedMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    // The caller's rounding mode is put back, so this conversion leaves other floating-point code
    // unaffected.
    std::fesetround(savedMode);
    // The range is checked in double before the cast, because casting an out-of-range double to
    // int is undefined. 3e9 therefore yields INT_MAX, and an infinity yields the matching bound.
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

} // namespace SettingValue
