// The sweep a strict host runs before it trusts a plug-in: every module and mode on its own (and all of
// them at once), with and without MOTION and DUCK, at every common sample rate and at block sizes from a
// single sample to more than the host declared. Noise and full-scale squares must come out finite, within
// full scale and free of subnormals; silence must come out as silence, and tails must die away.
//
// The full product is run: 9 rates x 8 block plans x 27 settings x 4 modulations. A host prepares once and
// then changes settings while it plays, and so does the sweep: one prepare per rate and block plan (and
// per sidechain layout), then every setting and modulation in turn on the running instance, each for a
// quarter of a second or 2,000 calls, whichever is shorter (the convolution, whose cost grows with the
// length of its response, a twentieth of a second).

#include "ConformanceKit.h"

#include <tuple>

using namespace conformance;

namespace
{
// From telephony's 8 kHz and the old samplers' 11.025 kHz, where filters meet Nyquist early, to 192 kHz.
constexpr double sampleRates[] = { 8000.0,  11025.0, 16000.0, 22050.0, 44100.0,
                                   48000.0, 88200.0, 96000.0, 192000.0 };
constexpr size_t firstCommonRate = 4; // 44.1 kHz

constexpr BlockPlan blockPlans[] = { { 1, 1 },     { 7, 7 },       { 64, 64 },    { 512, 512 },
                                     { 512, 513 }, { 4096, 4096 }, { 256, 4096 }, { 1024, 0 } };

// Runs the signal through a prepared processor as a host would: play head at 120 BPM, playing or stopped.
OutputCheck run (DravixFxProcessor& p, testing_support::FakePlayHead& head, double rate,
                 const BlockPlan& plan, bool sidechain, const Signal& signal, juce::int64 seed, bool playing)
{
    juce::MidiBuffer midi;
    return drive (rate, plan, sidechain, signal, seed,
                  [&] (juce::AudioBuffer<float>& block, double ppq)
                  {
                      head.set (driveTempo, ppq, playing);
                      p.processBlock (block, midi);
                  });
}

// A quarter of a second, or 2,000 calls when the calls are short; the convolution (whose cost grows with
// its response, four times longer at 192 kHz) a twentieth of a second, or 400 calls.
Signal shortRun (double rate, int block, bool costsPerCall)
{
    int total = (int) ((costsPerCall ? 0.05 : 0.25) * rate);
    if (block > 0)
        total = juce::jmin (total, (costsPerCall ? 400 : 2000) * block);
    // MOTION from the sidechain on the Volume target at depth -1 silences the output, by design, while the
    // first sidechain burst lasts (12.5 ms); the run must outlast it for the sound to come back.
    total = juce::jmax (total, (int) (0.04 * rate));
    return { total * 2 / 5, total * 4 / 5, total };
}

struct Instance
{
    explicit Instance (bool sidechain)
    {
        processor.setPlayHead (&head);
        setSidechain (processor, sidechain);
    }

    DravixFxProcessor processor;
    testing_support::FakePlayHead head;
};

using SweepPoint = std::tuple<size_t, size_t>; // rate, block plan
} // namespace

class ConformanceSweep : public testing::TestWithParam<SweepPoint>
{
};

// Each of the module settings, alone or with MOTION and DUCK, on one running instance at one rate and one
// way of cutting blocks.
TEST_P (ConformanceSweep, NoiseAndFullScaleSquaresComeOutFiniteBoundedAndNormal)
{
    const auto [r, b] = GetParam();
    const double rate = sampleRates[r];
    const auto& plan = blockPlans[b];

    for (bool sidechain : { false, true })
    {
        Instance in (sidechain);
        prepare (in.processor, rate, plan.prepared);

        for (size_t c = 0; c < moduleCases().size(); ++c)
            for (auto m : modulations())
            {
                if (needsSidechain (m) != sidechain)
                    continue;
                const auto& moduleCase = moduleCases()[c];
                applyCase (in.processor, moduleCase, m);
                const auto seed = (juce::int64) (100000 * r + 1000 * b + 10 * c + (int) m);
                const auto check =
                    run (in.processor, in.head, rate, plan, sidechain,
                         shortRun (rate, plan.block, moduleCase.costsPerCall), seed, c % 2 == 0);
                EXPECT_TRUE (check.clean()) << moduleCase.name << ", " << modulationName (m) << ", "
                                            << describe (rate, plan) << ": " << check;
                EXPECT_GT (check.peak, 0.0f)
                    << moduleCase.name << ", " << modulationName (m) << " went silent";
            }
    }
}

namespace
{
std::string sweepPointName (const testing::TestParamInfo<SweepPoint>& point)
{
    const auto& plan = blockPlans[std::get<1> (point.param)];
    auto name = std::to_string ((int) sampleRates[std::get<0> (point.param)]) + "Hz_";
    if (plan.block == 0)
        return name + "VaryingUpTo" + std::to_string (plan.prepared);
    name += "Block" + std::to_string (plan.block);
    if (plan.block != plan.prepared)
        name += "PreparedFor" + std::to_string (plan.prepared);
    return name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ConformanceSweep,
                          testing::Combine (testing::Range<size_t> (0, std::size (sampleRates)),
                                            testing::Range<size_t> (0, std::size (blockPlans))),
                          sweepPointName);

class ConformanceModule : public testing::TestWithParam<size_t>
{
protected:
    const ModuleCase& moduleCase() const { return moduleCases()[GetParam()]; }
};

// Twenty seconds of silence into a fresh instance: nothing comes out, whatever MOTION and DUCK do, even
// with a sidechain that keeps hitting.
TEST_P (ConformanceModule, SilenceInGivesSilenceOut)
{
    const auto& mods = modulations();
    constexpr BlockPlan plans[] = { { 64, 64 }, { 512, 512 }, { 512, 513 }, { 4096, 4096 } };
    for (size_t m = 0; m < mods.size(); ++m)
    {
        Instance in (needsSidechain (mods[m]));
        applyCase (in.processor, moduleCase(), mods[m]);
        // The convolution's cost is per call, so it gets the long blocks and the lower rates.
        const double rate = moduleCase().costsPerCall
                                ? sampleRates[firstCommonRate + m % 2]
                                : sampleRates[(GetParam() + m) % std::size (sampleRates)];
        const auto& plan =
            moduleCase().costsPerCall ? plans[3] : plans[(GetParam() + 2 * m) % std::size (plans)];
        const int total = (int) (20.0 * rate);
        prepare (in.processor, rate, plan.prepared);
        const auto check = run (in.processor, in.head, rate, plan, needsSidechain (mods[m]), { 0, 0, total },
                                (juce::int64) m, true);

        const auto where = moduleCase().name + ", " + modulationName (mods[m]) + ", " + describe (rate, plan);
        EXPECT_TRUE (check.clean()) << where << ": " << check;
        if (moduleCase().silentFromSilence)
        {
            EXPECT_LT (check.peak, silenceFloor) << where << ": " << dBFS (check.peak) << " dBFS";
        }
    }
}

// At its ordinary settings every module's tail dies away: a second of full-scale noise, then twenty
// seconds of silence, and the last second lies below -120 dBFS. (Delay feedback near its 0.98 maximum
// rings for minutes by design and is not checked here.)
TEST_P (ConformanceModule, TailsDieAwayWithinTwentySeconds)
{
    if (! moduleCase().silentFromSilence)
        GTEST_SKIP() << "this case does not keep silence silent";

    DravixFxProcessor p;
    testing_support::FakePlayHead head;
    p.setPlayHead (&head);
    for (const char* id : { "fxM_dist_on", "fxM_shift_on", "fxM_chor_on", "fxM_phas_on", "fxM_dly_on",
                            "fxM_rev_on", "fxM_eq_on", "fxM_comp_on", "fxM_util_on" })
        p.setParameterPlain (id, 0.0f);
    applySettings (p, moduleCase().tailSettings);

    const double rate = 48000.0;
    const BlockPlan plan { 512, 512 };
    const int burst = (int) rate, quiet = (int) (19.0 * rate), last = (int) rate;
    prepare (p, rate, plan.prepared);
    const auto loud = run (p, head, rate, plan, false, { burst, burst, burst + quiet }, 7, true);
    EXPECT_TRUE (loud.clean()) << loud;

    // The last second, run on without a new prepare (which would clear the tail).
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    OutputCheck end;
    for (int pos = 0; pos < last; pos += 512)
    {
        block.clear();
        p.processBlock (block, midi);
        end.addMainBus (block);
    }
    EXPECT_TRUE (end.clean()) << end;
    EXPECT_LT (end.peak, silenceFloor) << moduleCase().name << ": " << dBFS (end.peak) << " dBFS after 20 s";
}

// The framework's reverb keeps its memories on a coarse grid against denormals; on its own, a tail rounds
// back onto itself there and hums on near -90 dBFS (wet) for ever. Every algorithmic space at its largest
// size and without damping must still fall below -120 dBFS within a minute and stay there.
TEST (ConformanceReverb, LargestAlgorithmicSpacesFallSilentWithinAMinute)
{
    const char* names[] = { "Room", "Plate", "Hall", "Vast" };
    for (int type = 0; type < 4; ++type)
    {
        DravixFxProcessor p;
        testing_support::FakePlayHead head;
        p.setPlayHead (&head);
        p.setParameterPlain ("fxM_dly_on", 0.0f);
        applySettings (p, { { "fxM_rev_on", 1 },
                            { "fxM_rev_type", (float) type },
                            { "fxM_rev_size", 1 },
                            { "fxM_rev_damp", 0 },
                            { "fxM_rev_mix", 1 } });

        const double rate = 48000.0;
        prepare (p, rate, 512);
        const auto all =
            run (p, head, rate, { 512, 512 }, false, { (int) rate, (int) rate, (int) (59 * rate) }, 3, true);
        EXPECT_TRUE (all.clean()) << names[type] << ": " << all;

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        OutputCheck end;
        for (int pos = 0; pos < (int) rate; pos += 512)
        {
            block.clear();
            p.processBlock (block, midi);
            end.addMainBus (block);
        }
        EXPECT_LT (end.peak, silenceFloor)
            << names[type] << ": " << dBFS (end.peak) << " dBFS after a minute";
    }
}

namespace
{
std::string caseName (const testing::TestParamInfo<size_t>& param) { return moduleCases()[param.param].name; }
} // namespace

INSTANTIATE_TEST_SUITE_P (EveryModule, ConformanceModule, testing::Range<size_t> (0, moduleCases().size()),
                          caseName);
