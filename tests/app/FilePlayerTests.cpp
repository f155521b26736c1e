#include "AllocationCounter.h"
#include "AudioFormatWriting.h"
#include "FilePlayer.h"
#include "RenderEngine.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <random>
#include <thread>

using testing_helpers::parameterValue;
using testing_helpers::setParameter;

namespace
{
    /** A fresh folder under the system's temporary folder, deleted with its contents; its name is
        unique across the test processes ctest runs at once. */
    struct Scratch
    {
        Scratch()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vashorn-player-test-" + juce::Uuid().toString()))
        {
            folder.createDirectory();
        }

        ~Scratch() { folder.deleteRecursively(); }

        juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

        juce::File folder;
    };

    /** Speech-like test audio: a low voiced tone throughout, with bursts of bright noise (the
        sibilants) every 0.4 s, different on each channel. Peaks stay below -1 dBFS. */
    juce::AudioBuffer<float> makeSpeechLike (int channels, double rate, double seconds)
    {
        const auto frames = static_cast<int> (seconds * rate);
        juce::AudioBuffer<float> audio (channels, frames);
        std::mt19937 random (1234);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int ch = 0; ch < channels; ++ch)
        {
            float high = 0.0f, previous = 0.0f;

            for (int i = 0; i < frames; ++i)
            {
                const auto t = i / rate;
                const auto voiced =
                    0.25f
                    * static_cast<float> (std::sin (2.0 * testing_helpers::pi * (150.0 + 20.0 * ch) * t));

                // First difference of white noise: energy rising towards the top of the band.
                const auto white = noise (random);
                high = white - previous;
                previous = white;
                const auto inBurst = std::fmod (t, 0.4) > 0.25;
                audio.setSample (ch, i, voiced + (inBurst ? 0.28f * high : 0.0f));
            }
        }

        return audio;
    }

    /** Writes a file in the format its extension names (WAV, AIFF, FLAC) through the framework's
        own writers. */
    void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
    {
        file.deleteFile();
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        ASSERT_NE (format, nullptr);
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
        const auto writer = createAudioFormatWriter (*format, stream, rate, audio.getNumChannels(), bits);
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    /** The file's samples as the framework's own readers decode them: decoders other than the
        media library's (FFmpeg's), which the player reads through. */
    juce::AudioBuffer<float> decodeWithFramework (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels),
                                        static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    /** The test audio as it plays: two channels, a mono file's on both. */
    juce::AudioBuffer<float> asStereo (const juce::AudioBuffer<float>& audio)
    {
        juce::AudioBuffer<float> stereo (2, audio.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            stereo.copyFrom (ch, 0, audio, std::min (ch, audio.getNumChannels() - 1), 0,
                             audio.getNumSamples());

        return stereo;
    }

    using Settings = std::function<void (VASHORNAudioProcessor&)>;

    /** Settings that turn the bursts down by several dB. */
    void deEssHard (VASHORNAudioProcessor& processor)
    {
        setParameter (processor, ParameterIDs::threshold, -40.0f);
        setParameter (processor, ParameterIDs::frequency, 5000.0f);
        setParameter (processor, ParameterIDs::ratio, 8.0f);
    }

    /** The processor's own output for the audio, rendered offline at the file's rate in blocks of
        `blockSize`, with an optional ridden threshold driven as the render engine drives it. */
    template <typename Processor = VASHORNAudioProcessor>
    juce::AudioBuffer<float> offlineDeEssed (const juce::AudioBuffer<float>& stereo, double rate,
                                             const Settings& settings, int blockSize,
                                             std::vector<std::pair<double, float>> ride = {})
    {
        Processor processor;
        settings (processor);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        ThresholdRide threshold (processor, 0.0f, std::move (ride), rate);

        juce::AudioBuffer<float> out (stereo);
        juce::MidiBuffer midi;
        juce::int64 done = 0;
        const auto total = static_cast<juce::int64> (out.getNumSamples());

        while (done < total)
        {
            threshold.applyUpTo (done);
            auto length = std::min<juce::int64> (blockSize, total - done);

            if (const auto next = threshold.nextChange())
                length = std::min (length, *next - done);

            float* channels[2] { out.getWritePointer (0, static_cast<int> (done)),
                                 out.getWritePointer (1, static_cast<int> (done)) };
            juce::AudioBuffer<float> block (channels, 2, static_cast<int> (length));
            processor.processBlock (block, midi);
            done += length;
        }

        return out;
    }

    /** Waits (without a deadline the test asserts on) until the player has read far enough ahead. */
    void waitWhileBuffering (const FilePlayer& player)
    {
        for (int i = 0; i < 20000 && player.isBuffering(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_FALSE (player.isBuffering()) << "the reader never filled its buffer";
    }

    /** The audio device's side: blocks of a size into two outputs, waiting for the reader between
        blocks so that the comparison does not depend on the machine's speed. */
    struct Device
    {
        FilePlayer& player;
        int blockSize;

        juce::AudioBuffer<float> render (int frames, bool waitForReader = true)
        {
            juce::AudioBuffer<float> out (2, frames);
            out.clear();
            juce::AudioBuffer<float> block (2, std::max (1, blockSize));

            for (int done = 0; done < frames;)
            {
                const auto n = std::min (blockSize, frames - done);

                if (waitForReader)
                    waitWhileBuffering (player);

                float* outs[2] { block.getWritePointer (0), block.getWritePointer (1) };
                player.renderNextBlock (outs, 2, n);

                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, done, block, ch, 0, n);

                done += n;
            }

            return out;
        }
    };

    /** After a seek: renders blocks (the first fades the old position out, the next are silent
        while the player takes the seek and the reader starts again there) until one plays at the
        new position, and returns that one. */
    juce::AudioBuffer<float> renderFromSeek (FilePlayer& player, Device& device)
    {
        for (int i = 0; i < 20000; ++i)
        {
            const auto before = player.getPositionSeconds();
            auto block = device.render (device.blockSize, false);

            if (player.getPositionSeconds() > before || ! player.isPlaying())
                return block;

            if (i > 0)
            {
                EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f) << "silent until it plays";
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        ADD_FAILURE() << "playback never started after the seek";
        return {};
    }

    /** How many samples differ (bit for bit) between `a` from `aStart` and `b` from `bStart`. */
    int mismatches (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b,
                    int bStart, int frames)
    {
        int count = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                if (std::memcmp (a.getReadPointer (ch, aStart + i), b.getReadPointer (ch, bStart + i),
                                 sizeof (float))
                    != 0)
                    ++count;

        return count;
    }

    juce::AudioBuffer<float> difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        juce::AudioBuffer<float> d (2, a.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                d.setSample (ch, i, a.getSample (ch, i) - b.getSample (ch, i));

        return d;
    }

    float largestStep (const juce::AudioBuffer<float>& audio, int from, int to)
    {
        float largest = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = std::max (1, from); i < std::min (to, audio.getNumSamples()); ++i)
                largest =
                    std::max (largest, std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)));

        return largest;
    }

    float rmsDb (const juce::AudioBuffer<float>& audio)
    {
        return juce::Decibels::gainToDecibels (audio.getRMSLevel (0, 0, audio.getNumSamples()), -200.0f);
    }
} // namespace

//==============================================================================
// Original is the file, sample for sample, at the file's rate; mono plays on both outputs; the end
// of the file stops playback.
TEST (FilePlayer, OriginalIsTheFileSampleForSample)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int bits;
        int blockSize;
    };

    for (const auto& c :
         { Case { "take.wav", 2, 48000.0, 32, 512 }, Case { "take.wav", 1, 44100.0, 16, 64 },
           Case { "take.wav", 2, 96000.0, 24, 4096 }, Case { "take.wav", 2, 48000.0, 16, 1 },
           Case { "take.flac", 2, 44100.0, 24, 512 }, Case { "take.aiff", 1, 48000.0, 16, 300 } })
    {
        SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (c.channels) + " ch, "
                      + juce::String (c.rate) + " Hz, " + juce::String (c.bits) + " bits, blocks of "
                      + juce::String (c.blockSize));
        Scratch scratch;
        const auto file = scratch / c.name;
        writeAudio (file, makeSpeechLike (c.channels, c.rate, 3.0), c.rate, c.bits);
        const auto expected = asStereo (decodeWithFramework (file));
        const auto frames = expected.getNumSamples();

        VASHORNAudioProcessor processor;
        FilePlayer player (processor);
        ASSERT_EQ (player.load (file), "");
        EXPECT_DOUBLE_EQ (player.getLengthSeconds(), frames / c.rate);
        EXPECT_EQ (processor.getLatencySamples(), 0); // so the original needs no delay
        player.prepare (c.rate, c.blockSize);
        player.play();

        Device device { player, c.blockSize };
        const auto played = device.render (frames + 1000);
        EXPECT_EQ (mismatches (played, 0, expected, 0, frames), 0);
        EXPECT_EQ (played.getMagnitude (frames, 1000), 0.0f) << "silence after the end";
        EXPECT_FALSE (player.isPlaying());
        EXPECT_DOUBLE_EQ (player.getPositionSeconds(), player.getLengthSeconds());
        EXPECT_EQ (player.getUnderrunCount(), 0u);

        // Play at the end starts again from the beginning.
        player.play();
        EXPECT_DOUBLE_EQ (player.getPositionSeconds(), 0.0);
        const auto again = renderFromSeek (player, device);
        EXPECT_EQ (mismatches (again, 0, expected, 0, c.blockSize), 0);
    }
}

// De-essed is the processor's own output rendered offline (in other block lengths), and Removed is
// Original minus De-essed, both sample for sample.
TEST (FilePlayer, DeEssedAndRemovedAreTheProcessorsOwnOutput)
{
    constexpr double rate = 48000.0;
    Scratch scratch;
    const auto file = scratch / "take.wav";
    writeAudio (file, makeSpeechLike (2, rate, 3.0), rate, 32);
    const auto original = asStereo (decodeWithFramework (file));
    const auto frames = original.getNumSamples();
    const auto deEssed = offlineDeEssed (original, rate, deEssHard, 333);
    const auto removed = difference (original, deEssed);

    // The settings do de-ess: what is removed is a substantial part of the signal.
    ASSERT_GT (rmsDb (removed), rmsDb (original) - 20.0f);

    for (const auto listen : { FilePlayer::Listen::deEssed, FilePlayer::Listen::removed })
        for (const auto blockSize : { 64, 4096 })
        {
            SCOPED_TRACE (juce::String (listen == FilePlayer::Listen::deEssed ? "de-essed" : "removed")
                          + ", blocks of " + juce::String (blockSize));
            VASHORNAudioProcessor processor;
            deEssHard (processor);
            FilePlayer player (processor);
            player.setListen (listen);
            ASSERT_EQ (player.load (file), "");
            player.prepare (rate, blockSize);
            player.play();

            const auto played = Device { player, blockSize }.render (frames);
            EXPECT_EQ (
                mismatches (played, 0, listen == FilePlayer::Listen::deEssed ? deEssed : removed, 0, frames),
                0);
        }
}

namespace
{
    /** The de-esser with its output delayed by a latency it reports, as a processor with a
        look-ahead would be. */
    struct DelayingProcessor : public VASHORNAudioProcessor
    {
        static constexpr int latency = 37;

        void prepareToPlay (double rate, int maximumBlockSize) override
        {
            VASHORNAudioProcessor::prepareToPlay (rate, maximumBlockSize);
            setLatencySamples (latency);
            line.setSize (2, latency);
            line.clear();
            index = 0;
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            VASHORNAudioProcessor::processBlock (buffer, midi);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto delayed = line.getSample (ch, index);
                    line.setSample (ch, index, buffer.getSample (ch, i));
                    buffer.setSample (ch, i, delayed);
                }

                index = (index + 1) % latency;
            }
        }

        using VASHORNAudioProcessor::processBlock;

        juce::AudioBuffer<float> line;
        int index = 0;
    };
} // namespace

// With a latency reported, Original is the file delayed by it, in line with De-essed, and Removed is
// their difference; playback runs on by the latency past the file's end.
TEST (FilePlayer, OriginalIsDelayedByTheProcessorsLatency)
{
    constexpr double rate = 48000.0;
    constexpr int latency = DelayingProcessor::latency;
    Scratch scratch;
    const auto file = scratch / "take.wav";
    writeAudio (file, makeSpeechLike (2, rate, 2.0), rate, 32);
    const auto original = asStereo (decodeWithFramework (file));
    const auto frames = original.getNumSamples() + latency;

    juce::AudioBuffer<float> padded (2, frames), delayed (2, frames);
    padded.clear();
    delayed.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        padded.copyFrom (ch, 0, original, ch, 0, original.getNumSamples());
        delayed.copyFrom (ch, latency, original, ch, 0, original.getNumSamples());
    }

    const auto deEssed = offlineDeEssed<DelayingProcessor> (padded, rate, deEssHard, 512);
    const auto removed = difference (delayed, deEssed);

    using L = FilePlayer::Listen;
    for (const auto listen : { L::original, L::deEssed, L::removed })
    {
        SCOPED_TRACE (static_cast<int> (listen));
        DelayingProcessor processor;
        deEssHard (processor);
        FilePlayer player (processor);
        player.setListen (listen);
        ASSERT_EQ (player.load (file), "");
        EXPECT_EQ (processor.getLatencySamples(), latency);
        player.prepare (rate, 256);
        player.play();

        const auto played = Device { player, 256 }.render (frames + 256);
        const auto& expected = listen == L::original ? delayed : listen == L::deEssed ? deEssed : removed;
        EXPECT_EQ (mismatches (played, 0, expected, 0, frames), 0);
        EXPECT_EQ (played.getMagnitude (frames, 256), 0.0f);
        EXPECT_GT (played.getMagnitude (frames - latency, latency), 0.0f) << "the last samples come out";
        EXPECT_FALSE (player.isPlaying());
        EXPECT_DOUBLE_EQ (player.getPositionSeconds(), player.getLengthSeconds());
    }
}

// A switch asked between two blocks is complete within the next block, and the fade from one
// signal to the other makes no sample-to-sample step larger than the signals' own.
TEST (FilePlayer, SwitchFadesWithinOneBlockWithoutAStep)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    Scratch scratch;
    const auto file = scratch / "take.wav";
    writeAudio (file, makeSpeechLike (2, rate, 3.0), rate, 32);
    const auto original = asStereo (decodeWithFramework (file));
    const auto deEssed = offlineDeEssed (original, rate, deEssHard, blockSize);
    const auto removed = difference (original, deEssed);
    const auto fadeFrames = static_cast<int> (std::lround (FilePlayer::crossfadeSeconds * rate));
    ASSERT_LT (fadeFrames, blockSize);

    using L = FilePlayer::Listen;
    auto signalOf = [&] (L listen) -> const juce::AudioBuffer<float>& {
        return listen == L::original ? original : listen == L::deEssed ? deEssed : removed;
    };

    struct Switch
    {
        L from, to;
        int frame; // where the new listen is asked for
    };

    // Inside a burst (0.25 s to 0.4 s of every 0.4 s), where the signals differ most in their highs,
    // and in the voiced stretch between bursts, where the original is loud and smooth and what is
    // removed is nearly nothing: a cut there would click.
    constexpr int inBurst = blockSize * 140, voiced = blockSize * 90; // 1.493 s, 0.960 s
    for (const auto& s :
         { Switch { L::original, L::removed, inBurst }, Switch { L::removed, L::deEssed, inBurst },
           Switch { L::deEssed, L::original, inBurst }, Switch { L::original, L::removed, voiced },
           Switch { L::removed, L::original, voiced }, Switch { L::deEssed, L::removed, voiced } })
    {
        SCOPED_TRACE (juce::String (static_cast<int> (s.from)) + " -> "
                      + juce::String (static_cast<int> (s.to)) + " at frame " + juce::String (s.frame));
        VASHORNAudioProcessor processor;
        deEssHard (processor);
        FilePlayer player (processor);
        player.setListen (s.from);
        ASSERT_EQ (player.load (file), "");
        player.prepare (rate, blockSize);
        player.play();

        Device device { player, blockSize };
        const auto before = device.render (s.frame);
        player.setListen (s.to);
        EXPECT_EQ (player.getListen(), s.to);
        const auto after = device.render (blockSize * 4);
        const auto& from = signalOf (s.from);
        const auto& to = signalOf (s.to);

        EXPECT_EQ (mismatches (before, 0, from, 0, s.frame), 0);
        EXPECT_EQ (mismatches (after, fadeFrames, to, s.frame + fadeFrames, blockSize * 4 - fadeFrames), 0)
            << "the new signal, exactly, once the fade is over within the first block";
        EXPECT_NE (after.getSample (0, fadeFrames / 2), from.getSample (0, s.frame + fadeFrames / 2));

        // The output across the switch, against both signals' own largest step around it.
        juce::AudioBuffer<float> around (2, 2 * blockSize);
        for (int ch = 0; ch < 2; ++ch)
        {
            around.copyFrom (ch, 0, before, ch, s.frame - blockSize, blockSize);
            around.copyFrom (ch, blockSize, after, ch, 0, blockSize);
        }

        const auto switchStep = largestStep (around, blockSize - 1, blockSize + fadeFrames + 1);
        const auto ownStep = std::max (largestStep (from, s.frame - blockSize, s.frame + blockSize),
                                       largestStep (to, s.frame - blockSize, s.frame + blockSize));
        const auto cutStep =
            std::max (std::abs (to.getSample (0, s.frame) - from.getSample (0, s.frame - 1)),
                      std::abs (to.getSample (1, s.frame) - from.getSample (1, s.frame - 1)));
        std::cout << "switch " << static_cast<int> (s.from) << " -> " << static_cast<int> (s.to)
                  << " at frame " << s.frame << ": largest step across the fade " << switchStep
                  << ", the signals' own largest step around it " << ownStep << ", a cut would step "
                  << cutStep << "\n";
        EXPECT_LE (switchStep, ownStep);
    }
}

// A pause fades out and stops where its fade ends; play fades in and goes on from there (the
// de-essed signal as one stream, the processor having seen nothing else); neither steps further
// than the signal's own.
TEST (FilePlayer, PauseAndResumeFadeWithoutAStep)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    Scratch scratch;
    const auto file = scratch / "take.wav";
    writeAudio (file, makeSpeechLike (2, rate, 3.0), rate, 32);
    const auto original = asStereo (decodeWithFramework (file));
    const auto deEssed = offlineDeEssed (original, rate, deEssHard, blockSize);
    const auto fadeFrames = static_cast<int> (std::lround (FilePlayer::crossfadeSeconds * rate));

    using L = FilePlayer::Listen;
    constexpr int inBurst = blockSize * 140, voiced = blockSize * 90; // 1.493 s, 0.960 s

    for (const auto listen : { L::original, L::deEssed })
        for (const auto pauseAt : { voiced, inBurst })
        {
            SCOPED_TRACE (juce::String (static_cast<int> (listen)) + ", paused at frame "
                          + juce::String (pauseAt));
            const auto& signal = listen == L::original ? original : deEssed;
            VASHORNAudioProcessor processor;
            deEssHard (processor);
            FilePlayer player (processor);
            player.setListen (listen);
            ASSERT_EQ (player.load (file), "");
            player.prepare (rate, blockSize);
            player.play();

            Device device { player, blockSize };
            const auto before = device.render (pauseAt);
            player.pause();
            EXPECT_FALSE (player.isPlaying());
            const auto paused = device.render (blockSize * 3, false);

            for (int i = 0; i < fadeFrames; ++i)
                ASSERT_LE (std::abs (paused.getSample (0, i)), std::abs (signal.getSample (0, pauseAt + i)))
                    << i;

            EXPECT_EQ (paused.getMagnitude (fadeFrames, blockSize * 3 - fadeFrames), 0.0f);
            const auto resumeAt = pauseAt + fadeFrames;
            EXPECT_DOUBLE_EQ (player.getPositionSeconds(), resumeAt / rate);

            player.play();
            const auto resumed = device.render (blockSize * 4);
            EXPECT_EQ (mismatches (before, 0, signal, 0, pauseAt), 0);
            EXPECT_EQ (
                mismatches (resumed, fadeFrames, signal, resumeAt + fadeFrames, blockSize * 4 - fadeFrames),
                0);

            juce::AudioBuffer<float> pauseEdge (2, 2 * blockSize), resumeEdge (2, 2 * blockSize);
            for (int ch = 0; ch < 2; ++ch)
            {
                pauseEdge.copyFrom (ch, 0, before, ch, pauseAt - blockSize, blockSize);
                pauseEdge.copyFrom (ch, blockSize, paused, ch, 0, blockSize);
                resumeEdge.copyFrom (ch, 0, paused, ch, blockSize, blockSize);
                resumeEdge.copyFrom (ch, blockSize, resumed, ch, 0, blockSize);
            }

            const auto pauseStep = largestStep (pauseEdge, blockSize - 1, blockSize + fadeFrames + 2);
            const auto resumeStep = largestStep (resumeEdge, blockSize - 1, blockSize + fadeFrames + 2);
            const auto ownAtPause = largestStep (signal, pauseAt - blockSize, pauseAt + blockSize);
            const auto ownAtResume = largestStep (signal, resumeAt - blockSize, resumeAt + blockSize);
            std::cout << "listen " << static_cast<int> (listen) << ", pause at frame " << pauseAt
                      << ": largest step of the fade out " << pauseStep << " (the signal's own " << ownAtPause
                      << ", a cut "
                      << std::max (std::abs (signal.getSample (0, pauseAt)),
                                   std::abs (signal.getSample (1, pauseAt)))
                      << "), of the fade in " << resumeStep << " (the signal's own " << ownAtResume << ")\n";
            EXPECT_LE (pauseStep, ownAtPause);
            EXPECT_LE (resumeStep, ownAtResume);
        }
}

// A device at another rate gets the listened signal through the framework's Lagrange
// interpolator, block after block as one stream: the same samples as the interpolator run over
// the whole signal at once, and the file's duration at the device's rate.
TEST (FilePlayer, ResamplesToTheDevicesRate)
{
    constexpr double fileRate = 48000.0;
    Scratch scratch;
    const auto file = scratch / "take.wav";
    writeAudio (file, makeSpeechLike (2, fileRate, 2.0), fileRate, 32);
    const auto original = asStereo (decodeWithFramework (file));
    const auto deEssed = offlineDeEssed (original, fileRate, deEssHard, 512);

    for (const auto deviceRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (deviceRate);
        const auto ratio = fileRate / deviceRate;
        const auto fileEnd = static_cast<int> (std::floor (original.getNumSamples() / ratio));
        const auto deviceFrames = fileEnd + static_cast<int> (0.5 * deviceRate);

        // The whole de-essed signal through the interpolator in one call, with silence after it.
        juce::AudioBuffer<float> padded (2, deEssed.getNumSamples() + static_cast<int> (fileRate));
        padded.clear();
        juce::AudioBuffer<float> expected (2, deviceFrames);

        for (int ch = 0; ch < 2; ++ch)
        {
            padded.copyFrom (ch, 0, deEssed, ch, 0, deEssed.getNumSamples());
            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, padded.getReadPointer (ch), expected.getWritePointer (ch),
                                  deviceFrames);
        }

        VASHORNAudioProcessor processor;
        deEssHard (processor);
        FilePlayer player (processor);
        player.setListen (FilePlayer::Listen::deEssed);
        ASSERT_EQ (player.load (file), "");
        player.prepare (deviceRate, 441);
        player.play();

        Device device { player, 441 };
        const auto played = device.render (deviceFrames);
        EXPECT_EQ (mismatches (played, 0, expected, 0, deviceFrames), 0);

        // The interpolator's own delay is a few samples: after it, silence.
        EXPECT_EQ (played.getMagnitude (fileEnd + 8, deviceFrames - fileEnd - 8), 0.0f)
            << "the file's duration at the device's rate, then silence";
        EXPECT_GT (played.getMagnitude (fileEnd - 64, 64), 0.0f);
        EXPECT_FALSE (player.isPlaying());
    }
}

// A seek lands on the sample it names, while playing and while paused, and the last of two quick
// seeks wins.
TEST (FilePlayer, SeekLandsOnTheRightSample)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;
    Scratch scratch;
    const auto file = scratch / "take.wav";
    writeAudio (file, makeSpeechLike (2, rate, 3.0), rate, 24);
    const auto original = asStereo (decodeWithFramework (file));

    const auto fadeFrames = static_cast<int> (std::lround (FilePlayer::crossfadeSeconds * rate));
    ASSERT_LT (fadeFrames, blockSize);

    VASHORNAudioProcessor processor;
    FilePlayer player (processor);
    ASSERT_EQ (player.load (file), "");
    player.prepare (rate, blockSize);
    player.play();
    Device device { player, blockSize };
    device.render (blockSize * 10);

    struct Case
    {
        double seconds;
        bool pausedAfterAnotherSeek; // paused, and a seek to 0.1 s asked just before this one
    };

    for (const auto& [seconds, pausedAfterAnotherSeek] :
         { Case { 1.23456, false }, Case { 0.0, false }, Case { 2.9, true }, Case { 0.5, false } })
    {
        SCOPED_TRACE (seconds);
        const auto frame = static_cast<int> (std::llround (seconds * rate));

        if (pausedAfterAnotherSeek)
        {
            player.pause();
            player.seek (0.1); // replaced by the next one before the audio thread sees it
        }

        player.seek (seconds);
        EXPECT_DOUBLE_EQ (player.getPositionSeconds(), frame / rate);
        player.play();

        // Inside the file playback fades in (at its start the file begins as it begins), then it
        // is the file from that sample.
        const auto first = renderFromSeek (player, device);
        const auto rest = device.render (blockSize * 7);
        const auto frames = std::min (blockSize * 7, original.getNumSamples() - frame - blockSize);
        const auto fadeIn = frame > 0 ? fadeFrames : 0;
        EXPECT_EQ (mismatches (first, fadeIn, original, frame + fadeIn, blockSize - fadeIn), 0);
        EXPECT_EQ (mismatches (rest, 0, original, frame + blockSize, frames), 0);

        for (int i = 0; i < fadeIn; ++i)
            ASSERT_LE (std::abs (first.getSample (0, i)), std::abs (original.getSample (0, frame + i))) << i;
    }

    player.seek (10.0); // beyond the end: to the end, and playback stops
    renderFromSeek (player, device);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_DOUBLE_EQ (player.getPositionSeconds(), player.getLengthSeconds());
    EXPECT_EQ (player.getUnderrunCount(), 0u);
}

// The ridden threshold reaches the processor's threshold at each point's own sample: the threshold
// read after each block is the last point passed, and the de-essed output is the processor's own
// driven by the render engine's ride. A seek sets the threshold in force there.
TEST (FilePlayer, RideSetsTheThresholdAtItsPoints)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    Scratch scratch;
    const auto file = scratch / "take.wav";
    writeAudio (file, makeSpeechLike (2, rate, 3.0), rate, 32);
    const auto original = asStereo (decodeWithFramework (file));
    const std::vector<std::pair<double, float>> ride { { 0.5001, -45.0f },
                                                       { 1.0, -25.0f },
                                                       { 2.2173, -35.0f } };
    const auto reference = offlineDeEssed (original, rate, deEssHard, blockSize, ride);

    VASHORNAudioProcessor processor;
    deEssHard (processor);
    FilePlayer player (processor);
    player.setRide (ride);
    player.setListen (FilePlayer::Listen::deEssed);
    ASSERT_EQ (player.load (file), "");
    player.prepare (rate, blockSize);
    player.play();

    auto expectedAt = [&] (juce::int64 nextFrame)
    {
        auto db = -40.0f; // the setting's own, before the first point
        for (const auto& [seconds, pointDb] : ride)
            if (std::llround (seconds * rate) < nextFrame)
                db = pointDb;
        return db;
    };

    Device device { player, blockSize };
    juce::AudioBuffer<float> played (2, original.getNumSamples());

    for (int done = 0; done < original.getNumSamples(); done += blockSize)
    {
        const auto block = device.render (blockSize);
        for (int ch = 0; ch < 2; ++ch)
            played.copyFrom (ch, done, block, ch, 0, blockSize);

        ASSERT_EQ (parameterValue (processor, ParameterIDs::threshold), expectedAt (done + blockSize))
            << "after the block ending at " << (done + blockSize);
    }

    EXPECT_EQ (mismatches (played, 0, reference, 0, original.getNumSamples()), 0);

    player.seek (0.75);
    player.play();
    renderFromSeek (player, device);
    EXPECT_EQ (parameterValue (processor, ParameterIDs::threshold), -45.0f);
    player.seek (0.1);
    renderFromSeek (player, device);
    EXPECT_EQ (parameterValue (processor, ParameterIDs::threshold), -45.0f)
        << "before the first point: unchanged";

    player.setRide ({});
    player.seek (2.5);
    renderFromSeek (player, device);
    EXPECT_EQ (parameterValue (processor, ParameterIDs::threshold), -45.0f) << "no ride, no change";
}

// The audio thread never allocates or frees: every block length (0 included), at the file's rate
// and resampled, stereo and mono files, one and two outputs, switches, seeks, the ride, the end of
// the file, and a file with non-finite samples, which never leave the output stuck.
TEST (FilePlayer, AudioThreadNeverAllocatesAndSurvivesNonFiniteSamples)
{
    constexpr double rate = 48000.0;
    Scratch scratch;
    const auto stereoFile = scratch / "stereo.wav";
    const auto monoFile = scratch / "mono.wav";
    const auto badFile = scratch / "bad.wav";
    writeAudio (stereoFile, makeSpeechLike (2, rate, 1.5), rate, 32);
    writeAudio (monoFile, makeSpeechLike (1, rate, 1.5), rate, 16);

    auto bad = makeSpeechLike (2, rate, 1.5);
    for (int i = 24000; i < 24100; ++i)
    {
        bad.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        bad.setSample (1, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity());
    }
    writeAudio (badFile, bad, rate, 32);

    struct Case
    {
        juce::File file;
        double deviceRate;
        int outputs;
    };

    for (const auto& c :
         { Case { stereoFile, rate, 2 }, Case { stereoFile, 44100.0, 2 }, Case { monoFile, 96000.0, 2 },
           Case { monoFile, rate, 1 }, Case { badFile, rate, 2 }, Case { badFile, 44100.0, 2 } })
        for (const auto blockSize : { 1, 64, 512, 4096, 0 })
        {
            SCOPED_TRACE (c.file.getFileName() + " at " + juce::String (c.deviceRate) + " Hz, "
                          + juce::String (c.outputs) + " outputs, blocks of " + juce::String (blockSize));
            VASHORNAudioProcessor processor;
            deEssHard (processor);
            FilePlayer player (processor);
            player.setRide ({ { 0.3, -30.0f }, { 0.9, -50.0f } });
            ASSERT_EQ (player.load (c.file), "");
            player.prepare (c.deviceRate, std::max (1, blockSize));
            player.play();
            waitWhileBuffering (player);

            juce::AudioBuffer<float> block (2, std::max (1, blockSize));
            float* outs[2] { block.getWritePointer (0), block.getWritePointer (1) };
            const auto frames = static_cast<int> (3.0 * c.deviceRate); // well past the end of the file
            const auto blocks = blockSize == 0 ? 1000 : frames / blockSize;
            std::size_t allocations = 0, deallocations = 0;
            bool allFinite = true;
            double tailEnergy = 0.0;

            for (int b = 0; b < blocks; ++b)
            {
                if (b % 97 == 0)
                    player.setListen (static_cast<FilePlayer::Listen> ((b / 97) % 3));

                if (b == blocks / 3)
                    player.seek (0.45);

                // The device's pace while the reader catches up after the seek.
                if (player.isBuffering())
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));

                {
                    const ScopedAllocationCounter counter;
                    player.renderNextBlock (outs, c.outputs, blockSize);
                    allocations += counter.allocations();
                    deallocations += counter.deallocations();
                }

                for (int ch = 0; ch < c.outputs; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        allFinite = allFinite && std::isfinite (block.getSample (ch, i));

                        // After the non-finite stretch (0.5 s) and the seek to 0.45 s: playing on.
                        if (b > blocks / 3 && player.getPositionSeconds() > 0.6
                            && player.getPositionSeconds() < 1.4)
                            tailEnergy += block.getSample (ch, i) * block.getSample (ch, i);
                    }
            }

            EXPECT_EQ (allocations, 0u);
            EXPECT_EQ (deallocations, 0u);
            EXPECT_TRUE (allFinite);

            if (blockSize > 0)
            {
                EXPECT_GT (tailEnergy, 0.0) << "the output goes on after the non-finite samples";
                EXPECT_FALSE (player.isPlaying()) << "reached the end";
            }
        }
}

// Playback in real time while the render engine learns files on background threads that keep every
// core busy: the reader never falls behind.
TEST (FilePlayer, NoUnderrunWhileTheEngineLearnsInTheBackground)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    Scratch scratch;
    const auto file = scratch / "take.wav";
    const auto learnFile = scratch / "learn.wav";
    writeAudio (file, makeSpeechLike (2, rate, 4.0), rate, 24);
    writeAudio (learnFile, makeSpeechLike (2, rate, 30.0), rate, 24);
    const auto original = asStereo (decodeWithFramework (file));

    std::atomic<bool> cancel { false };
    std::atomic<int> learnsStarted { 0 };
    std::vector<std::thread> learners;
    const auto hogs = std::clamp (std::thread::hardware_concurrency(), 2u, 8u);

    for (unsigned int i = 0; i < hogs; ++i)
        learners.emplace_back (
            [&]
            {
                const RenderEngine engine (cancel);
                RenderJob job;
                job.input = learnFile;
                job.learnOnly = true;
                job.settings.learning.learnAll = true;
                job.settings.learning.ride = true;

                while (! cancel.load())
                {
                    ++learnsStarted;
                    engine.learn (job);
                }
            });

    VASHORNAudioProcessor processor;
    deEssHard (processor);
    FilePlayer player (processor);
    player.setListen (FilePlayer::Listen::deEssed);
    ASSERT_EQ (player.load (file), "");
    player.prepare (rate, blockSize);
    player.play();
    waitWhileBuffering (player);

    // The device's pace: a block every block's duration.
    const auto frames = original.getNumSamples() - 2 * blockSize;
    juce::AudioBuffer<float> played (2, frames);
    juce::AudioBuffer<float> block (2, blockSize);
    float* outs[2] { block.getWritePointer (0), block.getWritePointer (1) };
    const auto period = std::chrono::duration<double> (blockSize / rate);
    auto due = std::chrono::steady_clock::now();

    for (int done = 0; done + blockSize <= frames; done += blockSize)
    {
        std::this_thread::sleep_until (due);
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
        player.renderNextBlock (outs, 2, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            played.copyFrom (ch, done, block, ch, 0, blockSize);
    }

    cancel.store (true);
    for (auto& learner : learners)
        learner.join();

    std::cout << "underruns while " << hogs << " threads learned (" << learnsStarted.load()
              << " learns started): " << player.getUnderrunCount() << "\n";
    EXPECT_GE (learnsStarted.load(), static_cast<int> (hogs));
    EXPECT_EQ (player.getUnderrunCount(), 0u);
    EXPECT_EQ (mismatches (played, 0, offlineDeEssed (original, rate, deEssHard, blockSize), 0,
                           (frames / blockSize) * blockSize),
               0);
}

// A reader that cannot keep up (here: a read-ahead far shorter than the device's block, so that no
// block can be served whole) is counted once per block that ran short, and what does play is the
// file in order, with gaps: no sample lost, repeated or out of place.
TEST (FilePlayer, UnderrunsAreCountedAndLeaveGapsOnly)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 4096;
    Scratch scratch;
    const auto file = scratch / "take.wav";
    auto audio = makeSpeechLike (2, rate, 3.0);
    audio.applyGain (0.9f);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::add (audio.getWritePointer (ch), 0.05f,
                                          audio.getNumSamples()); // no zero samples
    writeAudio (file, audio, rate, 32);
    const auto original = asStereo (decodeWithFramework (file));

    VASHORNAudioProcessor processor;
    FilePlayer player (processor);
    player.setReadAheadSeconds (0.005);
    ASSERT_EQ (player.load (file), "");
    player.prepare (rate, blockSize);
    player.play();
    waitWhileBuffering (player);

    Device device { player, blockSize };
    constexpr int blocks = 40;
    std::vector<float> heard;

    for (int b = 0; b < blocks; ++b)
    {
        const auto block = device.render (blockSize, false);

        for (int i = 0; i < blockSize; ++i)
            if (std::abs (block.getSample (0, i)) > 0.0f || std::abs (block.getSample (1, i)) > 0.0f)
            {
                EXPECT_TRUE (std::abs (block.getSample (0, i)) > 0.0f
                             && std::abs (block.getSample (1, i)) > 0.0f);
                heard.push_back (block.getSample (0, i));
            }

        std::this_thread::sleep_for (std::chrono::milliseconds (1)); // lets the reader read a little
    }

    std::cout << "underruns in " << blocks << " blocks of " << blockSize
              << " frames with 0.005 s read ahead: " << player.getUnderrunCount() << ", frames heard "
              << heard.size() << "\n";
    EXPECT_EQ (player.getUnderrunCount(), static_cast<std::uint64_t> (blocks));
    ASSERT_GT (heard.size(), 0u);
    ASSERT_LT (heard.size(), static_cast<size_t> (blocks * blockSize));
    EXPECT_DOUBLE_EQ (player.getPositionSeconds(), static_cast<double> (heard.size()) / rate);
    EXPECT_EQ (std::memcmp (heard.data(), original.getReadPointer (0), heard.size() * sizeof (float)), 0);
}

// What cannot be played is refused in words, and leaves nothing loaded.
TEST (FilePlayer, RefusesWhatItCannotPlay)
{
    Scratch scratch;
    const auto text = scratch / "notes.wav";
    text.replaceWithText ("not audio at all");
    VASHORNAudioProcessor processor;
    FilePlayer player (processor);

    for (const auto& file : { text, scratch / "missing.wav" })
    {
        EXPECT_NE (player.load (file), "");
        EXPECT_FALSE (player.isLoaded());
        player.play();
        EXPECT_FALSE (player.isPlaying());
    }
}
