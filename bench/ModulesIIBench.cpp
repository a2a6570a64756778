#include "core/ParamBlock.h"
#include "core/ParamCatalogue.h"
#include "dsp/EffectRack.h"

#include <benchmark/benchmark.h>

#include <functional>

// Reverb, EQ, compressor and utility, one module of a prepared rack at 48 kHz and block 512, run in calls
// of 512 samples and, where the row takes an argument, of that many; the counter reports nanoseconds per
// stereo frame. Each iteration is one call on the next slice of a long noise source, the way the bare
// framework rows and the peers are timed, so the timer runs without a pause and the rows compare.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int sourceLength = 128 * blockSize;

RackParams defaultFrame()
{
    auto block = defaultParamBlock();
    return block.rack;
}

// The noise these rows have always fed: a block of 512 for the left channel, then one for the right.
const juce::AudioBuffer<float>& noise()
{
    static const auto source = []
    {
        juce::AudioBuffer<float> s (2, sourceLength);
        juce::Random random (1);
        for (int start = 0; start < sourceLength; start += blockSize)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    s.setSample (ch, start + i, 0.5f * (random.nextFloat() - 0.5f));
        return s;
    }();
    return source;
}

void runModule (benchmark::State& state, unsigned moduleId, int callSize,
                const std::function<void (RackParams&)>& configure)
{
    EffectRack rack;
    rack.buildBuiltInHall();
    rack.prepare (sampleRate, blockSize);
    auto frame = defaultFrame();
    configure (frame);

    const auto& source = noise();
    juce::AudioBuffer<float> buffer (2, callSize);
    int offset = 0;
    for (auto _ : state)
    {
        if (offset + callSize > sourceLength)
            offset = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, callSize);
        offset += callSize;

        rack.processModule (moduleId, buffer.getWritePointer (0), buffer.getWritePointer (1), callSize, frame,
                            128.0);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_frame"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * callSize,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int callOf (const benchmark::State& state) { return static_cast<int> (state.range (0)); }

void reverb (RackParams& p, int type)
{
    p.revOn = 1.0f;
    p.revType = static_cast<float> (type);
    p.revMix = 0.5f;
}
} // namespace

static void BM_ReverbHall (benchmark::State& state)
{
    runModule (state, ModuleId::reverb, callOf (state), [] (RackParams& p) { reverb (p, 2); });
}
BENCHMARK (BM_ReverbHall)->Arg (512)->Arg (32);

static void BM_ReverbConvolution512 (benchmark::State& state)
{
    runModule (state, ModuleId::reverb, 512,
               [] (RackParams& p) { reverb (p, ReverbModule::convolutionType); });
}
BENCHMARK (BM_ReverbConvolution512);

// MOTION or DUCK cut every block into 32-sample calls.
static void BM_ReverbConvolution32 (benchmark::State& state)
{
    runModule (state, ModuleId::reverb, 32,
               [] (RackParams& p) { reverb (p, ReverbModule::convolutionType); });
}
BENCHMARK (BM_ReverbConvolution32);

static void BM_Eq (benchmark::State& state)
{
    runModule (state, ModuleId::eq, callOf (state),
               [] (RackParams& p)
               {
                   p.eqOn = 1.0f;
                   p.eqLow = 4.0f;
                   p.eqMid = -3.0f;
                   p.eqHigh = 2.0f;
               });
}
BENCHMARK (BM_Eq)->Arg (512)->Arg (32);

static void BM_CompressorSingleBand (benchmark::State& state)
{
    runModule (state, ModuleId::compressor, callOf (state), [] (RackParams& p) { p.compOn = 1.0f; });
}
BENCHMARK (BM_CompressorSingleBand)->Arg (512)->Arg (32);

static void BM_CompressorMultiband (benchmark::State& state)
{
    runModule (state, ModuleId::compressor, callOf (state),
               [] (RackParams& p)
               {
                   p.compOn = 1.0f;
                   p.compMode = 1.0f;
               });
}
BENCHMARK (BM_CompressorMultiband)->Arg (512)->Arg (32);

// Every stage on: mono bass, both filters, a width change and a pan.
static void BM_Utility (benchmark::State& state)
{
    runModule (state, ModuleId::utility, callOf (state),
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
BENCHMARK (BM_Utility)->Arg (512)->Arg (32);
