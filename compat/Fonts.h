#pragma once

// Making fonts and measuring text. JUCE 8 builds fonts from FontOptions and measures through glyph
// arrangements, and marks the older constructors and width calls deprecated; Debian's JUCE 7.0.5 has
// only those.

#include <juce_graphics/juce_graphics.h>

namespace dvx::compat
{
// The default sans-serif typeface at a height and style.
inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
#else
    return juce::Font (height, styleFlags);
#endif
}

// The advance width of a single line of text in a font (kerning included).
inline float textWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getRight();
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace dvx::compat
