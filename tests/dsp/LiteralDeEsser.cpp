/*
 * Splits each channel into a low and a high band, follows the power of the high band and turns
 * only that band down when it exceeds the threshold. prepare() must come before process(), since
 * it sizes the channel list and sets the sample rate behind the time constants and filters. Filter
 * state and envelope persist per channel from block to block, while the crossover ramp belongs to
 * the whole object.
 */
#include "LiteralDeEsser.h"

#include <cmath>

namespace
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    float sanitise (float x)
    {
        // NaN fails every comparison and would slip through the clamp, then stay in the filter
        // state and envelope; infinities are caught by the clamp.
        if (std::isnan (x))
            return 0.0f;

        return juce::jlimit (-1.0e6f, 1.0e6f, x);
    }
} // namespace

// Both filters of a cascade point to one coefficient set, so a single in-place rewrite retunes the
// pair.
LiteralDeEsser::Channel::Channel()
    : lowPassSet (new juce::dsp::IIR::Coefficients<float> (Design::makeLowPass (44100.0, 1000.0f)))
    , highPassSet (new juce::dsp::IIR::Coefficients<float> (Design::makeHighPass (44100.0, 1000.0f)))
    , detectorSet (
          new juce::dsp::IIR::Coefficients<float> (Design::makeLowPass (44100.0, 1000.0f, 1.41421356f)))
    , lowPass1 (lowPassSet)
    , lowPass2 (lowPassSet)
    , highPass1 (highPassSet)
    , highPass2 (highPassSet)
    , detector (detectorSet)
{
}

void LiteralDeEsser::prepare (double newSampleRate, int numChannels, float frequencyHz)
{
    sampleRate = newSampleRate;
    // Clearing first makes resize build every channel anew, with empty filters and a zero
    // envelope.
    channels.clear();
    channels.resize (static_cast<size_t> (std::max (2, numChannels)));
    frequency.reset (sampleRate, 0.05);
    frequency.setCurrentAndTargetValue (frequencyHz);
}

void LiteralDeEsser::process (juce::AudioBuffer<float>& buffer, const Settings& settings)
{
    juce::ScopedNoDenormals noDenormals;

    if (settings.bypass)
    {
        for (auto& channel : channels)
            channel.gainReductionDb = 0.0f;
        return;
    }

    if (settings.frequencyHz != frequency.getTargetValue())
        frequency.setTargetValue (settings.frequencyHz);

    for (auto ch = 0; ch < std::min (buffer.getNumChannels(), static_cast<int> (channels.size())); ++ch)
        processChannel (channels[static_cast<size_t> (ch)], buffer.getWritePointer (ch),
                        buffer.getNumSamples(), settings);

    // Measured on the processed first channel; the length check below keeps an empty block from
    // dividing by zero.
    auto sum = 0.0f;
    for (auto i = 0; i < buffer.getNumSamples(); ++i)
        sum += buffer.getSample (0, i) * buffer.getSample (0, i);

    signalPresent =
        buffer.getNumSamples() > 0 && std::sqrt (sum / static_cast<float> (buffer.getNumSamples())) > 0.001f;
}

void LiteralDeEsser::processChannel (Channel& channel, float* samples, int numSamples,
                                     const Settings& settings)
{
    const auto fs = static_cast<float> (sampleRate);
    // Per-sample exponents: 1 ms at 48 kHz gives -1/48, so the envelope closes about 2% of the gap
    // each sample.
    const auto kAttack = -1.0f / (settings.attackMs * 0.001f * fs);
    const auto kRelease = -1.0f / (settings.releaseMs * 0.001f * fs);
    const auto slope = 1.0f - 1.0f / settings.ratio;
    // Keeps the design below half the sample rate, where its tangent diverges: at 44.1 kHz the
    // limit is 21168 Hz.
    const auto maxFrequency = static_cast<float> (sampleRate * 0.48);

    for (auto i = 0; i < numSamples; ++i)
    {
        const auto f = std::min (frequency.getNextValue(), maxFrequency);
        *channel.lowPassSet = Design::makeLowPass (sampleRate, f);
        *channel.highPassSet = Design::makeHighPass (sampleRate, f);

        const auto x = sanitise (samples[i]);
        // Two Butterworth sections in series put each band 6 dB down at the crossover, so the
        // bands sum to a flat magnitude.
        const auto low = channel.lowPass2.processSample (channel.lowPass1.processSample (x));
        const auto high = channel.highPass2.processSample (channel.highPass1.processSample (x));

        auto detected = high;

        // "Bandpass": the high band through a low-pass at the frequency with Q = sqrt 2, scaled
        // by sqrt 2 to 0 dB at the frequency.
        if (! settings.highBandDetector)
        {
            *channel.detectorSet = Design::makeLowPass (sampleRate, f, 1.41421356f);
            detected = 1.41421356f * channel.detector.processSample (high);
        }

        const auto p = detected * detected;
        const auto a = p > channel.envelope ? std::exp (kAttack) : std::exp (kRelease);
        channel.envelope = channel.envelope + (1.0f - a) * (p - channel.envelope);

        const auto level = std::sqrt (channel.envelope);
        const auto levelDb = juce::Decibels::gainToDecibels (level);

        if (level > 0.0001f && levelDb > settings.thresholdDb)
        {
            // With ratio 8 the slope is 0.875: a level 8 dB over the threshold is cut by 7 dB,
            // leaving 1 dB.
            const auto reduction = -(levelDb - settings.thresholdDb) * slope;
            const auto g = juce::Decibels::decibelsToGain (reduction);
            samples[i] = high * g + low;
            channel.gainReductionDb = juce::Decibels::gainToDecibels (g);
        }
        else
        {
            samples[i] = low + high;
            channel.gainReductionDb = 0.0f;
        }
    }
}
