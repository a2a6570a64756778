// A sample that is not a number or infinite, sent by a host or made inside a module, stays in a recursive
// module's memory for ever unless something clears it. Whatever comes in, no host may receive a
// non-finite sample, and the output sounds again once the input is healthy; the recovery itself stays
// within the audio thread's contract (no allocation, no lock).

#include "ConformanceKit.h"
#include "support/AllocationGuard.h"
#include "support/LockCounter.h"

#include <limits>

using namespace conformance;

namespace
{
constexpr int blockSize = 512;
constexpr int blocksAfter = 12;

struct Run
{
    OutputCheck badBlock, after;
    float lastPeak = 0.0f;
    long allocations = 0, locks = 0;
};

// Healthy noise, then one block with `bad` in its left channel (run under the allocation and lock
// counters), then healthy noise again.
Run runAround (DravixFxProcessor& p, testing_support::FakePlayHead& head, float bad)
{
    juce::MidiBuffer midi;
    double ppq = 0.0;
    auto next = [&] (juce::int64 seed)
    {
        head.set (driveTempo, ppq, true);
        ppq += blockSize * driveTempo / 60.0 / 48000.0;
        return testing_support::makeNoise (2, blockSize, 0.5f, seed);
    };

    for (int b = 0; b < 4; ++b)
    {
        auto buffer = next (b);
        p.processBlock (buffer, midi);
    }

    Run run;
    auto spoilt = next (4);
    spoilt.setSample (0, 100, bad);
    {
        const ScopedLockCount locks;
        const rt::ScopedAudioThread audio;
        p.processBlock (spoilt, midi);
        run.allocations = audio.allocations();
        run.locks = locks.locks();
    }
    run.badBlock.addMainBus (spoilt);

    for (int b = 0; b < blocksAfter; ++b)
    {
        auto buffer = next (5 + b);
        p.processBlock (buffer, midi);
        run.after.addMainBus (buffer);
        OutputCheck last;
        last.addMainBus (buffer);
        run.lastPeak = last.peak;
    }
    return run;
}

void expectRecovered (const Run& run, const std::string& what, bool soundsAgain)
{
    EXPECT_EQ (run.badBlock.nonFinite, 0) << what << ": the block itself, " << run.badBlock;
    EXPECT_EQ (run.after.nonFinite, 0) << what << ": the blocks after it, " << run.after;
    if (soundsAgain)
    {
        EXPECT_GT (run.lastPeak, silenceFloor) << what << ": the output never sounds again";
    }
    EXPECT_EQ (run.allocations, 0) << what;
    EXPECT_EQ (run.locks, 0) << what;
}
} // namespace

// One bad input sample into every module and mode alone, with and without MOTION and DUCK: NaN, either
// infinity, and the largest finite float, which the modules' own gains and feedback turn infinite.
TEST (ConformanceNonFinite, OneBadInputSampleNeverLeavesTheOutputNonFinite)
{
    // The largest float is a number: a compressor that met it may rightly hold its gain down for seconds.
    const struct
    {
        const char* name;
        float value;
        bool soundsAgain;
    } badValues[] = { { "NaN", std::numeric_limits<float>::quiet_NaN(), true },
                      { "+Inf", std::numeric_limits<float>::infinity(), true },
                      { "-Inf", -std::numeric_limits<float>::infinity(), true },
                      { "largest float", std::numeric_limits<float>::max(), false } };

    for (const auto m : { Modulation::none, Modulation::envelopeAndEveryBeat })
        for (const auto& c : moduleCases())
        {
            DravixFxProcessor p;
            testing_support::FakePlayHead head;
            p.setPlayHead (&head);
            setSidechain (p, false);
            prepare (p, 48000.0, blockSize);
            applyCase (p, c, m);

            for (const auto& bad : badValues)
            {
                const auto run = runAround (p, head, bad.value);
                expectRecovered (run, c.name + ", " + modulationName (m) + ", " + bad.name, bad.soundsAgain);
            }
        }
}
