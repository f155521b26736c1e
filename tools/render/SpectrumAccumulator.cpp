/*
 * Streams audio into an average power spectrum. push() gathers samples in a fifo and calls
 * analyseFrame() at each fill, which adds the frame's power to running sums. finish() handles the
 * tail, so getAveragePower() covers the whole signal only after it.
 */
#include "SpectrumAccumulator.h"

SpectrumAccumulator::SpectrumAccumulator (int numChannels)
    : window (static_cast<size_t> (frameSize))
    , fftData (static_cast<size_t> (2 * frameSize))
    , fifo (numChannels, frameSize)
    , powerSum (static_cast<size_t> (frameSize / 2 + 1), 0.0)
{
    // Hann window, periodic form, so that half-overlapping frames weigh every sample equally.
    auto windowSum = 0.0;

    for (auto i = 0; i < frameSize; ++i)
    {
        window[static_cast<size_t> (i)] =
            0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i) / frameSize);
        windowSum += window[static_cast<size_t> (i)];
    }

    // A sine of amplitude A puts A/2 × windowSum into its bin; this makes a full-scale sine read 1.
    const auto fullScaleMagnitude = 0.5 * windowSum;
    // The window sums to about 2048, so the full-scale magnitude is about 1024; a half-amplitude
    // sine gives 512² / 1024² = 0.25.
    powerScale = 1.0 / (fullScaleMagnitude * fullScaleMagnitude);
    fifo.clear();
}

void SpectrumAccumulator::push (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    jassert (numChannels <= fifo.getNumChannels());
    auto position = 0;

    while (position < numSamples)
    {
        // Stops at the frame's end: with 2048 samples kept from the last frame, a push of 3000
        // goes in as 2048, then 952.
        const auto count = std::min (numSamples - position, frameSize - fillPosition);

        for (auto ch = 0; ch < numChannels; ++ch)
            fifo.copyFrom (ch, fillPosition, buffer, ch, position, count);

        fillPosition += count;
        samplesSinceLastFrame += count;
        position += count;

        if (fillPosition == frameSize)
        {
            analyseFrame();

            // Keep the second half: it is the first half of the next frame.
            for (auto ch = 0; ch < fifo.getNumChannels(); ++ch)
                fifo.copyFrom (ch, 0, fifo, ch, hopSize, frameSize - hopSize);

            fillPosition = frameSize - hopSize;
        }
    }
}

void SpectrumAccumulator::finish()
{
    // The fifo now holds only the overlap, already analysed. With no input at all, one silent
    // frame is still counted.
    if (samplesSinceLastFrame == 0 && numFrames > 0)
        return;

    // Past the fill position lie samples of the previous frame, which would otherwise be analysed
    // again.
    for (auto ch = 0; ch < fifo.getNumChannels(); ++ch)
        fifo.clear (ch, fillPosition, frameSize - fillPosition);

    analyseFrame();
}

void SpectrumAccumulator::analyseFrame()
{
    for (auto ch = 0; ch < fifo.getNumChannels(); ++ch)
    {
        const auto* samples = fifo.getReadPointer (ch);

        for (auto i = 0; i < frameSize; ++i)
            fftData[static_cast<size_t> (i)] = samples[i] * window[static_cast<size_t> (i)];

        // The real-only transform leaves interleaved (re, im) pairs for bins 0 to N/2.
        fft.performRealOnlyForwardTransform (fftData.data(), true);

        for (size_t bin = 0; bin < powerSum.size(); ++bin)
        {
            const auto re = static_cast<double> (fftData[2 * bin]);
            const auto im = static_cast<double> (fftData[2 * bin + 1]);
            powerSum[bin] += (re * re + im * im) * powerScale;
        }
    }

    // Counted once per frame, not per channel, so channel powers add up: a full-scale sine on two
    // channels reads 2.
    ++numFrames;
    samplesSinceLastFrame = 0;
}

std::vector<double> SpectrumAccumulator::getAveragePower() const
{
    auto average = powerSum;

    if (numFrames > 0)
        for (auto& power : average)
            power /= numFrames;

    return average;
}

double SpectrumAccumulator::bandPower (const std::vector<double>& power, double sampleRate, double lowHz,
                                       double highHz)
{
    auto sum = 0.0;

    for (size_t bin = 0; bin < power.size(); ++bin)
    {
        const auto frequencyHz = static_cast<double> (bin) * sampleRate / frameSize;

        // Both limits are inclusive: at 48000 Hz, bin 256 lies at exactly 3000 Hz and counts in
        // bands ending and starting there.
        if (frequencyHz >= lowHz && frequencyHz <= highHz)
            sum += power[bin];
    }

    return sum;
}
