/*
 * Cuts audio into overlapping windows, one every 10 ms, and measures how much power each holds in
 * total and in the sibilance range. Setup fixes the window, the FFT size and the bins for each
 * range from the sample rate. Pushed blocks of any length fill a two-hop history, which is
 * measured when full and then moved on by one hop. The selection and the optional finer bands must
 * be set before the first push, and finishing comes last to pad and measure the frames still due.
 * Results gather in one entry per frame, plus one row of band powers per frame when bands are
 * kept.
 */
#include "FrameBands.h"

#include <cmath>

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

// Several of these members are computed from earlier ones (hop, then windowLength, then fftSize),
// and C++ initialises in declaration order, so the class must declare them in that order. The
// transform buffer holds twice the FFT size because JUCE's real-only transform needs that much
// room.
FrameBandMeter::FrameBandMeter (double rate, int channels)
    : sampleRate (rate)
    , numChannels (channels)
    , hop (hopSizeFor (rate))
    , windowLength (2 * hop)
    , fftSize (1 << nextPowerOfTwoOrder (windowLength))
    , fft (std::make_unique<juce::dsp::FFT> (nextPowerOfTwoOrder (windowLength)))
    , window (static_cast<size_t> (windowLength))
    , transform (static_cast<size_t> (2 * fftSize))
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

    // At 48000 Hz a bin is 46.875 Hz wide, so the bounds come out as bins 2, 86 and 256. At low
    // rates the clamps leave the first sibilance bin above the last one, so those ranges are
    // simply empty: at 6000 Hz they are 65 and 63.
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

    // For a window of 960 and an FFT of 1024 the squared Hann window sums to 360, so the factor is
    // 1 / (512 x 360) = 1 / 184320.
    meanSquarePerBinPower = static_cast<float> (1.0 / (0.5 * fftSize * windowPower));

    // Frame 0's window starts half a frame before the first sample.
    history.clear();
    // This centres window i on the i-th hop of samples: with a hop of 480, frame 0 spans -240 to
    // 720 and its middle is at 240. The cleared history supplies the silence before the start.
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
    // The row is added before the selection is checked, so skipped frames keep a row of zeros and
    // later rows stay aligned. The pointer is taken after the resize because resizing can move the
    // storage.
    bandPowers.resize (bandPowers.size() + numBands, 0.0f);
    auto* bands = bandPowers.data() + index * numBands;

    // A skipped frame still gets an entry, which keeps indices in step with time and lets finish
    // count frames correctly.
    if (index < selection.size() && ! selection[index])
    {
        frames.push_back (powers);
        return;
    }

    // Channel powers are added, not averaged, so two identical channels give twice the power of
    // one.
    for (auto ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = history.getReadPointer (ch);
        // The transform works in place, so the previous channel's spectrum has to be cleared; this
        // also zero-pads the window up to the FFT size.
        std::fill (transform.begin(), transform.end(), 0.0f);

        for (auto i = 0; i < windowLength; ++i)
            transform[static_cast<size_t> (i)] = samples[i] * window[static_cast<size_t> (i)];

        // Interleaved real and imaginary parts of bins 0 to fftSize / 2.
        fft->performRealOnlyForwardTransform (transform.data(), true);
        size_t band = 0;

        for (auto bin = firstBin50Hz; bin <= fftSize / 2; ++bin)
        {
            const auto re = transform[static_cast<size_t> (2 * bin)];
            const auto im = transform[static_cast<size_t> (2 * bin + 1)];
            const auto power = (re * re + im * im) * meanSquarePerBinPower;
            powers.total += power;

            // The Nyquist bin counts towards the total but not here, and bins below 50 Hz are in
            // neither sum.
            if (bin >= firstBin4kHz && bin <= lastBinBelowNyquist)
                powers.above4kHz += power;

            if (bin >= firstBin4kHz && bin <= lastBin12kHz)
            {
                powers.band4To12kHz += power;

                if (numBands > 0)
                {
                    // Bins only rise within a channel, so the band index never has to step back;
                    // it restarts at 0 for the next channel.
                    while (band + 1 < numBands && bin >= bandFirstBins[band + 1])
                        ++band;

                    bands[band] += power;
                }
            }

            // Adds up over channels and all measured frames; bins below 50 Hz stay at zero.
            if (summingSpectra)
                summedSpectrum[static_cast<size_t> (bin)] += power;
        }
    }

    frames.push_back (powers);
}
