#if defined(_WIN32)

#include "ConsoleCalls.h"

#include <windows.h>

#include <csignal>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>

namespace render::os
{
juce::StringArray commandLineArguments (int argc, char** argv)
{
    // The system splits its wide command line by the same rules as the C runtime splits argv.
    int count = 0;
    auto** wide = ::CommandLineToArgvW (::GetCommandLineW(), &count);
    if (wide == nullptr)
    {
        juce::StringArray narrow;
        for (int i = 1; i < argc; ++i)
            narrow.add (juce::String (juce::CharPointer_UTF8 (argv[i])));
        return narrow;
    }

    juce::StringArray args;
    for (int i = 1; i < count; ++i)
        args.add (juce::String (wide[i]));
    ::LocalFree (wide);
    return args;
}

bool standardErrorIsTerminal() { return ::_isatty (::_fileno (stderr)) != 0; }

// Windows has no hang-up signal.
std::vector<int> endingSignals() { return { SIGINT, SIGTERM }; }
} // namespace render::os

#endif
