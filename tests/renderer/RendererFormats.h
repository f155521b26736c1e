#pragma once

#include "AudioFileFormats.h"

/** Every format vashorn-render reads, registered once for the test or fuzzer's whole run (on its
    one thread). */
inline juce::AudioFormatManager& rendererFormats()
{
    static juce::AudioFormatManager manager;

    if (manager.getNumKnownFormats() == 0)
        AudioFileFormats::registerFormats (manager);

    return manager;
}
