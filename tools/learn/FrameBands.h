#pragma once

#include "Fft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <functional>
#include <memory>
#include <vector>

/** The power of one 10 ms frame in the bands that tell sibilance from the rest of a voice: mean
    square (linear power, full scale 1), summed over the channels, so a full-scale sine in one
    channel reads 0.5 in its band. The bands above 4 kHz end below half the sample rate: the bin
    there holds only what a resampler's filter left behind. */
struct FrameBandPowers
{
    float total = 0.0f;     // 50 Hz to half the sample rate
    float above4kHz = 0.0f; // 4 kHz to below half the sample rate
    float band4To12kHz = 0.0f;
};

/**
    Cuts a signal streamed through it into 10 ms frames and measures each frame's band powers from
    its spectrum: a Hann window two frames long centred on the frame (so neighbouring windows
    overlap by half and every sample counts equally), zero-padded to a power of two. Two channels
    are transformed together, as the real and the imaginary part of one complex transform.

    Frame k covers the samples from k × hop to (k + 1) × hop, hop being 10 ms rounded to whole
    samples; a file of n samples has ceil (n / hop) frames.

    Frames can be left out (`setSelection`): they are not transformed and read zero, which makes
    a pass that needs only a few frames cheap. The spectrum of the selected frames can also be
    summed, to find where their energy lies.
*/
class FrameBandMeter
{
public:
    FrameBandMeter (double sampleRate, int numChannels);
    ~FrameBandMeter();

    /** Only the frames whose entry is true are measured; frames past its end are measured. */
    void setSelection (std::vector<bool> framesToMeasure);

    /** Told, after each frame is measured (one or two channels), its powers and each channel's
        bin powers from bin `first` to fftSize / 2 (`numBins` of them), as they are added up. */
    using SpectrumListener = std::function<void (size_t frame, const FrameBandPowers& powers,
                                                 const float* const* channelBins, int first, int numBins)>;
    void tellSpectra (SpectrumListener listener) { spectrumListener = std::move (listener); }

    /** Sums the power spectrum of the measured frames too (see `getSummedSpectrum`). */
    void sumSpectra() { summingSpectra = true; }

    /** Keeps each frame's 4-12 kHz power in narrower bands too (see `getBandPowers`), about
        `bandsPerOctave` to the octave; together they hold exactly the frame's `band4To12kHz`. */
    void keepSibilanceBands (int bandsPerOctave);

    /** Makes room for the frames of a signal of `numSamples` samples at once (call after
        `keepSibilanceBands`), rather than growing as they come. */
    void expect (juce::int64 numSamples);

    /** Adds the next samples of every channel (the buffer holds at least `numSamples`). */
    void push (const juce::AudioBuffer<float>& audio, int numSamples);

    /** Measures the frames still open; call once after the last samples. */
    void finish();

    const std::vector<FrameBandPowers>& getFrames() const noexcept { return frames; }

    /** Power per bin, bins 0 to fftSize / 2, summed over the measured frames and the channels;
        bin k lies at k × sample rate / fftSize Hz. */
    const std::vector<double>& getSummedSpectrum() const noexcept { return summedSpectrum; }

    /** With `keepSibilanceBands`: the power of frame k in band b at [k * getNumBands() + b]. */
    const std::vector<float>& getBandPowers() const noexcept { return bandPowers; }

    /** Hands the narrower bands' powers over (the meter keeps none). */
    std::vector<float> takeBandPowers() noexcept { return std::move (bandPowers); }
    int getNumBands() const noexcept { return static_cast<int> (bandFirstBins.size()); }

    /** Each band's centre in Hz (the middle of its first and last bins). */
    std::vector<double> getBandCentresHz() const;

    /** Whether the sample rate leaves any band above 4 kHz to measure (8 kHz does not). */
    bool reachesAbove4kHz() const noexcept { return firstBin4kHz <= lastBinBelowNyquist; }

    int getFftSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hop; }

    /** Samples per frame at a sample rate: 10 ms, at least one sample. */
    static int hopSizeFor (double sampleRate);

    /** Number of frames of a signal of `numSamples` samples. */
    static int numFramesFor (juce::int64 numSamples, int hopSize);

private:
    void measureFrame();

    /** Adds one channel's bin powers to a frame's band powers, and to its narrower bands and the
        summed spectrum when they are kept. */
    void addBinPowers (const float* power, FrameBandPowers& powers, float* bands);

    double sampleRate;
    int numChannels, hop, windowLength, fftSize;
    Fft::Complex fft;
    std::vector<float> window;
    std::vector<float> pairPowers;             // bin powers of the two channels transformed together
    std::vector<std::complex<float>> mirrored; // the transform's bin N - k at k
    juce::AudioBuffer<float> history;          // the last windowLength samples of each channel
    int fill = 0;                              // samples in `history`
    juce::int64 samplesPushed = 0;
    int firstBin50Hz = 1, firstBin4kHz = 0, lastBin12kHz = 0, lastBinBelowNyquist = 0;
    float meanSquarePerBinPower = 1.0f; // turns a frame's summed bin powers into its mean square
    std::vector<bool> selection;
    SpectrumListener spectrumListener;
    bool summingSpectra = false;
    std::vector<double> summedSpectrum;
    std::vector<FrameBandPowers> frames;
    std::vector<int> bandFirstBins; // each band's first bin; a band ends where the next begins
    std::vector<float> bandPowers;
};
