#include "ImportHooks.h"
#include "LockCounter.h"

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <pthread.h>

namespace
{
// System thread-local slots, not thread_local (whose runtime helper takes a lock on a thread's first use):
// whether this thread counts, its count, and whether it is inside a POSIX-thread lock already counted
// (whose own implementation may take a critical section).
DWORD countingSlot = TLS_OUT_OF_INDEXES, countSlot = TLS_OUT_OF_INDEXES, insideSlot = TLS_OUT_OF_INDEXES;

long slotValue (DWORD slot) noexcept
{
    return slot == TLS_OUT_OF_INDEXES ? 0
                                      : static_cast<long> (reinterpret_cast<intptr_t> (TlsGetValue (slot)));
}

void setSlot (DWORD slot, long value) noexcept
{
    TlsSetValue (slot, reinterpret_cast<void*> (static_cast<intptr_t> (value)));
}

void noteLock() noexcept
{
    if (countingSlot == TLS_OUT_OF_INDEXES)
        return;
    const DWORD error = GetLastError(); // the slots' calls reset it
    if (slotValue (countingSlot) != 0 && slotValue (insideSlot) == 0)
        setSlot (countSlot, slotValue (countSlot) + 1);
    SetLastError (error);
}

// Counts a POSIX-thread lock once, whatever it calls inside.
template <typename Lock, typename Object>
int countedPosixLock (Lock lock, Object* object) noexcept
{
    noteLock();
    if (insideSlot == TLS_OUT_OF_INDEXES)
        return lock (object);
    const DWORD error = GetLastError();
    setSlot (insideSlot, slotValue (insideSlot) + 1);
    SetLastError (error);
    const int result = lock (object);
    const DWORD afterError = GetLastError();
    setSlot (insideSlot, slotValue (insideSlot) - 1);
    SetLastError (afterError);
    return result;
}

// The system's own functions, resolved by address: a call by name from this file would go through the
// hooked import table and come back here.
struct SystemLocks
{
    void (WINAPI* enter) (LPCRITICAL_SECTION);
    BOOL (WINAPI* tryEnter) (LPCRITICAL_SECTION);
    void (WINAPI* exclusive) (PSRWLOCK);
    void (WINAPI* shared) (PSRWLOCK);
    BOOLEAN (WINAPI* tryExclusive) (PSRWLOCK);
    BOOLEAN (WINAPI* tryShared) (PSRWLOCK);
};
SystemLocks systemLocks {};

template <typename Function>
void resolve (Function& function, const char* name)
{
    function = reinterpret_cast<Function> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"kernel32.dll"), name)));
}

void WINAPI countedEnterCriticalSection (LPCRITICAL_SECTION section)
{
    noteLock();
    systemLocks.enter (section);
}
BOOL WINAPI countedTryEnterCriticalSection (LPCRITICAL_SECTION section)
{
    noteLock();
    return systemLocks.tryEnter (section);
}
void WINAPI countedAcquireSRWLockExclusive (PSRWLOCK lock)
{
    noteLock();
    systemLocks.exclusive (lock);
}
void WINAPI countedAcquireSRWLockShared (PSRWLOCK lock)
{
    noteLock();
    systemLocks.shared (lock);
}
BOOLEAN WINAPI countedTryAcquireSRWLockExclusive (PSRWLOCK lock)
{
    noteLock();
    return systemLocks.tryExclusive (lock);
}
BOOLEAN WINAPI countedTryAcquireSRWLockShared (PSRWLOCK lock)
{
    noteLock();
    return systemLocks.tryShared (lock);
}

const testing_support::ImportHook hooks[] = {
    { "kernel32.dll", "EnterCriticalSection", reinterpret_cast<void*> (countedEnterCriticalSection) },
    { "kernel32.dll", "TryEnterCriticalSection", reinterpret_cast<void*> (countedTryEnterCriticalSection) },
    { "kernel32.dll", "AcquireSRWLockExclusive", reinterpret_cast<void*> (countedAcquireSRWLockExclusive) },
    { "kernel32.dll", "AcquireSRWLockShared", reinterpret_cast<void*> (countedAcquireSRWLockShared) },
    { "kernel32.dll", "TryAcquireSRWLockExclusive",
      reinterpret_cast<void*> (countedTryAcquireSRWLockExclusive) },
    { "kernel32.dll", "TryAcquireSRWLockShared", reinterpret_cast<void*> (countedTryAcquireSRWLockShared) },
};

void hookNewModules() { testing_support::applyImportHooks (hooks, std::size (hooks)); }

[[maybe_unused]] const bool installed = []
{
    resolve (systemLocks.enter, "EnterCriticalSection");
    resolve (systemLocks.tryEnter, "TryEnterCriticalSection");
    resolve (systemLocks.exclusive, "AcquireSRWLockExclusive");
    resolve (systemLocks.shared, "AcquireSRWLockShared");
    resolve (systemLocks.tryExclusive, "TryAcquireSRWLockExclusive");
    resolve (systemLocks.tryShared, "TryAcquireSRWLockShared");
    countingSlot = TlsAlloc();
    countSlot = TlsAlloc();
    insideSlot = TlsAlloc();
    hookNewModules();
    return true;
}();
} // namespace

// The POSIX-thread locks of this program (std::mutex and std::shared_mutex are built on them here), wrapped
// at link time (-Wl,--wrap=...).
extern "C"
{
    int __real_pthread_mutex_lock (pthread_mutex_t*);
    int __real_pthread_mutex_trylock (pthread_mutex_t*);
    int __real_pthread_rwlock_rdlock (pthread_rwlock_t*);
    int __real_pthread_rwlock_wrlock (pthread_rwlock_t*);

    int __wrap_pthread_mutex_lock (pthread_mutex_t* m)
    {
        return countedPosixLock (__real_pthread_mutex_lock, m);
    }
    int __wrap_pthread_mutex_trylock (pthread_mutex_t* m)
    {
        return countedPosixLock (__real_pthread_mutex_trylock, m);
    }
    int __wrap_pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        return countedPosixLock (__real_pthread_rwlock_rdlock, l);
    }
    int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        return countedPosixLock (__real_pthread_rwlock_wrlock, l);
    }
}

namespace conformance
{
ScopedLockCount::ScopedLockCount()
    : startCount ((hookNewModules(), slotValue (countSlot)))
{
    setSlot (countingSlot, 1);
}
ScopedLockCount::~ScopedLockCount() { setSlot (countingSlot, 0); }
long ScopedLockCount::locks() const { return slotValue (countSlot) - startCount; }
bool ScopedLockCount::isAvailable() { return true; }
} // namespace conformance
