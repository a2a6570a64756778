#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace testing_support
{
// How far, in steps of 0..255 on any channel, a rendered pixel may lie from the colour it was painted
// with. The framework's rasterisers round differently from one version to the next, and reading back a
// premultiplied pixel loses a little; neither moves a channel by more than this. The distinct colours of
// the look lie further apart (the accent and its hover shade differ by 15 on green, 25 on blue).
constexpr int colourTolerance = 4;

// Success when every channel of `actual`, alpha included, is within `tolerance` of `expected`; the failure
// names both colours.
::testing::AssertionResult isNearColour (juce::Colour actual, juce::Colour expected,
                                         int tolerance = colourTolerance);

// How much of `ink` a pixel holds when the ink was painted with partial coverage (anti-aliased text or
// edges) over an opaque `background`: 0 is the background, 1 the ink itself. Empty when the pixel is no
// such blend, that is when the ink was of another colour.
std::optional<float> inkCoverage (juce::Colour pixel, juce::Colour background, juce::Colour ink,
                                  int tolerance = colourTolerance);

// Counts of what was painted into `area` of `after` over the same area of `before`, for ink of one colour.
struct InkCount
{
    int strong = 0;  // pixels with at least half of the ink's coverage
    int foreign = 0; // pixels that changed but are no blend of the ink over what was there before
};
InkCount countInk (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area,
                   juce::Colour ink);
} // namespace testing_support
