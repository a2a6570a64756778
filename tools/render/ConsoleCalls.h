#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// How the renderer meets its console, one implementation per system (ConsoleCalls_posix.cpp,
// ConsoleCalls_windows.cpp).
namespace render::os
{
// The command's arguments after the program's name, whatever letters they hold: on POSIX main's bytes are
// UTF-8; on Windows they are in the console's narrow code page, which cannot hold every name, so they are
// read from the system's wide command line instead.
juce::StringArray commandLineArguments (int argc, char** argv);

// True when the standard error stream is a terminal (where a progress bar may be drawn).
bool standardErrorIsTerminal();

// The signals that end the program from its console or its session: interrupt and termination, and hang-up
// where the system has one.
std::vector<int> endingSignals();
} // namespace render::os
