// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What ffprobe says of a video's first video stream; frames are counted by decoding.
struct VideoProbe
{
    QString codec, pixFmt, rate;
    int width = 0, height = 0, frames = 0;
    double duration = 0;
};

inline VideoProbe probeVideo(const QString& video)
{
    QProcess p;
    // "file:" keeps names that look like another protocol or an option what they are.
    p.start(QStringLiteral("ffprobe"),
            {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
             "stream=codec_name,pix_fmt,width,height,nb_read_frames,r_frame_rate:format=duration", "-of",
             "default=nw=1", QStringLiteral("file:") + video});
    p.waitForFinished(60000);
    VideoProbe r;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("codec_name"))
            r.codec = value;
        else if (key == QLatin1String("pix_fmt"))
            r.pixFmt = value;
        else if (key == QLatin1String("r_frame_rate"))
            r.rate = value;
        else if (key == QLatin1String("width"))
            r.width = value.toInt();
        else if (key == QLatin1String("height"))
            r.height = value.toInt();
        else if (key == QLatin1String("nb_read_frames"))
            r.frames = value.toInt();
        else if (key == QLatin1String("duration"))
            r.duration = value.toDouble();
    }
    return r;
}
