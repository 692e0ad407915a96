#pragma once

#include <QString>

class QSettings;

// The per-user store of named text values. Keys are found without regard to case; every write is on
// disk before SaveSetting returns. The values live in an INI file in the user's configuration folder
// (XDG_CONFIG_HOME is honoured), organisation "Velmora", application "Pictoreel", group "Pictoreel".
class SettingsStore
{
public:
    // Uses the user's configuration folder.
    SettingsStore();
    // Uses the given INI file (tests).
    explicit SettingsStore(const QString& iniPath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored text, or the default when the key has never been written. An empty stored text is returned as is.
    QString GetSetting(const QString& key, const QString& defaultValue) const;
    void SaveSetting(const QString& key, const QString& text);

    QString fileName() const;

private:
    QString storedKey(const QString& key) const;

    QSettings* m_settings;
};
