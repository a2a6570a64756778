#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvx
{
class BraskLink;

// The one line in the editor's header that tells what the link sees: the key and scale the maker's other
// plug-ins publish, and which of them run. The editor keeps the text (linkStatusText, empty at first),
// refreshes it from its 1000 ms timer and draws it from paint:
//
//     void timerCallback() override { dvx::linkstatus::refresh (*this, linkStatusText, processor.link); }
//     paint: ... dvx::linkstatus::draw (g, linkStatusText, getWidth());
namespace linkstatus
{
constexpr int repaintStripHeight = 56;

// "C" ... "B" for 0 to 11, and "Minor", "Major", "Minor Pent", "Major Pent", "Chromatic" for 0 to 4; an
// index outside its table gives the empty string.
juce::String keyName (int key);
juce::String scaleName (int scale);

// "OSTREL LINK", then the key and scale when a key is published, then "  -  " and the other members'
// names (each name once, in order of first appearance) or the sentence that there are none.
juce::String buildText (const juce::StringArray& otherMembers, int sharedKey, int sharedScale);
juce::String buildText (const BraskLink& link);

// Stores newText when it differs from linkStatusText and returns the strip of the editor to repaint (the
// top 56 pixels across its width); an empty rectangle when the text is unchanged or the editor has no size.
juce::Rectangle<int> update (juce::String& linkStatusText, const juce::String& newText, int editorWidth,
                             int editorHeight);

// The editor timer's whole step: rebuilds the text from the link, stores it and repaints the strip when it
// changed. Returns true when the text changed.
bool refresh (juce::Component& editor, juce::String& linkStatusText, const BraskLink& link);

// Where the line is drawn: x 330, y 28, the editor's width less 864 (none for an editor 864 pixels wide or
// narrower), 18 high.
juce::Rectangle<int> textArea (int editorWidth);

// Draws the line in its area, after the header line above it: 12-pixel plain default typeface in
// 0xffb8460a, one line, centred left, squeezed to 70 % at most.
void draw (juce::Graphics& g, const juce::String& linkStatusText, int editorWidth);
} // namespace linkstatus
} // namespace dvx
