#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The value-tree state and every component need the framework's message manager; one
// initialiser lives for the whole run, on the test thread, which plays the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
