#include "SpeechFrames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
    // A frame this far below the loud frames is a pause (breath noise, room tone), in dB.
    constexpr double silenceBelowLoudDb = 40.0;

    // A frame quieter than this altogether (mean square, dB full scale) is silence whatever the
    // rest of the file holds: the processor's detector ignores a high band below -80 dB, and a
    // file of dither or room tone alone holds no voice to label.
    constexpr double quietestSoundDb = -80.0;

    // The loud frames' level: this percentile of all frames' levels, so a few clicks or shouts do
    // not set it.
    constexpr double loudPercentile = 0.95;

    // A sibilant frame has more than this share of its energy above 4 kHz.
    constexpr float sibilantShareAbove4kHz = 0.5f;

    // ... and, over a steady hiss, stands this far (dB) above it there: the hiss in the pauses is
    // as bright as an "s" but no louder than itself.
    constexpr double sibilantAboveHissDb = 10.0;

    // The quietest frames above 4 kHz, this share of the sounding ones, tell whether there is a
    // hiss and how loud it is: there is one when at least `hissShareAtFloor` of them are bright.
    // In clean recordings none are (vowels, nasals and a room's rumble are dark there); under a
    // hiss louder than the vowels' own top end, the pauses and the vowels share that floor.
    constexpr double floorPercentile = 0.1;
    constexpr double hissShareAtFloor = 0.2;

    // ... and they last half a second at least: the edges of a few sibilants, bright and quiet as
    // they fade in or out, are no hiss.
    constexpr int minimumHissFrames = 50;

    // Speech frames this many frames (10 ms each) or fewer from a sibilant frame are its
    // neighbours: the envelope's release and the consonant's edges reach into them.
    constexpr int neighbourFrames = 10;

    constexpr double mutedReductionDb = 100.0;

    // A frame's 4-12 kHz band holding less than this share of its power is not measured.
    constexpr float smallestMeasurableBandShare = 1.0e-6f;

    // A speech frame losing more than this (dB) counts as touched.
    constexpr double touchedReductionDb = 1.0;

    double levelDb (float power)
    {
        return 10.0 * std::log10 (static_cast<double> (power));
    }

    bool isAudible (const FrameBandPowers& frame)
    {
        return frame.total > 0.0f && levelDb (frame.total) >= quietestSoundDb;
    }

    bool isBright (const FrameBandPowers& frame)
    {
        return frame.above4kHz > sibilantShareAbove4kHz * frame.total;
    }

    /** Whether a frame is heard at all: audible, and no more than 40 dB below the loud frames. */
    bool isSounding (const FrameBandPowers& frame, double silenceDb)
    {
        return isAudible (frame) && levelDb (frame.total) >= silenceDb;
    }

    /** The level above 4 kHz (dB) of a steady hiss under the recording (a noisy preamp, tape, a
        fan), when it has one: the level of its quietest tenth of sounding frames there, when
        enough of those are bright, the hiss alone in the pauses. */
    std::optional<double> hissLevelDb (const std::vector<FrameBandPowers>& input, double silenceDb)
    {
        std::vector<double> levels;
        std::vector<std::pair<double, bool>> levelsAndBrightness;

        for (const auto& frame : input)
        {
            if (isSounding (frame, silenceDb) && frame.above4kHz > 0.0f)
            {
                levels.push_back (levelDb (frame.above4kHz));
                levelsAndBrightness.emplace_back (levels.back(), isBright (frame));
            }
        }

        const auto floorDb = SpeechFrames::percentile (levels, floorPercentile);

        if (! floorDb.has_value())
            return {};

        auto atFloor = 0, brightAtFloor = 0;

        for (const auto& [level, bright] : levelsAndBrightness)
        {
            if (level <= *floorDb)
            {
                ++atFloor;
                brightAtFloor += bright ? 1 : 0;
            }
        }

        if (brightAtFloor < hissShareAtFloor * atFloor || brightAtFloor < minimumHissFrames)
            return {};

        return floorDb;
    }
} // namespace

namespace SpeechFrames
{
    std::optional<double> percentile (std::vector<double>& values, double fraction)
    {
        if (values.empty())
            return {};

        // The two neighbouring order statistics, picked in linear time rather than by sorting
        // (the search asks for thousands of percentiles): the value at `below` in sorted order,
        // and the least of those after it.
        const auto position = fraction * static_cast<double> (values.size() - 1);
        const auto below = static_cast<size_t> (std::floor (position));
        const auto weight = position - static_cast<double> (below);
        std::nth_element (values.begin(), values.begin() + static_cast<std::ptrdiff_t> (below), values.end());
        const auto lower = values[below];

        if (below + 1 >= values.size())
            return lower;

        const auto upper =
            *std::min_element (values.begin() + static_cast<std::ptrdiff_t> (below + 1), values.end());
        return lower * (1.0 - weight) + upper * weight;
    }

    bool mayBeSibilant (const FrameBandPowers& input)
    {
        return isAudible (input) && isBright (input);
    }

    std::vector<FrameKind> classify (const std::vector<FrameBandPowers>& input)
    {
        std::vector<double> levels;

        for (const auto& frame : input)
            if (isAudible (frame))
                levels.push_back (levelDb (frame.total));

        std::vector<FrameKind> kinds (input.size(), FrameKind::silence);
        const auto loud = percentile (levels, loudPercentile);

        if (! loud.has_value())
            return kinds;

        const auto silenceDb = *loud - silenceBelowLoudDb;
        const auto hissDb = hissLevelDb (input, silenceDb);

        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto& frame = input[i];

            if (! isSounding (frame, silenceDb))
                continue;

            if (! isBright (frame))
                kinds[i] = FrameKind::speech;
            else if (! hissDb.has_value() || levelDb (frame.above4kHz) > *hissDb + sibilantAboveHissDb)
                kinds[i] = FrameKind::sibilant;
            // Otherwise it is bright but no louder than the hiss: a pause.
        }

        return kinds;
    }

    std::vector<bool> speechFarFromSibilants (const std::vector<FrameKind>& kinds)
    {
        const auto numFrames = static_cast<int> (kinds.size());
        std::vector<bool> far (kinds.size(), false);

        // Distance to the nearest sibilant frame, swept from both sides.
        std::vector<int> distance (kinds.size(), std::numeric_limits<int>::max() / 2);

        for (auto i = 0, last = -1000000; i < numFrames; ++i)
        {
            if (kinds[static_cast<size_t> (i)] == FrameKind::sibilant)
                last = i;

            distance[static_cast<size_t> (i)] = i - last;
        }

        for (auto i = numFrames - 1, next = 1000000000; i >= 0; --i)
        {
            if (kinds[static_cast<size_t> (i)] == FrameKind::sibilant)
                next = i;

            distance[static_cast<size_t> (i)] = std::min (distance[static_cast<size_t> (i)], next - i);
        }

        for (size_t i = 0; i < kinds.size(); ++i)
            far[i] = kinds[i] == FrameKind::speech && distance[i] > neighbourFrames;

        return far;
    }

    bool hasBandToMeasure (float band4To12kHz, float total)
    {
        return band4To12kHz > 0.0f && band4To12kHz > smallestMeasurableBandShare * total;
    }

    std::optional<double> bandReductionDb (const FrameBandPowers& input, const FrameBandPowers& output)
    {
        if (! hasBandToMeasure (input.band4To12kHz, input.total))
            return {};

        if (output.band4To12kHz <= 0.0f)
            return mutedReductionDb;

        return std::min (mutedReductionDb, levelDb (input.band4To12kHz) - levelDb (output.band4To12kHz));
    }

    Figures measure (const std::vector<FrameKind>& kinds, const std::vector<FrameBandPowers>& input,
                     const std::vector<FrameBandPowers>& output)
    {
        Figures figures;
        const auto far = speechFarFromSibilants (kinds);
        std::vector<double> sibilantReductions, speechReductions;
        auto speechMeasured = 0, speechTouched = 0;
        const auto numFrames = std::min ({ kinds.size(), input.size(), output.size() });

        for (size_t i = 0; i < numFrames; ++i)
        {
            const auto reduction = bandReductionDb (input[i], output[i]);

            switch (kinds[i])
            {
                case FrameKind::silence:
                    ++figures.silenceFrames;
                    break;

                case FrameKind::speech:
                    ++figures.speechFrames;

                    if (reduction.has_value())
                    {
                        ++speechMeasured;
                        speechTouched += *reduction > touchedReductionDb ? 1 : 0;
                    }

                    if (far[i])
                    {
                        ++figures.farSpeechFrames;

                        if (reduction.has_value())
                            speechReductions.push_back (*reduction);
                    }
                    break;

                case FrameKind::sibilant:
                    ++figures.sibilantFrames;

                    if (reduction.has_value())
                        sibilantReductions.push_back (*reduction);
                    break;
            }
        }

        figures.sibilantReductionDb = percentile (sibilantReductions, 0.5);
        figures.speechReductionP90Db = percentile (speechReductions, 0.9);

        if (speechMeasured > 0)
            figures.speechShareAbove1Db = static_cast<double> (speechTouched) / speechMeasured;

        return figures;
    }
} // namespace SpeechFrames
