/*
 * Pins what a host can see of the processor: accepted bus layouts, fixed answers, the prepared
 * block size, the song clock and the gains and clip around the rack. Tests that need a play head
 * or parameter changes go through ProcessorHarness, setting those first and then processing a
 * block; the others create a DravixFxProcessor directly. Results are read back from the buffer,
 * which is processed in place, or from the processor's getters.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace testing_support;
using Layout = juce::AudioProcessor::BusesLayout;

namespace
{
// No value for side means that the layout has no second input bus at all, while disabled() means
// the bus is there but switched off. Hosts may ask about either, so both are tested.
Layout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out,
                 std::optional<juce::AudioChannelSet> side)
{
    Layout layout;
    layout.inputBuses.add (in);
    if (side)
        layout.inputBuses.add (*side);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (Processor, BusLayoutRule)
{
    DravixFxProcessor p;
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    struct Case
    {
        Layout layout;
        bool accepted;
    } cases[] = {
        { layoutOf (stereo, stereo, std::nullopt), true },
        { layoutOf (stereo, stereo, juce::AudioChannelSet::disabled()), true },
        { layoutOf (stereo, stereo, stereo), true },
        { layoutOf (stereo, stereo, mono), true },
        { layoutOf (stereo, stereo, juce::AudioChannelSet::create5point1()), false },
        { layoutOf (mono, stereo, std::nullopt), false },
        { layoutOf (stereo, mono, std::nullopt), false },
        { layoutOf (juce::AudioChannelSet::disabled(), stereo, std::nullopt), false },
    };
    // The index in the message is what identifies a failing row, as the rows carry no names.
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (p.isBusesLayoutSupported (cases[i].layout), cases[i].accepted) << "case " << i;

    // A layout without any input bus differs from one whose main input is disabled, and has to be
    // refused without relying on a first bus.
    Layout noInputs;
    noInputs.outputBuses.add (stereo);
    EXPECT_FALSE (p.isBusesLayoutSupported (noInputs));

    // An ASSERT, because the lines below dereference both buses.
    ASSERT_EQ (p.getBusCount (true), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

// Current and default value differ on purpose here: a new instance starts with both switches at 1,
// yet a reset to default gives 0. Both figures are normalised.
TEST (Processor, FreshInstanceRunsDelayAndReverbWhileTheirDefaultsStayOff)
{
    DravixFxProcessor p;
    for (auto id : { "fxM_dly_on", "fxM_rev_on" })
    {
        auto* param = p.parameters.getParameter (id);
        EXPECT_FLOAT_EQ (param->getValue(), 1.0f) << id;
        EXPECT_FLOAT_EQ (param->getDefaultValue(), 0.0f) << id;
    }
    EXPECT_FLOAT_EQ (p.parameters.getParameter ("fxM_dist_on")->getValue(), 0.0f);
}

TEST (Processor, FixedAnswersToTheHost)
{
    DravixFxProcessor p;
    EXPECT_EQ (p.getName(), "Ostrel FX");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

TEST (Processor, PrepareNeverStoresLessThan512)
{
    DravixFxProcessor p;
    // A host block of 64 is raised to 512 for the processor and the rack alike; 2048 is above the
    // floor and is kept.
    p.prepareToPlay (44100.0, 64);
    EXPECT_EQ (p.getPreparedBlockSize(), 512);
    EXPECT_EQ (p.rack.getMaxBlockSize(), 512u);
    p.prepareToPlay (96000.0, 2048);
    EXPECT_EQ (p.getPreparedBlockSize(), 2048);
    EXPECT_DOUBLE_EQ (p.rack.getSampleRate(), 96000.0);
}

TEST (Processor, OwnClockRunsWhileTheHostIsStopped)
{
    ProcessorHarness h;
    // The host reports position 7 but is not playing, so that position must not be used. At 120
    // BPM, 512 samples last 512 / 48000 s and move the clock by 0.0213333 beats from 0.
    h.playHead.set (120.0, 7.0, false);
    auto buffer = makeBuffer (2, 512, 0.0f);

    h.process (buffer);
    EXPECT_NEAR (h.processor.getSongPosition(), 0.0213333, 1e-6);
    h.process (buffer);
    EXPECT_NEAR (h.processor.getSongPosition(), 2 * 512 * 120.0 / 60.0 / 48000.0, 1e-12);
}

TEST (Processor, ClockFollowsAPlayingHostEvenWhenItJumpsBack)
{
    ProcessorHarness h;
    auto buffer = makeBuffer (2, 512, 0.0f);
    // The clock is read after the block, so each expected value is the block's start plus this one
    // step.
    const double step = 512 * 120.0 / 60.0 / 48000.0;

    h.playHead.set (120.0, 16.0, true);
    h.process (buffer);
    EXPECT_NEAR (h.processor.getSongPosition(), 16.0 + step, 1e-12);

    h.playHead.set (120.0, 4.0, true); // loop back
    h.process (buffer);
    EXPECT_NEAR (h.processor.getSongPosition(), 4.0 + step, 1e-12);

    // Stopped again: the own clock runs on from the last host position.
    h.playHead.set (120.0, 0.0, false);
    // The host now says 0.0, which is ignored while it is stopped: the clock goes from 4 + step to
    // 4 + 2 steps.
    h.process (buffer);
    EXPECT_NEAR (h.processor.getSongPosition(), 4.0 + 2 * step, 1e-12);
}

TEST (Processor, FallBacksWithoutPlayHeadOrSampleRate)
{
    DravixFxProcessor p;
    // Neither a rate nor a play head is available, so 48000 Hz and 128 BPM have to step in: 480
    // samples are 0.01 s, or 0.0213333 beats.
    p.setRateAndBufferSizeDetails (0.0, 512);
    p.prepareToPlay (0.0, 512);
    auto buffer = makeBuffer (2, 480, 0.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_NEAR (p.getSongPosition(), 480 * 128.0 / 60.0 / 48000.0, 1e-12);
}

TEST (Processor, ClipSitsAfterTheOutputGain)
{
    ProcessorHarness h;
    h.allModulesOff();

    struct Case
    {
        // At +6 dB the gain is about 1.995, so 0.8 becomes 1.596 and must come out as 1. With the
        // clip ahead of the gain, 1.596 would get through. The 0.25 row shows that levels below
        // the limit are not bent.
        float output, in, expected;
    } cases[] = {
        { 6.0f, 0.8f, 1.0f },   { 6.0f, -0.8f, -1.0f }, { 0.0f, 1.5f, 1.0f },
        { 0.0f, -3.0f, -1.0f }, { 0.0f, 0.25f, 0.25f }, { -6.0f, 0.5f, 0.5f * std::pow (10.0f, -0.3f) },
    };
    for (const auto& c : cases)
    {
        h.set ("output", c.output);
        auto buffer = makeBuffer (2, 64, c.in);
        h.process (buffer);
        // Sample 10 of the first block after the change must already have the full gain.
        EXPECT_NEAR (buffer.getSample (0, 10), c.expected, 1e-6f) << c.output << " dB, " << c.in;
        EXPECT_NEAR (buffer.getSample (1, 63), c.expected, 1e-6f);
    }
}

TEST (Processor, InputGainScalesBeforeTheRack)
{
    ProcessorHarness h;
    h.allModulesOff();
    h.set ("input", -12.0f);
    auto buffer = makeBuffer (2, 100, 0.5f);
    h.process (buffer);
    // -12 dB is a factor of about 0.2512, so 0.5 becomes about 0.1256.
    EXPECT_NEAR (buffer.getSample (1, 50), 0.5f * std::pow (10.0f, -0.6f), 1e-6f);
}

TEST (Processor, EmptyOrChannelessBlocksReturnUntouched)
{
    ProcessorHarness h;
    // Reaching the end without a crash is the test; there are no samples to compare.
    juce::AudioBuffer<float> noChannels (0, 256);
    h.process (noChannels);
    juce::AudioBuffer<float> noSamples (2, 0);
    h.process (noSamples);
    SUCCEED();
}

TEST (Processor, BlocksLongerThanPreparedArePassedThroughInPieces)
{
    ProcessorHarness h (48000.0, 512);
    h.allModulesOff();
    // 4113 samples are eight prepared blocks of 512 and one of 17. With the rack off they must
    // come back bit-equal, so a sample lost or repeated at a seam shows up.
    auto buffer = makeNoise (2, 4096 + 17, 0.5f);
    auto expected = buffer;
    h.process (buffer);
    // ASSERT stops at the first wrong sample instead of printing thousands.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i)) << ch << ":" << i;
}

TEST (Processor, SetParameterPlainIgnoresUnknownIds)
{
    DravixFxProcessor p;
    // An unknown id must simply do nothing. The known id shows the two scales: the plain value -1
    // is stored as 0.5 normalised, while the raw value reads -1 again.
    p.setParameterPlain ("no_such_param", 1.0f);
    p.setParameterPlain ("fxM_comp_thresh", -1.0f);
    EXPECT_NEAR (p.parameters.getParameter ("fxM_comp_thresh")->getValue(), 0.5f, 1e-5f);
    EXPECT_NEAR (p.parameters.getRawParameterValue ("fxM_comp_thresh")->load(), -1.0f, 1e-4f);
}
