#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/**
    Reads MP3 files (and the other MPEG audio layers, MP1 and MP2, as .mp3 files sometimes hold) with
    libmpg123: a decoder hardened against damaged and hostile files, which the renderer's inputs may
    be. It decodes to 32-bit float, knows the exact length of a file with an encoder's delay and
    padding (gapless decoding, the whole file scanned once on opening), and seeks to the sample.

    It reads only: the renderer never writes a lossy format.
*/
class Mpg123AudioFormat : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;

#if JUCE_MAJOR_VERSION > 8 || (JUCE_MAJOR_VERSION == 8 && (JUCE_MINOR_VERSION > 0 || JUCE_BUILDNUMBER >= 9))
    std::unique_ptr<juce::AudioFormatWriter>
    createWriterFor (std::unique_ptr<juce::OutputStream>& stream,
                     const juce::AudioFormatWriterOptions& options) override;
#else
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate,
                                              unsigned int numChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadata, int quality) override;
#endif
};
