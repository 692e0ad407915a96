// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>

#include "video/VideoFormat.h"

class QComboBox;
class SettingsStore;

// The "Video size" row of the window: the frame size (as the largest picture, or one of the fixed sizes), fit or
// fill, the colour of the bars beside a fitted picture, and the frames per second the pictures are held at (24, 25,
// 30, 50, 60). Like the window's other choices, each is written to the settings store the moment it changes
// ("VideoSize", "Fill", "Background", "FrameRate") and read back by restore() at start-up; the run reads format() and
// framesPerSecond() when it starts.
class VideoFormatBox : public QGroupBox
{
    Q_OBJECT

public:
    VideoFormatBox(SettingsStore& settings, QWidget* parent = nullptr);

    // The choices as shown.
    VideoFormat format() const;
    int framesPerSecond() const;
    // Takes the stored choices; a stored value that cannot be read leaves that choice at its default. A size or a
    // colour the lists do not offer (stored by hand, or by a later version) joins its list.
    void restore();
    // Lays the lists out larger for a large desktop font (the window's scale).
    void setScale(qreal scale);

    QComboBox* sizeChoice() const { return m_size; }
    QComboBox* scalingChoice() const { return m_scaling; }
    QComboBox* backgroundChoice() const { return m_background; }
    QComboBox* rateChoice() const { return m_rate; }

private:
    void save();
    int sizeIndex(QSize size);
    int backgroundIndex(quint32 rgb);
    void showBackgroundState();
    void resizeEvent(QResizeEvent* event) override;
    void layOutChoices();

    SettingsStore& m_settings;
    QComboBox* m_size;
    QComboBox* m_scaling;
    QComboBox* m_background;
    QComboBox* m_rate;
    bool m_restoring = false;
    qreal m_scale = 1.0;
};
