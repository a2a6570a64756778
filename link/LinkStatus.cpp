#include "LinkStatus.h"

#include "BraskLink.h"
#include "compat/Fonts.h"
#include "compat/RepaintNow.h"

#include <set>

namespace dvx::linkstatus
{
namespace
{
const char* const keyNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const scaleNames[] = { "Minor", "Major", "Minor Pent", "Major Pent", "Chromatic" };

template <std::size_t size>
juce::String nameAt (const char* const (&names)[size], int index)
{
    if (index < 0 || static_cast<std::size_t> (index) >= size)
        return {};
    return names[index];
}

juce::Font lineFont() { return compat::makeFont (12.0f, juce::Font::plain); }
} // namespace

juce::String keyName (int key) { return nameAt (keyNames, key); }

juce::String scaleName (int scale) { return nameAt (scaleNames, scale); }

juce::String buildText (const juce::StringArray& otherMembers, int sharedKey, int sharedScale)
{
    // A set keeps this linear in the number of members, however many the file lists.
    std::set<juce::String> seen;
    juce::StringArray names;
    for (const auto& member : otherMembers)
        if (seen.insert (member).second)
            names.add (member);

    juce::String text ("OSTREL LINK");

    // Key 9 with scale 0 adds "  A Minor"; a key published without a scale (-1) adds its name and
    // a bare space.
    if (sharedKey >= 0)
        text << "  " << keyName (sharedKey) << " " << scaleName (sharedScale);

    text << "  -  ";
    text << (names.isEmpty() ? juce::String ("no other Ostrel plugins in this session")
                             : names.joinIntoString (", "));
    return text;
}

juce::String buildText (const BraskLink& link)
{
    return buildText (link.otherMembers(), link.sharedKey(), link.sharedScale());
}

juce::Rectangle<int> update (juce::String& linkStatusText, const juce::String& newText, int editorWidth,
                             int editorHeight)
{
    if (newText == linkStatusText)
        return {};

    linkStatusText = newText;

    // The text is stored before this test, so a change seen while the editor has no size is kept,
    // though nothing is repainted for it.
    if (editorWidth <= 0 || editorHeight <= 0)
        return {};
    return { 0, 0, editorWidth, juce::jmin (editorHeight, repaintStripHeight) };
}

bool refresh (juce::Component& editor, juce::String& linkStatusText, const BraskLink& link)
{
    const auto previous = linkStatusText;
    const auto strip = update (linkStatusText, buildText (link), editor.getWidth(), editor.getHeight());

    if (! strip.isEmpty())
        compat::repaintNow (editor, strip); // drawn at once: the line changes once a second at most

    return linkStatusText != previous;
}

// An editor 1000 pixels wide gives 136, ending 534 short of the right edge.
juce::Rectangle<int> textArea (int editorWidth) { return { 330, 28, juce::jmax (0, editorWidth - 864), 18 }; }

void draw (juce::Graphics& g, const juce::String& linkStatusText, int editorWidth)
{
    const auto area = textArea (editorWidth);
    if (area.isEmpty() || linkStatusText.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState keepEditorState (g);
    g.setColour (juce::Colour (0xffb8460a));
    g.setFont (lineFont());
    g.drawFittedText (linkStatusText, area, juce::Justification::centredLeft, 1, 0.7f);
}
} // namespace dvx::linkstatus
