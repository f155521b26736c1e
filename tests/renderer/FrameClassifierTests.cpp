// The renderer's frame classifier (silence, voice, sibilant per 10 ms), on the labelled
// synthesised speech fixture whose true labels are known.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace render_testing;

namespace
{
    constexpr double sampleRate = 48000.0;
} // namespace

// The classifier, on the fixture at both levels: at least 95 % of the frames get their true label.
TEST (FrameClassifier, LabelsTheSpeechFixturesFramesRight)
{
    for (const auto level : { loudVowelsDb, quietVowelsDb })
    {
        SCOPED_TRACE (level);
        const auto fixture = makeSpeechFixture (sampleRate, level);
        const auto kinds = SpeechFrames::classify (framePowers (fixture.audio, sampleRate));
        ASSERT_EQ (kinds.size(), fixture.frameLabels.size());

        auto right = 0;
        int counts[3] {};

        for (size_t i = 0; i < kinds.size(); ++i)
        {
            right += kinds[i] == kindOf (fixture.frameLabels[i]) ? 1 : 0;
            ++counts[static_cast<int> (fixture.frameLabels[i])];
        }

        EXPECT_GE (right, 0.95 * static_cast<double> (kinds.size()));
        EXPECT_GT (counts[static_cast<int> (FixturePart::sibilant)], 50) << "the fixture holds every kind";
        EXPECT_GT (counts[static_cast<int> (FixturePart::pause)], 50);
    }
}
