#include "GRMeter.h"

#include <cmath>

namespace
{
    constexpr int smoothingPeriodMs = 33;
    constexpr float fullScaleDb = 20.0f; // the reduction that lights every dot

    // Share of the remaining distance to the target closed per tick: a rising reduction shows up
    // fast, a falling one lingers so short bursts stay readable.
    constexpr float riseCoefficient = 0.8f;
    constexpr float fallCoefficient = 0.5f;

    // Below this distance to the target (dB) the display is as good as settled: stop repainting.
    constexpr float settledDb = 0.01f;

    // A dot at or above this brightness is drawn hot: white, with a faint halo around it.
    constexpr float hotBrightness = 0.7f;
    constexpr juce::uint8 haloAlpha = 0x4C;
    constexpr float haloGrowth = 1.0f; // halo reaches this far beyond the dot on each side, pixels
} // namespace

GRMeter::GRMeter()
{
    startTimer (smoothingPeriodMs);
}

GRMeter::~GRMeter()
{
    stopTimer();
}

void GRMeter::timerCallback()
{
    const auto targetDb = std::abs (gainReductionDb);
    const auto coefficient = targetDb > displayedDb ? riseCoefficient : fallCoefficient;

    displayedDb += (targetDb - displayedDb) * coefficient;

    if (std::abs (displayedDb - targetDb) > settledDb)
        repaint();
}

juce::Colour GRMeter::colourForBrightness (float brightness) const
{
    if (brightness < 0.1f)
        return ledOffColour;

    if (brightness < 0.4f)
        return ledHalfColour;

    if (brightness < hotBrightness)
        return ledOnColour;

    return ledHotColour;
}

void GRMeter::paint (juce::Graphics& g)
{
    if (numLeds < 1)
        return;

    const auto centreX = static_cast<float> (getWidth()) * 0.5f;
    const auto level = juce::jlimit (0.0f, 1.0f, displayedDb / fullScaleDb);

    for (auto i = 0; i < numLeds; ++i)
    {
        const auto top = ledSpacing * static_cast<float> (i);
        const auto brightness =
            juce::jlimit (0.0f, 1.0f, static_cast<float> (numLeds) * level - static_cast<float> (i));

        if (brightness >= hotBrightness)
        {
            g.setColour (juce::Colours::white.withAlpha (haloAlpha));
            g.fillEllipse ({ centreX - ledSize * 0.5f - haloGrowth, top - haloGrowth,
                             ledSize + 2.0f * haloGrowth, ledSize + 2.0f * haloGrowth });
        }

        g.setColour (colourForBrightness (brightness));
        g.fillEllipse ({ centreX - ledSize * 0.5f, top, ledSize, ledSize });
    }
}
