// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>

#include <memory>

#include "video/PartialVideo.h"
#include "video/StageResult.h"

class EncoderProgress;
class FrameFeeder;
class Processes;
class QProcess;
class RunProgress;
class WorkFolder;

// The encoder of one run: the partial video (PartialVideo), the encoder script jpg2avi.sh in the run's folder and
// the sh and ffmpeg it starts, and, for an encoder that starts before the frames are made, the frame pipe and the
// thread that feeds it (FrameFeeder).
//
// Its life: reserve() the partial video once the video's folder is known; then startStream() before the conversion,
// feed() each frame (raw 4:2:0 pixels) as the run settles it and finishStream() once all are made; place() moves the
// finished video over video.mp4. Whatever ends without place() (a failure, a cancel, the run stopped) leaves
// nothing: the encoder is ended, the partial video's folder and the script, pipe and link are removed.
class VideoEncoder
{
public:
    struct Settings
    {
        QString encoder;     // the encoder's full path
        QString rate;        // as the encoder reads it ("25"; frame files: "1/3", "5")
        QString keyframes;   // on the frame pipe: the encoder's -force_key_frames, a keyframe where each picture begins
        int quality = 8;     // the encoder's quality number
        QString videoPath;   // video.mp4 as the user knows it
        bool replace = true; // false: a file that took the video's name meanwhile stays, and the video is not placed
    };

    // runFolder is the run's own folder: the script, its frame pipe and its log are there.
    VideoEncoder(Processes& processes, RunProgress& progress, const WorkFolder& runFolder, Settings settings);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Makes the partial video's folder beside the video. Stopped when the folder takes no new file.
    StageResult reserve();

    // Starts the encoder on the frame pipe, for raw frames of frameSize, at most `capacity` of them waiting for it.
    // Stopped, with why, when the pipe or the script cannot be made or the encoder cannot start.
    StageResult startStream(QSize frameSize, int capacity);
    // Hands the next frame to the encoder `repeats` times (a picture held for that many frames), waiting while it is
    // behind (the cancel looked at meanwhile). False when the frame was not taken: the run was cancelled, or the
    // encoder has ended (finishStream tells why).
    bool feed(const QByteArray& frame, int repeats = 1);
    // The frames of `frames` the encoder has written out so far (0 before it has started).
    qint64 framesWritten(qint64 frames);
    // Ends the encoder and removes what it wrote.
    void abandonStream();
    // Ends the encoder's input and follows it to its end: Done when it made the video of every frame fed (frames
    // counts each repeat).
    StageResult finishStream(int frames);

    // The finished video where a reader (the prober) finds it before it is put in place.
    QString partialPath() const { return m_partial.encoderFolder() + QLatin1Char('/') + PartialVideo::kFileName; }
    // Renames the finished video over videoPath. Done when it is in place: at videoPath, or, when that name was
    // taken meanwhile by a file that is not to be replaced, at the next free name beside it (placedPath()).
    StageResult place();
    QString placedPath() const { return m_placedPath; }

private:
    static QString parentDeathGuard();
    StageResult writeScript(QSize frameSize, int* scriptFd);
    std::unique_ptr<QProcess> startScript(int scriptFd, qint32* failure) const;
    StageResult ended(qint32 code);
    QString outputName();
    void removeWorkFiles() const;

    Processes& m_processes;
    RunProgress& m_progress;
    const WorkFolder& m_runFolder;
    Settings m_settings;
    QString m_videoFolder;
    QString m_encoderOutput; // the video as the script names it
    QString m_placedPath;
    PartialVideo m_partial;
    std::unique_ptr<QProcess> m_script; // the encoder on the frame pipe while it runs
    std::unique_ptr<FrameFeeder> m_feeder;
    std::unique_ptr<EncoderProgress> m_written; // the encoder's progress file, for the frames written
    int m_scriptFd = -1;
};
