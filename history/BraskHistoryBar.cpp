/*
 * Draws the history strip and passes its clicks on to the history engine. Each click handler calls
 * one engine method and then refresh, which reads the buttons' states back from the engine. A
 * timer runs the same refresh, so changes made without a click, such as a knob edit becoming an
 * undo step, show up as well. Layout happens in resized, which also leaves the separator's
 * position for paint to use.
 */
#include "BraskHistoryBar.h"

#include "compat/Fonts.h"

#include <algorithm>

namespace dvx
{
namespace
{
juce::Font buttonFont() { return compat::makeFont (11.0f, juce::Font::bold); }

const juce::String undoTip ("Undo the last change (Cmd/Ctrl+Z)");
const juce::String redoTip ("Redo (Cmd/Ctrl+Shift+Z)");
const juce::String slotATip ("Compare: settings A");
const juce::String slotBTip ("Compare: settings B");
const juce::String copyTip ("Copy the settings you hear now into the other slot");
} // namespace

//==============================================================================
juce::Colour BraskHistoryBar::Look::faceColour (const juce::Button& button, bool highlighted, bool down)
{
    // The toggled state comes first, so the selected slot keeps its face while hovered or pressed.
    // textColour uses the same order, so face and text stay a matching pair.
    if (button.getToggleState())
        return juce::Colour (faceOn);
    if (down)
        return juce::Colour (facePressed);
    if (highlighted)
        return juce::Colour (faceOver);
    return juce::Colour (faceNormal);
}

juce::Colour BraskHistoryBar::Look::textColour (const juce::Button& button)
{
    if (button.getToggleState())
        return juce::Colour (textOn);
    // isEnabled() is false when the button or any component above it is disabled.
    if (! button.isEnabled())
        return juce::Colour (textDisabled);
    return juce::Colour (textEnabled);
}

void BraskHistoryBar::Look::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                  const juce::Colour&, bool shouldDrawButtonAsHighlighted,
                                                  bool shouldDrawButtonAsDown)
{
    // Inset by half a pixel on each side: a 46 by 20 button gets a 45 by 19 face. The lower limit
    // keeps a button of zero size from giving a negative rectangle.
    const juce::Rectangle<float> area (0.5f, 0.5f,
                                       std::max (static_cast<float> (button.getWidth()) - 1.0f, 0.0f),
                                       std::max (static_cast<float> (button.getHeight()) - 1.0f, 0.0f));
    g.setColour (faceColour (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (area, 4.0f);
}

void BraskHistoryBar::Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (buttonFont());
    g.setColour (textColour (button));
    // The last argument lets text too wide for a narrowed button end in an ellipsis.
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                juce::Justification::centred, true);
}

//==============================================================================
BraskHistoryBar::BraskHistoryBar (BraskHistory& historyToDrive)
    : history (historyToDrive)
{
    for (auto* button : allButtons())
    {
        button->setLookAndFeel (&look);
        addAndMakeVisible (*button);
    }

    undoButton.setTooltip (undoTip);
    redoButton.setTooltip (redoTip);
    slotButtonA.setTooltip (slotATip);
    slotButtonB.setTooltip (slotBTip);
    copyButton.setTooltip (copyTip);

    // Every click ends with a refresh; the slot buttons never toggle themselves, the refresh sets them.
    undoButton.onClick = [this]
    {
        history.undo();
        refresh();
    };
    redoButton.onClick = [this]
    {
        history.redo();
        refresh();
    };
    slotButtonA.onClick = [this]
    {
        history.selectSlot (0);
        refresh();
    };
    slotButtonB.onClick = [this]
    {
        history.selectSlot (1);
        refresh();
    };
    copyButton.onClick = [this]
    {
        history.copyToOtherSlot();
        refresh();
    };

    // Sets the states at once, so the bar does not show its defaults until the first tick.
    refresh();
    startTimer (refreshPeriodMs);
}

BraskHistoryBar::~BraskHistoryBar()
{
    // The buttons refer to look without owning it, so they let go of it while both still exist.
    for (auto* button : allButtons())
        button->setLookAndFeel (nullptr);
    stopTimer();
}

std::array<juce::TextButton*, 5> BraskHistoryBar::allButtons() noexcept
{
    // The constructor and destructor both walk this list; a button left out would be neither shown
    // nor given the bar's look.
    return { &undoButton, &redoButton, &slotButtonA, &slotButtonB, &copyButton };
}

void BraskHistoryBar::refresh()
{
    // An edit still pending is not on the stack yet, so UNDO lights up only at a refresh after the
    // commit.
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());

    const auto slot = history.getCurrentSlot();
    // Without notification, as a toggle that counted as a click would run onClick and so call
    // selectSlot and refresh again.
    slotButtonA.setToggleState (slot == 0, juce::dontSendNotification);
    slotButtonB.setToggleState (slot == 1, juce::dontSendNotification);

    const juce::String label (slot == 0 ? "A>B" : "B>A");
    // Compared first, so the button is not repainted at every tick, only when the slot has
    // changed.
    if (copyButton.getButtonText() != label)
    {
        copyButton.setButtonText (label);
        copyButton.repaint();
    }
}

void BraskHistoryBar::timerCallback() { refresh(); }

void BraskHistoryBar::resized()
{
    // Below the natural width the buttons shrink in proportion, so at 107 pixels a 46 pixel button
    // becomes 23. Above it the scale stays 1.
    const auto scale = std::min (static_cast<float> (getWidth()) / static_cast<float> (naturalWidth), 1.0f);
    const auto scaled = [scale] (int length)
    { return juce::roundToInt (static_cast<float> (length) * scale); };

    auto area = getLocalBounds().reduced (3);
    const auto buttonH = std::max (getHeight() - 6, 0);
    // Cuts the next piece off the left of the remaining area, so the order of the calls below is
    // the order on screen.
    const auto place = [&area, buttonH] (juce::Button& button, int width)
    {
        const auto piece = area.removeFromLeft (width);
        button.setBounds (piece.getX(), 3, piece.getWidth(), buttonH);
    };

    place (undoButton, scaled (46));
    area.removeFromLeft (2);
    place (redoButton, scaled (46));
    area.removeFromLeft (scaled (5));
    // At the natural width of 214, UNDO covers 3 to 49 and REDO 51 to 97, which puts the line at
    // 102. With the 6 pixels taken next, 5 stay free on either side of it.
    separatorX = area.getX();
    area.removeFromLeft (scaled (6));
    place (slotButtonA, scaled (26));
    area.removeFromLeft (2);
    place (slotButtonB, scaled (26));
    area.removeFromLeft (scaled (4));
    // Takes whatever is left, 45 pixels at the natural width, and so absorbs rounding and any
    // extra width.
    place (copyButton, area.getWidth());
}

void BraskHistoryBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (Look::barBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (juce::Colour (Look::separator));
    // Uses the position from the last resized call, so the line follows the buttons when they
    // shrink.
    g.fillRect (separatorX, 5, 1, getHeight() - 10);
}
} // namespace dvx
