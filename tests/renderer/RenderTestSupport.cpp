/*
 * Builds the inputs for end-to-end renderer tests, runs the renderer on them and gathers what to
 * compare. Signals are synthesized in memory, written through the framework's writers and read
 * back through the media library, so the two directions use different code. Expected results come
 * from driving the processor in-process, block by block. The renderer itself runs as a forked
 * child whose output goes to two temporary files, read once it has ended; the process ID held by
 * the parent says whether there is still a child to reap.
 */
#include "RenderTestSupport.h"

#include "AudioFormatWriting.h"
#include "MediaIO.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace render_testing
{
    namespace
    {
        // ctest runs test cases as parallel processes: names carry the process ID and a random
        // part, so no two of them ever share a file.
        juce::File uniqueTemporaryFile (const juce::String& prefix)
        {
            return juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile (prefix + "-" + juce::String (getpid()) + "-"
                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        }
    } // namespace

    ScratchFolder::ScratchFolder() : folder (uniqueTemporaryFile ("vashorn-render-test"))
    {
        folder.createDirectory();
    }

    ScratchFolder::~ScratchFolder()
    {
        folder.deleteRecursively();
    }

    // The result is the same on every run: the tone is computed from the frame index and the noise
    // generator has a fixed seed per channel. The peak is at most 0.3 + 0.35 = 0.65, about -3.7
    // dBFS, which leaves room before clipping in integer encodings.
    juce::AudioBuffer<float> makeSibilantSignal (int numChannels, double sampleRate, double seconds)
    {
        const auto numSamples = static_cast<int> (seconds * sampleRate);
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (auto ch = 0; ch < numChannels; ++ch)
        {
            juce::Random noise (1234 + ch);
            const auto toneHz = 180.0 + 40.0 * ch;

            for (auto i = 0; i < numSamples; ++i)
            {
                const auto t = i / sampleRate;
                const auto tone = 0.3 * std::sin (2.0 * testing_helpers::pi * toneHz * t);

                // 120 ms of noise every 400 ms, offset per channel: the "s" of each syllable.
                const auto inBurst = std::fmod (t + 0.05 * ch, 0.4) < 0.12;
                // Channel 0 hisses from 0 to 0.12 s and again from 0.4 s. Channel 1 runs 0.05 s
                // ahead, so its first burst ends at 0.07 s and the next starts at 0.35 s. Random
                // numbers are drawn only inside bursts.
                const auto hiss = inBurst ? 0.35 * (2.0 * noise.nextDouble() - 1.0) : 0.0;
                audio.setSample (ch, i, static_cast<float> (tone + hiss));
            }
        }

        return audio;
    }

    namespace
    {
        // Uses EXPECT because a fatal gtest assertion can only return from a void function; the
        // caller repeats the null check as an ASSERT before it dereferences the pointer. The
        // format belongs to the manager, which must outlive its use.
        juce::AudioFormat* formatForExtension (juce::AudioFormatManager& formats,
                                               const juce::String& extension)
        {
            auto* format = formats.findFormatForFileExtension (extension);
            EXPECT_NE (format, nullptr) << extension;
            return format;
        }
    } // namespace

    // A failed ASSERT leaves only this function, so the calling test carries on with the failure
    // recorded.
    void writeAudioFile (const juce::File& file, const Encoding& encoding,
                         const juce::AudioBuffer<float>& audio)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formatForExtension (formats, encoding.extension);
        ASSERT_NE (format, nullptr);

        // FileOutputStream appends to an existing file, so an old one has to go first.
        file.deleteFile();
        auto fileStream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (fileStream->openedOk());
        // openedOk() exists only on the file stream, so it is checked before ownership moves to
        // the base-class pointer that the writer factory is given.
        std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
        const auto writer = createAudioFormatWriter (*format, stream, encoding.sampleRate,
                                                     encoding.numChannels, encoding.bitsPerSample);
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    // Gives nothing when the file cannot be opened, its frames cannot be counted, or the read
    // delivers a different number of frames than the count. The count comes first because it sizes
    // the buffer.
    std::optional<DecodedFile> readAudioFile (const juce::File& file)
    {
        std::string error;
        auto reader = MediaReader::open (MediaSource::file (file.getFullPathName().toStdString()), error);
        const auto frames = reader != nullptr ? reader->countFrames() : std::nullopt;

        if (! frames.has_value())
            return {};

        const auto& info = reader->info();
        DecodedFile decoded { info.container,
                              info.codec,
                              info.sampleRate,
                              info.isLossless ? info.bitsPerSample : 0,
                              info.isLossless && info.isFloat,
                              juce::AudioBuffer<float> (info.channels, static_cast<int> (*frames)) };

        if (reader->read (decoded.audio.getArrayOfWritePointers(), decoded.audio.getNumSamples()) != *frames)
            return {};

        return decoded;
    }

    namespace
    {
        /** Runs the processor over the input and calls `afterBlock` after every block. */
        juce::AudioBuffer<float> runProcessor (const juce::AudioBuffer<float>& input, double sampleRate,
                                               const Settings& settings, int blockSize,
                                               const std::function<void (VASHORNAudioProcessor&)>& afterBlock)
        {
            // A new processor for each run keeps state from leaking between runs. Settings are
            // applied before prepareToPlay, so preparation already sees them.
            VASHORNAudioProcessor processor;
            settings (processor);
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);

            const auto numSamples = input.getNumSamples();
            juce::AudioBuffer<float> output (input.getNumChannels(), numSamples);
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            for (auto start = 0; start < numSamples; start += blockSize)
            {
                // The last block may be short: 1000 frames in blocks of 512 give 512 and then 488.
                // The final argument of setSize keeps the existing allocation when shrinking.
                const auto length = std::min (blockSize, numSamples - start);
                block.setSize (2, length, false, false, true);

                // The processor is always fed two channels. With mono input the source index is
                // min (ch, 0) = 0 for both, and only channel 0 is copied back out.
                for (auto ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, input, std::min (ch, input.getNumChannels() - 1), start, length);

                processor.processBlock (block, midi);
                afterBlock (processor);

                for (auto ch = 0; ch < input.getNumChannels(); ++ch)
                    output.copyFrom (ch, start, block, ch, 0, length);
            }

            processor.releaseResources();
            return output;
        }
    } // namespace

    juce::AudioBuffer<float> processorOutput (const juce::AudioBuffer<float>& input, double sampleRate,
                                              const Settings& settings, int blockSize)
    {
        return runProcessor (input, sampleRate, settings, blockSize, [] (VASHORNAudioProcessor&) {});
    }

    float peakPublishedReductionDb (const juce::AudioBuffer<float>& input, double sampleRate,
                                    const Settings& settings, int blockSize)
    {
        // The published gain is negative when reducing, so it is negated: -6 dB counts as 6.
        // Starting from zero means a run without any reduction returns 0.
        auto peak = 0.0f;
        runProcessor (input, sampleRate, settings, blockSize,
                      [&] (VASHORNAudioProcessor& processor)
                      {
                          for (auto ch = 0; ch < input.getNumChannels(); ++ch)
                              peak = std::max (
                                  peak, -processor.channels[static_cast<size_t> (ch)].gainReductionDb.load());
                      });
        return peak;
    }

    RendererProcess::RendererProcess (const juce::StringArray& args, const juce::File& workingFolder,
                                      const ChildLimits& limits)
        : outFile (uniqueTemporaryFile ("vashorn-render-stdout")) // outside the folder the tests inspect
        , errFile (uniqueTemporaryFile ("vashorn-render-stderr"))
    {
        std::vector<std::string> argStrings { VASHORN_RENDER_PATH };
        for (const auto& arg : args)
            argStrings.push_back (arg.toStdString());

        // Pointers are taken only once every string is in place, since a growing vector would move
        // the strings. execv needs the null entry to find the end.
        std::vector<char*> argv;
        for (auto& arg : argStrings)
            argv.push_back (arg.data());
        argv.push_back (nullptr);

        // Paths are converted before the fork because building strings may allocate, which is not
        // allowed in the child.
        const auto workingPath = workingFolder.getFullPathName().toStdString();
        const auto outPath = outFile.getFullPathName().toStdString();
        const auto errPath = errFile.getFullPathName().toStdString();

        pid = fork();

        if (pid == 0)
        {
            // In the child: only async-signal-safe calls until exec.
            const auto out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const auto err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2 (out, STDOUT_FILENO);
            dup2 (err, STDERR_FILENO);

            // _exit skips the exit handlers and stdio buffers copied from the parent. Status 120
            // means the working folder could not be entered, 121 that the program could not be
            // started.
            if (chdir (workingPath.c_str()) != 0)
                _exit (120);

            if (limits.maximumFileBytes.has_value())
            {
                // Both soft and hard limits are set and survive exec. They also apply to the
                // captured output files.
                const rlimit limit { static_cast<rlim_t> (*limits.maximumFileBytes),
                                     static_cast<rlim_t> (*limits.maximumFileBytes) };
                setrlimit (RLIMIT_FSIZE, &limit);
            }

            // An ignored signal stays ignored across exec, so the default is set explicitly too,
            // whatever the test process inherited.
            signal (SIGXFSZ, limits.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
            execv (argv[0], argv.data());
            _exit (121);
        }
    }

    RendererProcess::~RendererProcess()
    {
        // Kills and reaps a child that a test abandoned. After wait() the ID is -1, and passing
        // that to kill would signal every process it may reach.
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            wait();
        }

        outFile.deleteFile();
        errFile.deleteFile();
    }

    // Call this before wait(), while the process ID still names the child.
    void RendererProcess::sendSignal (int signalNumber)
    {
        kill (pid, signalNumber);
    }

    // wait4 reports the usage of this one child, where getrusage would combine all children. The
    // files are read after it ends, so the output is complete. A child ended by SIGKILL, signal 9,
    // gives 137.
    ProcessResult RendererProcess::wait()
    {
        int status = 0;
        rusage usage {};
        wait4 (pid, &status, 0, &usage);
        pid = -1;

        return { WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status),
                 outFile.loadFileAsString(), errFile.loadFileAsString(), usage.ru_maxrss };
    }

    ProcessResult runRenderer (const juce::StringArray& args, const juce::File& workingFolder,
                               const ChildLimits& limits)
    {
        // The result holds the output as strings, so it outlives the temporary object, whose
        // destructor deletes the files.
        return RendererProcess (args, workingFolder, limits).wait();
    }

    juce::Array<juce::File> filesUnder (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, true, "*");
    }
} // namespace render_testing
