#pragma once

#include "FrameBands.h"
#include "SpeechFrames.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

/** Files, processes and reference renders for the end-to-end tests of vashorn-render. */
namespace render_testing
{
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

    /** What a stretch of the speech fixture holds. */
    enum class FixturePart
    {
        pause,
        vowel,
        sibilant
    };

    /** A labelled recording of synthesised speech: vowel-like harmonic sounds (fundamentals of
        110 to 220 Hz, formants below 3.5 kHz), sibilant-like noise bursts between 4 and 10 kHz
        10 dB below the vowels (RMS), and pauses, with each 10 ms frame's true label (the part
        that fills most of it). */
    struct SpeechFixture
    {
        juce::AudioBuffer<float> audio; // mono
        std::vector<FixturePart> frameLabels;
    };

    /** The fixture at 48 kHz with its vowels at `vowelRmsDb` dBFS; `withSibilants` false leaves
        the bursts out (pauses take their place). `vowelHissDb`, when given, mixes into every vowel
        the bursts' kind of noise at that many dB against the vowel (RMS): a bright, breathy voice
        whose vowels carry as much above 4 kHz as a quiet "s". */
    SpeechFixture makeSpeechFixture (double sampleRate, float vowelRmsDb, bool withSibilants = true,
                                     std::optional<float> vowelHissDb = {});

    /** The fixture's two levels, 20 dB apart, in vowel RMS dBFS. */
    constexpr float loudVowelsDb = -18.0f;
    constexpr float quietVowelsDb = -38.0f;

    /** The kind of frame the renderer's classifier should see in a part of the fixture. */
    FrameKind kindOf (FixturePart part);

    /** A recording's band powers per 10 ms frame, as the renderer's analysis measures them. */
    std::vector<FrameBandPowers> framePowers (const juce::AudioBuffer<float>& audio, double sampleRate);

    /** Writes a buffer in an encoding through the framework's own writers. */
    void writeAudioFile (const juce::File& file, const Encoding& encoding,
                         const juce::AudioBuffer<float>& audio);

    /** A file's encoding and its samples as floats. */
    struct DecodedFile
    {
        juce::String formatName;
        double sampleRate = 0.0;
        int bitsPerSample = 0;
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
