#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

/**
    The average power spectrum of a multichannel signal streamed through it block by block
    (Welch's method): Hann-windowed frames of 4096 samples overlapping by half, each channel's
    power added per bin, averaged over the frames. A signal shorter than one frame, and the tail
    after the last full frame, are analysed zero-padded.

    Power is scaled so that a full-scale sine on one channel reads 1 (0 dB) in its bin.
*/
class SpectrumAccumulator
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int hopSize = frameSize / 2;

    explicit SpectrumAccumulator (int numChannels);

    /** Adds `numSamples` samples of the first `numChannels` channels of a buffer. */
    void push (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    /** Analyses what is left over; call once after the last push. */
    void finish();

    /** Average power per bin, bins 0 to frameSize / 2; bin k lies at k × sampleRate / frameSize Hz. */
    std::vector<double> getAveragePower() const;

    /** Sum of the average power of the bins whose centre lies from `lowHz` to `highHz`. */
    static double bandPower (const std::vector<double>& power, double sampleRate, double lowHz,
                             double highHz);

private:
    void analyseFrame();

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> window;
    std::vector<float> fftData;
    juce::AudioBuffer<float> fifo;
    int fillPosition = 0;
    int samplesSinceLastFrame = 0;
    int numFrames = 0;
    std::vector<double> powerSum;
    double powerScale = 1.0;
};
