#include "HeapCounter.h"

#include "core/DravixFxProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// The whole processor at 48 kHz, fed host blocks of 512 and of 32 samples, in the configurations a user
// meets: the default rack (Delay and a Hall reverb), the convolution reverb, every module on with the
// compressor single band and multiband, and all of that with MOTION and DUCK cutting each block into
// 32-sample sub-blocks. Then what an instance costs to create and to keep.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int sourceLength = 1 << 16;

struct Setting
{
    const char* id;
    float value;
};

using Settings = std::vector<Setting>;

const Settings everythingOn {
    { "fxM_dist_on", 1.0f }, { "fxM_shift_on", 1.0f }, { "fxM_chor_on", 1.0f },  { "fxM_phas_on", 1.0f },
    { "fxM_dly_on", 1.0f },  { "fxM_rev_on", 1.0f },   { "fxM_eq_on", 1.0f },    { "fxM_comp_on", 1.0f },
    { "fxM_util_on", 1.0f }, { "fxM_eq_low", 3.0f },   { "fxM_eq_high", -2.0f }, { "fxM_util_mono", 120.0f },
};

Settings with (Settings base, const Settings& more)
{
    base.insert (base.end(), more.begin(), more.end());
    return base;
}

const Settings motionAndDuck { { "mod_src", 1.0f }, { "duck_on", 1.0f }, { "duck_src", 1.0f } };

void runProcessor (benchmark::State& state, const Settings& settings, bool highQuality = false)
{
    const auto block = static_cast<int> (state.range (0));
    DravixFxProcessor processor;
    for (const auto& s : settings)
        processor.setParameterPlain (s.id, s.value);
    processor.setHighQuality (highQuality);
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    // Fresh noise every block, copied from a long source so the copy costs next to nothing.
    juce::AudioBuffer<float> source (2, sourceLength);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sourceLength; ++i)
            source.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int offset = 0;
    for (auto _ : state)
    {
        if (offset + block > sourceLength)
            offset = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, block);
        offset += block;

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * block,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::unique_ptr<DravixFxProcessor> preparedInstance()
{
    auto processor = std::make_unique<DravixFxProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, 512);
    processor->prepareToPlay (sampleRate, 512);
    return processor;
}

// Construction, preparing at 48 kHz / 512 and destruction of one instance.
void instanceConstruct (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (preparedInstance().get());
}

// Heap held by a prepared instance (everything allocated through operator new, on any thread).
void instanceMemory (benchmark::State& state)
{
    constexpr int count = 4;
    for (auto _ : state)
    {
        const auto before = benchheap::liveBytes();
        std::vector<std::unique_ptr<DravixFxProcessor>> instances;
        for (int i = 0; i < count; ++i)
            instances.push_back (preparedInstance());
        juce::Thread::sleep (200); // let each convolution's loader thread settle
        state.counters["bytes_per_instance"] = static_cast<double> (benchheap::liveBytes() - before) / count;
    }
}

void registerAll()
{
    struct Case
    {
        const char* name;
        Settings settings;
        bool highQuality = false;
    };
    const std::vector<Case> cases {
        { "Processor/Default", {} },
        { "Processor/DefaultConvolution", { { "fxM_rev_type", 4.0f } } },
        { "Processor/AllModulesOff", { { "fxM_dly_on", 0.0f }, { "fxM_rev_on", 0.0f } } },
        { "Processor/EverythingOnSingleBand", everythingOn },
        { "Processor/EverythingOnMultiband", with (everythingOn, { { "fxM_comp_mode", 1.0f } }) },
        { "Processor/EverythingOnMultibandMotionDuck",
          with (with (everythingOn, { { "fxM_comp_mode", 1.0f } }), motionAndDuck) },
        { "Processor/EverythingOnMultibandMotionDuckConvolution",
          with (with (everythingOn, { { "fxM_comp_mode", 1.0f }, { "fxM_rev_type", 4.0f } }),
                motionAndDuck) },
        { "Processor/DefaultMotionDuck", motionAndDuck },
        // The default rack with the distortion on, in each quality.
        { "Processor/DefaultDistortion", { { "fxM_dist_on", 1.0f } } },
        { "Processor/DefaultDistortionHigh", { { "fxM_dist_on", 1.0f } }, true },
    };

    for (const auto& c : cases)
        benchmark::RegisterBenchmark (c.name, [settings = c.settings, high = c.highQuality] (
                                                  benchmark::State& s) { runProcessor (s, settings, high); })
            ->Arg (512)
            ->Arg (32);

    benchmark::RegisterBenchmark ("Instance/Construct", instanceConstruct)
        ->Unit (benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark ("Instance/Memory", instanceMemory)->Iterations (1);
}

const bool registered = (registerAll(), true);
} // namespace
