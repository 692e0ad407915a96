#include "SettingsStore.h"

#include <QSettings>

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
    m_settings->beginGroup(kGroup);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    for (const QString& k : keys) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return k;
    }
    return QString();
}

QString SettingsStore::GetSetting(const QString& key, const QString& defaultValue) const
{
    const QString k = storedKey(key);
    if (k.isEmpty())
        return defaultValue;
    const QVariant v = m_settings->value(kGroup + QLatin1Char('/') + k);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void SettingsStore::SaveSetting(const QString& key, const QString& text)
{
    const QString k = storedKey(key);
    if (!k.isEmpty() && k != key)
        m_settings->remove(kGroup + QLatin1Char('/') + k);
    m_settings->setValue(kGroup + QLatin1Char('/') + key, text);
    m_settings->sync();
}
