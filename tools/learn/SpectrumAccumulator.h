#pragma once

#include "Fft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <vector>

/**
    The average power spectra of several signals streamed through it block by block (Welch's
    method): Hann-windowed frames of 4096 samples overlapping by half, the power of each signal
    averaged per bin over the frames. A signal shorter than one frame, and the tail after the last
    full frame, are analysed zero-padded.

    Signals are transformed two at a time, one as the real and one as the imaginary part of a
    complex transform, which halves the work of analysing them one by one.

    Power is scaled so that a full-scale sine reads 1 (0 dB) in its bin.
*/
class SpectrumAccumulator
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int hopSize = frameSize / 2;

    explicit SpectrumAccumulator (int numSignals);

    /** Adds the next `numSamples` samples of every signal: one pointer per signal. */
    void push (const float* const* signals, int numSamples);

    /** Analyses what is left over; call once after the last block. */
    void finish();

    /** Average power per bin, bins 0 to frameSize / 2, summed over `numSignals` signals from
        `firstSignal` on; bin k lies at k × sampleRate / frameSize Hz. */
    std::vector<double> getAveragePower (int firstSignal, int numSignals) const;

    /** Sum of the power of the bins whose centre lies from `lowHz` to `highHz` and below half the
        sample rate. */
    static double bandPower (const std::vector<double>& power, double sampleRate, double lowHz,
                             double highHz);

private:
    void analyseFrame();
    void addPower (int signal, const std::complex<float>* spectrum, bool imaginaryPart);
    static void windowed (const float* real, const float* imaginary, const float* window, size_t length,
                          std::complex<float>* out) noexcept;
    static void addPowersOfBothParts (double* realSums, double* imaginarySums,
                                      const std::complex<float>* bins,
                                      const std::complex<float>* mirroredBins, size_t numBins,
                                      double scale) noexcept;
    static void addPowerOfPart (double* sums, const std::complex<float>* bins,
                                const std::complex<float>* mirroredBins, size_t numBins, double sign,
                                double scale) noexcept;

    Fft::Complex fft { frameSize };
    std::vector<float> window;
    std::vector<std::complex<float>> mirrored; // Z(N-k) at k, for the bins 0 to N/2
    juce::AudioBuffer<float> fifo;             // one channel per signal
    int fillPosition = 0;
    int samplesSinceLastFrame = 0;
    int numFrames = 0;
    std::vector<std::vector<double>> powerSums; // per signal, per bin
    double powerScale = 1.0;
};
