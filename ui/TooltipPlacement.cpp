#include "TooltipPlacement.h"

#include "FontHelpers.h"

#include <cmath>

namespace dvx::ui
{
namespace
{
// The framework's bubble: the content inset by 15 px on every side, its arrow tip 15 px out from the
// content's edge and touching the knob, so its bounds reach 5 px over the knob's edge.
constexpr int bubbleMargin = 15, bubbleOverlap = 5;
constexpr int gap = 6; // between the pointer or the bubble and the tooltip, as the framework keeps it

juce::Rectangle<int> predictedBubble (juce::Slider& slider)
{
    const auto font = slider.getLookAndFeel().getSliderPopupFont (slider);
    const auto text = slider.getTextFromValue (slider.getValue());
    const int width = static_cast<int> (std::ceil (textWidth (font, text))) + 18 + 2 * bubbleMargin;
    const int height = static_cast<int> (font.getHeight() * 1.6f) + 2 * bubbleMargin;

    const auto knob = slider.getScreenBounds();
    auto room = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (knob))
        room = display->userArea;
    const bool above = knob.getY() - room.getY() >= room.getBottom() - knob.getBottom();

    const int x = knob.getCentreX() - width / 2;
    return above ? juce::Rectangle<int> (x, knob.getY() + bubbleOverlap - height, width, height)
                 : juce::Rectangle<int> (x, knob.getBottom() - bubbleOverlap, width, height);
}
} // namespace

juce::Rectangle<int> valueBubbleArea (juce::Slider& slider, juce::Component* space)
{
    const auto* bubble = slider.getCurrentPopupDisplay();
    const auto onScreen = bubble != nullptr ? bubble->getScreenBounds() : predictedBubble (slider);
    return space != nullptr ? space->getLocalArea (nullptr, onScreen) : onScreen;
}

juce::Rectangle<int> placeClearOf (juce::Rectangle<int> bubble, juce::Rectangle<int> tip,
                                   juce::Point<int> pointer, juce::Rectangle<int> parentArea)
{
    tip = tip.constrainedWithin (parentArea);
    if (! tip.intersects (bubble))
        return tip;

    const bool bubbleAbove = bubble.getCentreY() < pointer.y;
    tip.setY (bubbleAbove ? pointer.y + gap : pointer.y - gap - tip.getHeight());
    tip = tip.constrainedWithin (parentArea);
    if (! tip.intersects (bubble))
        return tip;

    // No room on the pointer's free side inside the parent: beside the bubble, where there is room.
    if (bubble.getRight() + gap + tip.getWidth() <= parentArea.getRight())
        tip.setX (bubble.getRight() + gap);
    else
        tip.setX (bubble.getX() - gap - tip.getWidth());
    return tip.constrainedWithin (parentArea);
}
} // namespace dvx::ui
