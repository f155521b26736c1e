// vashorn-render-manual: writes vashorn-render's manual page, in roff, to standard output. The
// release packages take it from here, so the page always lists the options the program has.

#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: vashorn-render-manual VERSION YYYY-MM-DD > vashorn-render.1" << std::endl;
        return 2;
    }

    // The processor that gives the options' ranges needs the framework's message manager.
    juce::ScopedJuceInitialiser_GUI framework;
    VASHORNAudioProcessor reference;

    std::cout << manualPage (reference, juce::String::fromUTF8 (argv[1]), juce::String::fromUTF8 (argv[2]));
    std::cout.flush();
    return std::cout.good() ? 0 : 1;
}
