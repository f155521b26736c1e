#pragma once

#include "SpectrumAccumulator.h"
#include "SpeechFrames.h"

#include <memory>
#include <optional>
#include <vector>

/** What one render did to a file, in the units the summary shows. */
struct RenderSummary
{
    double durationSeconds = 0.0;

    /** Gain reduction as a positive number of dB: 6 means the high band was turned down by 6 dB. */
    double peakReductionDb = 0.0;
    double averageReductionDb = 0.0;

    /** Share of the file's duration, 0 to 1, during which the reduction exceeded 1 dB. */
    double shareAbove1Db = 0.0;

    /** Output energy between 4 and 10 kHz relative to the input's, in dB; none when the input has
        no energy there (silence, or a sample rate too low to hold the band). */
    std::optional<double> energyChange4To10kHzDb;

    /** Output energy between 0 and 3 kHz relative to the input's, in dB: the voice's body, which
        a de-esser must leave as it was. None when the input has no energy there. */
    std::optional<double> energyChange0To3kHzDb;

    /** What was touched: the sibilant frames' and the voice's 4-12 kHz reductions. */
    SpeechFrames::Figures frames;
};

/**
    Follows a render block by block: the input's waveform and the processor's gain reduction for
    the plot, and the input's and output's spectra for the energy change and the plot.
*/
class RenderAnalysis
{
public:
    /** One processed block: the input's extremes over all channels and the reduction the processor
        published after the block. */
    struct Block
    {
        int numSamples;
        float inputMinimum, inputMaximum;
        float reductionDb; // positive dB
    };

    /** Without `withSpectra` the average spectra are left out, and with them the summary's
        energy changes and the plot's spectra: a render that only checks its frames' figures.

        `knownInputFrames`, when given, are the input's frames as measured before (by the learner,
        over the same file): they are the same whatever the settings, so a render of a file that
        was learned from does not measure them again. */
    RenderAnalysis (double sampleRate, int numChannels,
                    std::shared_ptr<const std::vector<FrameBandPowers>> knownInputFrames = {},
                    bool withSpectra = true);

    /** Adds one block; `reductionDb` is the deepest reduction (positive dB) over the channels. */
    void addBlock (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                   int numSamples, float reductionDb);

    /** Ends the analysis and returns the summary; call once, after the last block. */
    RenderSummary finish();

    double getSampleRate() const noexcept { return sampleRate; }
    const std::vector<Block>& getBlocks() const noexcept { return blocks; }
    const std::vector<double>& getInputSpectrum() const noexcept { return inputSpectrum; }
    const std::vector<double>& getOutputSpectrum() const noexcept { return outputSpectrum; }

    /** Each 10 ms frame's kind, judged from the input; filled by `finish`. */
    const std::vector<FrameKind>& getFrameKinds() const noexcept { return frameKinds; }

    /** Each 10 ms frame that lost more than 1 dB between 4 and 12 kHz; filled by `finish`. */
    const std::vector<bool>& getTurnedDownFrames() const noexcept { return turnedDown; }

private:
    /** Output energy in a band relative to the input's, in dB, from the average spectra. */
    std::optional<double> energyChangeDb (double lowHz, double highHz) const;

    double sampleRate;
    int numChannels;
    std::vector<Block> blocks;
    SpectrumAccumulator spectra; // the input's channels, then the output's
    std::vector<double> inputSpectrum, outputSpectrum;
    FrameBandMeter inputFrames, outputFrames;
    std::shared_ptr<const std::vector<FrameBandPowers>> knownInputFrames;
    bool withSpectra;
    std::vector<FrameKind> frameKinds;
    std::vector<bool> turnedDown;
};
