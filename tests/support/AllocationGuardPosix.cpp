#include "AllocationGuard.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Under AddressSanitizer or ThreadSanitizer the sanitizer owns malloc and operator new; the count then comes
// from its allocation hook instead of replacing them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OSTREL_SANITIZER_ALLOCATOR 1
#endif
#endif

#if OSTREL_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#else
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);
#endif

namespace
{
// Constant-initialised, so reading it never allocates.
thread_local bool onAudioThread = false;
thread_local long audioThreadAllocations = 0;

inline void noteAllocation() noexcept
{
    if (onAudioThread)
        ++audioThreadAllocations;
}
} // namespace

namespace rt
{
ScopedAudioThread::ScopedAudioThread()
    : startCount (audioThreadAllocations)
{
    onAudioThread = true;
}
ScopedAudioThread::~ScopedAudioThread() { onAudioThread = false; }
long ScopedAudioThread::allocations() const { return audioThreadAllocations - startCount; }
} // namespace rt

#if OSTREL_SANITIZER_ALLOCATOR
namespace
{
void countAllocation (const volatile void*, size_t) { noteAllocation(); }
void ignoreRelease (const volatile void*) {}
[[maybe_unused]] const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreRelease);
} // namespace
#else

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* ptr, size_t size)
{
    noteAllocation();
    return __libc_realloc (ptr, size);
}

extern "C" void free (void* ptr) { __libc_free (ptr); }

void* operator new (size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}

void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }

void* operator new (size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = static_cast<size_t> (alignment);
    if (void* p = aligned_alloc (align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
#endif
