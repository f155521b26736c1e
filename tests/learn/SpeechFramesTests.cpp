// What the render's figures count: a frame's 4-12 kHz reduction is measured only where that band
// holds something to reduce.

#include "SpeechFrames.h"

#include <gtest/gtest.h>

namespace
{
    /** One far voice frame (a sibilant 200 ms away, so the voice frame counts as far from it)
        whose 4-12 kHz band holds `bandShare` of its power and loses 3 dB in the render. */
    SpeechFrames::Figures measureVoiceFrameLosing3Db (float bandShare)
    {
        constexpr float total = 1.0e-2f;
        std::vector<FrameKind> kinds (21, FrameKind::silence);
        std::vector<FrameBandPowers> before (kinds.size()), after (kinds.size());

        kinds.front() = FrameKind::speech;
        before.front() = { total, total * bandShare, total * bandShare };
        after.front() = { total, total * bandShare * 0.5f, total * bandShare * 0.5f };

        kinds.back() = FrameKind::sibilant;
        before.back() = { total, total, total };
        after.back() = before.back();

        return SpeechFrames::measure (kinds, before, after);
    }
} // namespace

// A voice band 50 dB below the frame is measured; one 70 dB below it (a recording made at 8 kHz,
// whose band above 4 kHz holds only the converter's dither) is not: writing the file alone
// changes it by a decibel or so, and nobody hears it.
TEST (SpeechFrames, MeasureOnlyABandThatHoldsSomethingToReduce)
{
    const struct
    {
        float bandShare;
        bool measured;
    } cases[] = { { 1.0e-5f, true }, { 1.0e-7f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bandShare);
        const auto figures = measureVoiceFrameLosing3Db (c.bandShare);
        EXPECT_EQ (figures.farSpeechFrames, 1);
        EXPECT_EQ (figures.speechReductionP90Db.has_value(), c.measured);
        EXPECT_EQ (figures.speechShareAbove1Db.has_value(), c.measured);

        if (c.measured)
        {
            EXPECT_NEAR (*figures.speechReductionP90Db, 3.01, 0.01);
            EXPECT_DOUBLE_EQ (*figures.speechShareAbove1Db, 1.0);
        }
    }
}
