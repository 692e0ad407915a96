// SPDX-License-Identifier: MIT
#include "video/HugePageBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this the heap may well serve the block from memory the process has touched already.
constexpr std::size_t kMapThreshold = std::size_t(256) << 10;

} // namespace

HugePageBuffer::~HugePageBuffer()
{
    release();
}

void HugePageBuffer::release()
{
    if (m_mapping)
        ::munmap(m_mapping, m_mappingSize);
    else
        std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_mapping = nullptr;
    m_mappingSize = 0;
}

unsigned char* HugePageBuffer::reserve(std::size_t size)
{
    if (size <= m_capacity && m_data)
        return m_data;
    release();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer builds keep the heap, where an overrun past the end is caught.
    constexpr bool mapLarge = false;
#else
    constexpr bool mapLarge = true;
#endif
    if (mapLarge && size >= kMapThreshold && size <= SIZE_MAX - 2 * kHugePage) {
        // A huge-page boundary to start on and an end rounded up to one, so that every page of the block can be huge.
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        const std::size_t mappingSize = rounded + kHugePage;
        void* mapping = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED) {
            auto* aligned = reinterpret_cast<unsigned char*>(
                (reinterpret_cast<std::uintptr_t>(mapping) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1));
            // Advice only: where huge pages are switched off nothing changes.
            ::madvise(aligned, rounded, MADV_HUGEPAGE);
            m_mapping = mapping;
            m_mappingSize = mappingSize;
            m_data = aligned;
            m_capacity = rounded;
            return m_data;
        }
    }
    m_data = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    m_capacity = m_data ? size : 0;
    return m_data;
}
