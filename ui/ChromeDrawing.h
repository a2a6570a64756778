#pragma once

#include <juce_graphics/juce_graphics.h>

// Painters shared by the look and the editor: the machined knob, the dark rounded button and the
// brushed-metal grain.
namespace dvx::ui
{
struct KnobStyle
{
    juce::Colour arcColour;
    float sizeFactor = 0.74f;
    bool bipolar = false;
    float bipolarCentre = 0.5f; // proportion of the travel where a bipolar arc starts
    bool enabled = true;
};

// A metal knob with a value arc inside area. Angles are radians clockwise from twelve o'clock, as rotary
// sliders use them; proportion is clamped to 0..1. Draws nothing when the knob would be under 8 px.
void drawChromeKnob (juce::Graphics& g, juce::Rectangle<float> area, float proportion, float startAngle,
                     float endAngle, const KnobStyle& style);

// The rounded dark button (accent when on) used for text buttons and combo boxes.
void drawChromeButton (juce::Graphics& g, juce::Rectangle<float> area, bool on, bool highlighted,
                       bool pressed, float cornerRadius);

// The shared 256 x 256 grain image, built once on first use (thread-safe) and kept for the process.
const juce::Image& brushedTexture();

// Builds a fresh copy of the grain; brushedTexture() keeps the first one it builds.
juce::Image makeBrushedTexture();

// Fills area (clipped to whole pixels) with the grain tiled from the origin, at the given opacity.
void fillBrushedTexture (juce::Graphics& g, juce::Rectangle<float> area, float opacity);

// The hover shade of an on button: each channel's distance from 255 shrunk by 1 / 1.12, truncated.
juce::Colour lightenedForHover (juce::Colour colour) noexcept;
} // namespace dvx::ui
