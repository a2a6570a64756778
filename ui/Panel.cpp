/*
 * Draws a rounded plate with a dark title chip at its top left. Painting derives everything from
 * the current size and title: chipBounds sizes the chip to the text, then fittedTitle shortens the
 * text to the chip's width. Both measure the capitalised title in titleFont, which paint also
 * draws with, so the three must stay in step.
 */
#include "Panel.h"

#include "FontHelpers.h"

#include <algorithm>

namespace dvx::ui
{
namespace
{
constexpr float chipLeft = 9.0f;
constexpr float chipPadding = 14.0f;
} // namespace

Panel::Panel (const juce::String& titleText)
    : title (titleText)
{
    // The second false covers child components too, so a control added as a child would get no
    // clicks.
    setInterceptsMouseClicks (false, false);
}

Panel::~Panel() = default;

juce::Font Panel::titleFont() { return makeBoldFont (10.5f).withExtraKerningFactor (0.12f); }

juce::Rectangle<float> Panel::chipBounds (const juce::String& titleText, int width, int height)
{
    const auto w = static_cast<float> (std::max (width - 2, 0));
    const auto h = static_cast<float> (std::max (height - 2, 0));
    const auto textW = textWidth (titleFont(), titleText.toUpperCase());
    // The chip ends at least 1 px inside the panel: at width 100, w is 98 and the limit 90, so the
    // right edge is at most 99.
    const auto chipWidth = std::min (std::max (w + 1.0f - chipLeft, 0.0f), textW + chipPadding);
    const auto t = std::max (std::min (h, 24.0f) + 1.0f - 5.0f, 0.0f);
    const auto chipHeight = std::min (t, 19.5f);
    // From a panel height of 26 up, t is 20, which gives a 19.5 px chip at y 5.25.
    const auto chipY = t * 0.5f + 5.0f - 9.75f;
    return { chipLeft, chipY, chipWidth, chipHeight };
}

juce::String Panel::fittedTitle (const juce::String& titleText, float maxWidth)
{
    const auto font = titleFont();
    auto text = titleText.toUpperCase();
    if (textWidth (font, text) <= maxWidth)
        return text;

    // Drop characters from the end until the rest and the ellipsis fit (the ellipsis alone at worst).
    const juce::String ellipsis ("...");
    while (text.isNotEmpty())
    {
        text = text.dropLastCharacters (1).trimEnd();
        if (textWidth (font, text + ellipsis) <= maxWidth)
            break;
    }
    return text + ellipsis;
}

void Panel::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (std::max (getWidth() - 2, 0));
    const auto h = static_cast<float> (std::max (getHeight() - 2, 0));

    juce::Path outline;
    // The outline sits 1.5 px inside each edge, leaving room for the stroke and its shifted
    // highlight.
    outline.addRoundedRectangle (1.5f, 1.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 5.0f);

    g.setColour (juce::Colour (0xffdee1e4));
    g.fillPath (outline);

    const juce::PathStrokeType edge (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (juce::Colour (0xe6ffffff));
    // The highlight goes first so that the grey edge covers it, except for a sliver at the lower
    // right.
    g.strokePath (outline, edge, juce::AffineTransform::translation (0.6f, 0.8f));
    g.setColour (juce::Colour (0xffadb2b8));
    g.strokePath (outline, edge);

    const auto chip = chipBounds (title, getWidth(), getHeight());
    g.setColour (juce::Colour (0xff141518));
    g.fillRoundedRectangle (chip, 3.0f);

    g.setColour (juce::Colours::white);
    g.setFont (titleFont());
    g.drawText (fittedTitle (title, chip.getWidth()), chip, juce::Justification::centred, true);
}
} // namespace dvx::ui
