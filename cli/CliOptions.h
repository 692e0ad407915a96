// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The command line of pictoreel-cli:
//   pictoreel-cli [--slow SECONDS | --fast PER_SECOND] [--quality 0-100] [--output-dir DIR | --beside-first] PICTURE...
struct CliOptions
{
    bool slow = true;
    QString seconds = QStringLiteral("3");   // SLOW: seconds per picture (checked by the run)
    QString perSecond = QStringLiteral("1"); // FAST: pictures per second (checked by the run)
    int quality = 75;                        // the window's slider value, 0..100
    bool besideFirst = false;
    QString outputDir;    // absolute; the current folder unless given
    QStringList pictures; // absolute paths, in the order given
    bool help = false;
    bool version = false;
    QString error; // a usage error; empty when the line was understood

    // Why the raw arguments cannot be used ("" when they can): a name that is not valid UTF-8 text would reach
    // the program changed, and so name another file or none.
    static QString undecodableArgument(const QList<QByteArray>& rawArguments);
    // Reads the arguments (the program name first, as main() gets them).
    static CliOptions parse(const QStringList& arguments);
    // Turns the PICTURE arguments into the run's list, in order. Relative paths are taken from the current folder;
    // a folder gives the PNG pictures of its tree, as the window's folder button collects them.
    static QStringList collectPictures(const QStringList& arguments, QString* error);
    static QString usage();
};
