#include "RenderAnalysis.h"

#include <cmath>

namespace
{
    // The band where sibilance lives, in Hz.
    constexpr double sibilanceLowHz = 4000.0;
    constexpr double sibilanceHighHz = 10000.0;

    // The voice's body, in Hz.
    constexpr double bodyLowHz = 0.0;
    constexpr double bodyHighHz = 3000.0;

    // Reduction (positive dB) above which a block counts as reducing.
    constexpr double audibleReductionDb = 1.0;
} // namespace

RenderAnalysis::RenderAnalysis (double rate, int channels,
                                std::shared_ptr<const std::vector<FrameBandPowers>> knownInput,
                                bool measuresSpectra)
    : sampleRate (rate)
    , numChannels (channels)
    , spectra (2 * channels)
    , inputFrames (rate, channels)
    , outputFrames (rate, channels)
    , knownInputFrames (std::move (knownInput))
    , withSpectra (measuresSpectra)
{
    // With the input known, its frames' kinds are too: the output is measured only where the
    // figures look (silence counts for none of them), which saves a transform per silent frame.
    if (knownInputFrames != nullptr)
    {
        frameKinds = SpeechFrames::classify (*knownInputFrames);
        std::vector<bool> sounding (frameKinds.size());

        for (size_t k = 0; k < frameKinds.size(); ++k)
            sounding[k] = frameKinds[k] != FrameKind::silence;

        outputFrames.setSelection (std::move (sounding));
    }
}

void RenderAnalysis::addBlock (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                               int numSamples, float reductionDb)
{
    auto minimum = 0.0f, maximum = 0.0f;

    for (auto ch = 0; ch < numChannels; ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (input.getReadPointer (ch), numSamples);
        minimum = std::min (minimum, range.getStart());
        maximum = std::max (maximum, range.getEnd());
    }

    blocks.push_back ({ numSamples, minimum, maximum, reductionDb });
    // Mono or stereo: at most two channels in and two out.
    jassert (numChannels <= 2);
    const float* signals[4] {};

    for (auto ch = 0; ch < numChannels; ++ch)
    {
        signals[ch] = input.getReadPointer (ch);
        signals[numChannels + ch] = output.getReadPointer (ch);
    }

    if (withSpectra)
        spectra.push (signals, numSamples);

    if (knownInputFrames == nullptr)
        inputFrames.push (input, numSamples);

    outputFrames.push (output, numSamples);
}

std::optional<double> RenderAnalysis::energyChangeDb (double lowHz, double highHz) const
{
    const auto before = SpectrumAccumulator::bandPower (inputSpectrum, sampleRate, lowHz, highHz);
    const auto after = SpectrumAccumulator::bandPower (outputSpectrum, sampleRate, lowHz, highHz);

    if (before > 0.0 && after > 0.0)
        return 10.0 * std::log10 (after / before);

    if (before > 0.0)
        return -100.0; // the band was muted altogether

    return {};
}

RenderSummary RenderAnalysis::finish()
{
    if (withSpectra)
    {
        spectra.finish();
        inputSpectrum = spectra.getAveragePower (0, numChannels);
        outputSpectrum = spectra.getAveragePower (numChannels, numChannels);
    }

    RenderSummary summary;
    auto totalSamples = 0.0, weightedReduction = 0.0, samplesAbove = 0.0;

    // Each published value stands for its whole block, so it is weighted by the block's length.
    for (const auto& block : blocks)
    {
        totalSamples += block.numSamples;
        weightedReduction += static_cast<double> (block.reductionDb) * block.numSamples;
        summary.peakReductionDb = std::max (summary.peakReductionDb, static_cast<double> (block.reductionDb));

        if (block.reductionDb > audibleReductionDb)
            samplesAbove += block.numSamples;
    }

    summary.durationSeconds = totalSamples / sampleRate;

    if (totalSamples > 0.0)
    {
        summary.averageReductionDb = weightedReduction / totalSamples;
        summary.shareAbove1Db = samplesAbove / totalSamples;
    }

    if (withSpectra)
    {
        summary.energyChange4To10kHzDb = energyChangeDb (sibilanceLowHz, sibilanceHighHz);
        summary.energyChange0To3kHzDb = energyChangeDb (bodyLowHz, bodyHighHz);
    }

    inputFrames.finish();
    outputFrames.finish();
    const auto& before = knownInputFrames != nullptr ? *knownInputFrames : inputFrames.getFrames();
    const auto& after = outputFrames.getFrames();

    if (knownInputFrames == nullptr)
        frameKinds = SpeechFrames::classify (before);

    summary.frames = SpeechFrames::measure (frameKinds, before, after);

    turnedDown.assign (before.size(), false);

    // A silent frame is never counted as turned down: with the input known it was not measured.
    for (size_t k = 0; k < before.size() && k < after.size(); ++k)
        turnedDown[k] =
            frameKinds[k] != FrameKind::silence
            && SpeechFrames::bandReductionDb (before[k], after[k]).value_or (0.0) > audibleReductionDb;

    return summary;
}
