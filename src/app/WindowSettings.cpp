// SPDX-License-Identifier: MIT
#include "app/WindowSettings.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <optional>

#include "app/DesktopFolder.h"
#include "core/AppError.h"
#include "core/ErrorReport.h"
#include "platform/SettingsStore.h"

namespace {

// Setting keys are Latin-1 constants from the header, and SettingsStore takes them as QString.
QString key(const char* name)
{
    return QLatin1String(name);
}

// Booleans are stored as the words True and False. restoreBoolean reads them back through
// SettingValue::toBoolean, which gives no value for text it cannot read.
QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Puts a value into an option button the way the form's own option buttons take it: selecting raises the
// button's click; clearing removes the selection without a click and may leave the group with none.
void setOptionValue(QRadioButton* option, bool selected)
{
    // Checking an auto-exclusive button clears its sibling. The sibling's toggled(false) is
    // ignored, because the constructor's handlers act only on true.
    if (selected) {
        option->setChecked(true);
    } else if (option->isChecked()) {
        // Qt refuses to uncheck a checked auto-exclusive button directly, so exclusivity is
        // switched off for this one call and switched back on afterwards.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}

// For example, 75 gives "Output Quality = 75".
QString qualityTitle(int quality)
{
    return QStringLiteral("Output Quality = ") + QString::number(quality);
}

} // namespace

WindowSettings::WindowSettings(SettingsStore& settings, const WindowOptionControls& controls, QObject* parent)
    : QObject(parent), m_settings(settings), m_controls(controls)
{
    // An option button's click is its becoming selected, by the user or by code.
    const auto onSelected = [this](QRadioButton* option, void (WindowSettings::*store)()) {
        // A click in an exclusive pair raises toggled(false) on the button left and toggled(true)
        // on the one chosen. Acting only on true stores the pair once, after both buttons have
        // their new states.
        connect(option, &QRadioButton::toggled, this, [this, store](bool on) {
            if (on)
                (this->*store)();
        });
    };
    // Both buttons of a pair share one store method, which writes both keys from their current
    // states.
    onSelected(m_controls.slow, &WindowSettings::storeDelayMode);
    onSelected(m_controls.fast, &WindowSettings::storeDelayMode);
    onSelected(m_controls.chosenFolder, &WindowSettings::storeSaveOption);
    onSelected(m_controls.firstPictureFolder, &WindowSettings::storeSaveOption);
    // Text is saved on every textChanged, so every keystroke and every setText that changes the
    // text is written at once.
    connect(m_controls.secondsPerPicture, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.save(key(kSecondsPerPictureKey), text); });
    connect(m_controls.picturesPerSecond, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.save(key(kPicturesPerSecondKey), text); });
    connect(m_controls.outputFolder, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.save(key(kOutputFolderKey), text); });
    connect(m_controls.quality, &QSlider::valueChanged, this, &WindowSettings::storeQuality);
}

// The store signals are already connected, so a restored value that changes a control is written
// straight back through them. Each option is its own trap step: a throw is reported under that
// step's number, and the steps after it still run.
void WindowSettings::restore(ErrorTrap& trap)
{
    const WindowOptionControls& c = m_controls;
    trap.line(114,
              [&] { c.secondsPerPicture->setText(m_settings.value(key(kSecondsPerPictureKey), QStringLiteral("3"))); });
    trap.line(116,
              [&] { c.picturesPerSecond->setText(m_settings.value(key(kPicturesPerSecondKey), QStringLiteral("1"))); });
    trap.line(118, [&] { restoreBoolean(c.slow, kSlowKey, QStringLiteral("1")); });
    trap.line(120, [&] { restoreBoolean(c.fast, kFastKey, QStringLiteral("0")); });
    trap.line(122, [&] {
        // The desktop is looked for only when no folder was ever stored, so a stored folder is never lost
        // to a missing desktop.
        const QString folderKey = key(kOutputFolderKey);
        c.outputFolder->setText(m_settings.contains(folderKey) ? m_settings.value(folderKey, QString())
                                                               : desktopFolder());
    });
    trap.line(124, [&] {
        // setValue would clamp a value outside the slider's range. Instead it is reported as error
        // 380, and the slider keeps the value it had.
        const int quality = SettingValue::toWholeNumber(m_settings.value(key(kQualityKey), QStringLiteral("75")));
        if (quality < c.quality->minimum() || quality > c.quality->maximum())
            throw AppError(QStringLiteral("Invalid property value"), 380);
        c.quality->setValue(quality);
    });
    // The title is taken from the slider's actual value, so it is correct even when the step above
    // failed or setValue changed nothing and raised no valueChanged.
    trap.line(126, [&] { c.qualityGroup->setTitle(qualityTitle(c.quality->value())); });
    trap.line(128, [&] { restoreBoolean(c.chosenFolder, kChosenFolderKey, QStringLiteral("1")); });
    trap.line(130, [&] { restoreBoolean(c.firstPictureFolder, kFirstPictureFolderKey, QStringLiteral("0")); });
    // storeSaveOption runs only when a button turns on, which does not happen if the restored
    // button was already checked. This step sets the group's state either way.
    trap.line(132, [&] { c.folderGroup->setEnabled(c.chosenFolder->isChecked()); });
}

void WindowSettings::restoreBoolean(QRadioButton* option, const char* name, const QString& defaultValue)
{
    // The default text is used only when the key is missing. Unreadable text raises error 13 and
    // leaves the button untouched.
    const std::optional<bool> value = SettingValue::toBoolean(m_settings.value(key(name), defaultValue));
    if (!value)
        throw AppError(QStringLiteral("Type mismatch"), 13);
    setOptionValue(option, *value);
}

void WindowSettings::storeDelayMode()
{
    // Both keys are written every time, so the file holds the pair's current states and not just
    // the newly selected one.
    m_settings.save(key(kSlowKey), boolText(m_controls.slow->isChecked()));
    m_settings.save(key(kFastKey), boolText(m_controls.fast->isChecked()));
}

void WindowSettings::storeSaveOption()
{
    m_settings.save(key(kChosenFolderKey), boolText(m_controls.chosenFolder->isChecked()));
    m_settings.save(key(kFirstPictureFolderKey), boolText(m_controls.firstPictureFolder->isChecked()));
    // The folder group is enabled only while the chosen-folder option is selected.
    m_controls.folderGroup->setEnabled(m_controls.chosenFolder->isChecked());
}

void WindowSettings::storeQuality()
{
    m_controls.qualityGroup->setTitle(qualityTitle(m_controls.quality->value()));
    // Stored as decimal text, which restore reads back with toWholeNumber.
    m_settings.save(key(kQualityKey), QString::number(m_controls.quality->value()));
}
