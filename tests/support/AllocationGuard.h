#pragma once

// Counts heap allocations made on a thread while it is marked as the audio thread. The test binary
// replaces the global operator new/delete and malloc/calloc/realloc to do the counting.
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
