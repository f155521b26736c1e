// libFuzzer entry point: arbitrary bytes as saved state, with the invariants of StateInvariants.h
// checked after each restore. A broken invariant aborts, so libFuzzer keeps the input as a crash.

#include "StateInvariants.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
    juce::ScopedJuceInitialiser_GUI* framework = nullptr;
    StateRestoreChecker* checker = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The value-tree state starts a timer, which needs the message manager. Both live for the run
    // and are torn down by an exit handler registered after the checker has created the
    // framework's own statics, so that those outlive the teardown.
    framework = new juce::ScopedJuceInitialiser_GUI();
    checker = new StateRestoreChecker();

    std::atexit (
        []
        {
            delete checker;
            delete framework;
        });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = checker->check (data, size);

    if (! failure.empty())
    {
        std::fprintf (stderr, "saved-state invariant broken: %s\n", failure.c_str());
        std::abort();
    }

    return 0;
}
