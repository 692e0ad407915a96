// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>

#include "video/VideoFormat.h"

class Dialogs;
class QComboBox;
class QLabel;
class SettingsStore;

// The "Video size" row of the window: the frame size (as the largest picture, or one of the fixed sizes), fit or
// fill, the colour of the bars beside a fitted picture (white, black, or any the user picks in the desktop's colour
// chooser), and the frames per second the pictures are held at (24, 25, 30, 50, 60). "As the largest picture" names
// the size it makes for the list as it stands, and the frame's caption too, warning when that size is more than TVs
// and phones play. Like the window's other choices, each is written to the settings store the moment it changes
// ("VideoSize", "Fill", "Background", "FrameRate") and read back by restore() at start-up; the run reads format() and
// framesPerSecond() when it starts.
class VideoFormatBox : public QGroupBox
{
    Q_OBJECT

public:
    VideoFormatBox(SettingsStore& settings, Dialogs& dialogs, QWidget* parent = nullptr);

    // The choices as shown.
    VideoFormat format() const;
    int framesPerSecond() const;
    // Takes the stored choices; a stored value that cannot be read leaves that choice at its default. A size or a
    // colour the lists do not offer (stored by hand, or by a later version) joins its list.
    void restore();

    QComboBox* sizeChoice() const { return m_size; }
    QComboBox* scalingChoice() const { return m_scaling; }
    QComboBox* backgroundChoice() const { return m_background; }
    // What the caption says after "Video size: ": "" for a fixed size or while no picture's size is known, the size
    // "As the largest picture" makes ("960 × 540"), or a warning when that is more than TVs and phones play, naming
    // the size for the shape of most pictures ("⚠ too large for TVs and phones: choose 3840 × 2160").
    QString note() const;

    // The list's largest picture as its header tells (invalid: none known) and the sizes of the pictures known,
    // for the shape most of them have.
    void showLargest(QSize largest, const QList<QSize>& pictures);
    // "As the largest picture (4096 × 4096)", as the first size shows it for that picture.
    static QString largestLabel(QSize largest);
    QComboBox* rateChoice() const { return m_rate; }

private:
    void save();
    int sizeIndex(QSize size);
    int backgroundIndex(quint32 rgb);
    void showBackgroundState();
    void showWarning();
    void backgroundChosen(int index);
    void layOutChoices();
    void changeEvent(QEvent* event) override;

    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    QComboBox* m_size;
    QComboBox* m_scaling;
    QComboBox* m_background;
    QSize m_largest; // the list's largest picture, brought within what H.264 takes
    QList<QSize> m_pictures;
    int m_backgroundShown = 0; // the bars' colour before "Other colour…" was picked
    QComboBox* m_rate;
    bool m_restoring = false;
};
