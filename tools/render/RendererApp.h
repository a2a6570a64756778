#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace render
{
// ostrel-fx-render as a function: the arguments after the program name, standard output (listings and
// the result line), standard error (errors, notes and the progress bar, drawn only when errIsTerminal).
// Returns the exit code: 0 done, 1 a file could not be read or written, 2 invalid command line. Runs on
// the message thread of an initialised framework.
int runRenderer (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal);
} // namespace render
