/*
 * Draws a text progress line over itself using a carriage return, with times measured from
 * construction. update() limits how often it draws, while finish() always draws the full bar if
 * one is showing, then ends the line.
 */
#include "ProgressBar.h"

#include <cmath>

namespace render
{
namespace
{
double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

juce::String clockText (double seconds)
{
    const auto total = static_cast<int> (std::lround (juce::jmax (0.0, seconds)));
    return juce::String (total / 60) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
}
} // namespace

ProgressBar::ProgressBar (std::ostream& streamToUse, bool enabled)
    : stream (streamToUse)
    , active (enabled)
    , startSeconds (nowSeconds())
{
}

juce::String ProgressBar::format (double fraction, double elapsedSeconds, int width)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const auto filled = static_cast<int> (fraction * width);

    juce::String text ("[");
    text << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (".", width - filled)
         << "] " << juce::String (static_cast<int> (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
         << clockText (elapsedSeconds) << " elapsed  ";

    // Assumes the rest runs at the average speed so far: 3 s at 25 % gives 3 * 0.75 / 0.25 = 9 s
    // left. At 0 there is nothing to divide by.
    if (fraction > 0.0)
        text << clockText (elapsedSeconds * (1.0 - fraction) / fraction) << " left";
    else
        text << "-:-- left";
    return text;
}

void ProgressBar::update (double fraction)
{
    if (! active)
        return;
    const double now = nowSeconds();
    // The first update always draws, because drawn is still false.
    if (drawn && now - lastDrawSeconds < 0.1)
        return;
    lastDrawSeconds = now;
    draw (fraction);
}

void ProgressBar::finish()
{
    if (! active || ! drawn)
        return;
    draw (1.0);
    stream << "\n" << std::flush;
    // A second finish() then does nothing, and a later update() draws at once.
    drawn = false;
}

void ProgressBar::draw (double fraction)
{
    stream << "\r" << format (fraction, nowSeconds() - startSeconds) << "\x1b[K" << std::flush;
    drawn = true;
}
} // namespace render
