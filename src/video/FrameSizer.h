// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

class CancelToken;
class RunProgress;
class RunReporter;

// Brings the numbered frames of a run to one size: the size of the frame with the largest area (the run
// makes it even), every other frame scaled with its shape kept, centred on white and rewritten at quality 100.
// Sizes are read from the files' headers; a frame is decoded once, and only when it needs redrawing.
//
// The redrawing itself runs on worker threads (one per core, at most two), a few frames ahead of the progress bar,
// while the calling thread shows each frame on the bar in turn and looks at the cancel. Each redrawn frame
// is written beside its file and takes the frame's name only when the bar reaches it, so a frame that cannot be
// redrawn still stops the work at that frame and the frames after it keep their size.
class FrameSizer
{
public:
    // frameFolder holds image1.jpg, image2.jpg, ...
    FrameSizer(const QString& frameFolder, RunReporter& reporter, RunProgress& progress);

    // Once the token is set, largestSize and resizeAll return at their next frame; the workers finish the frames in
    // hand (a frame at most each) and what they made goes. The caller tells a cancelled run by the token.
    void setCancel(const CancelToken* cancel) { m_cancel = cancel; }

    // Raises maxHeight x maxWidth to the size of the frame with the largest area among frames 1..count (the
    // earlier one on equal areas). A frame whose size cannot be read is reported (the application error report
    // of "GetImagesSizes") and adds no size.
    void largestSize(int count, int& maxHeight, int& maxWidth);

    // Redraws frames 1..count at maxWidth x maxHeight. A frame that has that size already is left as it is.
    // The progress value is frame / pictureCount * 100 (at most 100). Throws AppError when a frame cannot be read
    // or written; the frames after it keep their size.
    void resizeAll(int count, int maxHeight, int maxWidth, int pictureCount);

    // Where a picture of the given size is drawn in the target: scaled by the smaller of the two ratios, centred.
    static QRectF drawnRect(QSize picture, QSize target);
    // The same rectangle on whole pixels (edges rounded), so that no sliver of margin appears at a filled edge.
    static QRect pixelRect(const QRectF& drawn);

    // Frames rewritten by the last resizeAll.
    int redrawnCount() const { return m_redrawn; }
    // Why the last resizeAll stopped when the frame folder's disk was full ("No space left on device"), else "".
    const QString& diskFullReason() const { return m_diskFull; }

    // How many frames are redrawn at the same time; 0 means one per core, at most two (each costs a canvas).
    void setWorkerCount(int workers) { m_workers = workers; }

private:
    QString framePath(int number) const;
    bool cancelled() const;

    QString m_folder;
    RunReporter& m_reporter;
    RunProgress& m_progress;
    int m_redrawn = 0;
    int m_workers = 0;
    QString m_diskFull;
    const CancelToken* m_cancel = nullptr;
};
