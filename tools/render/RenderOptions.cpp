#include "RenderOptions.h"

#include "ParameterText.h"

namespace render
{
namespace
{
// Options that take a value, with the name of that value for messages.
struct ValueOption
{
    // Compared as a whole, dashes included, so an abbreviation such as "--side" is an unknown
    // option.
    const char* name;
    const char* what;
};

constexpr ValueOption valueOptions[] = {
    { "--chain", "a chain file" },       { "--set", "ID=VALUE" },      { "--ir", "an impulse-response file" },
    { "--sidechain", "an audio file" },  { "--bpm", "a tempo" },       { "--block", "a block size" },
    { "--tail", "a number of seconds" }, { "--bits", "16, 24 or 32" }, { "--save-chain", "a chain file" },
    { "--demo", "an output file" },      { "--quality", "a quality" },
};

constexpr const char* flagOptions[] = { "--list-params", "--list-chains", "--quiet", "--help", "--version" };

bool takesValue (const juce::String& name)
{
    for (const auto& option : valueOptions)
        if (name == option.name)
            return true;
    return false;
}

// Completes messages such as "--bpm needs a tempo". The fallback keeps the sentence readable for a
// name that is not in the table.
const char* valueName (const juce::String& name)
{
    for (const auto& option : valueOptions)
        if (name == option.name)
            return option.what;
    return "a value";
}

bool isFlag (const juce::String& name)
{
    for (auto* flag : flagOptions)
        if (name == flag)
            return true;
    return false;
}

// Returns the parsed number or throws, so callers have only the range left to check. If "fast"
// does not parse, the user reads "--bpm expects a tempo, not 'fast'".
double numberFor (const juce::String& option, const juce::String& text)
{
    if (auto value = parseNumber (text))
        return *value;
    throw usageError (option + " expects " + valueName (option) + ", not '" + text + "'");
}

int integerFor (const juce::String& option, const juce::String& text)
{
    const double value = numberFor (option, text);
    // The size limit comes before the cast because converting a double that does not fit an int is
    // undefined; 1.0e9 is below the 32-bit maximum of 2147483647. 512.0 passes, while 512.5
    // differs from its floor of 512 and is refused.
    if (value != std::floor (value) || std::abs (value) > 1.0e9)
        throw usageError (option + " expects a whole number, not '" + text + "'");
    return static_cast<int> (value);
}

void applyOption (RenderOptions& options, const juce::String& name, const juce::String& value)
{
    if (name == "--chain")
        options.chainFile = value;
    else if (name == "--save-chain")
        options.saveChainFile = value;
    else if (name == "--ir")
        options.irFile = value;
    else if (name == "--sidechain")
        options.sidechainFile = value;
    else if (name == "--set")
        options.settings.add (value);
    else if (name == "--quality")
    {
        if (value != "standard" && value != "high")
            throw usageError ("--quality must be standard or high, not '" + value + "'");
        options.highQuality = value == "high";
    }
    else if (name == "--demo")
    {
        options.demo = true;
        options.output = value;
    }
    else if (name == "--bpm")
    {
        options.bpm = numberFor (name, value);
        if (options.bpm < minBpm || options.bpm > maxBpm)
            throw usageError ("--bpm " + value + " is out of range " + juce::String (minBpm) + " .. "
                              + juce::String (maxBpm));
    }
    else if (name == "--block")
    {
        options.blockSize = integerFor (name, value);
        if (options.blockSize < minBlockSize || options.blockSize > maxBlockSize)
            throw usageError ("--block " + value + " is out of range " + juce::String (minBlockSize) + " .. "
                              + juce::String (maxBlockSize));
    }
    else if (name == "--tail")
    {
        const double seconds = numberFor (name, value);
        if (seconds < 0.0 || seconds > maxTailSeconds)
            throw usageError ("--tail " + value + " is out of range 0 .. " + juce::String (maxTailSeconds)
                              + " seconds");
        options.tailSeconds = seconds;
    }
    else if (name == "--bits")
    {
        options.bits = integerFor (name, value);
        if (options.bits != 16 && options.bits != 24 && options.bits != 32)
            throw usageError ("--bits must be 16, 24 or 32 (32 is floating point), not " + value);
    }
}

void applyFlag (RenderOptions& options, const juce::String& name)
{
    if (name == "--list-params")
        options.listParams = true;
    else if (name == "--list-chains")
        options.listChains = true;
    else if (name == "--quiet")
        options.quiet = true;
    else if (name == "--help")
        options.help = true;
    else if (name == "--version")
        options.version = true;
}
} // namespace

RenderOptions parseArguments (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray positional;
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        if (arg == "-h")
        {
            options.help = true;
            continue;
        }

        const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
        const bool hasInlineValue = arg.containsChar ('=');

        if (isFlag (name))
        {
            if (hasInlineValue)
                throw usageError (name + " takes no value");
            applyFlag (options, name);
        }
        else if (takesValue (name))
        {
            juce::String value;
            if (hasInlineValue)
                value = arg.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                throw usageError (name + " needs " + valueName (name));

            if (value.isEmpty())
                throw usageError (name + " needs " + valueName (name));
            applyOption (options, name, value);
        }
        else
        {
            throw usageError ("unknown option " + name + " (see --help)");
        }
    }

    if (options.help || options.version)
        return options;

    if (options.demo)
    {
        if (! positional.isEmpty())
            throw usageError ("--demo renders the built-in loop and takes no INPUT (got '" + positional[0]
                              + "')");
    }
    else if (positional.size() == 2)
    {
        options.input = positional[0];
        options.output = positional[1];
    }
    else if (positional.size() == 1)
    {
        throw usageError ("missing OUTPUT after INPUT '" + positional[0] + "'");
    }
    else if (positional.size() > 2)
    {
        throw usageError ("too many arguments: '" + positional[2] + "' (expected INPUT OUTPUT)");
    }
    else if (! options.listParams && ! options.listChains && options.saveChainFile.isEmpty())
    {
        throw usageError ("missing INPUT and OUTPUT (see --help)");
    }

    if (! options.rendersAudio() && options.sidechainFile.isNotEmpty())
        throw usageError ("--sidechain needs INPUT and OUTPUT to render");

    return options;
}

juce::String helpText()
{
    return "Usage: ostrel-fx-render [options] INPUT OUTPUT\n"
           "       ostrel-fx-render [options] --demo OUTPUT\n"
           "\n"
           "Runs Ostrel FX over an audio file as a host would: prepared at the input's sample rate,\n"
           "in blocks, with a play head that plays from the start at --bpm. INPUT is WAV, AIFF or FLAC\n"
           "(mono or stereo); OUTPUT is a stereo WAV file at the input's sample rate, in time with\n"
           "INPUT (the plug-in's own latency is taken out).\n"
           "\n"
           "Options:\n"
           "  --chain FILE       apply an FX chain file (.dvxchain) first; a factory chain's name (see\n"
           "                     --list-chains) where no file of that name exists\n"
           "  --set ID=VALUE     set one parameter in plain units (dB, Hz, seconds, 0..1); a choice by\n"
           "                     index or by its text, a switch as on/off; repeatable, applied after --chain\n"
           "  --quality standard|high\n"
           "                     the distortion's quality: high suppresses the tones its shapes fold back\n"
           "                     (the bitcrusher stays as it is); applied after --chain, like --set\n"
           "  --ir FILE          load a WAV, AIFF or FLAC impulse response for the Convolution reverb type\n"
           "  --sidechain FILE   feed an audio file to the sidechain input (same sample rate as INPUT)\n"
           "  --bpm N            tempo of the play head (default 128)\n"
           "  --block N          block size handed to the processor (default 512)\n"
           "  --tail SECONDS     render this long after the input ends (default: until the output stays\n"
           "                     below -90 dBFS for a second, at most the processor's 10 s tail)\n"
           "  --bits 16|24|32    output sample format; 32 is floating point (default 24)\n"
           "  --save-chain FILE  save the resulting rack as an FX chain file (INPUT and OUTPUT optional)\n"
           "  --demo OUTPUT      render a built-in synthesised loop (kick, hats, chords at 128 BPM)\n"
           "  --list-params      print every parameter: id, name, range, default and choices\n"
           "  --list-chains      print the factory chains' names, one a line\n"
           "  --quiet            print nothing but errors\n"
           "  --help, --version\n"
           "\n"
           "Exit codes: 0 done, 1 a file could not be read or written, 2 invalid command line.\n"
           "The output is written to a temporary file beside OUTPUT and moved into place when complete.\n";
}
} // namespace render
