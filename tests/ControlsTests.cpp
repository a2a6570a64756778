/*
 * Builds knobs, choices and toggles from catalogue entries and checks their type, layout, help
 * text, painting and two-way link with the parameters. Most tests take their control from a
 * fixture that owns a full processor, push a value in at one end and read it back at the other. A
 * second, tiny processor supplies a tree without the wanted ids, for controls that must work
 * unattached. Changes are sent synchronously wherever the next line reads their result, since no
 * test here runs the message loop. The panel tests check the title chip's geometry and then the
 * rendered pixels.
 */
#include "core/DravixFxProcessor.h"
#include "core/ParamCatalogue.h"
#include "support/ComponentSnapshot.h"
#include "support/PixelColours.h"
#include "support/StubProcessor.h"
#include "ui/Controls.h"
#include "ui/OrangeChromeLook.h"
#include "ui/Panel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using namespace dvx::ui;

namespace
{
// A processor whose tree holds one parameter that no catalogue entry names.
class TinyProcessor : public testing_support::StubProcessor
{
public:
    // The base class is complete before the tree is built, so the tree can register its parameter
    // with *this. The nullptr means there is no undo manager.
    TinyProcessor()
        : tree (*this, nullptr, "TINY",
                { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "other", 1 }, "Other",
                                                               0.0f, 1.0f, 0.5f) })
    {
    }

    juce::AudioProcessorValueTreeState tree;
};

// Counts change gestures and value changes reaching the host side of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Registers its own address with the parameter, so the parameter must outlive the counter; the
    // destructor takes the address out again.
    explicit GestureCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }

    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++valueChanges; }
    // Both branches are int members, so the conditional yields the member itself and the increment
    // lands in the right counter.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, valueChanges = 0;
};

// Builds an event at the centre of the target, which is both event component and originator. The
// press position and time equal the current ones and the drag flag is false, so it reads as a
// click without movement.
juce::MouseEvent mouseEventOn (juce::Component& target, juce::ModifierKeys mods, int clicks)
{
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                             &target, now, centre, now, clicks, false);
}

ParamSpec floatSpec (const juce::String& id, float min, float max, float defaultValue)
{
    ParamSpec spec;
    spec.id = id;
    spec.name = "Test " + id;
    spec.label = "TEST";
    spec.tooltip = "A test entry.";
    spec.kind = ParamKind::Float;
    spec.range = { min, max };
    spec.defaultValue = defaultValue;
    return spec;
}

// Each test gets a fresh fixture and so a fresh processor, and parameter changes cannot leak from
// one test to the next. Controls made here are locals of the test body and are destroyed before
// the processor whose tree they are attached to.
class ControlsTest : public ::testing::Test
{
protected:
    std::unique_ptr<juce::Component> make (const juce::String& id)
    {
        return makeControl (fxCatalogue(), processor.parameters, id);
    }

    // Gives the value in the parameter's own units: the index for a choice, 0 or 1 for a switch.
    // The tree returns null for an unknown id, so the id must exist.
    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    DravixFxProcessor processor;
};
} // namespace

//==============================================================================
TEST_F (ControlsTest, MakeControlPicksTheWidgetByKindAndAttachesIt)
{
    const struct
    {
        const char* id;
        const char* kind;
    } cases[] = { { "fxM_dist_on", "toggle" },  { "fxM_dist_mode", "choice" }, { "fxM_dist_drive", "knob" },
                  { "fxM_rev_type", "choice" }, { "input", "knob" },           { "duck_on", "toggle" },
                  { "mod_src", "choice" },      { "mod_depth", "knob" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto control = make (c.id);
        ASSERT_NE (control, nullptr);
        const auto kind = juce::String (c.kind);
        auto* knob = dynamic_cast<Knob*> (control.get());
        auto* choice = dynamic_cast<Choice*> (control.get());
        auto* toggle = dynamic_cast<Toggle*> (control.get());
        // Comparing both sides as booleans also catches the wrong type: a choice entry that came
        // back as a knob fails the first two checks.
        EXPECT_EQ (knob != nullptr, kind == "knob");
        EXPECT_EQ (choice != nullptr, kind == "choice");
        EXPECT_EQ (toggle != nullptr, kind == "toggle");
        EXPECT_TRUE ((knob != nullptr && knob->isAttached()) || (choice != nullptr && choice->isAttached())
                     || (toggle != nullptr && toggle->isAttached()));
    }

    // An integer entry is a knob as well.
    ParamCatalogue catalogue;
    CatalogueBuilder builder (catalogue);
    builder.addInt (0, "steps", "Steps", "STEPS", 1, 8, 4, "How many steps.");
    // The id is in this local catalogue but is expected to be absent from the processor's tree, so
    // the knob is built without an attachment.
    auto control = makeControl (catalogue, processor.parameters, "steps");
    // Must stop the test on failure, because the reference cast on the next line throws if the
    // control is not a knob.
    ASSERT_NE (dynamic_cast<Knob*> (control.get()), nullptr);
    EXPECT_FALSE (dynamic_cast<Knob&> (*control).isAttached());
}

TEST_F (ControlsTest, MakeControlRejectsIdsTheCatalogueLacks)
{
    // The lookup takes exact ids only: a missing prefix, the bare prefix, an empty string and the
    // wrong case must each give null.
    for (auto id : { "nope", "dist_drive", "fxM_", "", "FXM_DIST_DRIVE" })
        EXPECT_EQ (make (id), nullptr) << id;
}

TEST (Controls, AnIdMissingFromTheTreeGivesAWorkingUnattachedControl)
{
    TinyProcessor tiny;
    for (auto id : { "fxM_dist_drive", "fxM_dist_mode", "fxM_dist_on" })
    {
        SCOPED_TRACE (id);
        auto control = makeControl (fxCatalogue(), tiny.tree, id);
        ASSERT_NE (control, nullptr);
        // Setting a size runs the layout code, which must work without an attachment too.
        control->setSize (64, 76);

        if (auto* knob = dynamic_cast<Knob*> (control.get()))
        {
            EXPECT_FALSE (knob->isAttached());
            EXPECT_EQ (knob->label.getText(), "DRIVE");
            knob->slider.setValue (0.9);
            EXPECT_DOUBLE_EQ (knob->slider.getValue(), 0.9);
        }
        else if (auto* choice = dynamic_cast<Choice*> (control.get()))
        {
            EXPECT_FALSE (choice->isAttached());
            EXPECT_EQ (choice->box.getNumItems(), fxCatalogue().find (id)->choices.size());
            // Item ids are the choice index plus one, so this picks the third entry. No value is
            // checked; the call only has to run without an attachment.
            choice->box.setSelectedId (3);
        }
        else if (auto* toggle = dynamic_cast<Toggle*> (control.get()))
        {
            EXPECT_FALSE (toggle->isAttached());
            EXPECT_EQ (toggle->button.getButtonText(), "DIST");
            toggle->button.setToggleState (true, juce::sendNotificationSync);
        }
    }
    // The tree's one parameter must still hold its default, which shows that no unattached control
    // wrote to it.
    EXPECT_FLOAT_EQ (tiny.tree.getRawParameterValue ("other")->load(), 0.5f);
}

//==============================================================================
TEST (Knob, BipolarOnlyForRangesStrictlyAroundZero)
{
    TinyProcessor tiny;
    const struct
    {
        float min, max;
        bool bipolar;
    } cases[] = { { -18.0f, 18.0f, true }, { -24.0f, 12.0f, true }, { -0.95f, 0.95f, true },
                  { 0.0f, 1.0f, false },   { 0.05f, 5.0f, false },  { -48.0f, 0.0f, false },
                  { -1.0f, -0.5f, false } };

    for (const auto& c : cases)
    {
        // The default is the range's minimum, so it lies inside the range in each case. The tree
        // has no parameter "k", so the range can only come from the spec.
        Knob knob (tiny.tree, floatSpec ("k", c.min, c.max, c.min));
        const auto& property = knob.slider.getProperties()["bipolar"];
        // A missing property reads as a void value, so a knob that is not bipolar must leave it
        // unset rather than store false. A range of -48 to 0 only touches zero and does not count,
        // while -24 to 12 does although it is lopsided.
        EXPECT_EQ (! property.isVoid(), c.bipolar) << c.min << ".." << c.max;
        if (c.bipolar)
        {
            EXPECT_TRUE (property.isBool());
            EXPECT_TRUE (static_cast<bool> (property));
        }
    }
}

TEST_F (ControlsTest, KnobIsARotaryWithABubbleAndNoTextBox)
{
    auto control = make ("fxM_rev_mix");
    auto& knob = dynamic_cast<Knob&> (*control);
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.slider.getDoubleClickReturnValue(), 0.25);
    EXPECT_EQ (knob.label.getText(), "MIX");
    EXPECT_EQ (knob.label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (knob.label.findColour (juce::Label::textColourId).getARGB(), 0xff5f656du);
    EXPECT_FLOAT_EQ (knob.label.getFont().getHeight(), 10.5f);
    EXPECT_TRUE (knob.label.getFont().isBold());
    // Index 0 is the rearmost child, so the label lies in front of the slider.
    EXPECT_EQ (knob.getIndexOfChildComponent (&knob.slider), 0);
    EXPECT_EQ (knob.getIndexOfChildComponent (&knob.label), 1);

    // The attachment hands the slider the parameter's range and text.
    EXPECT_DOUBLE_EQ (knob.slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 1.0);
    // The slider takes a plain value and the parameter a normalised one; 0.5 means the same to
    // both because this range runs from 0 to 1.
    EXPECT_EQ (knob.slider.getTextFromValue (0.5),
               processor.parameters.getParameter ("fxM_rev_mix")->getText (0.5f, 1024));
}

//==============================================================================
TEST_F (ControlsTest, LayoutsFollowTheControlsOwnSize)
{
    auto knob = make ("input");
    auto& k = dynamic_cast<Knob&> (*knob);
    // The label takes the bottom 14 px and the slider the rest: 52 - 14 = 38.
    k.setSize (64, 52);
    EXPECT_EQ (k.label.getBounds(), juce::Rectangle<int> (0, 38, 64, 14));
    EXPECT_EQ (k.slider.getBounds(), juce::Rectangle<int> (0, 0, 64, 38));
    // With less than 14 px the label takes all the height and the slider shrinks to zero, not
    // below.
    k.setSize (64, 10);
    EXPECT_EQ (k.label.getBounds(), juce::Rectangle<int> (0, 0, 64, 10));
    EXPECT_EQ (k.slider.getHeight(), 0);

    auto choice = make ("fxM_dist_mode");
    auto& c = dynamic_cast<Choice&> (*choice);
    // The label takes the top 14 px, and the 24 px box is centred in the remaining 50: 14 + (50 -
    // 24) / 2 = 27.
    c.setSize (90, 64);
    EXPECT_EQ (c.label.getBounds(), juce::Rectangle<int> (0, 0, 90, 14));
    EXPECT_EQ (c.box.getBounds(), juce::Rectangle<int> (0, 27, 90, 24));
    EXPECT_EQ (c.label.getJustificationType(), juce::Justification::centredLeft);
    // A hidden label gives up its strip at the next resize, so the box is centred in the full
    // height: (31 - 24) / 2 = 3.5, rounded down to 3.
    c.label.setVisible (false);
    c.setSize (90, 31);
    EXPECT_EQ (c.box.getBounds(), juce::Rectangle<int> (0, 3, 90, 24));
    // Below 24 px the box takes the height there is instead of sticking out.
    c.setSize (90, 20);
    EXPECT_EQ (c.box.getBounds(), juce::Rectangle<int> (0, 0, 90, 20));

    auto toggle = make ("fxM_dist_on");
    auto& t = dynamic_cast<Toggle&> (*toggle);
    t.setSize (60, 20);
    EXPECT_EQ (t.button.getBounds(), juce::Rectangle<int> (0, 0, 60, 20));
    t.setSize (60, 40);
    EXPECT_EQ (t.button.getBounds(), juce::Rectangle<int> (0, 8, 60, 24));
    // An odd remainder rounds down: (41 - 24) / 2 = 8.5 gives 8, the same top edge as at 40 px.
    t.setSize (60, 41);
    EXPECT_EQ (t.button.getBounds(), juce::Rectangle<int> (0, 8, 60, 24));
}

//==============================================================================
TEST_F (ControlsTest, AttachmentsMoveTheParameterAndFollowTheHost)
{
    auto knob = make ("fxM_dist_drive");
    auto& k = dynamic_cast<Knob&> (*knob);
    // Without the synchronous flag the slider would notify later through the message loop, and the
    // parameter would still hold its old value on the next line.
    k.slider.setValue (0.7, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("fxM_dist_drive"), 0.7f, 1.0e-6f);
    processor.setParameterPlain ("fxM_dist_drive", 0.2f);
    EXPECT_NEAR (k.slider.getValue(), 0.2, 1.0e-6);

    auto choice = make ("fxM_dly_time");
    auto& c = dynamic_cast<Choice&> (*choice);
    EXPECT_EQ (c.box.getItemText (0), "1/16");
    // Ids run one ahead of indices, as a combo box keeps id 0 for "nothing selected". Id 4 below
    // is therefore index 3, and parameter value 6 comes back as id 7.
    EXPECT_EQ (c.box.getItemId (6), 7);
    c.box.setSelectedId (4, juce::sendNotificationSync); // "1/4"
    EXPECT_FLOAT_EQ (plain ("fxM_dly_time"), 3.0f);
    processor.setParameterPlain ("fxM_dly_time", 6.0f);
    EXPECT_EQ (c.box.getSelectedId(), 7);

    auto toggle = make ("fxM_chor_on");
    auto& t = dynamic_cast<Toggle&> (*toggle);
    // Works from the current state, so the test holds whether the switch is on or off by default.
    const auto before = plain ("fxM_chor_on");
    t.button.setToggleState (before < 0.5f, juce::sendNotificationSync); // what a click does, synchronously
    EXPECT_FLOAT_EQ (plain ("fxM_chor_on"), 1.0f - before);
    processor.setParameterPlain ("fxM_chor_on", before);
    EXPECT_EQ (t.button.getToggleState(), before > 0.5f);
}

TEST_F (ControlsTest, DoubleClickAndAltClickResetToTheDefaultInOneGesture)
{
    auto control = make ("fxM_dist_drive");
    auto& knob = dynamic_cast<Knob&> (*control);
    knob.setSize (64, 76);
    auto& parameter = *processor.parameters.getParameter ("fxM_dist_drive");

    // A click that starts a drag would open the value bubble, a desktop window of its own, which a headless
    // display without a window manager cannot host (X BadAtom); a broken reset then fails here, not crashes.
    knob.slider.setPopupDisplayEnabled (false, false, nullptr);

    const struct
    {
        const char* how;
        bool doubleClick;
        juce::ModifierKeys mods;
    } cases[] = { { "double-click", true, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) },
                  { "alt-click", false,
                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                        | juce::ModifierKeys::altModifier) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        // Moves the value away from the default before the counter starts listening, so the reset
        // has something to change and this write is not counted.
        processor.setParameterPlain ("fxM_dist_drive", 0.9f);
        GestureCounter counter (parameter);

        if (c.doubleClick)
        {
            knob.slider.mouseDoubleClick (mouseEventOn (knob.slider, c.mods, 2));
        }
        else
        {
            // The press carries the left button and Alt. The release drops the button but keeps
            // Alt, and must not add a second gesture.
            knob.slider.mouseDown (mouseEventOn (knob.slider, c.mods, 1));
            knob.slider.mouseUp (mouseEventOn (knob.slider, c.mods.withoutMouseButtons().withFlags (0), 1));
        }

        EXPECT_NEAR (plain ("fxM_dist_drive"), 0.4f, 1.0e-6f);
        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);
        // The number of value notifications per reset is left open; only the gesture must come
        // exactly once.
        EXPECT_GE (counter.valueChanges, 1);
    }
}

//==============================================================================
TEST_F (ControlsTest, HelpTextIsStoredAndShownAsTheWidgetsTooltip)
{
    for (auto id : { "fxM_dist_drive", "fxM_dist_mode", "fxM_dist_on", "duck_amt" })
    {
        SCOPED_TRACE (id);
        const auto& spec = *fxCatalogue().find (id);
        auto control = make (id);
        // The size puts the probe below on the working part of each widget. The centre is (32,
        // 38), moved up to y = 34: a knob's slider covers 0 to 62, a choice's box 33 to 57 and a
        // toggle's button 26 to 50. The search skips invisible components, hence setVisible.
        control->setBounds (0, 0, 64, 76);
        control->setVisible (true);

        auto expected = spec.name + ": " + spec.tooltip;
        if (dynamic_cast<Knob*> (control.get()) != nullptr)
            expected += "  (Double-click to reset.)";
        EXPECT_EQ (control->getProperties()["help"].toString(), expected);

        // What the tooltip window would find under the pointer in the middle of the widget.
        auto* under = control->getComponentAt (control->getLocalBounds().getCentre().translated (0, -4));
        ASSERT_NE (under, nullptr);
        auto* client = dynamic_cast<juce::TooltipClient*> (under);
        ASSERT_NE (client, nullptr);
        EXPECT_EQ (client->getTooltip(), expected);
    }

    // The reverb type points at the button that loads an impulse response.
    auto type = make ("fxM_rev_type");
    const auto help = type->getProperties()["help"].toString();
    EXPECT_TRUE (
        help.startsWith ("Reverb Type: Room/Plate/Hall/Vast are algorithmic. Convolution uses a real space"))
        << help;
    EXPECT_TRUE (help.contains ("LOAD IR...")) << help;
    EXPECT_FALSE (help.contains ("SAMPLES")) << help;
}

//==============================================================================
TEST (Panel, TitleChipSitsTopLeftAndFitsThePanel)
{
    const auto chip = Panel::chipBounds ("Delay", 356, 192);
    EXPECT_FLOAT_EQ (chip.getX(), 9.0f);
    EXPECT_FLOAT_EQ (chip.getY(), 5.25f);
    EXPECT_FLOAT_EQ (chip.getHeight(), 19.5f);
    EXPECT_LT (chip.getWidth(), 80.0f);
    // A panel of title height only gets the same chip, so the chip does not move with the panel's
    // height.
    EXPECT_EQ (Panel::chipBounds ("Delay", 356, 26), chip);

    // A title wider than the panel: the chip spans the panel but for 10 px, and the text gets an ellipsis.
    const juce::String longTitle ("Motion  -  moves one knob for you");
    const auto narrow = Panel::chipBounds (longTitle, 80, 100);
    EXPECT_FLOAT_EQ (narrow.getWidth(), 70.0f);
    const auto fitted = Panel::fittedTitle (longTitle, narrow.getWidth());
    EXPECT_TRUE (fitted.endsWith ("...")) << fitted;
    // With the three dots cut off, what remains must be the start of the title in capitals.
    EXPECT_TRUE (longTitle.toUpperCase().startsWith (fitted.dropLastCharacters (3))) << fitted;
    // More than four characters means at least two letters are left in front of the dots.
    EXPECT_GT (fitted.length(), 4);

    EXPECT_EQ (Panel::fittedTitle ("Frequency Shifter", 200.0f), "FREQUENCY SHIFTER");
}

TEST (Panel, PaintsItsTitleInCapitalsAndTakesNoClicks)
{
    Panel mixed ("Frequency Shifter"), capitals ("FREQUENCY SHIFTER"), other ("Phaser");
    for (auto* p : { &mixed, &capitals, &other })
        p->setSize (356, 192);

    const auto a = testing_support::renderComponent (mixed);
    const auto b = testing_support::renderComponent (capitals);
    const auto c = testing_support::renderComponent (other);
    // Only the top left 200 by 40 px are compared, where the title chip sits. The second count
    // guards the first: if no title were painted, mixed case and capitals would match for the
    // wrong reason.
    int differencesToCapitals = 0, differencesToOther = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
        {
            differencesToCapitals += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            differencesToOther += a.getPixelAt (x, y) != c.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_EQ (differencesToCapitals, 0);
    EXPECT_GT (differencesToOther, 50);

    // Plate colour inside, dark chip behind the title.
    EXPECT_TRUE (testing_support::isNearColour (a.getPixelAt (150, 100), juce::Colour (0xffdee1e4u)));
    EXPECT_TRUE (testing_support::isNearColour (a.getPixelAt (10, 14), juce::Colour (0xff141518u)));

    // Both start as true, so the checks pass only if the call writes false into them.
    bool self = true, children = true;
    mixed.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

// The controls as the editor shows them; with OSTREL_SNAPSHOT_DIR set, writes controls-sheet.png there.
TEST_F (ControlsTest, ControlsPaintWithTheLook)
{
    // Declared before the sheet so that it is destroyed after it; a look must outlive the
    // components that use it.
    OrangeChromeLook look;
    juce::Component sheet;
    sheet.setLookAndFeel (&look);
    sheet.setSize (420, 130);

    Panel panel ("Distortion");
    sheet.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 420, 130);

    // The vector owns the controls; the sheet only holds pointers to them as children.
    std::vector<std::unique_ptr<juce::Component>> controls;
    int x = 8;
    for (auto id :
         { "fxM_dist_on", "fxM_dist_mode", "fxM_dist_drive", "fxM_eq_low", "fxM_dist_mix", "output" })
    {
        controls.push_back (make (id));
        sheet.addAndMakeVisible (*controls.back());
        // Switches and mode lists get 90 px and knobs 64, with a 4 px gap: the first three
        // controls start at x = 8, 102 and 196.
        const auto w = juce::String (id).endsWith ("_on") || juce::String (id).endsWith ("mode") ? 90 : 64;
        controls.back()->setBounds (x, 34, w, 76);
        x += w + 4;
    }
    // Set after the controls exist, so the picture shows values that reached the widgets through
    // their attachments.
    processor.setParameterPlain ("fxM_dist_on", 1.0f);
    processor.setParameterPlain ("fxM_eq_low", 9.0f);

    // A scale of 2 turns the 420 px sheet into an image 840 px wide.
    const auto image = testing_support::renderComponent (sheet, 2.0f);
    EXPECT_EQ (image.getWidth(), 840);
    testing_support::saveSnapshot (image, "controls-sheet");

    // The controls go first, while the sheet and its look are still there, and then the sheet lets
    // go of the look before either is destroyed.
    controls.clear();
    sheet.setLookAndFeel (nullptr);
}
