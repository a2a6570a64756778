#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace render
{
// A one-line progress bar (bar, percent, elapsed, remaining) redrawn in place on a terminal, at most ten
// times a second. Draws nothing when disabled.
class ProgressBar
{
public:
    ProgressBar (std::ostream& streamToUse, bool enabled);

    void update (double fraction);
    void finish(); // draws 100 % and ends the line

    // "[#####.....]  50%  0:03 elapsed  0:03 left", for a bar of `width` cells.
    static juce::String format (double fraction, double elapsedSeconds, int width = 30);

private:
    void draw (double fraction);

    std::ostream& stream;
    bool active;
    double startSeconds;
    double lastDrawSeconds = -1.0;
    bool drawn = false;
};
} // namespace render
