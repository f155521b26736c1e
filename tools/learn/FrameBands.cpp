#include "FrameBands.h"

#include "AvxClones.h"

#include <array>
#include <cmath>
#include <complex>

namespace
{
    // Frame length, in seconds: long enough to resolve a voice's harmonics coarsely, short enough
    // to catch a single "s" (typically 50 to 200 ms).
    constexpr double frameSeconds = 0.01;

    // Band edges, in Hz.
    constexpr double rumbleHz = 50.0;
    constexpr double sibilanceLowHz = 4000.0;
    constexpr double sibilanceHighHz = 12000.0;

    // Smallest order whose power of two holds `length` samples: 960 gives 10, for an FFT of 1024.
    int nextPowerOfTwoOrder (int length)
    {
        auto order = 0;

        while ((1 << order) < length)
            ++order;

        return order;
    }

    /** Two channels, windowed, as the real and the imaginary part of a complex signal (the
        imaginary part zero without a second channel). */
    VASHORN_AVX_CLONES void windowPair (const float* __restrict a, const float* __restrict b,
                                        const float* __restrict window, int length,
                                        std::complex<float>* __restrict out) noexcept
    {
        if (b == nullptr)
            for (auto i = 0; i < length; ++i)
                out[i] = { a[i] * window[i], 0.0f };
        else
            for (auto i = 0; i < length; ++i)
                out[i] = { a[i] * window[i], b[i] * window[i] };
    }

    /** The powers of bins `first` (at least 1) to size / 2 of the two real signals of a complex
        transform of `size` points: with z = a + i·b transformed as Z, A(k) = (Z(k) + conj Z(N-k)) / 2
        and B(k) = (Z(k) - conj Z(N-k)) / 2i. Z(N-k) is first copied beside Z(k) (into `mirrored`),
        so that the loop reads both in order and runs on vector registers. */
    VASHORN_AVX_CLONES void powersOfPair (const std::complex<float>* __restrict bins, int size, int first,
                                          float scale, std::complex<float>* __restrict mirrored,
                                          float* __restrict powerA, float* __restrict powerB) noexcept
    {
        for (auto bin = first; bin <= size / 2; ++bin)
            mirrored[bin] = bins[size - bin];

        for (auto bin = first; bin <= size / 2; ++bin)
        {
            const auto k = bins[bin], m = mirrored[bin];
            const auto aRe = 0.5f * (k.real() + m.real()), aIm = 0.5f * (k.imag() - m.imag());
            const auto bRe = 0.5f * (k.imag() + m.imag()), bIm = 0.5f * (m.real() - k.real());
            powerA[bin] = (aRe * aRe + aIm * aIm) * scale;
            powerB[bin] = (bRe * bRe + bIm * bIm) * scale;
        }
    }

    /** The sum of values[first] to values[last] (none when last < first), in eight running sums
        added up at the end: eight independent additions at a time rather than one long chain. */
    VASHORN_AVX_CLONES float sumOf (const float* values, int first, int last)
    {
        std::array<float, 8> partial {};
        auto i = first;

        for (; i + 8 <= last + 1; i += 8)
            for (size_t j = 0; j < partial.size(); ++j)
                partial[j] += values[i + static_cast<int> (j)];

        auto rest = 0.0f;

        for (; i <= last; ++i)
            rest += values[i];

        return ((partial[0] + partial[1]) + (partial[2] + partial[3]))
               + ((partial[4] + partial[5]) + (partial[6] + partial[7])) + rest;
    }
} // namespace

// Samples between frame starts, for example 441 at 44100 Hz. The lower limit of 1 keeps very low
// rates from giving a hop of zero, which numFramesFor would divide by.
int FrameBandMeter::hopSizeFor (double sampleRate)
{
    return std::max (1, static_cast<int> (std::lround (sampleRate * frameSeconds)));
}

// Rounds up, so a partly filled last hop still counts as a frame: with a hop of 480, 480 samples
// make one frame, 481 make two and none make zero.
int FrameBandMeter::numFramesFor (juce::int64 numSamples, int hopSize)
{
    return static_cast<int> ((numSamples + hopSize - 1) / hopSize);
}

FrameBandMeter::FrameBandMeter (double rate, int channels)
    : sampleRate (rate)
    , numChannels (channels)
    , hop (hopSizeFor (rate))
    , windowLength (2 * hop)
    , fftSize (1 << nextPowerOfTwoOrder (windowLength))
    , fft (fftSize)
    , window (static_cast<size_t> (windowLength))
    , pairPowers (static_cast<size_t> (2 * fftSize))
    , mirrored (static_cast<size_t> (fftSize / 2 + 1))
    , history (channels, windowLength)
    , summedSpectrum (static_cast<size_t> (fftSize / 2 + 1), 0.0)
{
    // Periodic Hann: windows a hop apart add up to a constant.
    for (auto i = 0; i < windowLength; ++i)
        window[static_cast<size_t> (i)] =
            0.5f
            - 0.5f
                  * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i)
                              / static_cast<float> (windowLength));

    const auto binHz = sampleRate / fftSize;
    const auto lastBin = fftSize / 2;
    lastBinBelowNyquist = lastBin - 1;
    firstBin50Hz = std::clamp (static_cast<int> (std::ceil (rumbleHz / binHz)), 1, lastBin);
    firstBin4kHz = std::clamp (static_cast<int> (std::ceil (sibilanceLowHz / binHz)), 1, lastBin + 1);
    lastBin12kHz =
        std::clamp (static_cast<int> (std::floor (sibilanceHighHz / binHz)), 0, lastBinBelowNyquist);

    // Parseval over the bins 0 to fftSize / 2 of a windowed frame: their powers add up to
    // fftSize / 2 x the sum of the squared windowed samples, which for a steady signal is its mean
    // square x the sum of the squared window.
    auto windowPower = 0.0;

    for (const auto w : window)
        windowPower += static_cast<double> (w) * w;

    meanSquarePerBinPower = static_cast<float> (1.0 / (0.5 * fftSize * windowPower));

    // Frame 0's window starts half a frame before the first sample.
    history.clear();
    fill = hop / 2;
}

FrameBandMeter::~FrameBandMeter() = default;

// Entry i decides whether frame i is analysed. Frames past the end of the list are measured, so an
// empty list selects them all.
void FrameBandMeter::setSelection (std::vector<bool> framesToMeasure)
{
    selection = std::move (framesToMeasure);
}

// Splits the sibilance range into bands of equal width in octaves and stores each band's first
// bin. Needs bandsPerOctave above zero. The band count must not change once frames exist, because
// measureFrame finds a frame's row by multiplying its index by that count.
void FrameBandMeter::keepSibilanceBands (int bandsPerOctave)
{
    bandFirstBins.clear();
    const auto binHz = sampleRate / fftSize;

    for (auto bin = firstBin4kHz; bin <= lastBin12kHz;)
    {
        bandFirstBins.push_back (bin);
        const auto upperHz = static_cast<double> (bin) * binHz * std::pow (2.0, 1.0 / bandsPerOctave);
        // Moving on by at least one bin ends the loop and keeps bands from being empty when they
        // are narrower than a bin. At 48000 Hz with 3 per octave the bands start at bins 86, 108,
        // 136, 171 and 215.
        bin = std::max (bin + 1, static_cast<int> (std::lround (upperHz / binHz)));
    }
}

void FrameBandMeter::expect (juce::int64 numSamples)
{
    const auto numFrames = static_cast<size_t> (numFramesFor (numSamples, hop));
    frames.reserve (numFrames);
    bandPowers.reserve (numFrames * bandFirstBins.size());
}

std::vector<double> FrameBandMeter::getBandCentresHz() const
{
    std::vector<double> centres;
    const auto binHz = sampleRate / fftSize;

    for (size_t b = 0; b < bandFirstBins.size(); ++b)
    {
        // A band ends just before the next one starts, and the last runs to the end of the range.
        // Bins 86 to 107 at 46.875 Hz give a centre of about 4523 Hz.
        const auto last = b + 1 < bandFirstBins.size() ? bandFirstBins[b + 1] - 1 : lastBin12kHz;
        centres.push_back (0.5 * (bandFirstBins[b] + last) * binHz);
    }

    return centres;
}

// `audio` needs at least numChannels channels and numSamples samples. Block sizes don't affect the
// result, since unfinished windows wait in the history.
void FrameBandMeter::push (const juce::AudioBuffer<float>& audio, int numSamples)
{
    auto position = 0;

    // The newest samples fill the history from `fill` on; a frame is measured whenever it is full.
    while (position < numSamples)
    {
        // At least 1 here, because `fill` drops back to one hop after each full window, so the
        // loop moves forward on every turn.
        const auto space = windowLength - fill;
        const auto count = std::min (numSamples - position, space);

        for (auto ch = 0; ch < numChannels; ++ch)
            history.copyFrom (ch, fill, audio, ch, position, count);

        fill += count;
        samplesPushed += count;
        position += count;

        if (fill == windowLength)
        {
            measureFrame();

            // Keeps the newer half as the start of the next window. The window is exactly two
            // hops, so source and destination don't overlap, as this copy requires.
            for (auto ch = 0; ch < numChannels; ++ch)
                history.copyFrom (ch, 0, history, ch, hop, windowLength - hop);

            fill = windowLength - hop;
        }
    }
}

void FrameBandMeter::finish()
{
    // push only measures full windows, so up to two frames can still be due. With a hop of 480,
    // 961 samples need three frames but fill only the first window, which is complete at 720.
    const auto numFrames = numFramesFor (samplesPushed, hop);

    while (static_cast<int> (frames.size()) < numFrames)
    {
        // Silence replaces whatever the last shift left behind `fill`; otherwise old samples would
        // be measured a second time.
        for (auto ch = 0; ch < numChannels; ++ch)
            history.clear (ch, fill, windowLength - fill);

        measureFrame();

        for (auto ch = 0; ch < numChannels; ++ch)
            history.copyFrom (ch, 0, history, ch, hop, windowLength - hop);

        fill = windowLength - hop;
    }
}

void FrameBandMeter::measureFrame()
{
    const auto index = frames.size();
    FrameBandPowers powers;

    const auto numBands = bandFirstBins.size();
    bandPowers.resize (bandPowers.size() + numBands, 0.0f);
    auto* bands = bandPowers.data() + index * numBands;

    if (index < selection.size() && ! selection[index])
    {
        frames.push_back (powers);
        return;
    }

    // Two channels at a time, one as the real and one as the imaginary part of a complex
    // transform, which halves the work of transforming them one by one.
    for (auto first = 0; first < numChannels; first += 2)
    {
        const auto hasPair = first + 1 < numChannels;
        const auto* a = history.getReadPointer (first);
        const auto* b = hasPair ? history.getReadPointer (first + 1) : nullptr;
        auto* timeData = fft.getInput();

        // The samples past the window stay zero: the transform leaves its input as it is.
        windowPair (a, b, window.data(), windowLength, timeData);
        fft.perform();
        powersOfPair (fft.getBins(), fftSize, firstBin50Hz, meanSquarePerBinPower, mirrored.data(),
                      pairPowers.data(), pairPowers.data() + fftSize);
        addBinPowers (pairPowers.data(), powers, bands);

        if (hasPair)
            addBinPowers (pairPowers.data() + fftSize, powers, bands);
    }

    if (spectrumListener && numChannels <= 2)
    {
        const float* channelBins[] { pairPowers.data() + firstBin50Hz,
                                     pairPowers.data() + fftSize + firstBin50Hz };
        spectrumListener (index, powers, channelBins, firstBin50Hz, fftSize / 2 + 1 - firstBin50Hz);
    }

    frames.push_back (powers);
}

void FrameBandMeter::addBinPowers (const float* power, FrameBandPowers& powers, float* bands)
{
    powers.total += sumOf (power, firstBin50Hz, fftSize / 2);
    powers.above4kHz += sumOf (power, firstBin4kHz, lastBinBelowNyquist);
    powers.band4To12kHz += sumOf (power, firstBin4kHz, lastBin12kHz);

    for (size_t band = 0; band < bandFirstBins.size(); ++band)
    {
        const auto last = band + 1 < bandFirstBins.size() ? bandFirstBins[band + 1] - 1 : lastBin12kHz;
        bands[band] += sumOf (power, bandFirstBins[band], last);
    }

    if (summingSpectra)
        for (auto bin = firstBin50Hz; bin <= fftSize / 2; ++bin)
            summedSpectrum[static_cast<size_t> (bin)] += power[bin];
}
