#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The plug-in's saved state: the parameters' state tree as XML text, in the framework's frame (a
    magic number, the text's length in bytes, the text, a zero byte), which is what a host stores
    in its project and hands back.

    Writing is the framework's own. Reading takes care, because the bytes come from outside: a
    project file may be damaged or crafted, and the framework's XML parser misbehaves on a few
    inputs that our own states never contain. `read` screens the text before the parser sees it,
    refuses anything that is not our state, and tidies the tree it restores so that saving it again
    gives back what the parameters hold. A refused block is meant to leave everything as it was.

    Message thread only, like the framework's state calls it serves.
*/
namespace SavedState
{
    /** Writes the parameters' state tree as a state block. */
    void write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData);

    /** The state tree a block holds, tidied to say what the parameters will hold once it replaces
        their state: for each parameter its first child counts and its value is limited to the
        range and snapped to the interval; children that are not ours are kept. An invalid tree
        when the block is refused: unsafe to parse, not XML, another root tag, or more than 250
        elements once restored. */
    juce::ValueTree read (const void* data, int sizeInBytes,
                          const juce::AudioProcessorValueTreeState& parameters);

    /** False for a block whose text the framework's XML parser cannot take safely: text that is
        not well-formed UTF-8, a document type declaration, a processing instruction inside the
        root element, an '&' that starts no well-formed reference, or more than 256 element
        openings. True for a block the framework refuses before reading its text. */
    bool isSafeToParse (const void* data, int sizeInBytes) noexcept;
} // namespace SavedState
