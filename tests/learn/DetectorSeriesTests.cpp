// The search's detector model: the filters at eight lanes (where the processor has them) must hand
// on exactly what they hand on at four, so that what is learned does not hang on the machine.

#include "SettingsSearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
    using Width = DetectorSeriesBuilder::Width;

    /** Every sub-block's figures, at every crossover, as raw bytes, for a noise burst with a tone. */
    std::vector<DetectorSeriesBuilder::SubBlock> series (int numChannels,
                                                         const std::vector<float>& crossoversHz, Width width)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int numSamples = 12000, hop = 480;
        juce::AudioBuffer<float> audio (numChannels, numSamples);
        std::mt19937 random (7);
        std::normal_distribution<float> noise (0.0f, 0.1f);

        for (auto ch = 0; ch < numChannels; ++ch)
            for (auto i = 0; i < numSamples; ++i)
                audio.setSample (ch, i,
                                 (i % 3000 < 1500 ? noise (random) : 0.0f)
                                     + 0.3f * static_cast<float> (std::sin (0.7 * i + ch)));

        std::vector<DetectorSeriesBuilder::SubBlock> out;
        DetectorSeriesBuilder builder (
            sampleRate, numChannels, hop, crossoversHz,
            [&] (const DetectorSeriesBuilder::SubBlock* figures)
            { out.insert (out.end(), figures, figures + crossoversHz.size()); },
            width);

        // Blocks of an odd length, so that sub-blocks straddle them.
        for (auto start = 0; start < numSamples; start += 333)
        {
            const auto count = std::min (333, numSamples - start);
            juce::AudioBuffer<float> block (numChannels, count);

            for (auto ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, audio, ch, start, count);

            builder.push (block, count);
        }

        builder.finish();
        return out;
    }
} // namespace

TEST (DetectorSeries, EightLanesHandOnExactlyWhatFourDo)
{
    // One group of four lanes up to four groups, and an odd number of them, in mono and stereo.
    for (const auto numChannels : { 1, 2 })
        for (const std::vector<float> crossovers :
             { std::vector<float> { 5000.0f },
               { 4000.0f, 6000.0f },
               { 3000.0f, 4000.0f, 5000.0f, 6000.0f, 7000.0f },
               { 3000.0f, 3500.0f, 4000.0f, 4500.0f, 5000.0f, 6000.0f, 7000.0f } })
        {
            const auto four = series (numChannels, crossovers, Width::fourLanes);
            const auto widest = series (numChannels, crossovers, Width::widest);
            ASSERT_EQ (four.size(), widest.size());
            ASSERT_FALSE (four.empty());
            EXPECT_EQ (std::memcmp (four.data(), widest.data(), four.size() * sizeof (four[0])), 0)
                << numChannels << " channels, " << crossovers.size() << " crossovers";
            EXPECT_GT (four.back().highBandPower, 0.0f);
        }
}
