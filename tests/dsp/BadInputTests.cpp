#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace testing_helpers;

namespace
{
    size_t firstNonFinite (const std::vector<float>& x)
    {
        return static_cast<size_t> (
            std::find_if (x.begin(), x.end(), [] (float v) { return ! std::isfinite (v); }) - x.begin());
    }

    struct Burst
    {
        const char* what;
        int start, length;
    };
} // namespace

TEST (BadInput, BurstsOfGarbageNeverReachTheOutputAndLeaveNoChannelStuck)
{
    constexpr double fs = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numSamples = 3 * 48000;
    const auto tone = sine (10000.0, fs, 0.5f);

    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                1.0e30f,
                                -1.0e30f,
                                std::numeric_limits<float>::max() };

    const Burst bursts[] = {
        { "one sample", 4301, 1 },
        { "100 samples mid-block", 4300, 100 },
        { "one whole block", 8 * blockSize, blockSize },
        { "three blocks across block edges", 8 * blockSize + 100, 3 * blockSize },
    };

    // The reference: the same tone with nothing wrong in it.
    auto reference = makePreparedProcessor (fs, blockSize);
    const auto expected = processChannels (
        *reference, [&] (int, int n) { return tone (n); }, numSamples, blockSize);

    for (const auto bad : badValues)
    {
        for (const auto& burst : bursts)
        {
            for (const auto bothChannels : { true, false })
            {
                SCOPED_TRACE (juce::String (bad) + ", " + burst.what
                              + (bothChannels ? ", both channels" : ", channel 1"));
                auto disturbed = makePreparedProcessor (fs, blockSize);
                const auto inBurst = [&] (int ch, int n)
                { return (bothChannels || ch == 1) && n >= burst.start && n < burst.start + burst.length; };
                const auto output = processChannels (
                    *disturbed, [&] (int ch, int n) { return inBurst (ch, n) ? bad : tone (n); }, numSamples,
                    blockSize);

                // Not one sample of garbage reaches the output, during the burst or after it.
                EXPECT_EQ (firstNonFinite (output[0]), output[0].size());
                EXPECT_EQ (firstNonFinite (output[1]), output[1].size());

                for (size_t ch = 0; ch < 2; ++ch)
                {
                    EXPECT_TRUE (std::isfinite (disturbed->channels[ch].envelope));

                    // A huge burst drives the envelope up; it comes down with the release time like
                    // after any loud passage, and the last second is the undisturbed output again.
                    EXPECT_NEAR (toDb (rms (output[ch], 2 * 48000, 3 * 48000)),
                                 toDb (rms (expected[ch], 2 * 48000, 3 * 48000)), 0.01);
                    EXPECT_NEAR (disturbed->channels[ch].gainReductionDb.load(),
                                 reference->channels[ch].gainReductionDb.load(), 0.01f);
                }

                // The channels are not linked: a burst on one leaves the other bit for bit alone.
                if (! bothChannels)
                {
                    EXPECT_EQ (output[0], expected[0]);
                }
            }
        }
    }
}
