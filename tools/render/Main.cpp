// vashorn-render: de-esses audio files from the command line with the plug-in's own processor.

#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>

namespace
{
    std::atomic<bool> interruptRequested { false };

    // Only sets a flag: the render loop notices it between blocks, removes its unfinished file and
    // stops with a status that says why.
    extern "C" void requestInterrupt (int)
    {
        interruptRequested.store (true);
    }
} // namespace

int main (int argc, char* argv[])
{
    std::signal (SIGINT, requestInterrupt);
    std::signal (SIGTERM, requestInterrupt);

    // The processor's parameter state and the plot's fonts need the framework's message manager;
    // no window is ever opened, so no display is needed.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;

    for (auto i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    return RenderCommand (interruptRequested).run (args);
}
