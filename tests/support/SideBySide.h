#pragma once

// A module run beside its first version on the same noise, with settings that move while it plays, at
// several rates and call sizes: the tests that hold a rewritten inner loop to the sound it had.

#include "ProcessorHarness.h"
#include "RackFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace testing_support
{
// A run: the frame for each stretch of calls, changed at the stretch's start as a host's automation would.
struct Stretch
{
    RackParams frame;
    int samples;
};

struct Run
{
    std::string name;
    std::vector<Stretch> stretches;
};

template <typename Module, typename = void>
struct TakesTempo : std::false_type
{
};

template <typename Module>
struct TakesTempo<
    Module, std::void_t<decltype (std::declval<Module&>().process (
                std::declval<float*>(), std::declval<float*>(), 0, std::declval<const RackParams&>(), 0.0))>>
    : std::true_type
{
};

// The delay is the one module that also takes the tempo.
template <typename Module>
void processWithTempo (Module& m, float* l, float* r, int n, const RackParams& p, double bpm)
{
    if constexpr (TakesTempo<Module>::value)
        m.process (l, r, n, p, bpm);
    else
        m.process (l, r, n, p);
}

// The largest difference between the module and its first version over a run, fed noise with full-scale
// bursts, in calls of callSize samples (the tempo moves halfway, for the delay's glide).
template <typename Module, typename Reference>
float worstDifference (const Run& run, double rate, int callSize)
{
    Module module;
    Reference reference;
    module.prepare ({ rate, 512, 2 });
    reference.prepare ({ rate, 512, 2 });
    module.reset();
    reference.reset();

    int total = 0;
    for (const auto& s : run.stretches)
        total += s.samples;
    auto input = makeNoise (2, total, 0.5f, 11);
    for (int i = total / 3; i < total / 3 + total / 20; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, input.getSample (c, i) > 0.0f ? 1.0f : -1.0f);
    auto a = input, b = input;

    int start = 0;
    for (const auto& s : run.stretches)
    {
        const double bpm = start < total / 2 ? 120.0 : 97.0;
        for (int done = 0; done < s.samples; done += callSize)
        {
            const int n = std::min (callSize, s.samples - done);
            const int at = start + done;
            processWithTempo (module, a.getWritePointer (0, at), a.getWritePointer (1, at), n, s.frame, bpm);
            processWithTempo (reference, b.getWritePointer (0, at), b.getWritePointer (1, at), n, s.frame,
                              bpm);
        }
        start += s.samples;
    }
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

// Every rate and call size of the table, for one module and its runs: the outputs may differ by at most 1e-5
// (or the tolerance given).
template <typename Module, typename Reference>
void expectSameSound (const std::vector<Run>& runs, float tolerance = 1e-5f)
{
    for (const auto& run : runs)
        for (double rate : { 44100.0, 48000.0, 96000.0, 16000.0 })
            for (int callSize : { 1, 7, 32, 512, 700 })
            {
                if (callSize == 1 && rate != 48000.0)
                    continue; // single samples at one rate are enough, and slow
                EXPECT_LE ((worstDifference<Module, Reference> (run, rate, callSize)), tolerance)
                    << run.name << ", " << rate << " Hz, calls of " << callSize;
            }
}

// The default frame with one change.
inline RackParams with (const std::function<void (RackParams&)>& set)
{
    auto p = defaultRackFrame();
    set (p);
    return p;
}
} // namespace testing_support
