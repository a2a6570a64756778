#include "render/AudioFiles.h"
#include "render/RendererApp.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

// ostrel-fx-render: see render/RenderOptions.cpp for the options, or run it with --help.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    render::installInterruptCleanup();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return render::runRenderer (args, std::cout, std::cerr, ::isatty (STDERR_FILENO) != 0);
}
