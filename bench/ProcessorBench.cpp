#include "core/DravixFxProcessor.h"

#include <benchmark/benchmark.h>

// A whole processor at 48 kHz and block 512; the counter reports nanoseconds per stereo frame.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Setting
{
    const char* id;
    float value;
};

void runProcessor (benchmark::State& state, std::initializer_list<Setting> settings)
{
    DravixFxProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    for (const auto& s : settings)
        processor.setParameterPlain (s.id, s.value);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_ProcessorDefault (benchmark::State& state) { runProcessor (state, {}); }
BENCHMARK (BM_ProcessorDefault);

static void BM_ProcessorAllModulesOff (benchmark::State& state)
{
    runProcessor (state, { { "fxM_dly_on", 0.0f }, { "fxM_rev_on", 0.0f } });
}
BENCHMARK (BM_ProcessorAllModulesOff);
