#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// The editor's named colours, shared by the look, the controls and the editor window.
namespace dvx::ui::palette
{
inline const juce::Colour accent { 0xffff6a13 };    // value arcs, LEDs, on buttons, focus rings, highlights
inline const juce::Colour ink { 0xff0c0d0f };       // slider track, LED off, editor title
inline const juce::Colour textDark { 0xff1c1e22 };  // text on light backgrounds
inline const juce::Colour labelGrey { 0xff5f656d }; // control captions, toggle text when off, grip dots
inline const juce::Colour mutedText { 0xff5c636b }; // outlines, the editor's information line
inline const juce::Colour paper { 0xfff9fafb };     // popup-menu and alert-window background
inline const juce::Colour rimGrey { 0xffbfc5cc };   // ring around a toggle LED
inline const juce::Colour white { 0xffffffff };
inline const juce::Colour black { 0xff000000 };

// The alpha byte for a fraction: 0 at or below 0, 255 at or above 1, otherwise f x 255 rounded to the
// nearest integer with ties to even.
inline juce::uint8 alphaFrom (float fraction) noexcept
{
    if (fraction <= 0.0f)
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return static_cast<juce::uint8> (std::nearbyint (fraction * 255.0f));
}

// A named colour with its alpha byte replaced by the byte for a fraction.
inline juce::Colour withAlphaFrom (juce::Colour colour, float fraction) noexcept
{
    return colour.withAlpha (alphaFrom (fraction));
}
} // namespace dvx::ui::palette
