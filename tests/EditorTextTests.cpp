#include "support/ComponentSnapshot.h"

#include "core/DravixFxProcessor.h"
#include "ui/Controls.h"
#include "ui/DravixFxEditor.h"

#include <gtest/gtest.h>

// What the editor's texts read like at the default size and at the smallest: the choice boxes' items. Each
// case writes its screenshot when OSTREL_SNAPSHOT_DIR is set, for a look by eye.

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

// The text a label draws, laid out as the look draws it: on one line, narrowed down to the label's minimum
// horizontal scale, then cut with an ellipsis.
juce::String shownText (juce::Label& label, const juce::String& text)
{
    const auto font = label.getLookAndFeel().getLabelFont (label);
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds()).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          label.getJustificationType(), 1, label.getMinimumHorizontalScale());
    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        shown << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return shown;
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
        editor.reset (dynamic_cast<DravixFxEditor*> (processor.createEditorIfNeeded()));
        editor->setVisible (true);
        editor->setSize (size.x, size.y);
    }

    DravixFxProcessor processor;
    std::unique_ptr<DravixFxEditor> editor;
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
                const auto shown = shownText (label, item);
                longest = item.length() > longest.length() ? item : longest;
                if (size.x == 1100 || item.length() <= 4)
                {
                    EXPECT_EQ (shown, item) << sizeName (size);
                }
                else
                {
                    EXPECT_TRUE (shown == item || (shown.endsWith ("...") && shown.length() > 4))
                        << sizeName (size) << ": \"" << item << "\" shows as \"" << shown << "\"";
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
