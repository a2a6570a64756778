#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>

namespace render
{
// Exit codes of ostrel-fx-render.
enum ExitCode
{
    exitOk = 0,
    exitProcessingError = 1, // a file could not be read, understood or written
    exitUsageError = 2       // the command line asks for something invalid
};

// A failure that ends the command: one line for standard error and the exit code that goes with it.
struct ToolError
{
    int exitCode;
    juce::String message;
};

inline ToolError usageError (const juce::String& message) { return { exitUsageError, message }; }
inline ToolError processingError (const juce::String& message) { return { exitProcessingError, message }; }

// The C library's reason for the last failed call (errno), as a message continues it: "no space left on
// device".
inline juce::String errnoText() { return juce::String (std::strerror (errno)).toLowerCase(); }
} // namespace render
