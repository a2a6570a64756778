#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

// Where everything in the editor window goes, as a pure function of the window size, the module order and
// how many controls each group has. All lengths are whole pixels; every division truncates toward zero.
namespace dvx::ui
{
constexpr int numModules = 9;

// Controls flowed left to right from start, unit wide and rowHeight high with 4 px gaps, starting a new
// row whenever the next one would pass the right end (start.x + width, with 1 px of slack).
std::vector<juce::Rectangle<int>> flowLayout (int count, juce::Point<int> start, int width, int unit,
                                              int rowHeight);

struct ModulePanelLayout
{
    juce::Rectangle<int> panel;
    juce::Rectangle<int> handle;
    juce::Rectangle<int> onSwitch;
    std::vector<juce::Rectangle<int>> controls; // the module's controls after its on switch
    // The free room under the controls: two controls wide, at most 36 px high (empty when the panel has no
    // room left). The distortion's quality choice sits there, with its caption above it when it fits.
    juce::Rectangle<int> underControls;
    int slot = 0;
};

struct EditorLayout
{
    juce::Rectangle<int> inputKnob, outputKnob, loadIrButton, historyBar;
    juce::Rectangle<int> content, strip;
    std::array<juce::Rectangle<int>, 3> chainButtons; // save, load, reset
    juce::Rectangle<int> motionPanel, duckPanel;
    std::vector<juce::Rectangle<int>> motionControls, duckControls;
    std::array<ModulePanelLayout, numModules> modules; // indexed by module id
    int gridHeight = 0;

    // controlsPerModule counts each module's controls including its on switch.
    static EditorLayout compute (int width, int height, std::uint64_t orderWord,
                                 const std::array<int, numModules>& controlsPerModule, int motionCount,
                                 int duckCount);
};

// The header's information line (the link status line lies below it, 18 px high at y 28). Empty, so
// nothing is drawn, for a window 864 px wide or narrower.
juce::Rectangle<int> infoLineArea (int width);
} // namespace dvx::ui
