// SPDX-License-Identifier: MIT
#pragma once

// The run as a whole, with the real converter and a recording stand-in for ffmpeg (which then runs the real
// one): input checks, the lock, numbering without gaps, the closing frame, the success test, clearing up.
//
// The test is spread over files by topic: tst_videorun_inputs.cpp (input checks, the lock, the output folder,
// names), tst_videorun_run.cpp (whole runs and a failing encoder), tst_videorun_converters.cpp (converters side by
// side, dying or killed, pictures that changed), tst_videorun_streaming.cpp (frames streamed to the encoder, the
// bar, cancelling, stages without a place), tst_videorun_durations.cpp (pictures held for times of their own),
// tst_videorun_endings.cpp (how a video ends). The sandbox and the helpers are in tst_videorun_support.cpp.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

#include "RunFakes.h"
#include "TestFiles.h"
#include "VideoProbe.h"
#include "WorkFolderLock.h"
#include "external/CancelToken.h"
#include "video/VideoRun.h"

void writeExecutable(const QString& path, const QByteArray& content);

class TestVideoRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir* m_dir = nullptr;
    QString m_work, m_out, m_pics, m_record;
    FakeInputs m_inputs;
    RunEnvironment m_env;

    QString picture(const QString& name, int w, int h, int seed);
    QString corrupt(const QString& name);
    // ffmpeg behind a recorder of its arguments and of the frames it finds.
    void recordingEncoder();
    QStringList recorded(const char* name) const;
    // The decoded frames' checksums, in order.
    static QStringList frameSums(const QString& video);
    // The average PSNR (all planes) of one video against another of the same size and length.
    static double averagePsnr(const QString& video, const QString& reference);
    // This test's child processes still there (by their name, cut to 15 bytes as the kernel keeps it, when given).
    static QList<pid_t> childProcesses(const QByteArray& name = {});
    // Everything in the folder, folders and hidden entries too: what a run left.
    static QStringList allIn(const QString& folder);
    QStringList filesIn(const QString& folder) const;
    // After run(): the rate and quality as ffmpeg got them, the folders cleared up, and what the bar showed.
    void checkRunEnd(const RecordingReporter& reporter, int frames, const QString& rate, const QString& q);

private slots:
    void initTestCase();

    void init();
    void cleanup();

    void refusedInput_data();
    void refusedInput();

    void startWhileBusyDoesNothing();

    void secondProgramIsTurnedAway();

    void run_data();
    void run();

    void outputFolderFromHome();

    void failedEncoderKeepsThePreviousVideo();

    void parallelConversionKeepsListOrder_data();
    void parallelConversionKeepsListOrder();

    void converterDyingWithinAPicture_data();
    void converterDyingWithinAPicture();

    void barFollowsTheFramesWritten();

    void streamedAsTheFramesFilesMakeIt_data();
    void streamedAsTheFramesFilesMakeIt();

    void encoderFailingWhileFed();

    void pictureWhoseHeaderLied();

    void converterKilledMidStream();

    void cancelWhileStreaming();

    void allPicturesCorrupt();

    void stageWithoutAPlaceStopsTheRun_data();
    void stageWithoutAPlaceStopsTheRun();

    void cancelDuringFrameSizing();

    void missingEncoderConvertsNothing();

    void namesThatLookLikeShellText();

    void picturesHeldForTheirOwnTimes_data();
    void picturesHeldForTheirOwnTimes();

    void durationOutOfRange();

    void endings_data();
    void endings();

    void fadeStepsTowardBlack();
};
