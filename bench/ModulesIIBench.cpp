#include "core/ParamBlock.h"
#include "core/ParamCatalogue.h"
#include "dsp/EffectRack.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>

// Reverb, EQ, compressor and utility, one module of a prepared rack at 48 kHz and block 512, run in calls
// of callSize samples; the counter reports nanoseconds per stereo frame.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

RackParams defaultFrame()
{
    auto block = defaultParamBlock();
    return block.rack;
}

void runModule (benchmark::State& state, unsigned moduleId,
                const std::function<void (RackParams&)>& configure, int callSize = blockSize)
{
    EffectRack rack;
    rack.buildBuiltInHall();
    rack.prepare (sampleRate, blockSize);
    auto frame = defaultFrame();
    configure (frame);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
        state.ResumeTiming();

        for (int start = 0; start < blockSize; start += callSize)
            rack.processModule (moduleId, buffer.getWritePointer (0, start),
                                buffer.getWritePointer (1, start), callSize, frame, 128.0);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void reverb (RackParams& p, int type)
{
    p.revOn = 1.0f;
    p.revType = static_cast<float> (type);
    p.revMix = 0.5f;
}
} // namespace

static void BM_ReverbHall (benchmark::State& state)
{
    runModule (state, ModuleId::reverb, [] (RackParams& p) { reverb (p, 2); });
}
BENCHMARK (BM_ReverbHall);

static void BM_ReverbConvolution512 (benchmark::State& state)
{
    runModule (state, ModuleId::reverb, [] (RackParams& p) { reverb (p, ReverbModule::convolutionType); });
}
BENCHMARK (BM_ReverbConvolution512);

// MOTION or DUCK cut every block into 32-sample calls.
static void BM_ReverbConvolution32 (benchmark::State& state)
{
    runModule (
        state, ModuleId::reverb, [] (RackParams& p) { reverb (p, ReverbModule::convolutionType); }, 32);
}
BENCHMARK (BM_ReverbConvolution32);

static void BM_Eq (benchmark::State& state)
{
    runModule (state, ModuleId::eq,
               [] (RackParams& p)
               {
                   p.eqOn = 1.0f;
                   p.eqLow = 4.0f;
                   p.eqMid = -3.0f;
                   p.eqHigh = 2.0f;
               });
}
BENCHMARK (BM_Eq);

static void BM_CompressorSingleBand (benchmark::State& state)
{
    runModule (state, ModuleId::compressor, [] (RackParams& p) { p.compOn = 1.0f; });
}
BENCHMARK (BM_CompressorSingleBand);

static void BM_CompressorMultiband (benchmark::State& state)
{
    runModule (state, ModuleId::compressor,
               [] (RackParams& p)
               {
                   p.compOn = 1.0f;
                   p.compMode = 1.0f;
               });
}
BENCHMARK (BM_CompressorMultiband);

// Every stage on: mono bass, both filters, a width change and a pan.
static void BM_Utility (benchmark::State& state)
{
    runModule (state, ModuleId::utility,
               [] (RackParams& p)
               {
                   p.utilOn = 1.0f;
                   p.utilMono = 120.0f;
                   p.utilHp = 40.0f;
                   p.utilLp = 15000.0f;
                   p.utilWidth = 1.3f;
                   p.utilPan = 0.2f;
               });
}
BENCHMARK (BM_Utility);
