// Opening an input believes nothing the file says that the file itself does not bear out: the
// fuzzer's seed corpus and its malformed files, replayed in every build.

#include "AudioFileFormats.h"
#include "InputFile.h"

#include <gtest/gtest.h>

namespace
{
    const juce::File corpus { VASHORN_INPUT_CORPUS_DIR };

    juce::AudioFormatManager& formats()
    {
        static juce::AudioFormatManager manager;

        if (manager.getNumKnownFormats() == 0)
            AudioFileFormats::registerFormats (manager);

        return manager;
    }
} // namespace

// Each malformed file the renderer once believed: refused with its reason, or opened with only
// the audio it holds, saying so.
TEST (InputFile, BelievesNoSizeOrCountTheFileDoesNotBearOut)
{
    struct MalformedCase
    {
        const char* file;
        const char* error; // empty when it opens
        const char* note;
        juce::int64 frames;
    };

    const MalformedCase cases[] = {
        { "malformed-data-claims-4GB.wav", "", "the file claims 44739.24 s of audio but holds 0.00 s", 200 },
        { "malformed-format-claims-2GB.wav", "its \"fmt \" chunk claims 2147483648 bytes, more than the 424",
          "", 0 },
        { "malformed-65535-channels.wav", "has 65535 channels; only mono and stereo files can be de-essed",
          "", 0 },
        { "malformed-rate-1Hz.wav", "has a sample rate of 1 Hz; the processor works at 8000 to 384000 Hz", "",
          0 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.file);
        const auto opened = InputFile::open (corpus.getChildFile (testCase.file), formats());
        EXPECT_TRUE (opened.error.startsWith (testCase.error)) << opened.error;
        EXPECT_EQ (opened.reader != nullptr, juce::String (testCase.error).isEmpty());

        if (opened.reader != nullptr)
        {
            EXPECT_EQ (opened.reader->lengthInSamples, testCase.frames);
            EXPECT_TRUE (opened.note.startsWith (testCase.note)) << opened.note;
        }
    }
}

// Every seed, as an encoder wrote it, opens as what it is and reads to its end.
TEST (InputFile, OpensWhatRealEncodersWrite)
{
    const auto seeds = corpus.findChildFiles (juce::File::findFiles, false, "seed*");
    ASSERT_GE (seeds.size(), 7);

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());
        const auto opened = InputFile::open (seed, formats());
        ASSERT_NE (opened.reader, nullptr) << opened.error;
        EXPECT_TRUE (opened.note.isEmpty()) << opened.note;

        auto& reader = *opened.reader;
        EXPECT_GT (reader.lengthInSamples, reader.sampleRate * 0.09);
        juce::AudioBuffer<float> all (static_cast<int> (reader.numChannels),
                                      static_cast<int> (reader.lengthInSamples));
        EXPECT_TRUE (AudioFileFormats::readBlock (reader, all.getArrayOfWritePointers(), all.getNumChannels(),
                                                  0, all.getNumSamples()));
        EXPECT_GT (all.getMagnitude (0, all.getNumSamples()), 0.1f) << "it holds the speech";
    }
}
