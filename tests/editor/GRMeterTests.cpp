#include "GRMeter.h"
#include "PaintingTestHelpers.h"

#include <gtest/gtest.h>

using namespace painting_helpers;

namespace
{
    // The meter as the editor places it: a 20 x 140 column of 4-pixel dots whose tops are 7 apart.
    constexpr int meterWidth = 20;
    constexpr int meterHeight = 140;

    const juce::Colour offColour { 0x146C4C28 };
    const juce::Colour halfColour { 0x9EE6D1B5 };
    const juce::Colour onColour { 0xFFE6D1B5 };
    const juce::Colour hotColour { 0xFFFFFFFF };

    /** A pixel that dot i covers completely (the dot spans x 8 to 12 and y 7i to 7i + 4). */
    juce::Point<int> insideDot (int i)
    {
        return { 10, 7 * i + 2 };
    }

    /** A pixel just left of dot i, outside the dot but inside the ring of its halo. */
    juce::Point<int> inHaloRing (int i)
    {
        return { 7, 7 * i + 2 };
    }

    void tick (GRMeter& meter, int ticks)
    {
        for (auto i = 0; i < ticks; ++i)
            meter.timerCallback();
    }

    /** Feeds a reduction (dB) for long enough that the display has settled on it. */
    void settleAt (GRMeter& meter, float gainReductionDb)
    {
        meter.gainReductionDb = gainReductionDb;
        tick (meter, 60);
    }

    struct DotCase
    {
        const char* what;
        int numLeds;
        float startDb;  // reduction the display has settled on first
        float targetDb; // then handed in for `ticks` ticks
        int ticks;
        int hotDots;          // dots 0 .. hotDots - 1 are white with a halo
        juce::Colour nextDot; // the dot below them; all further dots are unlit
    };
} // namespace

TEST (GRMeter, DotColoursFollowTheSmoothedReduction)
{
    const DotCase cases[] = {
        { "-6.5 dB held: dot 6 at 0.5", 20, 0.0f, -6.5f, 60, 6, onColour },
        { "-6.2 dB held: dot 6 at 0.2", 20, 0.0f, -6.2f, 60, 6, halfColour },
        { "+6.5 dB counts by its magnitude", 20, 0.0f, 6.5f, 60, 6, onColour },
        { "-100 dB floor lights every dot", 20, 0.0f, -100.0f, 60, 20, offColour },
        { "back to 0 dB: all unlit", 20, -10.0f, 0.0f, 60, 0, offColour },
        { "one tick rising 0 to 10 dB shows 8 dB", 20, 0.0f, -10.0f, 1, 8, offColour },
        { "one tick falling 10 to 0 dB shows 5 dB", 20, -10.0f, 0.0f, 1, 5, offColour },
        { "10 dots on the same 20 dB scale: dot 3 at 0.25", 10, 0.0f, -6.5f, 60, 3, halfColour },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        GRMeter meter;
        meter.setNumLeds (c.numLeds);
        meter.setSize (meterWidth, meterHeight);
        settleAt (meter, c.startDb);
        meter.gainReductionDb = c.targetDb;
        tick (meter, c.ticks);

        const auto image = paintToImage (meter);

        for (auto i = 0; i < c.numLeds; ++i)
        {
            SCOPED_TRACE (juce::String ("dot ") + juce::String (i));
            const auto isHot = i < c.hotDots;
            const auto expected = isHot ? hotColour : i == c.hotDots ? c.nextDot : offColour;
            const auto dot = insideDot (i);
            const auto ring = inHaloRing (i);

            EXPECT_EQ (storedArgb (image, dot.x, dot.y), storedArgb (expected));

            if (isHot)
            {
                // White at alpha 0x4C over most of the one-pixel ring.
                EXPECT_GE (alphaAt (image, ring.x, ring.y), 40);
                EXPECT_LE (alphaAt (image, ring.x, ring.y), 0x4C);
                EXPECT_EQ (storedPixel (image, ring.x, ring.y).getUnpremultiplied().getRed(), 255);
            }
            else
            {
                EXPECT_EQ (alphaAt (image, ring.x, ring.y), 0);
            }
        }

        // Nothing below the last dot.
        for (auto y = 7 * (c.numLeds - 1) + 6; y < meterHeight; ++y)
            for (auto x = 0; x < meterWidth; ++x)
                ASSERT_EQ (storedArgb (image, x, y), 0u) << x << ", " << y;
    }
}

TEST (GRMeter, DrawsNothingWithoutDots)
{
    for (const auto numLeds : { 0, -1 })
    {
        GRMeter meter;
        meter.setNumLeds (numLeds);
        meter.setSize (meterWidth, meterHeight);
        settleAt (meter, -100.0f);

        EXPECT_TRUE (isFullyTransparent (paintToImage (meter))) << numLeds << " dots";
    }
}

TEST (GRMeter, RepaintsUntilTheDisplayHasSettled)
{
    struct StepCase
    {
        const char* what;
        float fromDb, toDb;
        int firstQuietTick; // the first tick after the step that asks for no repaint
    };

    const StepCase cases[] = {
        { "rising 0 to 10 dB closes 80 % per tick", 0.0f, -10.0f, 5 },
        { "falling 10 to 0 dB closes 50 % per tick", -10.0f, 0.0f, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        GRMeter meter;
        meter.setSize (meterWidth, meterHeight);
        settleAt (meter, c.fromDb);
        auto& repaints = recordRepaints (meter);

        // Handing in a value asks for nothing by itself; the timer does.
        meter.gainReductionDb = c.toDb;
        EXPECT_EQ (repaints.requests(), 0);

        for (auto t = 1; t < c.firstQuietTick; ++t)
        {
            meter.timerCallback();
            EXPECT_EQ (repaints.wholeComponentRequests, t) << "tick " << t;
        }

        meter.timerCallback();
        EXPECT_EQ (repaints.requests(), c.firstQuietTick - 1) << "tick " << c.firstQuietTick;

        tick (meter, 20);
        EXPECT_EQ (repaints.requests(), c.firstQuietTick - 1) << "settled";
    }
}

TEST (GRMeter, SetNumLedsRepaints)
{
    GRMeter meter;
    meter.setSize (meterWidth, meterHeight);
    auto& repaints = recordRepaints (meter);

    meter.setNumLeds (12);

    EXPECT_EQ (repaints.wholeComponentRequests, 1);
}
