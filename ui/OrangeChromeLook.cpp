/*
 * Draws the editor's widgets from their current state and keeps none of its own beyond the colours
 * loaded at construction. JUCE calls the overrides with a component's size; they inset it, clamp
 * it so that tiny components never give negative sizes, and choose colours from toggle, hover and
 * focus state. Buttons and combo boxes share drawChromeButton, and rotary sliders go through
 * drawChromeKnob. Sliders can carry a "bipolar" property, which makes their value fill start from
 * the middle instead of the low end. Tooltip placement also looks at the knob under the pointer,
 * so that the tip and the value bubble can be kept apart.
 */
#include "OrangeChromeLook.h"

#include "ChromeDrawing.h"
#include "FontHelpers.h"
#include "Palette.h"
#include "TooltipPlacement.h"

#include <algorithm>

namespace dvx::ui
{
using namespace palette;

OrangeChromeLook::OrangeChromeLook()
{
    for (const auto& [id, colour] : colourTable())
        setColour (id, colour);
}

const std::vector<std::pair<int, juce::Colour>>& OrangeChromeLook::colourTable()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The constructor copies each entry into the look, so an id missing here keeps
    // the colour LookAndFeel_V4 gives it.
    static const std::vector<std::pair<int, juce::Colour>> table {
        { juce::ResizableWindow::backgroundColourId, juce::Colour (0xffe8eaed) },
        { juce::PopupMenu::backgroundColourId, paper },
        { juce::PopupMenu::textColourId, textDark },
        { juce::PopupMenu::highlightedBackgroundColourId, accent },
        { juce::PopupMenu::highlightedTextColourId, black },
        { juce::PopupMenu::headerTextColourId, juce::Colour (0xffffa04d) },
        { juce::ComboBox::textColourId, white },
        { juce::ComboBox::arrowColourId, juce::Colour (0xffb8460a) },
        { juce::Label::textColourId, textDark },
        { juce::TextButton::textColourOffId, white },
        { juce::TextButton::textColourOnId, white },
        { juce::ListBox::backgroundColourId, white },
        { juce::ScrollBar::thumbColourId, accent },
        { juce::BubbleComponent::backgroundColourId, white },
        { juce::TooltipWindow::backgroundColourId, white },
        { juce::TooltipWindow::outlineColourId, accent },
        { juce::BubbleComponent::outlineColourId, accent },
        { juce::TooltipWindow::textColourId, textDark },
        { juce::TextEditor::backgroundColourId, white },
        { juce::TextEditor::textColourId, textDark },
        { juce::TextEditor::outlineColourId, mutedText },
        { juce::Slider::textBoxTextColourId, textDark },
        { juce::AlertWindow::backgroundColourId, paper },
        { juce::AlertWindow::textColourId, textDark },
    };
    return table;
}

void OrangeChromeLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto area =
        juce::Rectangle<float> (1.5f, 2.0f, std::max (static_cast<float> (button.getWidth()) - 3.0f, 0.0f),
                                std::max (static_cast<float> (button.getHeight()) - 4.0f, 0.0f));
    // The colour JUCE passes in is ignored; the toggle state is handed on instead. A disabled
    // button never shows the hover highlight.
    drawChromeButton (g, area, button.getToggleState(), shouldDrawButtonAsHighlighted && button.isEnabled(),
                      shouldDrawButtonAsDown, 4.5f);
}

juce::Font OrangeChromeLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text grows with the button up to a cap: a 20 px button gets 11 px text, while 28 px
    // would give 15.4 and is held at 14.
    return makeBoldFont (std::min (static_cast<float> (buttonHeight) * 0.55f, 14.0f));
}

void OrangeChromeLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                         bool shouldDrawButtonAsHighlighted, bool)
{
    const auto width = std::max (static_cast<float> (button.getWidth()) - 2.0f, 0.0f);
    const auto height = std::max (static_cast<float> (button.getHeight()) - 2.0f, 0.0f);
    // s is the side of the square cell that centres the 12 px LED. For an 86 x 20 switch the cell
    // is 18, the LED starts at (4, 4), and the text starts at x 23 and is 62 wide.
    const auto s = std::min (width, std::min (18.0f, height));
    const auto ledX = (s - 12.0f) * 0.5f + 1.0f;
    const auto ledY = (height - 12.0f) * 0.5f + 1.0f;
    const auto on = button.getToggleState();

    if (on)
    {
        // The glow reaches 3 px beyond the LED on each side and must be painted first, or it would
        // tint the LED and its ring. The cast selects the byte version of withAlpha, where 89 of
        // 255 is about 35 %; the float version expects 0 to 1.
        g.setColour (accent.withAlpha (static_cast<juce::uint8> (89)));
        g.fillEllipse (ledX - 3.0f, ledY - 3.0f, 18.0f, 18.0f);
        g.setColour (accent);
    }
    else
    {
        g.setColour (ink);
    }
    g.fillEllipse (ledX, ledY, 12.0f, 12.0f);

    g.setColour (rimGrey);
    g.drawEllipse (ledX, ledY, 12.0f, 12.0f, 1.2f);

    g.setColour (on || shouldDrawButtonAsHighlighted ? textDark : labelGrey);
    g.setFont (makeBoldFont (12.0f));
    const juce::Rectangle<int> textArea (juce::roundToInt (s + 1.0f) + 4, 1,
                                         std::max (juce::roundToInt (width - s) - 4, 0),
                                         juce::roundToInt (height));
    g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centredLeft, 1);
}

void OrangeChromeLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (paper);
    g.setColour (accent);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font OrangeChromeLook::getPopupMenuFont() { return makeFont (14.0f); }

void OrangeChromeLook::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int,
                                     int, int, juce::ComboBox& box)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    const juce::Rectangle<float> area (1.0f, 1.5f, std::max (w - 2.0f, 0.0f), std::max (h - 3.0f, 0.0f));
    // Passing true counts the child label as part of the box. The label covers most of it, so
    // hover would otherwise be lost over the text; the focus test below includes children for the
    // same reason.
    drawChromeButton (g, area, false, box.isMouseOver (true), isButtonDown, 4.0f);

    if (box.hasKeyboardFocus (true))
    {
        g.setColour (accent);
        g.drawRoundedRectangle (area, 4.0f, 1.2f);
    }

    juce::Path arrow;
    arrow.addTriangle (w - 16.0f, h * 0.5f - 2.0f, w - 8.0f, h * 0.5f - 2.0f, w - 12.0f, h * 0.5f + 3.0f);
    g.setColour (accent);
    g.fillPath (arrow);
}

juce::Font OrangeChromeLook::getComboBoxFont (juce::ComboBox&) { return makeBoldFont (12.5f); }

void OrangeChromeLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Starting at 4 and 20 narrower than the box, the label ends at width - 16, exactly where the
    // arrow drawn in drawComboBox begins. Change the two together.
    label.setBounds (4, 0, box.getWidth() - 20, box.getHeight());
    label.setFont (getComboBoxFont (box));
    // Narrower insets than the framework's 5 px a side leave room for a few letters before the ellipsis even
    // in the smallest boxes (44 px at the minimum window size).
    label.setBorderSize ({ 1, 3, 1, 2 });
    label.setMinimumHorizontalScale (choiceTextMinimumScale);
}

void OrangeChromeLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float, float, juce::Slider::SliderStyle,
                                         juce::Slider& slider)
{
    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width);
    const auto fh = static_cast<float> (height);
    const juce::Rectangle<float> track (fx + 1.0f, fy + 0.25f * fh, std::max (fw - 2.0f, 0.0f),
                                        std::max (0.5f * fh, 0.0f));

    g.setColour (ink);
    g.fillRoundedRectangle (track, 3.0f);

    // A slider without the property yields an empty var, which converts to false, so the fill then
    // starts at the left end.
    const bool bipolar = slider.getProperties()["bipolar"];
    const auto anchor = bipolar ? track.getCentreX() : track.getX();
    // std::clamp needs its lower bound not to exceed the upper one, which the zero floor on the
    // track's width guarantees.
    const auto pos = std::clamp (sliderPos, track.getX(), track.getRight());
    g.setColour (accent);
    // Ordering the two ends lets the fill run either way from the anchor. On a track from 1 to 101
    // the centre is 51, so a position of 31 fills 31 to 51 and one of 71 fills 51 to 71.
    g.fillRoundedRectangle (track.withLeft (std::min (pos, anchor)).withRight (std::max (pos, anchor)), 3.0f);

    g.setColour (mutedText);
    g.drawRoundedRectangle (track, 3.0f, 1.0f);
}

void OrangeChromeLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    const auto rangeSpansZero = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const bool marked = slider.getProperties()["bipolar"];

    KnobStyle style;
    style.arcColour = accent;
    style.sizeFactor = 0.74f;
    style.bipolar = rangeSpansZero || marked;
    // The arc's origin is where zero lies on the knob's travel, skew included: an unskewed range
    // of -12 to 6 puts it at 12 / 18, about 0.67. A range that only touches zero, such as 0 to 10,
    // does not count as spanning it; if marked bipolar, it uses the midpoint.
    style.bipolarCentre = rangeSpansZero ? static_cast<float> (slider.valueToProportionOfLength (0.0)) : 0.5f;
    style.enabled = slider.isEnabled();

    const juce::Rectangle<float> area (static_cast<float> (x) + 2.0f, static_cast<float> (y) + 2.0f,
                                       std::max (static_cast<float> (width) - 4.0f, 0.0f),
                                       std::max (static_cast<float> (height) - 4.0f, 0.0f));
    drawChromeKnob (g, area, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, style);
}

int OrangeChromeLook::getSliderPopupPlacement (juce::Slider& slider)
{
    if (! slider.isRotary())
        return LookAndFeel_V4::getSliderPopupPlacement (slider);
    // Leaving out the left and right flags keeps the bubble off neighbouring knobs in the same
    // row.
    return juce::BubbleComponent::above | juce::BubbleComponent::below;
}

namespace
{
// The component the tooltip window is a child of, found among the slider's ancestors; null when the
// tooltip is a window of its own on the desktop.
juce::Component* tooltipParentOf (juce::Component& component)
{
    // The search starts at the parent and moves outward, looking only at direct children, so the
    // nearest ancestor holding a tooltip window wins. In this editor that is the editor itself,
    // which is the parent given to its TooltipWindow.
    for (auto* parent = component.getParentComponent(); parent != nullptr;
         parent = parent->getParentComponent())
        for (auto* child : parent->getChildren())
            if (dynamic_cast<juce::TooltipWindow*> (child) != nullptr)
                return parent;
    return nullptr;
}
} // namespace

juce::Rectangle<int> OrangeChromeLook::getTooltipBounds (const juce::String& tipText,
                                                         juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto tip = LookAndFeel_V4::getTooltipBounds (tipText, screenPos, parentArea);

    // The tip shown is the one of the component under the pointer.
    auto* knob = dynamic_cast<juce::Slider*> (
        juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
    // The cast is also null when nothing, or a child of the slider, is under the pointer. Those
    // cases and linear sliders keep the standard position.
    if (knob == nullptr || ! knob->isRotary())
        return tip;

    // When the tooltip has a parent, JUCE gives screenPos and parentArea in that parent's
    // coordinates, so the bubble's area has to be worked out relative to the same component.
    return placeClearOf (valueBubbleArea (*knob, tooltipParentOf (*knob)), tip, screenPos, parentArea);
}
} // namespace dvx::ui
