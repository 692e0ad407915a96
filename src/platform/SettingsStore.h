// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class QSettings;

// The per-user store of named text values. Keys are found without regard to case; every write is on
// disk before save returns. The values live in an INI file in the user's configuration folder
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
    QString value(const QString& key, const QString& defaultValue) const;
    void save(const QString& key, const QString& text);
    // Whether the key has ever been written (an empty text counts as written).
    bool contains(const QString& key) const;

    QString fileName() const;

private:
    QString storedKey(const QString& key) const;

    QSettings* m_settings;
};

// The conversions the readers of the store apply to the stored texts.
namespace SettingValue {
// "True"/"False" in any letter case, or a number (0 is false, any other number true); nothing for other texts.
std::optional<bool> toBoolean(const QString& text);
// The longest leading part of the text that forms a decimal number, rounded to a whole number with halves
// going to the even neighbour; 0 when the text does not begin with a number. Saturates at the int range.
int toWholeNumber(const QString& text);
} // namespace SettingValue
