/*
 * Replaces the global new and delete operators so that one atomic counter follows the bytes
 * currently held. Allocation adds the block's usable size and release subtracts the same figure,
 * so a matched pair leaves the counter where it was. Memory taken from malloc directly is not
 * counted.
 */
#include "HeapCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
std::atomic<std::int64_t> live { 0 };

void* allocate (std::size_t size)
{
    // malloc may return null for size 0, which would look like a failure here, so one byte is
    // asked for instead.
    if (void* p = std::malloc (size == 0 ? 1 : size))
    {
        // The usable size can exceed the request, but it is the one figure that release can find
        // again from the pointer alone.
        live.fetch_add (static_cast<std::int64_t> (malloc_usable_size (p)), std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a multiple of the alignment: 70 bytes at 32 become (70 + 31) / 32 * 32 =
    // 96.
    if (void* p = std::aligned_alloc (align, (std::max<std::size_t> (size, 1) + align - 1) / align * align))
    {
        live.fetch_add (static_cast<std::int64_t> (malloc_usable_size (p)), std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    // The size has to be read before the block is freed.
    live.fetch_sub (static_cast<std::int64_t> (malloc_usable_size (p)), std::memory_order_relaxed);
    std::free (p);
}
} // namespace

namespace benchheap
{
std::int64_t liveBytes() noexcept { return live.load (std::memory_order_relaxed); }
} // namespace benchheap

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
