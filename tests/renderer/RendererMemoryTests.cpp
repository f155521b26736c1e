#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace render_testing;

// A batch keeps of each file it has finished only what the summaries and the report show: its
// memory does not grow with the number of files. The same 40-second stereo recording (learned,
// which holds the most while a file is rendered) in batches of two and of six files, one at a
// time: the six peak no higher than the two, within a few megabytes. (Memory is a figure of the
// process, not a time, so this is no timed test.) With each file's search and frames kept until
// the batch ended, six files peaked 40 MB above two.
TEST (Renderer, ABatchKeepsNoMemoryForTheFilesItHasFinished)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory back in its quarantine";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer holds freed memory back in its quarantine";
#endif
#endif

    ScratchFolder folder;
    constexpr double sampleRate = 48000.0;
    const auto speech = makeSpeechFixture (sampleRate, loudVowelsDb).audio;
    const auto length = static_cast<int> (40.0 * sampleRate);
    juce::AudioBuffer<float> stereo (2, length);

    // The fixture over and over, the right channel a millisecond late.
    for (auto ch = 0; ch < 2; ++ch)
        for (auto i = 0; i < length; ++i)
        {
            const auto source = i - ch * 48;
            stereo.setSample (ch, i,
                              source < 0 ? 0.0f : speech.getSample (0, source % speech.getNumSamples()));
        }

    juce::StringArray six;

    for (auto n = 1; n <= 6; ++n)
    {
        six.add ("take-" + juce::String (n) + ".wav");
        writeAudioFile (folder / six[n - 1], { ".wav", sampleRate, 24, 2 }, stereo);
    }

    const auto peakOf = [&] (juce::StringArray inputs, const juce::String& out)
    {
        inputs.addArray ({ "--quiet", "--jobs", "1", "-o", out + "/" });
        const auto result = runRenderer (inputs, folder.get());
        EXPECT_EQ (result.exitStatus, 0) << result.standardError;
        return result.peakResidentKilobytes;
    };

    const auto two = peakOf ({ six[0], six[1] }, "two");
    const auto all = peakOf (six, "six");
    EXPECT_GT (two, 0);
    EXPECT_LE (all - two, 4 * 1024) << "two files peaked at " << two << " kB, six at " << all << " kB";
}
