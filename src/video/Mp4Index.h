// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

// What a finished MP4 file's own index says of its first video track: how many samples (frames) it holds, the size
// and colour description in its sample description, its frame rate and the movie's duration. The index is the "moov"
// box, which the encoder writes at the front of the file (+faststart) or, without that, at its end; it is read without
// decoding anything and without starting a program, so a run can confirm its video at once (VideoCheck asks it before
// ffprobe).
class Mp4Index
{
public:
    struct Summary
    {
        int frames = 0;
        QSize size;
        double seconds = 0;         // 0 when the movie header gives no duration
        quint64 sampleBytes = 0;    // the track's samples' sizes, all told
        double framesPerSecond = 0; // 0 unless every sample lasts as long
        // "primaries/transfer/matrix/range" as ffprobe names them ("bt709/bt709/bt709/tv"; a code it has no name for
        // here as its number); "" without a colour description ("colr" of type "nclx").
        QString colour;
    };

    // std::nullopt when the file cannot be read, holds no index with a video track, or is cut short: a top-level box
    // that does not fit the file, or fewer bytes of media data than the track's samples take.
    static std::optional<Summary> read(const QString& path);
    // The same from the contents of a "moov" box.
    static std::optional<Summary> fromMovie(const QByteArray& movie);
};
