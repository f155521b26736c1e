#include "PlainVerdict.h"

#include "DisplayPath.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String dB (double value)
    {
        return juce::String (std::max (0.0, value), 1) + " dB";
    }

    /** What became of the rest of the voice; empty when the file has none of it far from an s. */
    juce::String restOfTheVoice (const SpeechFrames::Figures& frames)
    {
        if (! frames.speechReductionP90Db.has_value())
            return {};

        // Judged as shown, to a tenth of a decibel.
        const auto lost = std::round (*frames.speechReductionP90Db * 10.0) / 10.0;

        if (lost <= voiceUnchangedUpToDb)
            return "the rest of the voice unchanged (at most " + dB (lost) + ")";

        return "the rest of the voice a little duller (up to " + dB (lost) + " off its highs)";
    }

    /** "the s sounds 6.1 dB softer; the rest of the voice ..." from a render's frames. */
    juce::String sibilantsAndVoice (const SpeechFrames::Figures& frames, const juce::String& whose)
    {
        const auto cut = frames.sibilantReductionDb.value_or (0.0);
        const auto voice = restOfTheVoice (frames);
        juce::String text;

        if (cut < deEssedAtLeastDb)
            text << whose << "s sounds only " << dB (cut) << " softer: next to nothing de-essed";
        else
            text << whose << "s sounds " << dB (cut) << " softer";

        return voice.isEmpty() ? text : text + "; " + voice;
    }

    /** How the file was written when it was left as it came. */
    juce::String howLeft (const RenderResult& result)
    {
        if (! result.leftAsItCame)
        {
            juce::String text ("rendered with the settings given, as asked");
            const auto& summary = result.summary;

            // What they changed, where the input has the band to tell by.
            if (summary.energyChange4To10kHzDb.has_value()
                && std::abs (*summary.energyChange4To10kHzDb) >= 0.05)
                text << ": its 4-10 kHz " << juce::String (std::abs (*summary.energyChange4To10kHzDb), 1)
                     << " dB " << (*summary.energyChange4To10kHzDb < 0.0 ? "lower" : "higher");

            return text;
        }

        if (result.sameSamples)
            return "left as it came (the same samples)";

        // A lossy file is encoded again, as every render of it is; a lossless one may be written
        // at another depth or in another format than it came in.
        return juce::String ("left as it came (nothing taken off; ")
               + (result.written.isLossless ? "written as " : "re-encoded as ")
               + AudioFileFormats::describe (result.written) + ")";
    }

    /** Why there is nothing to de-ess, from what the learning found or, without it, from the
        render's frames and the file's rate. */
    std::optional<NothingToDeEss> nothingToDeEss (const RenderResult& result)
    {
        if (result.learned.has_value() && result.learned->nothingToDeEss.has_value())
            return result.learned->nothingToDeEss;

        const auto& frames = result.summary.frames;

        if (frames.sibilantFrames > 0)
            return {};

        if (frames.speechFrames == 0)
            return NothingToDeEss::silence;

        if (result.facts.sampleRate > 0.0 && result.facts.sampleRate <= 8000.0)
            return NothingToDeEss::beyondReach;

        return NothingToDeEss::noSibilants;
    }

    juce::String whyNothing (NothingToDeEss reason, double sampleRate)
    {
        switch (reason)
        {
            case NothingToDeEss::silence:
                return "silence throughout: nothing to de-ess";
            case NothingToDeEss::beyondReach:
                return "a telephone-band recording (" + juce::String (juce::roundToInt (sampleRate))
                       + " Hz: nothing above 4 kHz, where s sounds lie): nothing to de-ess";
            case NothingToDeEss::noSibilants:
                break;
        }

        return "no s sounds in it: nothing to de-ess";
    }

    // Within this much (dB) of the ride's figure, the saved setting alone does what the ride did.
    constexpr double sameInAHostDb = 0.5;

    bool wasRidden (const RenderResult& result)
    {
        return result.learned.has_value() && result.learned->outcome.has_value()
               && ! result.learned->outcome->ride.empty();
    }

    juce::String inHost (const RenderResult& result)
    {
        if (! wasRidden (result) || ! result.savedSetting.has_value())
            return {};

        const auto ride = result.summary.frames.sibilantReductionDb.value_or (0.0);
        const auto alone = result.savedSetting->frames.sibilantReductionDb.value_or (0.0);
        const auto script = result.ardourScript != juce::File()
                                ? "run " + displayPath (result.ardourScript) + " in Ardour"
                                : juce::String ("in Ardour, run the script --save-state writes");

        // A single setting that does about as much needs nothing more in a host.
        if (alone >= ride - sameInAHostDb)
            return "the threshold rode the voice's level, which took " + dB (ride)
                   + " off; in a plug-in the saved setting alone takes about as much, " + dB (alone)
                   + ": nothing more is needed in a DAW";

        return "the threshold rode the voice's level, which took " + dB (ride)
               + " off; in a plug-in the saved setting alone takes " + dB (alone) + " off. For the "
               + dB (ride) + " in a DAW: " + script
               + "; in other hosts, render the track with vashorn-render";
    }
} // namespace

PlainVerdict plainVerdict (const RenderResult& result)
{
    PlainVerdict verdict;
    const auto& frames = result.summary.frames;

    if (result.comparison)
    {
        verdict.headline = sibilantsAndVoice (frames, "the other de-esser made the ");
        verdict.changed = frames.sibilantReductionDb.value_or (0.0) >= deEssedAtLeastDb;
        return verdict;
    }

    if (const auto reason = nothingToDeEss (result); reason.has_value())
    {
        verdict.headline = whyNothing (*reason, result.facts.sampleRate) + ", " + howLeft (result);
        verdict.changed = ! result.leftAsItCame;
        return verdict;
    }

    verdict.headline = sibilantsAndVoice (frames, "the ");
    verdict.changed = frames.sibilantReductionDb.value_or (0.0) >= deEssedAtLeastDb;
    verdict.inHost = inHost (result);
    return verdict;
}
