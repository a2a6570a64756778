#include "HeapCounter.h"
#include "HeapBlocks.h"

#include <atomic>
#include <new>

namespace
{
std::atomic<std::int64_t> live { 0 };

void* allocate (std::size_t size)
{
    if (void* p = benchheap::allocateBlock (size == 0 ? 1 : size))
    {
        live.fetch_add (benchheap::blockSize (p), std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    if (void* p = benchheap::allocateAlignedBlock (size == 0 ? 1 : size, align))
    {
        live.fetch_add (benchheap::alignedBlockSize (p, align), std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    live.fetch_sub (benchheap::blockSize (p), std::memory_order_relaxed);
    benchheap::releaseBlock (p);
}

void releaseAligned (void* p, std::align_val_t alignment) noexcept
{
    if (p == nullptr)
        return;
    const auto align = static_cast<std::size_t> (alignment);
    live.fetch_sub (benchheap::alignedBlockSize (p, align), std::memory_order_relaxed);
    benchheap::releaseAlignedBlock (p);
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
void operator delete (void* p, std::align_val_t a) noexcept { releaseAligned (p, a); }
void operator delete[] (void* p, std::align_val_t a) noexcept { releaseAligned (p, a); }
void operator delete (void* p, std::size_t, std::align_val_t a) noexcept { releaseAligned (p, a); }
void operator delete[] (void* p, std::size_t, std::align_val_t a) noexcept { releaseAligned (p, a); }
