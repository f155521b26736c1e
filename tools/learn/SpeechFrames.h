#pragma once

#include "FrameBands.h"

#include <optional>
#include <vector>

/** What a 10 ms frame of a recording holds, judged from its spectrum. */
enum class FrameKind : unsigned char
{
    silence,  // far below the recording's loud frames
    speech,   // a voice, most of its energy below 4 kHz (vowels, voiced consonants)
    sibilant, // most of its energy above 4 kHz: s, sh, z, ch, and the like
};

namespace SpeechFrames
{
    /** Labels each frame of a recording from its input band powers. A frame is silence when its
        level lies below -80 dB full scale (where the processor's detector stops listening) or more
        than 40 dB below the loud frames' (the 95th percentile of the other frames' levels);
        otherwise it is sibilant when more than half of its energy lies above 4 kHz, and speech
        when not. Under a steady hiss (the pauses full of it), a frame must also stand 10 dB above
        the hiss above 4 kHz to be sibilant; a bright frame that does not is silence. */
    std::vector<FrameKind> classify (const std::vector<FrameBandPowers>& input);

    /** False for a frame that `classify` labels anything but sibilant whatever the rest of the
        recording (below -80 dB, or not more than half of its energy above 4 kHz). */
    bool mayBeSibilant (const FrameBandPowers& input);

    /** True for speech frames farther than 100 ms from any sibilant frame: the voice itself,
        which a de-esser should leave alone. */
    std::vector<bool> speechFarFromSibilants (const std::vector<FrameKind>& kinds);

    /** What a render did to the two kinds of frame that matter, from the 4-12 kHz power of each
        frame before and after. Reductions are in positive dB. */
    struct Figures
    {
        int sibilantFrames = 0, speechFrames = 0, farSpeechFrames = 0, silenceFrames = 0;

        /** Median 4-12 kHz reduction over the sibilant frames; none without sibilant frames. */
        std::optional<double> sibilantReductionDb;

        /** 90th percentile of the 4-12 kHz reduction over the speech frames far from any
            sibilant; none without such frames. */
        std::optional<double> speechReductionP90Db;

        /** Share (0 to 1) of all the speech frames, near sibilants too, whose 4-12 kHz loses more
            than 1 dB; none without speech frames. */
        std::optional<double> speechShareAbove1Db;
    };

    Figures measure (const std::vector<FrameKind>& kinds, const std::vector<FrameBandPowers>& input,
                     const std::vector<FrameBandPowers>& output);

    /** Whether a frame's 4-12 kHz band holds enough to measure a reduction by: more than a
        millionth (-60 dB) of the frame's power. Below that it is the noise floor or a
        converter's dither (a recording made at 8 kHz has nothing else there), inaudible under
        the rest of the frame, and writing the output file alone changes it by a decibel or so. */
    bool hasBandToMeasure (float band4To12kHz, float total);

    /** The 4-12 kHz reduction of one frame in positive dB; none when the input's band holds too
        little to measure (hasBandToMeasure). A band muted altogether reads 100 dB. */
    std::optional<double> bandReductionDb (const FrameBandPowers& input, const FrameBandPowers& output);

    /** The value below which a `fraction` (0 to 1) of the values lie, by linear interpolation
        between the sorted values; the values are reordered. None when empty. */
    std::optional<double> percentile (std::vector<double>& values, double fraction);
} // namespace SpeechFrames
