#pragma once

#include "SpeechFixture.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

/** Files, processes and reference renders for the end-to-end tests of vashorn-render. */
namespace render_testing
{
    // The labelled speech fixture, shared with the learning engine's tests.
    using namespace learn_testing;

    /** A fresh, empty folder under the system's temporary folder, deleted with its contents. */
    class ScratchFolder
    {
    public:
        ScratchFolder();
        ~ScratchFolder();

        const juce::File& get() const noexcept { return folder; }
        juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    private:
        juce::File folder;
    };

    /** How a test file is encoded. */
    struct Encoding
    {
        juce::String extension; // ".wav", ".aiff", ".flac"
        double sampleRate;
        int bitsPerSample;
        int numChannels;
    };

    /** A few seconds of speech-like test signal: a low tone with bursts of broadband noise that
        reach far above any crossover, different on each channel. Peaks stay below -1 dBFS. */
    juce::AudioBuffer<float> makeSibilantSignal (int numChannels, double sampleRate, double seconds);

    /** Writes a buffer in an encoding through the framework's own writers. */
    void writeAudioFile (const juce::File& file, const Encoding& encoding,
                         const juce::AudioBuffer<float>& audio);

    /** A file's encoding and its samples as floats, as the media library reads them (the reader
        the renderer reads its inputs with). */
    struct DecodedFile
    {
        juce::String container, codec; // FFmpeg's names: "wav", "pcm_s16le"
        double sampleRate = 0.0;
        int bitsPerSample = 0; // a lossless encoding's; 0 for a lossy one
        bool isFloat = false;
        juce::AudioBuffer<float> audio;
    };

    std::optional<DecodedFile> readAudioFile (const juce::File& file);

    /** Sets up a processor: called on a new instance before it is prepared. */
    using Settings = std::function<void (VASHORNAudioProcessor&)>;

    /** What the processor itself makes of `input`, set up and driven as a host drives it: settings,
        prepareToPlay, then blocks of `blockSize` frames. A mono input feeds both inputs and
        channel 0 of the output is returned. */
    juce::AudioBuffer<float> processorOutput (const juce::AudioBuffer<float>& input, double sampleRate,
                                              const Settings& settings, int blockSize = 512);

    /** The deepest reduction (positive dB) published after any block of that same run. */
    float peakPublishedReductionDb (const juce::AudioBuffer<float>& input, double sampleRate,
                                    const Settings& settings, int blockSize = 512);

    /** How a child process ended and what it printed. */
    struct ProcessResult
    {
        int exitStatus; // 128 + signal number when a signal ended it, as a shell reports it
        juce::String standardOutput, standardError;
        long peakResidentKilobytes = 0; // the most memory it ever held resident (its ru_maxrss)
    };

    /** Limits set in the child before it runs, to make writes fail for real. */
    struct ChildLimits
    {
        std::optional<long> maximumFileBytes; // RLIMIT_FSIZE
        bool ignoreFileSizeSignal = false;    // then writes past the limit fail with EFBIG
    };

    /** vashorn-render running as a child process, its output captured in files. */
    class RendererProcess
    {
    public:
        /** Starts vashorn-render with arguments, in `workingFolder`. */
        RendererProcess (const juce::StringArray& args, const juce::File& workingFolder,
                         const ChildLimits& limits = {});
        ~RendererProcess();

        void sendSignal (int signalNumber);

        /** Waits for the process to end; call once. */
        ProcessResult wait();

    private:
        int pid = -1;
        juce::File outFile, errFile;
    };

    /** Runs vashorn-render with arguments, in `workingFolder`, and waits for it. */
    ProcessResult runRenderer (const juce::StringArray& args, const juce::File& workingFolder,
                               const ChildLimits& limits = {});

    /** Every file under a folder, hidden ones included. */
    juce::Array<juce::File> filesUnder (const juce::File& folder);
} // namespace render_testing
