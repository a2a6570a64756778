#pragma once

// Counts heap allocations made on a thread while it is marked as the audio thread. One implementation
// per system:
//   POSIX    the test binary replaces the global operator new/delete and malloc/calloc/realloc (under a
//            sanitizer, its allocation hook counts instead);
//   Windows  the test program replaces operator new/delete, and the C runtime's allocation calls and the
//            system heap's are counted through the import tables of the program and of the plug-in
//            modules it loads (each module's own operator new ends in its C runtime's malloc).
namespace rt
{
class ScopedAudioThread
{
public:
    ScopedAudioThread();
    ~ScopedAudioThread();

    // Allocations made on this thread since the scope opened.
    long allocations() const;

private:
    long startCount;
};
} // namespace rt
