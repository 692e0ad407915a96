// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The file the encoder fills, created empty under a new hidden name (".video-<random>.mp4") in the video's folder.
// Unlike a temporary file it gets the permissions of an ordinary new file, which the finished video keeps. Unless
// kept, it is removed again, also when the folder was moved meanwhile: the open descriptor still leads to it.
class PartialVideo
{
public:
    PartialVideo() = default;
    PartialVideo(const PartialVideo&) = delete;
    PartialVideo& operator=(const PartialVideo&) = delete;
    ~PartialVideo() { discard(); }

    // Creates a new file in folder; false with the reason in error when none can be made.
    bool reserve(const QString& folder, QString* error);
    QString path() const { return m_path; }
    // The file became the video: it stays.
    void keep();
    // Removes the file if it is still the one this object made.
    void discard();

private:
    int m_fd = -1;
    QString m_path;
};
