/*
 * Shows that the allocation guard sees both new and malloc on its thread, then uses it to show
 * that processing a block allocates nothing.
 */
#include "support/AllocationGuard.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (RealTime, GuardCountsAllocationsOnTheMarkedThread)
{
    // Volatile pointers keep the compiler from eliding the pair.
    rt::ScopedAudioThread audio;
    int* volatile p = new int (3);
    void* volatile m = std::malloc (16);
    delete p;
    std::free (m);
    // One new and one malloc make 2; the matching releases are not counted.
    EXPECT_EQ (audio.allocations(), 2);
}

TEST (RealTime, ProcessBlockDoesNotAllocate)
{
    ProcessorHarness h;
    h.playHead.set (124.0, 3.5, true);
    auto buffer = makeNoise (2, 512, 0.7f);
    // This block runs outside the guard, so work done once at the start is not counted.
    h.process (buffer);

    for (int block = 0; block < 50; ++block)
    {
        auto scratch = buffer; // copied before the audio-thread scope opens
        {
            rt::ScopedAudioThread inner;
            h.process (scratch);
            EXPECT_EQ (inner.allocations(), 0) << "block " << block;
        }
    }
}
