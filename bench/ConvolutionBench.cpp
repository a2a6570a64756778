#include "ReportTable.h"

#include "dsp/BuiltInHall.h"
#include "dsp/ReverbConvolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <vector>

// The convolution reverb's engine against the framework's default zero-latency convolution, both on the
// 3.5 s stereo built-in hall at 48 kHz, prepared for 512-sample blocks and called with 512 or 32 samples
// (32 is the sub-block while MOTION or DUCK runs). Beside ns per frame: how much the costliest call
// exceeds the mean one, measured call by call after the timed run (see below).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 512;
constexpr int sourceLength = 1 << 16;

using Process = std::function<void (float* const* channels, int numSamples)>;

void run (benchmark::State& state, const Process& process)
{
    const auto call = static_cast<int> (state.range (0));
    juce::AudioBuffer<float> source (2, sourceLength);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sourceLength; ++i)
            source.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    juce::AudioBuffer<float> buffer (2, call);
    int offset = 0;
    const auto next = [&]
    {
        if (offset + call > sourceLength)
            offset = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, offset, call);
        offset += call;
        process (buffer.getArrayOfWritePointers(), call);
    };

    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * call,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    // Call by call over ten seconds of audio. Our engine's work repeats every 8192 samples (twice its
    // largest partition), the framework's within that, so each call's place in that cycle has many
    // repeats: worst_over_mean is the costliest place's median over the mean of the places' medians (what
    // the engine's schedule does; the median keeps the system's own interruptions out, which on a busy
    // machine swamp an average), and p999_over_mean the 99.9th percentile of all calls over their mean,
    // interruptions included.
    const int calls = static_cast<int> (10.0 * sampleRate) / call;
    const int places = std::max (1, 8192 / call);
    std::vector<double> times (static_cast<size_t> (calls));
    for (auto& t : times)
    {
        const auto start = std::chrono::steady_clock::now();
        next();
        t = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    const int cycles = calls / places;
    std::vector<double> medians;
    for (int p = 0; p < places; ++p)
    {
        std::vector<double> repeats;
        for (int k = 0; k < cycles; ++k)
            repeats.push_back (times[static_cast<size_t> (k * places + p)]);
        std::nth_element (repeats.begin(), repeats.begin() + cycles / 2, repeats.end());
        medians.push_back (repeats[static_cast<size_t> (cycles / 2)]);
    }
    const double typical = std::accumulate (medians.begin(), medians.end(), 0.0) / places;
    state.counters["worst_over_mean"] = *std::max_element (medians.begin(), medians.end()) / typical;
    const double mean = std::accumulate (times.begin(), times.end(), 0.0) / calls;
    std::sort (times.begin(), times.end());
    state.counters["p999_over_mean"] = times[times.size() * 999 / 1000] / mean;
}

void frameworkDefault (benchmark::State& state)
{
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 0 } };
    using C = juce::dsp::Convolution;
    convolution.loadImpulseResponse (dvx::synthesiseBuiltInHall (sampleRate), sampleRate, C::Stereo::yes,
                                     C::Trim::no, C::Normalise::yes);
    convolution.prepare ({ sampleRate, preparedBlock, 2 });
    run (state,
         [&] (float* const* channels, int n)
         {
             juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (n));
             convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
         });
}

void partitioned (benchmark::State& state)
{
    ReverbConvolver convolver;
    convolver.loadResponse (dvx::synthesiseBuiltInHall (sampleRate), sampleRate);
    convolver.prepare ({ sampleRate, preparedBlock, 2 });
    run (state, [&] (float* const* channels, int n)
         { convolver.process (juce::dsp::AudioBlock<float> (channels, 2, static_cast<size_t> (n))); });
}

const bool registered = []
{
    benchmark::RegisterBenchmark ("Convolution/FrameworkDefault", frameworkDefault)->Arg (512)->Arg (32);
    benchmark::RegisterBenchmark ("Convolution/Partitioned", partitioned)->Arg (512)->Arg (32);
    benchtable::compare ("Convolution: ours over the framework's default", "Convolution/Partitioned",
                         "Convolution/FrameworkDefault");
    return true;
}();
} // namespace
