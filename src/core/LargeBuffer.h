#pragma once

// A buffer of megabytes written once from end to end (a long kept answer
// read from the store) takes a page fault for each 4 KiB it touches first,
// and on a virtual machine those faults cost more than the copy itself.
// Asking the system for all of its pages at once, before it is written, in
// pages of 2 MiB where it gives them, spares them.

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kivo {

// Has the system give the whole pages of a buffer about to be written in
// one call, the whole 2 MiB stretches of it as huge pages (Linux 5.14 and
// later; elsewhere, or for a buffer shorter than a megabyte, nothing happens
// and the pages come as the buffer is written).
inline void prefaultLargeBuffer(void *data, std::size_t size)
{
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    constexpr std::uintptr_t kPage = 4096;
    if (!data || size < (std::size_t(1) << 20))
        return;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (at + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (at + size) & ~(kPage - 1);
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t hugeBegin = (at + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t hugeEnd = (at + size) & ~(kHuge - 1);
    if (hugeEnd > hugeBegin)
        madvise(reinterpret_cast<void *>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace kivo
