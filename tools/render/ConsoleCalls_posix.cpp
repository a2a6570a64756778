#if ! defined(_WIN32)

#include "ConsoleCalls.h"

#include <csignal>
#include <unistd.h>

namespace render::os
{
juce::StringArray commandLineArguments (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}

bool standardErrorIsTerminal() { return ::isatty (STDERR_FILENO) != 0; }

std::vector<int> endingSignals() { return { SIGINT, SIGTERM, SIGHUP }; }
} // namespace render::os

#endif
