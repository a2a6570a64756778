/*
 * Judges rendered pixels against the colours they were painted with, either directly or as a
 * partial blend of ink over a background. countInk hands inkCoverage each pixel that changed, with
 * that pixel's own earlier colour as the background, so the area need not be of one colour before
 * painting.
 */
#include "PixelColours.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace testing_support
{
namespace
{
// Drops alpha, so the blend is solved on red, green and blue alone.
std::array<int, 3> channels (juce::Colour c) { return { c.getRed(), c.getGreen(), c.getBlue() }; }
} // namespace

::testing::AssertionResult isNearColour (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto near = std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance
                      && std::abs (actual.getRed() - expected.getRed()) <= tolerance
                      && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
                      && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
    if (near)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true) << " within " << tolerance;
}

std::optional<float> inkCoverage (juce::Colour pixel, juce::Colour background, juce::Colour ink,
                                  int tolerance)
{
    const auto p = channels (pixel), b = channels (background), k = channels (ink);

    // The coverage comes from the channel where ink and background differ most; the blend it predicts
    // must then hold on the other two.
    size_t widest = 0;
    for (size_t c = 1; c < 3; ++c)
        if (std::abs (k[c] - b[c]) > std::abs (k[widest] - b[widest]))
            widest = c;
    // A widest difference of zero means ink and background agree on all three channels; the
    // division below would then be by zero.
    if (k[widest] == b[widest])
        return std::nullopt;

    // With a black background, white ink and a pixel at grey 128, this gives 128 / 255, about
    // 0.50.
    const auto coverage =
        static_cast<float> (p[widest] - b[widest]) / static_cast<float> (k[widest] - b[widest]);
    // The slack of 0.02 keeps a pixel that rounding pushed just past either end; the clamp on
    // return brings it back into 0..1.
    if (coverage < -0.02f || coverage > 1.02f)
        return std::nullopt;

    for (size_t c = 0; c < 3; ++c)
    {
        const auto predicted = static_cast<float> (b[c]) + coverage * static_cast<float> (k[c] - b[c]);
        if (std::abs (predicted - static_cast<float> (p[c])) > static_cast<float> (tolerance))
            return std::nullopt;
    }
    return juce::jlimit (0.0f, 1.0f, coverage);
}

InkCount countInk (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area,
                   juce::Colour ink)
{
    InkCount count;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto was = before.getPixelAt (x, y), is = after.getPixelAt (x, y);
            if (was == is)
                continue;
            const auto coverage = inkCoverage (is, was, ink);
            // A changed pixel with less than half coverage, such as a faint edge, goes into
            // neither count.
            if (! coverage)
                ++count.foreign;
            else if (*coverage >= 0.5f)
                ++count.strong;
        }
    return count;
}
} // namespace testing_support
