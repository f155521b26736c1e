// The learning engine's spectrum analysis: two signals share each transform, so each must come out with
// its own spectrum only, at the scale the summary and the plot assume.

#include "SpectrumAccumulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double binWidthHz = sampleRate / SpectrumAccumulator::frameSize;

    std::vector<float> sineOnBin (int bin, float amplitude, int numSamples)
    {
        std::vector<float> samples (static_cast<size_t> (numSamples));

        for (auto i = 0; i < numSamples; ++i)
            samples[static_cast<size_t> (i)] =
                amplitude
                * static_cast<float> (
                    std::sin (2.0 * juce::MathConstants<double>::pi * bin * binWidthHz * i / sampleRate));

        return samples;
    }
} // namespace

TEST (SpectrumAccumulator, SeparatesTheSignalsThatShareATransformAndReadsAFullScaleSineAtZeroDb)
{
    constexpr int lowBin = 85, highBin = 427;                     // 996 Hz and 5004 Hz, on bin centres
    constexpr int numSamples = 23 * SpectrumAccumulator::hopSize; // whole frames, no zero-padded tail
    const auto loud = sineOnBin (lowBin, 1.0f, numSamples);
    const auto quiet = sineOnBin (highBin, 0.1f, numSamples);
    const auto silent = std::vector<float> (numSamples, 0.0f);

    // Three signals: the first two share a transform, the third has one of its own.
    SpectrumAccumulator spectra (3);

    for (auto start = 0; start < numSamples; start += 512)
    {
        const float* signals[] = { loud.data() + start, quiet.data() + start, silent.data() + start };
        spectra.push (signals, std::min (512, numSamples - start));
    }

    spectra.finish();
    const auto first = spectra.getAveragePower (0, 1);
    const auto second = spectra.getAveragePower (1, 1);
    const auto third = spectra.getAveragePower (2, 1);
    const auto both = spectra.getAveragePower (0, 2);

    EXPECT_NEAR (10.0 * std::log10 (first[lowBin]), 0.0, 0.01);
    EXPECT_NEAR (10.0 * std::log10 (second[highBin]), -20.0, 0.01);
    EXPECT_LT (first[highBin], 1.0e-9);
    EXPECT_LT (second[lowBin], 1.0e-9);
    EXPECT_EQ (*std::max_element (third.begin(), third.end()), 0.0);
    EXPECT_DOUBLE_EQ (both[lowBin], first[lowBin] + second[lowBin]);

    EXPECT_NEAR (SpectrumAccumulator::bandPower (first, sampleRate, 4000.0, 10000.0), 0.0, 1.0e-6);
    EXPECT_NEAR (SpectrumAccumulator::bandPower (second, sampleRate, 4000.0, 10000.0), 0.01 * 1.5, 0.0005)
        << "the sine's bin and its two neighbours at a quarter each (Hann)";
}
