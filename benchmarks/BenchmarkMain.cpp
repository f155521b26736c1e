#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Components and images need the framework's message manager; one initialiser lives for the whole
// run, on the benchmark thread, which plays the message thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
