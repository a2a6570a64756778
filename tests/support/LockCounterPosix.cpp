#include "LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_SANITIZED_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OSTREL_SANITIZED_LOCKS 1
#endif
#endif

namespace
{
// Constant-initialised, so reading them takes no lock and allocates nothing.
thread_local bool counting = false;
thread_local long lockCount = 0;

[[maybe_unused]] inline void noteLock() noexcept
{
    if (counting)
        ++lockCount;
}
} // namespace

namespace conformance
{
ScopedLockCount::ScopedLockCount()
    : startCount (lockCount)
{
    counting = true;
}
ScopedLockCount::~ScopedLockCount() { counting = false; }
long ScopedLockCount::locks() const { return lockCount - startCount; }

#if OSTREL_SANITIZED_LOCKS
bool ScopedLockCount::isAvailable() { return false; }
#else
bool ScopedLockCount::isAvailable() { return true; }
#endif
} // namespace conformance

#if ! OSTREL_SANITIZED_LOCKS
namespace
{
// The C library's functions, looked up on first use without a guarded static (whose guard could itself
// lock), so a race only looks them up twice.
template <typename Function>
Function next (std::atomic<Function>& slot, const char* name) noexcept
{
    auto function = slot.load (std::memory_order_relaxed);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        slot.store (function, std::memory_order_relaxed);
    }
    return function;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwLockFunction = int (*) (pthread_rwlock_t*);
std::atomic<MutexFunction> realLock { nullptr }, realTryLock { nullptr };
std::atomic<RwLockFunction> realReadLock { nullptr }, realWriteLock { nullptr };
} // namespace

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        noteLock();
        return next (realLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        noteLock();
        return next (realTryLock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return next (realReadLock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return next (realWriteLock, "pthread_rwlock_wrlock") (lock);
    }
}
#endif
