#pragma once

// Counts the mutex and read-write-lock acquisitions made on a thread while it is marked as the audio
// thread, the way rt::ScopedAudioThread counts allocations. One implementation per system:
//   POSIX    the test binary puts its own pthread_mutex_lock (and friends) in front of the C library's;
//            under a sanitizer, which owns those functions itself, nothing is counted and isAvailable()
//            is false;
//   Windows  the test program's calls to the POSIX-thread locks are wrapped at link time, and the
//            system's critical sections and slim reader-writer locks are counted through the import
//            tables of the program and of the plug-in modules it loads. Not seen there: the POSIX-thread
//            locks linked statically into a plug-in module, which no import table carries.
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
