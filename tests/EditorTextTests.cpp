#include "MouseGestures.h"
#include "support/ComponentSnapshot.h"
#include "support/HostedEditor.h"

#include "compat/LinuxMessageLoop.h"
#include "core/DravixFxProcessor.h"
#include "ui/Controls.h"
#include "ui/DravixFxEditor.h"

#include <gtest/gtest.h>

// What the editor's texts read like at the default size and at the smallest: the choice boxes' items, and a
// knob's help tooltip next to its value bubble. Each case writes its screenshot when OSTREL_SNAPSHOT_DIR is
// set, for a look by eye.
namespace
{
const juce::Point<int> sizes[] = { { 1100, 780 }, { 800, 600 } };

juce::String sizeName (juce::Point<int> size) { return juce::String (size.x) + "x" + juce::String (size.y); }

template <typename Widget>
void collect (juce::Component& parent, std::vector<Widget*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* widget = dynamic_cast<Widget*> (child))
            found.push_back (widget);
        collect (*child, found);
    }
}

// How a label shows a text on one line: the look narrows the line down to the label's minimum horizontal
// scale and only then cuts it with an ellipsis. Told from the width the line's glyphs take, so it holds whether
// or not the framework shapes text (where one glyph may stand for several characters, and no glyph names the
// characters it shows).
struct Fit
{
    bool inFull = false;
    bool keepsSomeBeforeTheEllipsis = false;
};

float lineWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text.trim(), 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

Fit fitOf (juce::Label& label, const juce::String& text)
{
    const auto font = label.getLookAndFeel().getLabelFont (label);
    const auto width =
        static_cast<float> (label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth());
    // A scale of 0 is the framework's own default narrowing.
    const auto scale = label.getMinimumHorizontalScale() > 0.0f
                           ? label.getMinimumHorizontalScale()
                           : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    return { lineWidth (font, text) * scale < width,
             lineWidth (font, text.substring (0, 2) + "...") * scale < width };
}

juce::Label& textOf (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    throw std::logic_error ("a combo box without its label");
}

struct EditorAtSize
{
    explicit EditorAtSize (juce::Point<int> size)
    {
        editor = testing_support::openEditor<DravixFxEditor> (processor);
        editor->setVisible (true);
        editor->setSize (size.x, size.y);
    }

    DravixFxProcessor processor;
    testing_support::HostedEditor<DravixFxEditor> editor;
};
} // namespace

// At the default size every item of every choice box reads in full, the longest narrowed; at the smallest
// size the short ones still do and the long ones keep as much as fits before the ellipsis.
TEST (EditorText, ChoiceItemsNarrowBeforeTheyAreCut)
{
    for (const auto size : sizes)
    {
        EditorAtSize e (size);
        std::vector<juce::ComboBox*> boxes;
        collect (*e.editor, boxes);
        ASSERT_GE (boxes.size(), 11u);

        for (auto* box : boxes)
        {
            auto& label = textOf (*box);
            juce::String longest;
            for (int i = 0; i < box->getNumItems(); ++i)
            {
                const auto item = box->getItemText (i);
                const auto fit = fitOf (label, item);
                longest = item.length() > longest.length() ? item : longest;
                if (size.x == 1100 || item.length() <= 4)
                {
                    EXPECT_TRUE (fit.inFull) << sizeName (size) << ": \"" << item << "\" is cut";
                }
                else
                {
                    EXPECT_TRUE (fit.inFull || fit.keepsSomeBeforeTheEllipsis)
                        << sizeName (size) << ": \"" << item << "\" keeps no letters before the ellipsis";
                }
            }
            box->setText (longest, juce::dontSendNotification);
        }

        const auto written = testing_support::saveSnapshot (testing_support::renderComponent (*e.editor),
                                                            "editor-longest-choices-" + sizeName (size));
        if (testing_support::snapshotDirectory() != juce::File())
        {
            EXPECT_TRUE (written.existsAsFile());
        }
    }
}

namespace
{
void drainMessages()
{
    for (int i = 0; i < 10000 && dvx::compat::dispatchNextMessage (true); ++i)
    {
    }
}

juce::TooltipWindow* tooltipWindowOf (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
            return window;
    return nullptr;
}

// The editor as the screen shows it: its own painting with the tooltip window (its child) and, on top, the
// value bubble, which is a window of its own.
juce::Image screenshotWithBubble (juce::Component& editor, juce::Component* bubble)
{
    auto image = testing_support::renderComponent (editor);
    if (bubble != nullptr)
    {
        juce::Graphics g (image);
        const auto origin = editor.getLocalPoint (nullptr, bubble->getScreenPosition());
        g.setOrigin (origin);
        bubble->paintEntireComponent (g, true);
    }
    return image;
}
} // namespace

// With the pointer resting on a knob, its value bubble shows at once and its help tooltip a little later;
// the bubble never covers any of the tooltip, which stays inside the window. Knobs in the header, the
// middle and the bottom of the window.
TEST (EditorText, KnobTooltipStaysClearOfTheValueBubble)
{
    const char* const knobs[] = { "input", "fxM_rev_mix", "fxM_util_lp", "duck_amt" };
    for (const auto size : sizes)
    {
        EditorAtSize e (size);
        editor_testing::OnDesktop onDesktop (*e.editor);
        ASSERT_TRUE (onDesktop.isReady());
        editor_testing::Mouse mouse (*e.editor);
        // Synthetic events only: other tests share the X server and its pointer. The checks come before the
        // next pass of the message loop, which may bring the server's own crossing events.
        const auto moveAway = [&]
        {
            mouse.up ({ 2, e.editor->getHeight() / 2 }); // off every knob, so bubble and tooltip close
            drainMessages();
        };
        auto* tooltip = tooltipWindowOf (*e.editor);
        ASSERT_NE (tooltip, nullptr);

        std::vector<dvx::ui::Knob*> all;
        collect (*e.editor, all);
        for (const juce::String id : knobs)
        {
            SCOPED_TRACE (id + " at " + sizeName (size));
            const auto name = fxCatalogue().find (id)->name + ": ";
            const auto found =
                std::find_if (all.begin(), all.end(),
                              [&] (dvx::ui::Knob* k) { return k->slider.getTooltip().startsWith (name); });
            ASSERT_NE (found, all.end());
            auto& slider = (*found)->slider;

            moveAway();
            const auto pointer = slider.getLocalBounds().getCentre();
            // On hover the framework opens the bubble only where the X server's own pointer is, and that
            // pointer is shared with the other tests; a press opens the same bubble in the same place.
            mouse.down (pointer, &slider);
            // The tooltip window would show the tip after 600 ms if the X server gave the window the focus;
            // shown directly, the tip takes the same placement.
            tooltip->displayTip (slider.localPointToGlobal (pointer), slider.getTooltip());
            ASSERT_TRUE (tooltip->isVisible());
            auto* bubble = slider.getCurrentPopupDisplay();
            ASSERT_NE (bubble, nullptr);

            const auto tipArea = tooltip->getScreenBounds(), bubbleArea = bubble->getScreenBounds();
            EXPECT_FALSE (tipArea.intersects (bubbleArea))
                << "tooltip " << tipArea.toString() << ", bubble " << bubbleArea.toString();
            EXPECT_TRUE (e.editor->getScreenBounds().contains (tipArea)) << tipArea.toString();

            testing_support::saveSnapshot (screenshotWithBubble (*e.editor, bubble),
                                           "editor-tooltip-" + id + "-" + sizeName (size));
            mouse.up (pointer, &slider);
        }
        moveAway();
    }
}
