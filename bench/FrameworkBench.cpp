/*
 * Times JUCE's own processors on stereo noise, without any of the project's modules around them.
 * Each benchmark function configures its processors, wraps them in a callback over two channel
 * pointers and hands that to one shared loop, which feeds it noise and reports the time per stereo
 * frame. Setup stays outside the timed loop, while filter and envelope state carries over from
 * call to call. The initialiser at the end registers the benchmarks before main runs them.
 */
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <functional>

// The bare framework classes behind the reverb, EQ, compressor and utility, set up as those modules use
// them, at 48 kHz in calls of 512 and 32 samples, so the table shows what our modules add to them.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr juce::uint32 preparedBlock = 512;
constexpr int sourceLength = 1 << 16;

using Process = std::function<void (float* left, float* right, int numSamples)>;

// The loop the benchmarks share. The callback works in place on a block of state.range (0)
// samples, the number given to Arg at registration, which must not exceed preparedBlock because
// the processors are prepared for that length.
void run (benchmark::State& state, const Process& process)
{
    const auto call = static_cast<int> (state.range (0));
    juce::AudioBuffer<float> source (2, sourceLength);
    // The fixed seed gives each benchmark the same noise, between -0.5 and 0.5, so differences in
    // time do not come from the input.
    juce::Random random (2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sourceLength; ++i)
            source.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    juce::AudioBuffer<float> buffer (2, call);
    // Flushes denormals to zero while this is in scope, so decaying filter and reverb tails do not
    // slow the arithmetic down.
    juce::ScopedNoDenormals noDenormals;
    int offset = 0;
    for (auto _ : state)
    {
        // Wraps before a copy would run past the source: with calls of 512 the offset returns to 0
        // after 65536 / 512 = 128 calls.
        if (offset + call > sourceLength)
            offset = 0;
        // The callback overwrites the buffer, so it is refilled each time; otherwise the
        // processors would be fed their own output. The copy is part of the measured time.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, offset, call);
        offset += call;
        process (buffer.getWritePointer (0), buffer.getWritePointer (1), call);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // A rate of frames per second, inverted to time per frame: 1000 calls of 512 frames in 5.12 ms
    // come to 10 ns. One frame covers both channels.
    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * call,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const juce::dsp::ProcessSpec mono { sampleRate, preparedBlock, 1 };

void reverbHall (benchmark::State& state)
{
    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);
    juce::Reverb::Parameters p;
    p.roomSize = 0.868f;
    p.damping = 0.4f;
    // Wet only, so the output is the reverb without the input mixed in.
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    reverb.setParameters (p);
    run (state, [&] (float* l, float* r, int n) { reverb.processStereo (l, r, n); });
}

// Low shelf, peak and high shelf per channel.
void eq (benchmark::State& state)
{
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // Indices 0 to 2 serve the left channel and 3 to 5 the right. Each filter holds the state of a
    // single channel, so the two sides cannot share one.
    std::array<Filter, 6> filters;
    const auto low = Coefficients::makeLowShelf (sampleRate, 200.0, 0.707f, 1.6f);
    const auto mid = Coefficients::makePeakFilter (sampleRate, 1000.0, 0.9f, 0.7f);
    const auto high = Coefficients::makeHighShelf (sampleRate, 5000.0, 0.707f, 1.3f);
    for (size_t i = 0; i < filters.size(); ++i)
    {
        // The remainder picks the band: index 4 gives 1, the peak filter of the right channel.
        // Both sides point to the same coefficient object but keep their own state.
        filters[i].coefficients = i % 3 == 0 ? low : i % 3 == 1 ? mid : high;
        filters[i].prepare (mono);
    }
    run (state,
         [&] (float* l, float* r, int n)
         {
             for (size_t i = 0; i < filters.size(); ++i)
             {
                 float* x = i < 3 ? l : r;
                 // A block takes an array of channel pointers, so the address of x serves as an
                 // array of one.
                 juce::dsp::AudioBlock<float> block (&x, 1, static_cast<size_t> (n));
                 filters[i].process (juce::dsp::ProcessContextReplacing<float> (block));
             }
         });
}

void compressorSingleBand (benchmark::State& state)
{
    juce::dsp::Compressor<float> compressor;
    compressor.prepare ({ sampleRate, preparedBlock, 2 });
    compressor.setThreshold (-18.0f);
    compressor.setRatio (4.0f);
    compressor.setAttack (10.0f);
    compressor.setRelease (120.0f);
    run (state,
         [&] (float* l, float* r, int n)
         {
             float* channels[] = { l, r };
             juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (n));
             compressor.process (juce::dsp::ProcessContextReplacing<float> (block));
         });
}

// Two Linkwitz-Riley crossovers into three bands, a compressor on each, summed again.
void compressorMultiband (benchmark::State& state)
{
    const juce::dsp::ProcessSpec stereo { sampleRate, preparedBlock, 2 };
    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit;
    lowSplit.prepare (stereo);
    highSplit.prepare (stereo);
    lowSplit.setCutoffFrequency (200.0f);
    highSplit.setCutoffFrequency (3000.0f);
    std::array<juce::dsp::Compressor<float>, 3> compressors;
    for (auto& c : compressors)
    {
        c.prepare (stereo);
        c.setThreshold (-24.0f);
        c.setRatio (4.0f);
        c.setAttack (5.0f);
        c.setRelease (100.0f);
    }
    // Channels 2b and 2b + 1 hold band b, left then right. Allocated here so that the timed
    // callback does not allocate; its length limits a call to preparedBlock samples.
    juce::AudioBuffer<float> bands (6, static_cast<int> (preparedBlock));

    run (state,
         [&] (float* l, float* r, int n)
         {
             float* io[] = { l, r };
             for (int c = 0; c < 2; ++c)
                 for (int i = 0; i < n; ++i)
                 {
                     float low = 0.0f, rest = 0.0f, mid = 0.0f, high = 0.0f;
                     // The first crossover splits at 200 Hz and the second splits what lies above
                     // it at 3 kHz, so the input ends up in exactly one low, one mid and one high
                     // signal. The channel index selects the filter state.
                     lowSplit.processSample (c, io[c][i], low, rest);
                     highSplit.processSample (c, rest, mid, high);
                     bands.setSample (c, i, low);
                     bands.setSample (2 + c, i, mid);
                     bands.setSample (4 + c, i, high);
                 }
             for (int b = 0; b < 3; ++b)
             {
                 float* channels[] = { bands.getWritePointer (2 * b), bands.getWritePointer (2 * b + 1) };
                 juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (n));
                 compressors[static_cast<size_t> (b)].process (
                     juce::dsp::ProcessContextReplacing<float> (block));
             }
             // Runs after the compressors have worked in place on the bands, and only now
             // overwrites the input, which the split above still had to read.
             for (int c = 0; c < 2; ++c)
                 for (int i = 0; i < n; ++i)
                     io[c][i] =
                         bands.getSample (c, i) + bands.getSample (2 + c, i) + bands.getSample (4 + c, i);
         });
}

// A high-pass and a low-pass per channel.
void utilityFilters (benchmark::State& state)
{
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // Indices 0 and 1 serve the left channel, 2 and 3 the right; an even index is the high-pass
    // and an odd one the low-pass, so each side gets both in series.
    std::array<Filter, 4> filters;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        filters[i].coefficients = i % 2 == 0 ? Coefficients::makeHighPass (sampleRate, 40.0)
                                             : Coefficients::makeLowPass (sampleRate, 15000.0);
        filters[i].prepare (mono);
    }
    run (state,
         [&] (float* l, float* r, int n)
         {
             for (size_t i = 0; i < filters.size(); ++i)
             {
                 float* x = i < 2 ? l : r;
                 juce::dsp::AudioBlock<float> block (&x, 1, static_cast<size_t> (n));
                 filters[i].process (juce::dsp::ProcessContextReplacing<float> (block));
             }
         });
}

// Initialising this constant registers the benchmarks as a side effect, before main asks the
// library to run them. The value itself is not used.
const bool registered = []
{
    benchmark::RegisterBenchmark ("Reverb/BareFrameworkHall", reverbHall)->Arg (512)->Arg (32);
    benchmark::RegisterBenchmark ("Eq/BareFramework", eq)->Arg (512)->Arg (32);
    benchmark::RegisterBenchmark ("Compressor/BareFrameworkSingleBand", compressorSingleBand)
        ->Arg (512)
        ->Arg (32);
    benchmark::RegisterBenchmark ("Compressor/BareFrameworkMultiband", compressorMultiband)
        ->Arg (512)
        ->Arg (32);
    benchmark::RegisterBenchmark ("Utility/BareFrameworkFilters", utilityFilters)->Arg (512)->Arg (32);
    return true;
}();
} // namespace
