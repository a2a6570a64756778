#pragma once

#include "../core/ParamCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor shows every parameter through one of three small composites built from its catalogue entry.
// Each attaches its inner widget to the host parameter (when the tree has it), so every drag or click
// reaches the host as one change gesture, and host automation comes back the same way. Each stores its
// help text as the property "help" on itself and shows it as the inner widget's tooltip.
namespace dvx::ui
{
// "Name: tooltip" from a catalogue entry (what a control stores as "help").
juce::String helpTextFor (const ParamSpec& spec);

// A rotary knob with its caption below; the value shows in a bubble while dragging or hovering.
// Double-click or Alt-click returns to the catalogue default.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& parameters, const ParamSpec& spec);
    ~Knob() override;

    void resized() override;

    bool isAttached() const noexcept { return attachment != nullptr; }

    juce::Slider slider;
    juce::Label label;

private:
    std::unique_ptr<juce::SliderParameterAttachment> attachment; // released first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

// A list parameter as a combo box with its caption above (item id = choice index + 1).
class Choice : public juce::Component
{
public:
    Choice (juce::AudioProcessorValueTreeState& parameters, const ParamSpec& spec);
    ~Choice() override;

    void resized() override;

    bool isAttached() const noexcept { return attachment != nullptr; }

    juce::ComboBox box;
    juce::Label label;

private:
    std::unique_ptr<juce::ComboBoxParameterAttachment> attachment; // released first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Choice)
};

// An on/off switch: an LED toggle button captioned with the entry's label.
class Toggle : public juce::Component
{
public:
    Toggle (juce::AudioProcessorValueTreeState& parameters, const ParamSpec& spec);
    ~Toggle() override;

    void resized() override;

    bool isAttached() const noexcept { return attachment != nullptr; }

    juce::ToggleButton button;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> attachment; // released first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};

// Builds the control for a host id ("fxM_dist_drive", "input", "duck_on"): a Toggle for a switch, a Choice
// for a list, a Knob otherwise. Returns nullptr when the catalogue has no entry with that id. An id the
// catalogue has but the tree lacks gives a working, unattached control.
std::unique_ptr<juce::Component> makeControl (const ParamCatalogue& catalogue,
                                              juce::AudioProcessorValueTreeState& parameters,
                                              const juce::String& id);
} // namespace dvx::ui
