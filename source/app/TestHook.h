#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/**
    A test hook, off unless the environment variable VASHORN_APP_TEST_HOOK names a folder. Then
    the application writes what it shows into FOLDER/status.txt (each file's state, verdict and
    message, the player's state and the processor's published values, one "key value" line each,
    replaced whole), five times a second and whenever something changes, and carries out the
    commands a test writes into FOLDER/commands.txt (the file is removed once read):

        drop PATH      the file as if dropped on the window, through its drag-and-drop target
        select ROW     selects a row of the list, as a click would

    Nothing of it runs, and no timer ticks, without the variable.
*/
class TestHook : private juce::Timer
{
public:
    /** Writes the status text given. */
    std::function<juce::String()> describe;

    /** Carries out one command line ("drop /a.wav"). */
    std::function<void (const juce::String&)> perform;

    TestHook();
    ~TestHook() override;

    bool isEnabled() const { return folder != juce::File(); }

    /** Writes the status now (when enabled). */
    void writeStatus();

    static constexpr const char* environmentVariable = "VASHORN_APP_TEST_HOOK";

private:
    void timerCallback() override;

    juce::File folder;
};
