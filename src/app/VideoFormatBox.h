// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>

#include "video/RunRequest.h"
#include "video/VideoFormat.h"

class QComboBox;
class SettingsStore;

// The "Video size" row of the window: the frame size (as the largest picture, or one of the fixed sizes), fit or
// fill, the colour of the bars beside a fitted picture, and how the video ends (on black, a fade to black, the last
// picture held). Like the window's other choices, each is written to the settings store the moment it changes
// ("VideoSize", "Fill", "Background", "EndWith") and read back by restore() at start-up; the run reads format()
// and ending() when it starts.
class VideoFormatBox : public QGroupBox
{
    Q_OBJECT

public:
    VideoFormatBox(SettingsStore& settings, QWidget* parent = nullptr);

    // The choices as shown.
    VideoFormat format() const;
    RunRequest::Ending ending() const;
    // The run's part of these choices: the format and the end.
    void fillRequest(RunRequest& request) const
    {
        request.format = format();
        request.ending = ending();
    }
    // Takes the stored choices; a stored value that cannot be read leaves that choice at its default. A size or a
    // colour the lists do not offer (stored by hand, or by a later version) joins its list.
    void restore();
    // Lays the lists out larger for a large desktop font (the window's scale).
    void setScale(qreal scale);

    QComboBox* sizeChoice() const { return m_size; }
    QComboBox* scalingChoice() const { return m_scaling; }
    QComboBox* backgroundChoice() const { return m_background; }
    QComboBox* endingChoice() const { return m_ending; }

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
    QComboBox* m_ending;
    bool m_restoring = false;
    qreal m_scale = 1.0;
};
