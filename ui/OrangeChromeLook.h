#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace dvx::ui
{
// The editor's one look: brushed chrome, dark rounded buttons, metal knobs with an orange value arc.
// The editor owns it and installs it on itself, so every child is drawn by it.
class OrangeChromeLook : public juce::LookAndFeel_V4
{
public:
    OrangeChromeLook();

    // The colour ids the look sets, in the order it sets them.
    static const std::vector<std::pair<int, juce::Colour>>& colourTable();

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    // Popup menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // Combo box
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // How far a choice box's text may be narrowed before it is cut with an ellipsis. The longest item,
    // "Multiband (OTT)", needs 0.4 to read in full in the boxes of the default-size editor.
    static constexpr float choiceTextMinimumScale = 0.3f;

    // Slider
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // A knob's value bubble goes above it, or below where its screen has more room, never beside it; a help
    // tooltip shown while the bubble is up is placed clear of it.
    int getSliderPopupPlacement (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrangeChromeLook)
};
} // namespace dvx::ui
