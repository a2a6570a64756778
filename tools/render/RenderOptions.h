#pragma once

#include "ToolError.h"

#include <optional>

namespace render
{
// What the command line asks for. Paths are kept as given; the application resolves them.
struct RenderOptions
{
    juce::String input;  // INPUT, empty with --demo
    juce::String output; // OUTPUT, or the file given to --demo
    bool demo = false;

    juce::String chainFile;
    juce::String saveChainFile;
    juce::String irFile;
    juce::String sidechainFile;
    juce::StringArray settings;      // each "ID=VALUE", in command-line order
    std::optional<bool> highQuality; // --quality: none keeps what the chain (or a new instance) has

    double bpm = 128.0;
    int blockSize = 512;
    std::optional<double> tailSeconds; // none: until the output has decayed
    int bits = 24;

    bool listParams = false;
    bool listChains = false;
    bool quiet = false;
    bool help = false;
    bool version = false;

    // True when the command renders audio (as opposed to only listing, saving a chain, or printing help).
    bool rendersAudio() const { return demo || input.isNotEmpty(); }
};

// Parses the arguments after the program name. Throws ToolError (usage) for anything it cannot accept.
RenderOptions parseArguments (const juce::StringArray& args);

// The --help text.
juce::String helpText();

constexpr double minBpm = 20.0;
constexpr double maxBpm = 999.0;
constexpr int minBlockSize = 1;
constexpr int maxBlockSize = 16384;
constexpr double maxTailSeconds = 600.0;
} // namespace render
