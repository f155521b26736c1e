#pragma once

#include "PluginProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/**
    Plays a recording through the de-esser for the desktop application: the file is read on a
    background thread into a lock-free buffer, de-essed by the plug-in's own processor at the
    file's sample rate, and handed to the audio device as the original, the de-essed signal, or
    what the de-esser removed (the original minus the de-essed, as the renderer's delta file).

    The processor runs whatever is listened to, so a switch finds its state warm; a switch takes
    effect at the next block with a short crossfade. When the device runs at another rate than the
    file, the listened signal is resampled to it with the framework's LagrangeInterpolator; at the
    file's own rate it passes through untouched, sample for sample. Mono files play on both
    outputs.

    All public calls come from the message thread unless said otherwise; the device side
    (`prepare`, `renderNextBlock`, `release`) is called from the audio device's callback, and
    `renderNextBlock` never allocates, locks, waits, logs or throws. The device must stop calling
    it before the player is destroyed.
*/
class FilePlayer // an AudioIODeviceCallback-friendly source
{
public:
    /** What reaches the outputs. `removed` is the input minus the output, as the renderer's --delta. */
    enum class Listen
    {
        original,
        deEssed,
        removed
    };

    explicit FilePlayer (VASHORNAudioProcessor& processorToPlayThrough);
    ~FilePlayer();

    /** Opens the file for playback (through the media library, tools/engine's MediaInput: the
        formats the renderer reads); reading runs on a background thread into a lock-free buffer.
        Returns an error message, or empty. Stops playback first. */
    juce::String load (const juce::File& file);

    /** Stops playback and closes the file. */
    void unload();

    /** True while a file is open. */
    bool isLoaded() const;

    /** The ridden threshold to follow (time in seconds from the file's start -> threshold in dB,
        from the engine's rideThresholds / RenderResult), or empty for a fixed setting. As
        playback passes each point the player sets the processor's "threshold" parameter, from the
        audio thread and at that point's sample, so that the editor's handle moves: it writes the
        parameter's raw value (getRawParameterValue), which the processor and the editor read,
        without notifying the parameter's listeners (that would lock, and an open editor's
        attachment would post a message). Before the first point the threshold is left as it is;
        a seek sets the one in force at the new position. */
    void setRide (std::vector<std::pair<double, float>> secondsAndThresholdDb);

    /** Starts or resumes playback, fading in (at the file's start the file begins as it begins);
        at the end of the file, from its start again. */
    void play();

    /** Fades out over crossfadeSeconds and stops where the fade ends; play goes on from there. */
    void pause();

    /** False once paused, and once playback has reached the end of the file. */
    bool isPlaying() const;

    /** Moves playback to a time in seconds (clamped to the file); playing goes on from there. */
    void seek (double seconds);

    /** Seconds from the file's start of the next sample to play. */
    double getPositionSeconds() const;
    double getLengthSeconds() const;

    /** Takes effect at the next audio block with a short crossfade (no gap, no click); the
        processor keeps running in all three, so its state is warm. Any thread. */
    void setListen (Listen);
    Listen getListen() const;

    /** How far ahead of playback the background thread reads, in seconds (2 by default): taken
        by the next load. More rides out longer stalls of the disk or the machine; less holds less
        memory. */
    void setReadAheadSeconds (double seconds);

    /** Times the audio thread needed samples that the background reader had not read yet (each
        such block counts once). Any thread. */
    std::uint64_t getUnderrunCount() const;

    /** The open file's sample rate in Hz (0 with none): the rate the processor runs at. */
    double getFileSampleRate() const;

    /** True while playback waits for the background reader to fill its buffer after a load or a
        seek (it plays silence meanwhile, and counts no underrun). */
    bool isBuffering() const;

    /** The device side: call from the audio callback (prepare and release from the device's
        start and stop, which may allocate; renderNextBlock from its audio thread). */
    void prepare (double deviceSampleRate, int maximumBlockSize);
    void renderNextBlock (float* const* outputs, int numOutputChannels, int numSamples);
    void release();

    /** How long a switch between the three fades, in seconds; pausing, resuming and leaving for a
        seek fade in and out over the same time. */
    static constexpr double crossfadeSeconds = 0.005;

private:
    struct Session;
    struct Ride;

    /** Returns once the audio thread cannot be inside anything it read before the call. */
    void waitForAudioThread() const;
    juce::Range<float> thresholdRange() const;

    VASHORNAudioProcessor& processor;
    std::atomic<float>& rawThreshold; // the "threshold" parameter's raw value, in dB

    std::mutex setupMutex; // between load/unload/setRide and prepare/release, never the audio thread

    std::unique_ptr<Session> session; // owned here; the audio thread sees `liveSession`
    std::atomic<Session*> liveSession { nullptr };
    std::unique_ptr<Ride> ride;
    std::atomic<Ride*> liveRide { nullptr };
    std::atomic<bool> audioThreadInside { false };

    std::atomic<bool> playing { false };
    std::atomic<int> listen { static_cast<int> (Listen::original) };
    std::atomic<std::uint64_t> underruns { 0 };

    double deviceRate = 0.0;
    int deviceBlockSize = 0;
    double readAheadSeconds = 2.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlayer)
};
