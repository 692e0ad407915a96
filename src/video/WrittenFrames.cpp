// SPDX-License-Identifier: MIT
#include "video/WrittenFrames.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kSliceNonIdr = 1;
constexpr int kSliceIdr = 5;

} // namespace

int WrittenFrames::update()
{
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
        return m_count;
    take(m_file.readAll());
    return m_count;
}

void WrittenFrames::take(const QByteArray& bytes)
{
    m_pending += bytes;
    qsizetype before = -1;
    // Each step passes over what it may and takes one item whose bytes are all there.
    while (m_pending.size() != before) {
        before = m_pending.size();
        step();
    }
}

void WrittenFrames::step()
{
    if (m_skip > 0) {
        const qsizetype passed = qsizetype(std::min<qint64>(m_skip, m_pending.size()));
        m_pending.remove(0, passed);
        m_skip -= passed;
        if (m_skip > 0)
            return;
    }
    const auto* data = reinterpret_cast<const uchar*>(m_pending.constData());
    switch (m_state) {
    case State::BoxHeader: {
        if (m_pending.size() < 8)
            return;
        const quint32 size = qFromBigEndian<quint32>(data);
        m_inMdat = m_pending.mid(4, 4) == "mdat";
        m_pending.remove(0, 8);
        if (size == 1)
            m_state = State::LargeSize;
        else if (m_inMdat) // its size is written last: the samples run to the end of the file
            m_state = State::NalLength;
        else
            m_skip = size >= 8 ? size - 8 : 0;
        return;
    }
    case State::LargeSize: {
        if (m_pending.size() < 8)
            return;
        const quint64 size = qFromBigEndian<quint64>(data);
        m_pending.remove(0, 8);
        m_state = m_inMdat ? State::NalLength : State::BoxHeader;
        if (!m_inMdat)
            m_skip = size >= 16 ? qint64(size - 16) : 0;
        return;
    }
    case State::NalLength:
        if (m_pending.size() < 4)
            return;
        m_nalLength = qFromBigEndian<quint32>(data);
        m_pending.remove(0, 4);
        if (m_nalLength < 2)
            m_skip = m_nalLength;
        else
            m_state = State::NalHeader;
        return;
    case State::NalHeader: {
        if (m_pending.size() < 2)
            return;
        const int type = data[0] & 0x1f;
        // first_mb_in_slice is the slice header's first field, ue(v): a leading 1 bit is 0, the picture's start.
        if ((type == kSliceNonIdr || type == kSliceIdr) && (data[1] & 0x80))
            ++m_count;
        m_pending.remove(0, 2);
        m_skip = m_nalLength - 2;
        m_state = State::NalLength;
        return;
    }
    }
}
