#pragma once

// Counts the mutex and read-write-lock acquisitions made on a thread while it is marked as the audio
// thread, the way rt::ScopedAudioThread counts allocations. The test binary puts its own
// pthread_mutex_lock (and friends) in front of the C library's to do the counting; under a sanitizer,
// which owns those functions itself, nothing is counted and isAvailable() is false.
namespace conformance
{
class ScopedLockCount
{
public:
    ScopedLockCount();
    ~ScopedLockCount();

    long locks() const;
    static bool isAvailable();

private:
    long startCount;
};
} // namespace conformance
