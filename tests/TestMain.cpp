#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
    /** The tests paint into images and need no display, so they must not reach one: on Linux the
        framework connects to $DISPLAY, or to :0 when it is unset, as soon as anything asks for
        the desktop, and an X server that happens to run there (and may go away mid-test) would
        then be part of the run. A display name without a colon cannot be parsed by Xlib, so the
        framework runs without a display at all, as on a machine without X. Child processes the
        tests start (the renderer) inherit it. Tests that need a display start their own X server
        (the host tests, through ctest). */
    void keepAwayFromAnyDisplay()
    {
#if JUCE_LINUX || JUCE_BSD
        ::setenv ("DISPLAY", "no-display-in-unit-tests", 1);
#endif
    }
} // namespace

// The value-tree state and every component need the framework's message manager; one
// initialiser lives for the whole run, on the test thread, which plays the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    keepAwayFromAnyDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
