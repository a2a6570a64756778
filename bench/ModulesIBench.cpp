#include "core/ParamBlock.h"
#include "core/ParamCatalogue.h"
#include "dsp/AntiAliasedDistortion.h"
#include "dsp/EffectRack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

// The distortion, frequency shifter, chorus, phaser and delay one at a time, every mode, at 48 kHz in calls of
// 512 and of 32 samples (the sub-block length while MOTION or DUCK runs). The counter is nanoseconds per
// stereo frame. The framework's bare chorus and phaser run beside them for comparison.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr juce::uint32 preparedBlock = 512;
// Frames per channel. 65536 is a multiple of both call sizes, so a pass is exactly 128 calls of
// 512 or 2048 calls of 32, with no frames left over.
constexpr int sourceLength = 1 << 16;

// Default settings with the nine module switches off. A row copies this and turns on its own
// module, so the values it doesn't set stay at their defaults.
RackParams quietFrame()
{
    auto block = defaultParamBlock();
    auto& r = block.rack;
    r.distOn = r.shiftOn = r.chorOn = r.phasOn = r.dlyOn = r.revOn = r.eqOn = r.compOn = r.utilOn = 0.0f;
    return r;
}

// Noise to feed the block under test: each iteration copies the next slice, so every call sees fresh audio.
struct Feed
{
    // One vector holds both channels, left in the first half and right in the second. The fixed
    // seed gives every row the same noise, within -0.5 to 0.5.
    Feed()
        : source (2 * sourceLength)
        , left (preparedBlock * 4)
        , right (preparedBlock * 4)
    {
        juce::Random random (1);
        for (auto& x : source)
            x = 0.5f * (2.0f * random.nextFloat() - 1.0f);
    }

    // The length may be at most 2048 frames, the size of left and right. Refilling is needed on
    // each call because the effects overwrite these buffers with their output.
    void next (int length)
    {
        // Wraps before reading past the left half: after 128 calls of 512 the offset is 65536, and
        // 65536 + 512 is too long, so reading starts again at 0.
        if (offset + length > sourceLength)
            offset = 0;
        std::memcpy (left.data(), source.data() + offset, sizeof (float) * (size_t) length);
        std::memcpy (right.data(), source.data() + sourceLength + offset, sizeof (float) * (size_t) length);
        offset += length;
    }

    std::vector<float> source, left, right;
    int offset = 0;
};

// The rate flag divides frames by elapsed seconds and the invert flag turns that into seconds per
// frame. For example, 1000 calls of 512 frames in 5.12 ms give 10 ns.
void reportFrames (benchmark::State& state, int length)
{
    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * length,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One module on its own (no rack around it, so nothing else's memory or threads are in the way).
template <typename Module>
void runModule (benchmark::State& state, RackParams p, bool highQuality = false)
{
    const auto length = static_cast<int> (state.range (0));
    Module module;
    if constexpr (std::is_same_v<Module, DistortionModule>)
        module.setHighQuality (highQuality);
    module.prepare ({ sampleRate, preparedBlock, 2 });
    module.reset();
    Feed feed;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        feed.next (length);
        if constexpr (std::is_same_v<Module, DelayModule>)
            module.process (feed.left.data(), feed.right.data(), length, p, 120.0);
        else
            module.process (feed.left.data(), feed.right.data(), length, p);
        benchmark::DoNotOptimize (feed.left.data());
        benchmark::ClobberMemory();
    }
    reportFrames (state, length);
}

// The "High" shapes' engine alone, with its AVX2 loops or its plain x86-64 ones (the module rows take the
// AVX2 ones where the processor has them).
void runHighEngine (benchmark::State& state, int mode, bool wide)
{
    const auto length = static_cast<int> (state.range (0));
    AntiAliasedDistortion engine;
    engine.useWideKernels (wide);
    const AntiAliasedDistortion::Settings settings { mode, 0.6f, 0.6f, 0.5f, 1.0f, 0.999f };
    Feed feed;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        feed.next (length);
        engine.process (feed.left.data(), feed.right.data(), length, settings);
        benchmark::DoNotOptimize (feed.left.data());
        benchmark::ClobberMemory();
    }
    reportFrames (state, length);
}

// The framework class alone, set up as the module sets it up, its setters called once.
template <typename Effect>
void runBare (benchmark::State& state, std::function<void (Effect&)> setUp)
{
    const auto length = static_cast<int> (state.range (0));
    Effect effect;
    effect.prepare ({ sampleRate, preparedBlock, 2 });
    // Settings go in after prepare and before reset, so the timed loop starts from a reset effect
    // that already has them.
    setUp (effect);
    effect.reset();
    Feed feed;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        feed.next (length);
        float* channels[] = { feed.left.data(), feed.right.data() };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) length);
        effect.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (feed.left.data());
        benchmark::ClobberMemory();
    }
    reportFrames (state, length);
}

void registerAll()
{
    const auto base = quietFrame();
    // With --benchmark_repetitions the "min" row is the figure to compare on a busy machine.
    const auto add = [] (const std::string& name, auto fn)
    {
        benchmark::RegisterBenchmark (name.c_str(), fn)
            ->Arg (512)
            ->Arg (32)
            ->ComputeStatistics ("min", [] (const std::vector<double>& v)
                                 { return *std::min_element (v.begin(), v.end()); });
    };

    const char* shapes[] = { "Tube", "Overdrive", "Wavefold", "Bitcrush", "Rectify" };
    for (int mode = 0; mode < 5; ++mode)
    {
        auto p = base;
        p.distOn = 1.0f;
        p.distMode = (float) mode;
        p.distDrive = 0.6f;
        add (std::string ("Distortion/") + shapes[mode],
             [p] (benchmark::State& s) { runModule<DistortionModule> (s, p); });
    }
    // The same shapes in "High" quality (the bitcrusher has none).
    for (int mode : { 0, 1, 2, 4 })
    {
        auto p = base;
        p.distOn = 1.0f;
        p.distMode = (float) mode;
        p.distDrive = 0.6f;
        add (std::string ("Distortion/High") + shapes[mode],
             [p] (benchmark::State& s) { runModule<DistortionModule> (s, p, true); });
        add (std::string ("Distortion/HighEngine") + shapes[mode],
             [mode] (benchmark::State& s) { runHighEngine (s, mode, true); });
        add (std::string ("Distortion/HighEnginePlain") + shapes[mode],
             [mode] (benchmark::State& s) { runHighEngine (s, mode, false); });
    }

    const char* shifts[] = { "ShiftUp", "ShiftDown", "BodeStereo" };
    for (int mode = 0; mode < 3; ++mode)
    {
        auto p = base;
        p.shiftOn = 1.0f;
        p.shiftMode = (float) mode;
        p.shiftAmt = 0.4f;
        p.shiftMix = 1.0f;
        add (std::string ("FrequencyShifter/") + shifts[mode],
             [p] (benchmark::State& s) { runModule<FrequencyShifterModule> (s, p); });
    }

    {
        auto p = base;
        p.chorOn = 1.0f;
        add ("Chorus/Module", [p] (benchmark::State& s) { runModule<ChorusModule> (s, p); });
        add ("Chorus/BareFramework",
             [p] (benchmark::State& s)
             {
                 runBare<juce::dsp::Chorus<float>> (s,
                                                    [p] (auto& c)
                                                    {
                                                        c.setCentreDelay (7.0f);
                                                        c.setFeedback (0.0f);
                                                        c.setRate (p.chorRate);
                                                        c.setDepth (p.chorDepth);
                                                        c.setMix (0.5f * p.chorMix);
                                                    });
             });
    }
    {
        auto p = base;
        p.phasOn = 1.0f;
        add ("Phaser/Module", [p] (benchmark::State& s) { runModule<PhaserModule> (s, p); });
        add ("Phaser/BareFramework",
             [p] (benchmark::State& s)
             {
                 runBare<juce::dsp::Phaser<float>> (s,
                                                    [p] (auto& c)
                                                    {
                                                        c.setCentreFrequency (900.0f);
                                                        c.setRate (p.phasRate);
                                                        c.setDepth (p.phasDepth);
                                                        c.setFeedback (p.phasFb);
                                                        c.setMix (0.5f * p.phasMix);
                                                    });
             });
    }

    const char* delays[] = { "Stereo", "PingPong", "Tape" };
    for (int mode = 0; mode < 3; ++mode)
    {
        auto p = base;
        p.dlyOn = 1.0f;
        p.dlyMode = (float) mode;
        add (std::string ("Delay/") + delays[mode],
             [p] (benchmark::State& s) { runModule<DelayModule> (s, p); });
    }
}

// The comma expression runs the registration during static initialisation, before main looks for
// rows to run, and leaves true as the value.
const bool registered = (registerAll(), true);
} // namespace
