#include "SpectrumAccumulator.h"

#include "AvxClones.h"

SpectrumAccumulator::SpectrumAccumulator (int numSignals)
    : window (static_cast<size_t> (frameSize))
    , mirrored (static_cast<size_t> (frameSize / 2 + 1))
    , fifo (numSignals, frameSize)
    , powerSums (static_cast<size_t> (numSignals), std::vector<double> (frameSize / 2 + 1, 0.0))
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
    powerScale = 1.0 / (fullScaleMagnitude * fullScaleMagnitude);
    fifo.clear();
}

void SpectrumAccumulator::push (const float* const* signals, int numSamples)
{
    auto position = 0;

    while (position < numSamples)
    {
        const auto count = std::min (numSamples - position, frameSize - fillPosition);

        for (auto signal = 0; signal < fifo.getNumChannels(); ++signal)
            fifo.copyFrom (signal, fillPosition, signals[signal] + position, count);

        fillPosition += count;
        samplesSinceLastFrame += count;
        position += count;

        if (fillPosition == frameSize)
        {
            analyseFrame();

            // Keep the second half: it is the first half of the next frame.
            for (auto signal = 0; signal < fifo.getNumChannels(); ++signal)
                fifo.copyFrom (signal, 0, fifo, signal, hopSize, frameSize - hopSize);

            fillPosition = frameSize - hopSize;
        }
    }
}

void SpectrumAccumulator::finish()
{
    if (samplesSinceLastFrame == 0 && numFrames > 0)
        return;

    for (auto signal = 0; signal < fifo.getNumChannels(); ++signal)
        fifo.clear (signal, fillPosition, frameSize - fillPosition);

    analyseFrame();
}

void SpectrumAccumulator::analyseFrame()
{
    for (auto first = 0; first < fifo.getNumChannels(); first += 2)
    {
        const auto hasPair = first + 1 < fifo.getNumChannels();
        const auto* real = fifo.getReadPointer (first);
        const auto* imaginary = hasPair ? fifo.getReadPointer (first + 1) : nullptr;

        windowed (real, imaginary, window.data(), window.size(), fft.getInput());
        fft.perform();

        // Z(N-k) beside Z(k), for bins 0 to N/2, so that the power loops read both in order.
        const auto* transform = fft.getBins();

        for (size_t bin = 0; bin < mirrored.size(); ++bin)
            mirrored[bin] = transform[(frameSize - bin) % frameSize];

        if (hasPair)
            addPowersOfBothParts (powerSums[static_cast<size_t> (first)].data(),
                                  powerSums[static_cast<size_t> (first + 1)].data(), transform,
                                  mirrored.data(), mirrored.size(), powerScale);
        else
            addPower (first, transform, false);
    }

    ++numFrames;
    samplesSinceLastFrame = 0;
}

VASHORN_AVX_CLONES void SpectrumAccumulator::windowed (const float* __restrict real,
                                                       const float* __restrict imaginary,
                                                       const float* __restrict window, size_t length,
                                                       std::complex<float>* __restrict out) noexcept
{
    if (imaginary == nullptr)
        for (size_t i = 0; i < length; ++i)
            out[i] = { real[i] * window[i], 0.0f };
    else
        for (size_t i = 0; i < length; ++i)
            out[i] = { real[i] * window[i], imaginary[i] * window[i] };
}

// With z = a + i·b transformed as Z, the spectra of the real signals a and b are
// A(k) = (Z(k) + conj Z(N-k)) / 2 and B(k) = (Z(k) - conj Z(N-k)) / 2i; |B(k)| = |Z(k) - conj Z(N-k)| / 2.
// Written out part by part (in double precision, as std::complex<double> would), so that the
// loop runs on vector registers; Z(N-k) comes from `mirrored`.
void SpectrumAccumulator::addPower (int signal, const std::complex<float>* transform, bool imaginaryPart)
{
    auto& sums = powerSums[static_cast<size_t> (signal)];
    addPowerOfPart (sums.data(), transform, mirrored.data(), sums.size(), imaginaryPart ? -1.0 : 1.0,
                    powerScale);
}

VASHORN_AVX_CLONES void
SpectrumAccumulator::addPowerOfPart (double* __restrict sums, const std::complex<float>* __restrict bins,
                                     const std::complex<float>* __restrict mirroredBins, size_t numBins,
                                     double sign, double scale) noexcept
{
    for (size_t bin = 0; bin < numBins; ++bin)
    {
        const auto z = bins[bin];
        const auto m = mirroredBins[bin]; // its conjugate is taken here
        const auto re = (static_cast<double> (z.real()) + sign * static_cast<double> (m.real())) * 0.5;
        const auto im = (static_cast<double> (z.imag()) - sign * static_cast<double> (m.imag())) * 0.5;
        sums[bin] += (re * re + im * im) * scale;
    }
}

// addPowerOfPart for both parts at once, each bin read once: the real part's sign +1 and the
// imaginary part's -1 written out (x + (-1)y is x - y exactly), the same operations per part.
VASHORN_AVX_CLONES void SpectrumAccumulator::addPowersOfBothParts (
    double* __restrict realSums, double* __restrict imaginarySums, const std::complex<float>* __restrict bins,
    const std::complex<float>* __restrict mirroredBins, size_t numBins, double scale) noexcept
{
    for (size_t bin = 0; bin < numBins; ++bin)
    {
        const auto z = bins[bin];
        const auto m = mirroredBins[bin];
        const auto zr = static_cast<double> (z.real()), zi = static_cast<double> (z.imag());
        const auto mr = static_cast<double> (m.real()), mi = static_cast<double> (m.imag());
        const auto aRe = (zr + mr) * 0.5, aIm = (zi - mi) * 0.5;
        const auto bRe = (zr - mr) * 0.5, bIm = (zi + mi) * 0.5;
        realSums[bin] += (aRe * aRe + aIm * aIm) * scale;
        imaginarySums[bin] += (bRe * bRe + bIm * bIm) * scale;
    }
}

std::vector<double> SpectrumAccumulator::getAveragePower (int firstSignal, int numSignals) const
{
    std::vector<double> average (frameSize / 2 + 1, 0.0);

    for (auto signal = firstSignal; signal < firstSignal + numSignals; ++signal)
        for (size_t bin = 0; bin < average.size(); ++bin)
            average[bin] += powerSums[static_cast<size_t> (signal)][bin];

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

        // The bin at half the sample rate holds only what a resampler's filter left behind.
        if (frequencyHz >= lowHz && frequencyHz <= highHz && frequencyHz < 0.5 * sampleRate)
            sum += power[bin];
    }

    return sum;
}
