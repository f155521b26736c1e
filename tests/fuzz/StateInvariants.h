#pragma once

#include "PluginProcessor.h"

#include <array>
#include <cstddef>
#include <string>

/**
    Restores arbitrary blocks of bytes as saved state and checks what must hold whatever the bytes
    are:
    - the saved-state reader (SavedState::read) accepts exactly the blocks the format accepts;
    - a block the state format refuses changes no parameter and no byte of the next saved state;
    - after an accepted block every parameter is finite, inside its range and on its interval;
    - the next saved state is well framed, and saving, restoring it into a new instance and saving
      again gives the same bytes and the same parameters.

    Shared by the fuzzer and by the unit test that replays its corpus. It keeps two processors and
    returns them to their starting states before every block, which is much cheaper than building
    new ones. Needs the framework's message manager.
*/
class StateRestoreChecker
{
public:
    StateRestoreChecker();

    /** A description of the first broken invariant, or an empty string when all hold. */
    std::string check (const void* data, std::size_t sizeInBytes);

private:
    VASHORNAudioProcessor restoring, newInstance;
    juce::ValueTree restoringStart, newInstanceStart;
    juce::MemoryBlock restoringStartBytes;
    std::array<float, 7> restoringStartValues {};
};

/** Whether the saved-state format accepts a block, worked out from the format itself rather than by
    asking the processor: more than 8 bytes, the magic number, a stored length above 0 read as a
    signed number, then that many bytes of text (or as many as there are) that are well-formed
    UTF-8 up to their end or their first zero byte, hold none of the constructs the framework's
    parser cannot take, and parse as XML whose root tag is the state's type in any letter case,
    with at most 250 elements once restored. */
bool stateFormatAccepts (const void* data, std::size_t sizeInBytes);
