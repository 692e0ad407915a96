// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class ErrorTrap;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class SettingsStore;

// The window's controls whose state the settings file keeps.
struct WindowOptionControls
{
    QLineEdit* secondsPerPicture = nullptr;
    QLineEdit* picturesPerSecond = nullptr;
    QRadioButton* slow = nullptr;
    QRadioButton* fast = nullptr;
    QRadioButton* chosenFolder = nullptr;
    QRadioButton* firstPictureFolder = nullptr;
    QLineEdit* outputFolder = nullptr;
    QSlider* quality = nullptr;
    QGroupBox* qualityGroup = nullptr; // its title shows the quality
    QGroupBox* folderGroup = nullptr;  // enabled while the chosen folder is the option
};

// Binds the window's options to the settings file: restored while the window loads, stored again at every change
// (every keystroke, every click). The keys are those stored files have always used.
class WindowSettings : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kSecondsPerPictureKey = "Text1";
    static constexpr const char* kPicturesPerSecondKey = "Text2";
    static constexpr const char* kSlowKey = "Option1";
    static constexpr const char* kFastKey = "Option2";
    static constexpr const char* kChosenFolderKey = "Option3";
    static constexpr const char* kFirstPictureFolderKey = "Option4";
    static constexpr const char* kOutputFolderKey = "Local Folder";
    static constexpr const char* kQualityKey = "Quality";

    // From now on every change of a control is stored.
    WindowSettings(SettingsStore& settings, const WindowOptionControls& controls, QObject* parent = nullptr);

    // Restores the options, each on its own line of the window's load report (114 to 132): a value that cannot be
    // read is reported and its control keeps its design state.
    void restore(ErrorTrap& trap);

private:
    void restoreBoolean(QRadioButton* option, const char* key, const QString& defaultValue);
    void storeDelayMode();
    void storeSaveOption();
    void storeQuality();

    SettingsStore& m_settings;
    WindowOptionControls m_controls;
};
