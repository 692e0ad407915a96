// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// A block of memory for whole pictures, kept for many of them. Large blocks come straight from the kernel with
// transparent huge pages asked for: with 4 KiB pages every first touch of a fresh page is a fault, and a 4K frame
// takes thousands of them, which on a virtual machine costs more than decoding or encoding the frame. Small blocks
// come from the heap. The contents are undefined after a growth.
class HugePageBuffer
{
public:
    HugePageBuffer() = default;
    ~HugePageBuffer();
    HugePageBuffer(const HugePageBuffer&) = delete;
    HugePageBuffer& operator=(const HugePageBuffer&) = delete;

    // Makes room for at least size bytes, keeping the block when it is big enough already. Returns nullptr when
    // the memory cannot be had (the old block is gone then too).
    unsigned char* reserve(std::size_t size);

    unsigned char* data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }

private:
    void release();

    unsigned char* m_data = nullptr;
    std::size_t m_capacity = 0;
    void* m_mapping = nullptr; // the whole mapping when the block came from mmap
    std::size_t m_mappingSize = 0;
};
