#pragma once

// A buffer of megabytes written once from end to end (a long kept answer
// read from the store, the index of a long list) takes a page fault for
// each 4 KiB it touches first, and on a virtual machine those faults cost
// more than the copy itself. Asking the system for all of its pages at
// once, before it is written, or for pages of 2 MiB, spares them.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kivo {

// Buffers from a megabyte on are worth the calls below.
inline constexpr std::size_t kLargeBuffer = std::size_t(1) << 20;

// Huge pages are this long and lie at multiples of it.
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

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
    if (!data || size < kLargeBuffer)
        return;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (at + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (at + size) & ~(kPage - 1);
#ifdef MADV_HUGEPAGE
    const std::uintptr_t hugeBegin = (at + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t hugeEnd = (at + size) & ~(kHugePage - 1);
    if (hugeEnd > hugeBegin)
        madvise(reinterpret_cast<void *>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
#endif
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

// A text's buffer of `size` bytes (not made ready) that begins at a page
// boundary, its pages asked for at once (prefaultLargeBuffer): bytes read
// or written past the system's cache must lie on whole disk blocks.
inline QByteArray pageAlignedBuffer(qsizetype size)
{
    constexpr qsizetype kPage = 4096;
    QByteArray buffer(size + kPage, Qt::Uninitialized);
    // Removing from the front of a buffer of its own moves where it begins.
    buffer.remove(0, qsizetype((kPage - reinterpret_cast<quintptr>(buffer.constData()) % kPage) % kPage));
    buffer.truncate(size);
    prefaultLargeBuffer(buffer.data(), std::size_t(size));
    return buffer;
}

// Uninitialised memory for a buffer filled as it is read, whose length is
// only estimated beforehand (the index of a long list): its pages are
// touched only as it is written. From a megabyte on, it lies on whole huge
// pages and the system is asked to back it with them (Linux, where they
// are offered on request): a first touch then takes one fault per 2 MiB
// instead of one per 4 KiB. Throws std::bad_alloc. Given back with
// freeLargeBuffer and the same size.
inline void *allocateLargeBuffer(std::size_t size)
{
    if (size < kLargeBuffer)
        return ::operator new(size);
    const std::size_t whole = (size + kHugePage - 1) & ~(kHugePage - 1);
    void *data = ::operator new(whole, std::align_val_t(kHugePage));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(data, whole, MADV_HUGEPAGE);
#endif
    return data;
}

inline void freeLargeBuffer(void *data, std::size_t size) noexcept
{
    if (size < kLargeBuffer)
        ::operator delete(data);
    else
        ::operator delete(data, std::align_val_t(kHugePage));
}

} // namespace kivo
