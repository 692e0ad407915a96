// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The frames an encoder has written into an MP4 file so far, counted in the file while it grows: the H.264 pictures in
// its "mdat" box, one slice that begins a picture (first_mb_in_slice 0) each. The encoder's own progress stops while
// it writes out the dozens of frames it holds back for its look-ahead (ffmpeg reports nothing while it drains the
// encoder); the file tells them one by one.
class WrittenFrames
{
public:
    explicit WrittenFrames(QString path) : m_file(std::move(path)) {}

    // Reads what was added since the last call; the pictures counted so far. 0 until the file is there.
    int update();
    // Counts the pictures in the next bytes of the file, given in any pieces.
    void take(const QByteArray& bytes);
    int count() const { return m_count; }

private:
    enum class State { BoxHeader, LargeSize, NalLength, NalHeader };

    void step();

    QFile m_file;
    QByteArray m_pending; // bytes not yet looked at
    State m_state = State::BoxHeader;
    qint64 m_skip = 0;       // bytes to pass over before the next item
    quint32 m_nalLength = 0; // of the unit whose header comes next
    bool m_inMdat = false;   // the 64-bit size read next is the mdat box's
    int m_count = 0;
};
