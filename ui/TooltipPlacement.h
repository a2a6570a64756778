#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a knob's help tooltip clear of its value bubble: both show while the pointer rests on a knob, and
// the bubble, a window of its own, would otherwise be drawn over the tooltip's first line.
namespace dvx::ui
{
// Where the bubble of a rotary slider sits or, while it is not showing, will sit: above the knob, or below
// it when the knob's screen has more room there (the look allows no other side). In the coordinates of
// `space`, or of the screen when `space` is null.
juce::Rectangle<int> valueBubbleArea (juce::Slider& slider, juce::Component* space);

// Moves a tooltip of the framework's placement `tip` (next to the pointer) off the bubble: first to the
// pointer's other side, away from the bubble, then beside the bubble's column. Everything is kept inside
// `parentArea`; a tooltip that is already clear stays where it is.
juce::Rectangle<int> placeClearOf (juce::Rectangle<int> bubble, juce::Rectangle<int> tip,
                                   juce::Point<int> pointer, juce::Rectangle<int> parentArea);
} // namespace dvx::ui
