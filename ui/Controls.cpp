/*
 * Turns catalogue entries into captioned widgets bound to host parameters. makeControl() looks up
 * the id and picks the class by kind; the constructor then sets up the inner widget, attaches it
 * and adds the help text. Texts and defaults are taken from the ParamSpec during construction, and
 * no control keeps a reference to it. The order inside the constructors matters, because attaching
 * a widget also initialises it from the parameter.
 */
#include "Controls.h"

#include "FontHelpers.h"
#include "Palette.h"

#include <algorithm>

namespace dvx::ui
{
namespace
{
// Shared by Knob and Choice. The label lets the mouse through, so a click on the caption reaches
// the composite behind it.
void styleCaption (juce::Label& label, const ParamSpec& spec, juce::Justification justification)
{
    label.setText (spec.label, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (makeBoldFont (10.5f));
    label.setColour (juce::Label::textColourId, palette::labelGrey);
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

juce::String helpTextFor (const ParamSpec& spec) { return spec.name + ": " + spec.tooltip; }

//==============================================================================
Knob::Knob (juce::AudioProcessorValueTreeState& parameters, const ParamSpec& spec)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setPopupDisplayEnabled (true, true, nullptr, 2000);

    // Only a range with zero strictly inside counts: -12 to 12 is marked, while 0 to 1 and -24 to
    // 0 are not.
    if (spec.range.start < 0.0f && spec.range.end > 0.0f)
        slider.getProperties().set ("bipolar", true);

    if (auto* parameter = parameters.getParameter (spec.id))
        attachment =
            std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, parameters.undoManager);

    // Comes after the attachment on purpose: SliderParameterAttachment sets a double-click value
    // of its own, and the later call wins. It also gives an unattached knob its default.
    slider.setDoubleClickReturnValue (true, spec.defaultValue, juce::ModifierKeys::altModifier);

    styleCaption (label, spec, juce::Justification::centred);

    addAndMakeVisible (slider);
    addAndMakeVisible (label);

    const auto help = helpTextFor (spec) + "  (Double-click to reset.)";
    getProperties().set ("help", help);
    slider.setTooltip (help);
}

// The attachment listens to the slider and removes itself when destroyed, so it must go while the
// slider still exists.
Knob::~Knob() { attachment.reset(); }

void Knob::resized()
{
    // At height 60 the slider gets 46 and the caption the last 14; below 14 the caption takes
    // everything and the slider's height is 0.
    const auto captionH = std::min (getHeight(), 14);
    label.setBounds (0, getHeight() - captionH, getWidth(), captionH);
    slider.setBounds (0, 0, getWidth(), getHeight() - captionH);
}

//==============================================================================
Choice::Choice (juce::AudioProcessorValueTreeState& parameters, const ParamSpec& spec)
{
    // Item ids start at 1 because ComboBox uses 0 for no selection. The items must be in before
    // the attachment is made, as it works out the initial selection from the number of items.
    for (int i = 0; i < spec.choices.size(); ++i)
        box.addItem (spec.choices[i], i + 1);

    if (auto* parameter = parameters.getParameter (spec.id))
        attachment =
            std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, box, parameters.undoManager);

    styleCaption (label, spec, juce::Justification::centredLeft);

    addAndMakeVisible (box);
    addAndMakeVisible (label);

    const auto help = helpTextFor (spec);
    getProperties().set ("help", help);
    box.setTooltip (help);
}

Choice::~Choice() { attachment.reset(); }

void Choice::resized()
{
    // A hidden caption gives its height back to the box. At height 50 with a caption, 36 remain,
    // so a box of 24 is centred at y = 14 + 6 = 20.
    int captionH = 0;
    if (label.isVisible())
    {
        captionH = std::min (getHeight(), 14);
        label.setBounds (0, 0, getWidth(), captionH);
    }

    const auto rest = getHeight() - captionH;
    const auto boxH = std::min (rest, 24);
    box.setBounds (0, captionH + (rest - boxH) / 2, getWidth(), boxH);
}

//==============================================================================
Toggle::Toggle (juce::AudioProcessorValueTreeState& parameters, const ParamSpec& spec)
{
    button.setButtonText (spec.label);

    if (auto* parameter = parameters.getParameter (spec.id))
        attachment =
            std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, parameters.undoManager);

    addAndMakeVisible (button);

    const auto help = helpTextFor (spec);
    getProperties().set ("help", help);
    button.setTooltip (help);
}

Toggle::~Toggle() { attachment.reset(); }

void Toggle::resized()
{
    // The button is at most 24 high and centred: at height 40 it starts at y = 8.
    const auto buttonH = std::min (getHeight(), 24);
    button.setBounds (0, (getHeight() - buttonH) / 2, getWidth(), buttonH);
}

//==============================================================================
std::unique_ptr<juce::Component> makeControl (const ParamCatalogue& catalogue,
                                              juce::AudioProcessorValueTreeState& parameters,
                                              const juce::String& id)
{
    const auto* spec = catalogue.find (id);
    if (spec == nullptr)
        return nullptr;

    switch (spec->kind)
    {
        case ParamKind::Bool:
            return std::make_unique<Toggle> (parameters, *spec);
        case ParamKind::Choice:
            return std::make_unique<Choice> (parameters, *spec);
        case ParamKind::Float:
        case ParamKind::Int:
            // Float and Int leave the switch and share the Knob below, as would a kind with no
            // case here.
            break;
    }
    return std::make_unique<Knob> (parameters, *spec);
}
} // namespace dvx::ui
