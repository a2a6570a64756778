#include "render/AudioFiles.h"
#include "render/ConsoleCalls.h"
#include "render/RendererApp.h"

#include <juce_events/juce_events.h>

#include <iostream>

// ostrel-fx-render: see render/RenderOptions.cpp for the options, or run it with --help.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    render::installInterruptCleanup();

    return render::runRenderer (render::os::commandLineArguments (argc, argv), std::cout, std::cerr,
                                render::os::standardErrorIsTerminal());
}
