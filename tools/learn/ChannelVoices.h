#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <optional>
#include <vector>

/**
    Whether the two channels of a stereo recording carry one voice (a stereo microphone pair, a
    mono voice panned) or two different ones (an interview with the host on the left and the guest
    on the right), judged over the speech frames, and a one-channel view of a recording that reads
    as the mono file that channel would be.
*/
namespace ChannelVoices
{
    /** What the two channels hold over the recording's speech frames (10 ms frames whose louder
        channel lies within 40 dB of the loud frames'). */
    struct Measured
    {
        int speechFrames = 0;

        /** Whether each channel carries a voice of its own: its loud frames (95th percentile)
            above -60 dB full scale. */
        bool leftCarriesSpeech = false, rightCarriesSpeech = false;

        /** The highest normalised cross-correlation of the two channels (-1 to 1) over lags up to
            `maximumLagSeconds` either way, after a low-pass to the voice's band; 0 when either is
            silent. One voice in both channels correlates highly at the lag of the microphones'
            spacing; two voices hardly at all. */
        double correlation = 0.0;

        /** The frames' left-minus-right level in dB: its median, and the spread between its
            10th and 90th percentiles. One voice holds the difference nearly steady (the pan, the
            microphones' angle); two voices swing it as each speaks. */
        double levelDifferenceDb = 0.0, levelDifferenceSpreadDb = 0.0;
    };

    /** The largest lag the correlation looks at, in seconds: a spaced pair of microphones up to
        about 1.7 m apart. */
    constexpr double maximumLagSeconds = 0.005;

    /** Below this correlation, and above this spread of the level difference (dB), the channels
        carry different voices. */
    constexpr double differentVoicesBelowCorrelation = 0.4;
    constexpr double differentVoicesAboveSpreadDb = 24.0;

    /** Reads a stereo recording through once; none (with `error` set) when a read failed or
        `cancelRequested` was set. */
    std::optional<Measured> measure (juce::AudioFormatReader& reader,
                                     const std::atomic<bool>& cancelRequested, juce::String& error);

    /** What the measure says, and why in a few words. */
    struct Decision
    {
        bool apart = false;
        juce::String reason; // "the two channels carry different voices (...)"
    };

    Decision decide (const Measured& measured);

    /** The name the renderer gives a channel of a stereo file: "left", "right". */
    juce::String channelName (int channel);

    /** One channel of a reader, as the mono file it would be: the same samples, one channel. The
        source must outlive it; reads go through the source in the order they come. */
    class ChannelReader final : public juce::AudioFormatReader
    {
    public:
        ChannelReader (juce::AudioFormatReader& source, int channel);

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override;

    private:
        juce::AudioFormatReader& source;
        int channel;
        std::vector<int> scratch;
    };
} // namespace ChannelVoices
