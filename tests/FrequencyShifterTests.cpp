#include "ModuleSignalKit.h"

#include <gtest/gtest.h>

using namespace module_kit;

namespace
{
constexpr int settle = 4800;  // the Hilbert pair's start-up transient is long gone after 0.1 s
constexpr int window = 48000; // one second: every whole-hertz partial has a whole number of cycles

RackParams shifterFrame (int mode, float amount, float mix = 1.0f)
{
    auto p = quietFrame();
    p.shiftOn = 1.0f;
    p.shiftMode = (float) mode;
    p.shiftAmt = amount;
    p.shiftMix = mix;
    return p;
}

struct Shifted
{
    double wanted, other, peak; // levels relative to the input, and the strongest partial in hertz
};

Shifted measure (const std::vector<float>& y, double inputAmplitude, double wantedHz, double otherHz)
{
    return { amplitudeAt (y, wantedHz, settle, window) / inputAmplitude,
             amplitudeAt (y, otherHz, settle, window) / inputAmplitude, peakFrequency (y, settle) };
}
} // namespace

TEST (FrequencyShifter, ShiftIsASquareLawUpToTwoKilohertz)
{
    EXPECT_DOUBLE_EQ (FrequencyShifterModule::shiftHz (0.0f), 0.0);
    EXPECT_DOUBLE_EQ (FrequencyShifterModule::shiftHz (0.5f), 500.0);
    EXPECT_DOUBLE_EQ (FrequencyShifterModule::shiftHz (1.0f), 2000.0);
    EXPECT_NEAR (FrequencyShifterModule::shiftHz (0.1f), 20.0, 1.0e-5);
}

// A 300 Hz sine through each mode at full mix: each channel's partial lands where the mode's label says, and
// the mirror partial (the other sideband, folded through 0 Hz where it falls below) is at least 40 dB down.
TEST (FrequencyShifter, EachModeMovesThePartialTheWayItsLabelSays)
{
    struct Case
    {
        int mode;
        float amount;
        bool leftUp, rightUp;
        double leftHz, rightHz; // where 300 Hz should land
    } cases[] = {
        { FrequencyShifterModule::shiftUp, 0.5f, true, true, 800.0, 800.0 },
        { FrequencyShifterModule::shiftDown, 0.5f, false, false, 200.0, 200.0 }, // 300 - 500 folds to 200 Hz
        { FrequencyShifterModule::bodeStereo, 0.5f, true, false, 800.0, 200.0 },
        { FrequencyShifterModule::shiftUp, 1.0f, true, true, 2300.0, 2300.0 }, // exactly 2 kHz at full amount
        { FrequencyShifterModule::shiftDown, 1.0f, false, false, 1700.0, 1700.0 },
    };

    constexpr double inHz = 300.0;
    constexpr float amplitude = 0.5f;
    for (const auto& c : cases)
    {
        EffectRack rack;
        rack.prepare (sampleRate, blockSize);
        auto s = sine (inHz, amplitude, settle + 65536);
        run (rack, ModuleId::frequencyShifter, s, shifterFrame (c.mode, c.amount));

        // The other sideband sits at the input plus the shift for a downward move, at the (folded) difference
        // for an upward one.
        const double shift = FrequencyShifterModule::shiftHz (c.amount);
        const auto mirror = [&] (bool up) { return up ? std::abs (inHz - shift) : inHz + shift; };
        const Shifted channels[] = { measure (s.left, amplitude, c.leftHz, mirror (c.leftUp)),
                                     measure (s.right, amplitude, c.rightHz, mirror (c.rightUp)) };
        const double expected[] = { c.leftHz, c.rightHz };
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (testing::Message()
                          << "mode " << c.mode << " amount " << c.amount << " channel " << ch);
            EXPECT_NEAR (channels[ch].peak, expected[ch], 1.0);
            EXPECT_NEAR (toDb (channels[ch].wanted), 0.0, 0.5);
            EXPECT_LT (toDb (channels[ch].other / channels[ch].wanted), -40.0);
        }
    }
}

// The other sideband stays at least 40 dB down from 30 Hz up at every common rate, not only at the 44.1 and
// 48 kHz the published network was made for. A 20 Hz upward shift puts each partial's other sideband 40 Hz
// below the wanted one; one second holds whole cycles of both.
TEST (FrequencyShifter, OtherSidebandStaysFortyDecibelsDownFromThirtyHertzAtEveryRate)
{
    constexpr float amplitude = 0.5f, amount = 0.1f; // 20 Hz
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        const int settling = (int) (0.25 * rate), length = (int) rate;
        for (double inHz : { 30.0, 100.0, 1000.0, 10000.0, 20000.0 })
        {
            FrequencyShifterModule shifter;
            shifter.prepare ({ rate, (juce::uint32) blockSize, 2 });
            shifter.reset();
            auto s = sine (inHz, amplitude, settling + length, rate);
            for (int start = 0; start < s.size(); start += blockSize)
                shifter.process (s.left.data() + start, s.right.data() + start,
                                 std::min (blockSize, s.size() - start),
                                 shifterFrame (FrequencyShifterModule::shiftUp, amount));

            const double wanted = amplitudeAt (s.left, inHz + 20.0, settling, length, rate);
            const double other = amplitudeAt (s.left, inHz - 20.0, settling, length, rate);
            EXPECT_NEAR (toDb (wanted / amplitude), 0.0, 0.5) << rate << " Hz, partial " << inHz;
            EXPECT_LT (toDb (other / wanted), -40.0) << rate << " Hz, partial " << inHz;
        }
    }
}

TEST (FrequencyShifter, ZeroAmountIsAnAllPassAtFullMixAndCombsAtHalfMix)
{
    // An impulse's spectrum: flat at full mix (the oscillator stands still at phase 0), with deep notches
    // where the all-passed copy meets the dry signal out of phase at half mix.
    constexpr int order = 14, size = 1 << order;
    const auto response = [&] (float mix)
    {
        EffectRack rack;
        rack.prepare (sampleRate, blockSize);
        Stereo s (size);
        s.left[0] = s.right[0] = 1.0f;
        run (rack, ModuleId::frequencyShifter, s, shifterFrame (FrequencyShifterModule::shiftUp, 0.0f, mix));
        std::vector<float> data ((size_t) (2 * size), 0.0f);
        std::copy (s.left.begin(), s.left.end(), data.begin());
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
        data.resize (size / 2);
        return data;
    };

    const auto full = response (1.0f);
    const auto [lo, hi] = std::minmax_element (full.begin() + 1, full.end());
    EXPECT_NEAR (toDb (*lo), 0.0, 0.01);
    EXPECT_NEAR (toDb (*hi), 0.0, 0.01);

    const auto half = response (0.5f);
    EXPECT_LT (toDb (*std::min_element (half.begin() + 1, half.end())), -20.0);
}

TEST (FrequencyShifter, MixZeroReturnsTheInput)
{
    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    auto s = noise (4096, 0.8f);
    const auto dry = s;
    run (rack, ModuleId::frequencyShifter, s, shifterFrame (FrequencyShifterModule::bodeStereo, 0.7f, 0.0f));
    EXPECT_EQ (s.left, dry.left);
    EXPECT_EQ (s.right, dry.right);
}

TEST (FrequencyShifter, ResetClearsTheHilbertPairButKeepsTheOscillatorPhase)
{
    const auto p = shifterFrame (FrequencyShifterModule::shiftUp, 0.6f);

    // Noise leaves the filters ringing; after reset, silence in is silence out.
    EffectRack rack;
    rack.prepare (sampleRate, blockSize);
    auto loud = noise (2048, 0.9f);
    run (rack, ModuleId::frequencyShifter, loud, p);
    rack.reset();
    Stereo silence (512);
    run (rack, ModuleId::frequencyShifter, silence, p);
    EXPECT_EQ (silence.left, std::vector<float> (512, 0.0f));

    // The oscillator ran on through reset: the same sine now comes out with another phase than from a rack
    // whose oscillator never moved.
    auto afterReset = sine (440.0, 0.5f, 2048);
    auto fresh = afterReset;
    rack.reset();
    run (rack, ModuleId::frequencyShifter, afterReset, p);
    EffectRack other;
    other.prepare (sampleRate, blockSize);
    run (other, ModuleId::frequencyShifter, fresh, p);
    double difference = 0.0;
    for (size_t n = 0; n < fresh.left.size(); ++n)
        difference = std::max (difference, (double) std::abs (fresh.left[n] - afterReset.left[n]));
    EXPECT_GT (difference, 0.1);
}
