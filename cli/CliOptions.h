// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "folders/PictureOrder.h"
#include "video/RunRequest.h"
#include "video/VideoFormat.h"

#include <optional>

class RawNameLinks;

// The command line of pictoreel-cli:
//   pictoreel-cli [--slow SECONDS | --fast PER_SECOND] [--quality 0-100] [--size WxH|NAME] [--fill]
//                 [--background white|black|#RRGGBB] [--output-dir DIR | --beside-first] [--output FILE]
//                 [--no-overwrite] [--all-pictures] [--sort name|taken|modified] [--end black|fade|hold] PICTURE...
struct CliOptions
{
    bool slow = true;
    QString seconds = QStringLiteral("3");                 // SLOW: seconds per picture (checked by the run)
    QString perSecond = QStringLiteral("1");               // FAST: pictures per second (checked by the run)
    int quality = 75;                                      // the window's slider value, 0..100
    VideoFormat format;                                    // as the largest picture, fitted on white unless given
    RunRequest::Ending ending = RunRequest::Ending::Black; // --end
    bool besideFirst = false;
    QString outputDir;                            // absolute; the current folder unless given
    QString output = QStringLiteral("video.mp4"); // the video's name, ".mp4" at its end; relative to the folder
    bool overwrite = true;                        // false: an existing file of that name stays, and the run fails
    bool allPictures = false;              // a folder gives every kind of picture the program reads, not its PNGs only
    std::optional<PictureOrder::Key> sort; // --sort: the pictures in that order instead of the order given
    QStringList pictures;                  // absolute paths, in the order given
    bool help = false;
    bool version = false;
    QString error;     // a usage error; empty when the line was understood
    QStringList notes; // what was left out of the folders given, and why: said before the run

    // The arguments as text for parse(), from their bytes (the program name first, as main() gets them). A
    // picture or folder whose name is not valid UTF-8 is given as a link with a plain name made by links; any
    // other argument that is not valid UTF-8 would reach the program changed, so it is refused (error).
    static QStringList textArguments(const QList<QByteArray>& rawArguments, RawNameLinks* links, QString* error);
    // Reads the arguments (the program name first). links, when given, makes stand-ins for the files in the
    // folders given whose names are not valid UTF-8; without, they are left out and named in notes.
    static CliOptions parse(const QStringList& arguments, RawNameLinks* links = nullptr);
    // Turns the PICTURE arguments into the run's list, in order. Relative paths are taken from the current folder;
    // a folder gives the PNG pictures of its tree (with allPictures, every picture the program reads), as the
    // window's folder button collects and screens them.
    static QStringList collectPictures(const QStringList& arguments, RawNameLinks* links, QString* error,
                                       QStringList* notes, bool allPictures = false);
    static QString usage();

private:
    // The PICTURE arguments into pictures (collected, sorted), or why not into error.
    void takePictures(const QStringList& positional, RawNameLinks* links);
    // --sort: pictures in the order asked, and a note for those placed by their file's time.
    void sortPictures();
    // With --beside-first and a first picture reached through a link: the folder of the file it stands for.
    void takeFolderOfLinkedFirstPicture(const RawNameLinks& links);
};
