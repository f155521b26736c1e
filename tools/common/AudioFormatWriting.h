#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <unordered_map>

/** Makes a writer of `format` into `stream` with a sample rate in Hz, a channel count, a bit depth,
    the format's metadata and the index of one of its quality options.

    When a writer is made it owns the stream and `stream` is left empty; otherwise nullptr comes
    back and the stream stays with the caller. The renderer and the tests call this instead of the
    framework: JUCE 8.0.9 and later take the settings as one options object and deprecate the call
    with separate arguments, which older versions (Debian's 7.0.5) have alone. */
inline std::unique_ptr<juce::AudioFormatWriter>
createAudioFormatWriter (juce::AudioFormat& format, std::unique_ptr<juce::OutputStream>& stream,
                         double sampleRate, int numChannels, int bitsPerSample,
                         const juce::StringPairArray& metadata = {}, int qualityOptionIndex = 0)
{
#if JUCE_VERSION >= 0x080009
    std::unordered_map<juce::String, juce::String> metadataValues;

    for (const auto& key : metadata.getAllKeys())
        metadataValues[key] = metadata[key];

    const auto options = juce::AudioFormatWriterOptions {}
                             .withSampleRate (sampleRate)
                             .withNumChannels (numChannels)
                             .withBitsPerSample (bitsPerSample)
                             .withMetadataValues (metadataValues)
                             .withQualityOptionIndex (qualityOptionIndex);
    return format.createWriterFor (stream, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels),
                                bitsPerSample, metadata, qualityOptionIndex));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
#endif
}
