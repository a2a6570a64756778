#include "core/DravixFxProcessor.h"

#include <benchmark/benchmark.h>

// The default processor (Delay and Reverb on) with MOTION and DUCK off, against the same processor with a
// tempo-locked LFO on the reverb mix and DUCK on every beat: the second cuts every host block into
// 32-sample sub-blocks. The counter reports nanoseconds per stereo frame; compare the two in one run.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Setting
{
    const char* id;
    float value;
};

void runModulated (benchmark::State& state, std::initializer_list<Setting> settings)
{
    DravixFxProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    for (const auto& s : settings)
        processor.setParameterPlain (s.id, s.value);

    juce::AudioBuffer<float> source (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_DefaultMotionOffDuckOff (benchmark::State& state) { runModulated (state, {}); }
BENCHMARK (BM_DefaultMotionOffDuckOff);

static void BM_DefaultMotionLfoDuckEveryBeat (benchmark::State& state)
{
    runModulated (state, { { "mod_src", 1.0f }, { "duck_on", 1.0f }, { "duck_src", 1.0f } });
}
BENCHMARK (BM_DefaultMotionLfoDuckEveryBeat);

// The driver's own share: every module off, so only the sub-block loop, MOTION and DUCK remain.
static void BM_AllModulesOffMotionOffDuckOff (benchmark::State& state)
{
    runModulated (state, { { "fxM_dly_on", 0.0f }, { "fxM_rev_on", 0.0f } });
}
BENCHMARK (BM_AllModulesOffMotionOffDuckOff);

static void BM_AllModulesOffMotionLfoDuckEveryBeat (benchmark::State& state)
{
    runModulated (state, { { "fxM_dly_on", 0.0f },
                           { "fxM_rev_on", 0.0f },
                           { "mod_src", 1.0f },
                           { "duck_on", 1.0f },
                           { "duck_src", 1.0f } });
}
BENCHMARK (BM_AllModulesOffMotionLfoDuckEveryBeat);
