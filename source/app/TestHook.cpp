/*
 * Polls a folder for commands and reports status there, through the two callbacks its owner sets.
 * The constructor starts the timer only for an absolute path; otherwise the folder stays empty and
 * writeStatus returns early.
 */
#include "TestHook.h"

TestHook::TestHook()
{
    const auto path = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
    {
        folder = juce::File (path);
        folder.createDirectory();
        startTimer (200);
    }
}

TestHook::~TestHook()
{
    stopTimer();
}

void TestHook::writeStatus()
{
    if (! isEnabled() || ! describe)
        return;

    // Replaced whole, so that a reader never sees half of it.
    const auto target = folder.getChildFile ("status.txt");
    const auto temporary = folder.getChildFile ("status.txt.part");

    if (temporary.replaceWithText (describe(), false, false, "\n"))
        temporary.moveFileTo (target);
}

void TestHook::timerCallback()
{
    const auto commands = folder.getChildFile ("commands.txt");

    if (commands.existsAsFile() && perform)
    {
        juce::StringArray lines;
        lines.addLines (commands.loadFileAsString());
        // Deleted before the commands run, so that a later tick does not repeat them.
        commands.deleteFile();

        for (const auto& line : lines)
            if (line.trim().isNotEmpty())
                perform (line.trim());
    }

    // Written after the commands, so the status can already show their effect.
    writeStatus();
}
