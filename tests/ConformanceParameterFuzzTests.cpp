// Parameter fuzzing as a host's automation stress test does it: every parameter jumps to a random
// normalised value, an end of its range or its default on every block, the module order is shuffled
// (sometimes with text that is not an order at all), tempo and position jump, block sizes change and the
// input swings from silence to beyond full scale. A minute of audio in four sample-rate segments must come
// out finite, within full scale and free of subnormals, and the same seed must give the same bytes.

#include "ConformanceKit.h"

#include <numeric>

using namespace conformance;

namespace
{
struct FuzzResult
{
    OutputCheck check;
    juce::uint64 hash = 14695981039346656037ull; // FNV-1a over the output's bytes
    long blocks = 0;

    void addBytes (const float* data, int n) noexcept
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
        for (size_t i = 0; i < sizeof (float) * (size_t) n; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
};

struct Segment
{
    double rate;
    bool sidechain;
};

constexpr Segment segments[] = { { 44100.0, false },
                                 { 48000.0, true },
                                 { 96000.0, false },
                                 { 192000.0, true } };
constexpr double secondsPerSegment = 15.0;

float randomValue (juce::Random& random, float defaultValue)
{
    const int pick = random.nextInt (20);
    if (pick < 10)
        return random.nextFloat();
    if (pick < 13)
        return 0.0f;
    if (pick < 16)
        return 1.0f;
    return defaultValue;
}

void shuffleOrder (DravixFxProcessor& p, juce::Random& random)
{
    const int pick = random.nextInt (10);
    if (pick < 6)
    {
        ModuleOrder ids;
        std::iota (ids.begin(), ids.end(), 0);
        for (int i = ModuleId::count - 1; i > 0; --i)
            std::swap (ids[(size_t) i], ids[(size_t) random.nextInt (i + 1)]);
        p.rack.setOrder (ids);
    }
    else if (pick < 8)
    {
        // Anything a damaged state could carry: out-of-range ids, repeats, too few or too many items.
        juce::StringArray items;
        const int count = random.nextInt (12);
        for (int i = 0; i < count; ++i)
            items.add (juce::String (random.nextInt (24) - 6));
        p.applyOrderString (items.joinIntoString (","));
    }
    else if (pick < 9)
        p.rack.moveModule (random.nextInt (9), random.nextInt (9));
    else
        p.rack.resetOrder();
}

void fillInput (juce::AudioBuffer<float>& block, int kind, juce::Random& random, int& phase)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            float x = 0.0f;
            switch (kind)
            {
                case 0:
                    break; // silence
                case 1:
                    x = 2.0f * random.nextFloat() - 1.0f;
                    break; // full-scale noise
                case 2:
                    x = 4.0f * (2.0f * random.nextFloat() - 1.0f);
                    break; // 12 dB beyond full scale
                case 3:
                    x = ((phase + i) / 37) % 2 == 0 ? 1.0f : -1.0f;
                    break; // square
                case 4:
                    x = 1.0f;
                    break; // DC
                default:
                    x = (phase + i) % 4800 == 0 ? 1.0f : 0.0f;
                    break; // clicks
            }
            block.setSample (ch, i, x);
        }
    phase += block.getNumSamples();
}

FuzzResult fuzz (juce::int64 seed, double seconds = secondsPerSegment)
{
    juce::Random random (seed);
    FuzzResult result;
    DravixFxProcessor p;
    testing_support::FakePlayHead head;
    p.setPlayHead (&head);
    auto& params = p.getParameters();

    for (const auto& segment : segments)
    {
        setSidechain (p, segment.sidechain);
        const int prepared = 32 << random.nextInt (8); // 32 .. 4096
        prepare (p, segment.rate, prepared);

        const int channels = segment.sidechain ? 4 : 2;
        juce::AudioBuffer<float> storage (channels, 2 * prepared);
        juce::MidiBuffer midi;
        int kind = 1, phase = 0;
        double ppq = 0.0;

        const int total = (int) (seconds * segment.rate);
        for (int pos = 0; pos < total;)
        {
            for (auto* param : params)
                param->setValueNotifyingHost (randomValue (random, param->getDefaultValue()));
            if (random.nextInt (8) == 0)
                shuffleOrder (p, random);
            if (random.nextInt (16) == 0)
                kind = random.nextInt (6);

            // Tempo and position: steady, stopped, jumping back (a loop), before the song start (count-in),
            // or no position at all.
            const int transport = random.nextInt (16);
            if (transport == 0)
                head.hasPosition = false;
            else
                head.set (transport == 1 ? 20.0 + 980.0 * random.nextDouble() : 128.0,
                          transport == 2   ? -8.0 * random.nextDouble()
                          : transport == 3 ? 0.0
                                           : ppq,
                          transport != 4);

            // Any length up to twice what the host prepared for.
            const int n = juce::jmin (1 + random.nextInt (2 * prepared), total - pos);
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, n);
            fillInput (block, kind, random, phase);
            p.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                result.check.add (block.getReadPointer (ch), n);
                result.addBytes (block.getReadPointer (ch), n);
            }
            ppq += n * 128.0 / 60.0 / segment.rate;
            pos += n;
            ++result.blocks;
        }
    }
    return result;
}
} // namespace

TEST (ConformanceParameterFuzz, AMinuteOfRandomAutomationStaysFiniteBoundedAndRepeatable)
{
    const auto first = fuzz (2024);
    EXPECT_TRUE (first.check.clean()) << first.check;
    EXPECT_GT (first.check.peak, 0.1f);
    EXPECT_GT (first.blocks, 1000);

    const auto again = fuzz (2024);
    EXPECT_EQ (again.hash, first.hash) << "the same seed gave other bytes";
    EXPECT_EQ (again.check.samples, first.check.samples);
}

TEST (ConformanceParameterFuzz, OtherSeedsStayFiniteAndBoundedToo)
{
    for (juce::int64 seed : { 1, 77, 31337 })
    {
        const auto result = fuzz (seed, 2.0);
        EXPECT_TRUE (result.check.clean()) << "seed " << seed << ": " << result.check;
    }
}

// After the storm no module may hold a poisoned value in its memories: every module on at its default,
// noise in, and a healthy, finite signal out.
TEST (ConformanceParameterFuzz, NoModuleKeepsAPoisonedStateAfterTheStorm)
{
    juce::Random random (5);
    DravixFxProcessor p;
    testing_support::FakePlayHead head;
    p.setPlayHead (&head);
    prepare (p, 48000.0, 512);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    int phase = 0;
    for (int b = 0; b < 2000; ++b)
    {
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (randomValue (random, param->getDefaultValue()));
        if (random.nextInt (4) == 0)
            shuffleOrder (p, random);
        head.set (128.0, b * 512 * 128.0 / 60.0 / 48000.0, true);
        fillInput (block, 2, random, phase);
        p.processBlock (block, midi);
    }

    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue());
    for (const char* id : { "fxM_dist_on", "fxM_shift_on", "fxM_chor_on", "fxM_phas_on", "fxM_dly_on",
                            "fxM_rev_on", "fxM_eq_on", "fxM_comp_on", "fxM_util_on" })
        p.setParameterPlain (id, 1.0f);

    OutputCheck after;
    for (int b = 0; b < 200; ++b)
    {
        fillInput (block, 1, random, phase);
        block.applyGain (0.5f);
        p.processBlock (block, midi);
        after.addMainBus (block);
    }
    EXPECT_TRUE (after.clean()) << after;
    EXPECT_GT (after.peak, 0.01f);
}
