#include "AllocationGuard.h"
#include "ImportHooks.h"

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <new>

namespace
{
// The mark and the count live in the system's thread-local slots: the compiler's thread_local goes
// through a runtime helper that allocates on a thread's first use, which would count itself.
DWORD onSlot = TLS_OUT_OF_INDEXES, countSlot = TLS_OUT_OF_INDEXES;

long countOnThisThread() noexcept
{
    return countSlot == TLS_OUT_OF_INDEXES
               ? 0
               : static_cast<long> (reinterpret_cast<intptr_t> (TlsGetValue (countSlot)));
}

inline void noteAllocation() noexcept
{
    if (onSlot == TLS_OUT_OF_INDEXES)
        return;
    const DWORD error = GetLastError(); // the slots' calls reset it; the allocating code may still need it
    if (TlsGetValue (onSlot) != nullptr)
        TlsSetValue (countSlot, reinterpret_cast<void*> (static_cast<intptr_t> (countOnThisThread() + 1)));
    SetLastError (error);
}

// The C runtime's and the heap's own functions, behind the counted ones.
struct Runtime
{
    void* (*malloc) (size_t);
    void* (*calloc) (size_t, size_t);
    void* (*realloc) (void*, size_t);
    void (*free) (void*);
    void* (*alignedMalloc) (size_t, size_t);
    void* (*alignedRealloc) (void*, size_t, size_t);
    void (*alignedFree) (void*);
    char* (*strdup) (const char*);
    wchar_t* (*wcsdup) (const wchar_t*);
    LPVOID (WINAPI* heapAlloc) (HANDLE, DWORD, SIZE_T);
    LPVOID (WINAPI* heapReAlloc) (HANDLE, DWORD, LPVOID, SIZE_T);
};
template <typename Function>
void resolve (Function& function, const wchar_t* dll, const char* name)
{
    function =
        reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (dll), name)));
}

const Runtime& runtime() noexcept;

void* countedMalloc (size_t size)
{
    noteAllocation();
    return runtime().malloc (size);
}
void* countedCalloc (size_t count, size_t size)
{
    noteAllocation();
    return runtime().calloc (count, size);
}
void* countedRealloc (void* p, size_t size)
{
    noteAllocation();
    return runtime().realloc (p, size);
}
void* countedAlignedMalloc (size_t size, size_t alignment)
{
    noteAllocation();
    return runtime().alignedMalloc (size, alignment);
}
void* countedAlignedRealloc (void* p, size_t size, size_t alignment)
{
    noteAllocation();
    return runtime().alignedRealloc (p, size, alignment);
}
char* countedStrdup (const char* s)
{
    noteAllocation();
    return runtime().strdup (s);
}
wchar_t* countedWcsdup (const wchar_t* s)
{
    noteAllocation();
    return runtime().wcsdup (s);
}
LPVOID WINAPI countedHeapAlloc (HANDLE heap, DWORD flags, SIZE_T size)
{
    noteAllocation();
    return runtime().heapAlloc (heap, flags, size);
}
LPVOID WINAPI countedHeapReAlloc (HANDLE heap, DWORD flags, LPVOID p, SIZE_T size)
{
    noteAllocation();
    return runtime().heapReAlloc (heap, flags, p, size);
}

const testing_support::ImportHook hooks[] = {
    { "msvcrt.dll", "malloc", reinterpret_cast<void*> (countedMalloc) },
    { "msvcrt.dll", "calloc", reinterpret_cast<void*> (countedCalloc) },
    { "msvcrt.dll", "realloc", reinterpret_cast<void*> (countedRealloc) },
    { "msvcrt.dll", "_aligned_malloc", reinterpret_cast<void*> (countedAlignedMalloc) },
    { "msvcrt.dll", "_aligned_realloc", reinterpret_cast<void*> (countedAlignedRealloc) },
    { "msvcrt.dll", "_strdup", reinterpret_cast<void*> (countedStrdup) },
    { "msvcrt.dll", "_wcsdup", reinterpret_cast<void*> (countedWcsdup) },
    { "kernel32.dll", "HeapAlloc", reinterpret_cast<void*> (countedHeapAlloc) },
    { "kernel32.dll", "HeapReAlloc", reinterpret_cast<void*> (countedHeapReAlloc) },
};

void hookNewModules() { testing_support::applyImportHooks (hooks, std::size (hooks)); }

// Resolved on first use, which may come before this file's static initialisers run (another file's
// initialiser allocating); repeating it in a race writes the same values.
const Runtime& runtime() noexcept
{
    static Runtime resolved {}; // constant-initialised: no guard
    if (resolved.malloc == nullptr)
    {
        Runtime r {};
        resolve (r.calloc, L"msvcrt.dll", "calloc");
        resolve (r.realloc, L"msvcrt.dll", "realloc");
        resolve (r.free, L"msvcrt.dll", "free");
        resolve (r.alignedMalloc, L"msvcrt.dll", "_aligned_malloc");
        resolve (r.alignedRealloc, L"msvcrt.dll", "_aligned_realloc");
        resolve (r.alignedFree, L"msvcrt.dll", "_aligned_free");
        resolve (r.strdup, L"msvcrt.dll", "_strdup");
        resolve (r.wcsdup, L"msvcrt.dll", "_wcsdup");
        resolve (r.heapAlloc, L"kernel32.dll", "HeapAlloc");
        resolve (r.heapReAlloc, L"kernel32.dll", "HeapReAlloc");
        resolve (r.malloc, L"msvcrt.dll", "malloc");
        resolved = r;
    }
    return resolved;
}

[[maybe_unused]] const bool installed = []
{
    onSlot = TlsAlloc();
    countSlot = TlsAlloc();
    hookNewModules();
    return true;
}();

void* allocate (size_t size)
{
    if (void* p = runtime().malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    if (void* p = runtime().alignedMalloc (size == 0 ? 1 : size, static_cast<size_t> (alignment)))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace rt
{
ScopedAudioThread::ScopedAudioThread()
    : startCount ((hookNewModules(), countOnThisThread()))
{
    TlsSetValue (onSlot, reinterpret_cast<void*> (1));
}
ScopedAudioThread::~ScopedAudioThread() { TlsSetValue (onSlot, nullptr); }
long ScopedAudioThread::allocations() const { return countOnThisThread() - startCount; }
} // namespace rt

// This program's own operator new: counted once, then straight to the C runtime.
void* operator new (size_t size)
{
    noteAllocation();
    return allocate (size);
}
void* operator new[] (size_t size)
{
    noteAllocation();
    return allocate (size);
}
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return runtime().malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return runtime().malloc (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t alignment)
{
    noteAllocation();
    return allocateAligned (size, alignment);
}
void* operator new[] (size_t size, std::align_val_t alignment)
{
    noteAllocation();
    return allocateAligned (size, alignment);
}

void operator delete (void* p) noexcept { runtime().free (p); }
void operator delete[] (void* p) noexcept { runtime().free (p); }
void operator delete (void* p, size_t) noexcept { runtime().free (p); }
void operator delete[] (void* p, size_t) noexcept { runtime().free (p); }
void operator delete (void* p, std::align_val_t) noexcept { runtime().alignedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { runtime().alignedFree (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { runtime().alignedFree (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { runtime().alignedFree (p); }
