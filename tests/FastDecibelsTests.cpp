// The series decibel conversions stand in for the library's log10f and powf in the compressor's gain stage:
// they must stay within the library's own roundings across the levels and gains a compressor meets,
// keep the -100 dB floor both ways, and give the same floats four at a time as one at a time.

#include "dsp/FastDecibels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Levels from below the floor to well above full scale, and decibels past both ends of the gain range.
std::vector<float> sweep (float from, float to, int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back (from
                          * std::pow (to / from, static_cast<float> (i) / static_cast<float> (count - 1)));
    return values;
}
} // namespace

TEST (FastDecibels, ConversionsStayWithinTheLibrarysRoundings)
{
    for (const float level : sweep (1e-7f, 16.0f, 20011))
    {
        const float expected = juce::Decibels::gainToDecibels (level);
        // Two steps of the float nearest the answer: the library rounds twice (log10f, then times 20).
        const float step = std::nextafter (std::abs (expected), 1e9f) - std::abs (expected);
        ASSERT_LE (std::abs (dvx::fast::gainToDecibels (level) - expected), 2.0f * std::max (step, 1e-6f))
            << level;
    }
    for (const float db : { 0.0f, -0.0f })
        EXPECT_EQ (dvx::fast::decibelsToGain (db), 1.0f); // ratio 1 leaves the signal exactly alone

    for (int i = 0; i <= 20000; ++i)
    {
        const float db = -99.99f + 0.0061f * static_cast<float> (i); // -100 .. +22 dB
        const float expected = juce::Decibels::decibelsToGain (db);
        ASSERT_LE (std::abs (dvx::fast::decibelsToGain (db) - expected), 2.5e-7f * expected) << db;
    }
}

TEST (FastDecibels, FloorsAsTheLibrary)
{
    struct Case
    {
        float in, decibels;
    } levels[] = { { 0.0f, -100.0f }, { -1.0f, -100.0f }, { 1e-6f, -100.0f }, { 1e-38f, -100.0f } };
    for (const auto& c : levels)
        EXPECT_EQ (dvx::fast::gainToDecibels (c.in), c.decibels) << c.in;
    for (const float db : { -100.0f, -150.0f, -1e30f })
        EXPECT_EQ (dvx::fast::decibelsToGain (db), 0.0f) << db;
}

#if OSTREL_FAST_DECIBELS_SSE2
TEST (FastDecibels, FourLanesGiveTheSameFloatsAsOne)
{
    const auto levels = sweep (1e-7f, 16.0f, 4001);
    for (size_t i = 0; i + 4 <= levels.size(); i += 4)
    {
        alignas (16) float db[4], gain[4];
        _mm_store_ps (db, dvx::fast::gainToDecibels (_mm_loadu_ps (levels.data() + i)));
        _mm_store_ps (gain, dvx::fast::decibelsToGain (
                                _mm_mul_ps (_mm_loadu_ps (levels.data() + i), _mm_set1_ps (-7.0f))));
        for (size_t k = 0; k < 4; ++k)
        {
            ASSERT_EQ (db[k], dvx::fast::gainToDecibels (levels[i + k])) << levels[i + k];
            ASSERT_EQ (gain[k], dvx::fast::decibelsToGain (levels[i + k] * -7.0f)) << levels[i + k];
        }
    }
}
#endif
