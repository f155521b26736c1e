/*
 * Turns an entry's state into the lower-case word that the list rows and the test status show, or
 * an empty string for a value outside the enum.
 */
#include "FileEntry.h"

juce::String FileEntry::stateName (State state)
{
    switch (state)
    {
        case State::waiting:
            return "waiting";
        case State::learning:
            return "learning";
        case State::ready:
            return "ready";
        case State::exporting:
            return "exporting";
        case State::exported:
            return "exported";
        case State::failed:
            return "failed";
        case State::cancelled:
            return "cancelled";
    }

    return {};
}
