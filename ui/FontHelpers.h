/*
 * Brings the compat font helpers into dvx::ui and adds a bold shorthand.
 */
#pragma once

#include "compat/Fonts.h"

namespace dvx::ui
{
using compat::makeFont;
using compat::textWidth;

inline juce::Font makeBoldFont (float height) { return makeFont (height, juce::Font::bold); }
} // namespace dvx::ui
