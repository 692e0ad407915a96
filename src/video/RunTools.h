// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The tools of a run: the encoder ffmpeg from PATH, the converter pictoreel-convert beside the program, and the
// black picture carried inside the program from which SLOW videos get their closing frame.
class RunTools
{
public:
    static constexpr const char* kConverterName = "pictoreel-convert";
    static constexpr const char* kEncoderName = "ffmpeg";

    // Whether SLOW videos close on a black frame: they do in every 64-bit build (every Linux build this program
    // ships), as they always have on 64-bit systems; a 32-bit build leaves the end frame out.
    static bool slowVideosEndOnBlack();
    // The picture the end frame is made from: a 128 x 128 BMP, 8 bits per pixel with a palette, every pixel
    // palette entry 0 (black).
    static QByteArray endFramePicture();
    // The converter's path in the program folder.
    static QString converterPath(const QString& programFolder);
    // The encoder's full path found on PATH, or "" when there is none.
    static QString findEncoder(const QString& name = QLatin1String(kEncoderName));
};
