#include "FilePlayer.h"

#include "MediaInput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    // Frames the processor is handed at most per call, at the file's rate.
    constexpr int processorBlockFrames = 512;

    // Frames the background thread reads per pass, and how far ahead of playback it reads.
    constexpr int readChunkFrames = 4096;
    constexpr int leastReadAheadFrames = 64;

    // What playback waits for before it starts, or starts again after a seek: enough that reading
    // keeps ahead from then on, in seconds.
    constexpr double primeSeconds = 0.25;

    // How long the reading thread sleeps when the buffer is full, in milliseconds.
    constexpr int readerIdleMs = 2;

    // Device frames rendered per resampling step; longer device blocks are split.
    constexpr int resampleStepFrames = 1024;

    // Output weights of the original and the de-essed signal for each listen: out = o * wo + p * wp.
    struct Weights
    {
        float original = 1.0f, deEssed = 0.0f;
    };

    Weights weightsOf (int listen) noexcept
    {
        switch (static_cast<FilePlayer::Listen> (listen))
        {
            case FilePlayer::Listen::deEssed:
                return { 0.0f, 1.0f };
            case FilePlayer::Listen::removed:
                return { 1.0f, -1.0f };
            case FilePlayer::Listen::original:
            default:
                return { 1.0f, 0.0f };
        }
    }

    float finiteOrZero (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }
} // namespace

//==============================================================================
/** The ridden threshold as the audio thread reads it: each point's frame at the file's rate and
    its threshold in dB within the parameter's range, made once on the message thread. */
struct FilePlayer::Ride
{
    std::vector<std::pair<double, float>> points;     // seconds, dB, sorted by time
    std::vector<std::pair<juce::int64, float>> table; // frame, dB
    std::atomic<size_t> next { 0 };                   // the first point not yet applied

    void build (double sampleRate, juce::Range<float> range)
    {
        table.clear();
        table.reserve (points.size());

        for (const auto& [seconds, db] : points)
            table.emplace_back (
                static_cast<juce::int64> (std::llround (std::max (0.0, seconds) * sampleRate)),
                range.clipValue (db));
        next.store (0);
    }
};

//==============================================================================
/** One open file: its reader on a background thread, the buffer between that thread and the audio
    thread, and the audio thread's own state of playing it. Made and destroyed on the message
    thread while the audio thread cannot see it. */
struct FilePlayer::Session
{
    Session (std::unique_ptr<MediaFileReader> r, FilePlayer& p, double readAheadSeconds)
        : owner (p)
        , reader (std::move (r))
        , fileChannels (static_cast<int> (reader->numChannels))
        , lengthFrames (reader->lengthInSamples)
        , fileRate (reader->sampleRate)
        , fifo (std::max (leastReadAheadFrames, static_cast<int> (readAheadSeconds * fileRate)) + 1)
        , readFrames (std::min (readChunkFrames, fifo.getTotalSize() / 2))
        , primeFrames (std::min<juce::int64> (static_cast<juce::int64> (primeSeconds * fileRate),
                                              fifo.getTotalSize() - 1))
        , fifoAudio (fileChannels, fifo.getTotalSize())
        , readScratch (fileChannels, readChunkFrames)
        , original (2, processorBlockFrames)
        , processed (2, processorBlockFrames)
        , fadeFrames (std::max (1, static_cast<int> (std::lround (crossfadeSeconds * fileRate))))
    {
        endFrame.store (lengthFrames);
    }

    ~Session() { stopReading(); }

    void startReading()
    {
        readerThread = std::thread ([this] { readLoop(); });
    }

    void stopReading()
    {
        stopRequested.store (true);

        if (readerThread.joinable())
            readerThread.join();
    }

    /** Sizes the device side for a device rate (0 while none is known). */
    void prepareDevice (double deviceRate)
    {
        resampling = deviceRate > 0.0 && (deviceRate < fileRate || deviceRate > fileRate);
        ratio = resampling ? fileRate / deviceRate : 1.0;
        const auto capacity =
            static_cast<int> (std::ceil (resampleStepFrames * ratio)) + processorBlockFrames + 16;
        resampleInput.setSize (2, capacity);
        resampleInput.clear();
        resamplePending = 0;
        deviceScratch.setSize (1, resampleStepFrames);

        for (auto& interpolator : interpolators)
            interpolator.reset();
    }

    //==========================================================================
    // The background thread.

    void readLoop()
    {
        juce::int64 readPosition = 0;

        while (! stopRequested.load())
        {
            const auto request = seekRequest.load();

            if (request != handledRequest)
            {
                handledRequest = request;
                readPosition = juce::jlimit<juce::int64> (0, lengthFrames, seekTarget.load());
                endFrame.store (lengthFrames);
                flushTarget.store (readPosition);
                flushGeneration.store (request);

                // Nothing is written until the audio thread has emptied the buffer of what was read
                // for the old position; a newer seek starts the wait again.
                while (! stopRequested.load() && consumerGeneration.load() != request
                       && seekRequest.load() == request)
                    std::this_thread::sleep_for (std::chrono::milliseconds (readerIdleMs));

                continue;
            }

            const auto end = endFrame.load();
            const auto space = fifo.getFreeSpace();

            if (readPosition >= end || space < readFrames)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (readerIdleMs));
                continue;
            }

            const auto frames = static_cast<int> (std::min<juce::int64> (readFrames, end - readPosition));

            if (! reader->read (&readScratch, 0, frames, readPosition, true, fileChannels > 1))
            {
                // A file that fails while it is read ends there.
                endFrame.store (readPosition);
                continue;
            }

            int start1, size1, start2, size2;
            fifo.prepareToWrite (frames, start1, size1, start2, size2);

            for (int ch = 0; ch < fileChannels; ++ch)
            {
                fifoAudio.copyFrom (ch, start1, readScratch, ch, 0, size1);

                if (size2 > 0)
                    fifoAudio.copyFrom (ch, start2, readScratch, ch, size1, size2);
            }

            fifo.finishedWrite (size1 + size2);
            readPosition += size1 + size2;
        }
    }

    //==========================================================================
    // The audio thread.

    /** Empties the buffer after a seek, once the reader has stopped writing for the old position. */
    void flushIfAsked (VASHORNAudioProcessor& processor, Ride* ride) noexcept
    {
        const auto generation = flushGeneration.load();

        if (generation == consumerGeneration.load())
            return;

        fifo.finishedRead (fifo.getNumReady());
        position.store (flushTarget.load());
        priming = true;
        resamplePending = 0;
        latencyLine.clear();

        for (auto& interpolator : interpolators)
            interpolator.reset();

        consumerGeneration.store (generation);
        seekRide (processor, ride);
    }

    /** After a seek: the ridden threshold in force at the new position. */
    void seekRide (VASHORNAudioProcessor& processor, Ride* ride) noexcept
    {
        if (ride == nullptr || ride->table.empty())
            return;

        const auto frame = position.load();
        const auto after =
            std::upper_bound (ride->table.begin(), ride->table.end(), frame,
                              [] (juce::int64 f, const auto& point) { return f < point.first; });
        const auto next = static_cast<size_t> (after - ride->table.begin());
        ride->next.store (next);

        if (next > 0)
            setThreshold (processor, ride->table[next - 1].second);
    }

    /** The threshold is written where the processor and the editor read it, the parameter's raw
        value: notifying the parameter's listeners would take their lock, and an open editor's
        attachment would post a message from the audio thread. */
    void setThreshold (VASHORNAudioProcessor&, float db) noexcept { owner.rawThreshold.store (db); }

    /** Renders frames at the file's rate, at most processorBlockFrames, into two channels. */
    void renderFileFrames (float* left, float* right, int frames, VASHORNAudioProcessor& processor,
                           Ride* ride, bool& ranShort) noexcept
    {
        std::fill (left, left + frames, 0.0f);
        std::fill (right, right + frames, 0.0f);

        if (! sounding)
            return;

        // Playback runs the processor's latency past the file's end, so that its last samples
        // come out; the file's frames go in, silence after them.
        const auto start = position.load();
        const auto end = endFrame.load();
        const auto remaining = std::max<juce::int64> (0, end + latency - start);

        if (remaining == 0)
        {
            // Played to the end: playback stops (a fade out for a seek or a pause ends here too).
            if (gateTo > 0.0f)
                owner.playing.store (false);

            sounding = false;
            gate = gateTo = 0.0f;
            gateDone = fadeFrames;
            return;
        }

        // A fade to silence (a pause, a seek) plays no further than its own end.
        auto wanted = static_cast<int> (std::min<juce::int64> (frames, remaining));

        if (gateTo <= 0.0f)
            wanted = std::min (wanted, std::max (0, fadeFrames - gateDone));

        const auto fromFile = static_cast<int> (juce::jlimit<juce::int64> (0, wanted, end - start));
        const auto got = std::min (fromFile, fifo.getNumReady());
        const auto heard = got < fromFile ? got : wanted;
        ranShort = ranShort || got < fromFile;

        // The processor sees the frames heard as one stream: what a pause or an underrun leaves
        // out, and the silence past the end, never go through it.
        if (heard == 0)
            return;

        readOriginal (got, heard);
        position.store (start + heard);
        process (processor, ride, start, heard);
        delayOriginal (heard);
        mix (left, right, heard);
        applyGate (left, right, heard);
    }

    /** Starts the output's gain moving to 1 (playing) or 0 (paused, or before a seek). */
    void moveGateTo (float target) noexcept
    {
        if ((target > 0.0f) == (gateTo > 0.0f))
            return;

        gateFrom = gate;
        gateTo = target;
        gateDone = 0;
        sounding = true;
    }

    /** The output's gain over a raised cosine; silent from the end of a fade to 0. */
    void applyGate (float* left, float* right, int frames) noexcept
    {
        for (int i = 0; i < frames && gateDone < fadeFrames; ++i)
        {
            gate = gateFrom + (gateTo - gateFrom) * raisedCosine (++gateDone, fadeFrames);
            left[i] *= gate;
            right[i] *= gate;
        }

        if (gateDone >= fadeFrames)
        {
            gate = gateTo;
            sounding = gateTo > 0.0f;
        }
    }

    static float raisedCosine (int done, int length) noexcept
    {
        return 0.5f
               - 0.5f
                     * std::cos (juce::MathConstants<float>::pi * static_cast<float> (done)
                                 / static_cast<float> (length));
    }

    /** Delays `original` by the processor's latency, so that it lines up with `processed`. */
    void delayOriginal (int frames) noexcept
    {
        if (latency == 0)
            return;

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* samples = original.getWritePointer (ch);
            auto* line = latencyLine.getWritePointer (ch);
            auto index = latencyIndex;

            for (int i = 0; i < frames; ++i)
            {
                std::swap (samples[i], line[index]);
                index = index + 1 == latency ? 0 : index + 1;
            }
        }

        latencyIndex = static_cast<int> ((latencyIndex + frames) % latency);
    }

    /** Takes `got` frames from the buffer into `original`, silence after them, non-finite samples
        as silence. */
    void readOriginal (int got, int frames) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (got, start1, size1, start2, size2);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto source = std::min (ch, fileChannels - 1); // mono plays on both
            auto* dest = original.getWritePointer (ch);
            const auto* first = fifoAudio.getReadPointer (source, start1);
            const auto* second = fifoAudio.getReadPointer (source, start2);

            for (int i = 0; i < size1; ++i)
                dest[i] = finiteOrZero (first[i]);

            for (int i = 0; i < size2; ++i)
                dest[size1 + i] = finiteOrZero (second[i]);

            std::fill (dest + size1 + size2, dest + frames, 0.0f);
        }

        fifo.finishedRead (size1 + size2);
    }

    /** De-esses `original` into `processed`, split where the ride changes the threshold so that
        each change is made at its own sample. */
    void process (VASHORNAudioProcessor& processor, Ride* ride, juce::int64 startFrame, int frames) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            processed.copyFrom (ch, 0, original, ch, 0, frames);

        int done = 0;

        while (done < frames)
        {
            auto length = frames - done;

            if (ride != nullptr)
            {
                const auto here = startFrame + done;
                auto next = ride->next.load();

                while (next < ride->table.size() && ride->table[next].first <= here)
                    setThreshold (processor, ride->table[next++].second);

                ride->next.store (next);

                if (next < ride->table.size())
                    length =
                        static_cast<int> (std::min<juce::int64> (length, ride->table[next].first - here));
            }

            float* channels[2] { processed.getWritePointer (0, done), processed.getWritePointer (1, done) };
            juce::AudioBuffer<float> block (channels, 2, length);
            processor.processBlock (block, midi);
            done += length;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* samples = processed.getWritePointer (ch);

            for (int i = 0; i < frames; ++i)
                samples[i] = finiteOrZero (samples[i]);
        }
    }

    /** The listened mixture of `original` and `processed`, fading to a newly asked listen. */
    void mix (float* left, float* right, int frames) noexcept
    {
        const auto asked = owner.listen.load();

        if (asked != targetListen)
        {
            targetListen = asked;
            fadeStart = current;
            fadeDone = 0;
        }

        const auto target = weightsOf (targetListen);
        float* outs[2] { left, right };

        for (int i = 0; i < frames; ++i)
        {
            if (fadeDone < fadeFrames)
            {
                // A raised cosine: the weights start and end their change without a kink.
                const auto t = raisedCosine (++fadeDone, fadeFrames);
                current.original = fadeStart.original + (target.original - fadeStart.original) * t;
                current.deEssed = fadeStart.deEssed + (target.deEssed - fadeStart.deEssed) * t;
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto o = original.getSample (ch, i);
                const auto p = processed.getSample (ch, i);

                // Each listen's own arithmetic once settled, so that it is the signal exactly.
                if (fadeDone >= fadeFrames)
                    outs[ch][i] = targetListen == static_cast<int> (Listen::original)  ? o
                                  : targetListen == static_cast<int> (Listen::deEssed) ? p
                                                                                       : o - p;
                else
                    outs[ch][i] = o * current.original + p * current.deEssed;
            }
        }
    }

    /** After a load or a seek, true until the reader is far enough ahead for playback to start:
        decided per device block, so a block is either silent or played through. */
    bool stillPriming() noexcept
    {
        if (! priming)
            return false;

        const auto remaining = std::max<juce::int64> (0, endFrame.load() - position.load());
        const auto wanted = std::min (remaining, primeFrames);

        if (fifo.getNumReady() < wanted)
            return true;

        priming = false;
        return false;
    }

    /** Renders device frames: straight through at the file's rate, resampled otherwise. */
    void render (float* left, float* right, int frames, VASHORNAudioProcessor& processor, Ride* ride,
                 bool wantsToPlay) noexcept
    {
        // A seek fades the old position out first, then empties the buffer.
        if (! sounding)
            flushIfAsked (processor, ride);

        const auto seekPending = seekRequest.load() != consumerGeneration.load();
        const auto isPlaying = wantsToPlay && ! seekPending && ! stillPriming();

        // Playback fades in where it starts or resumes inside the file (at its start, the file
        // begins as it begins) and fades out where it pauses or leaves for a seek.
        if (isPlaying && gateTo <= 0.0f)
        {
            if (position.load() == 0 && ! sounding)
            {
                gate = gateTo = 1.0f;
                gateDone = fadeFrames;
                sounding = true;
            }
            else
            {
                moveGateTo (1.0f);
            }
        }
        else if (! isPlaying && gateTo > 0.0f)
        {
            moveGateTo (0.0f);
        }

        bool ranShort = false;
        renderLive (left, right, frames, processor, ride, ranShort);

        if (ranShort)
            owner.underruns.fetch_add (1);
    }

    void renderLive (float* left, float* right, int frames, VASHORNAudioProcessor& processor, Ride* ride,
                     bool& ranShort) noexcept
    {
        if (! resampling)
        {
            for (int done = 0; done < frames;)
            {
                const auto n = std::min (processorBlockFrames, frames - done);
                renderFileFrames (left + done, right + done, n, processor, ride, ranShort);
                done += n;
            }

            return;
        }

        for (int done = 0; done < frames;)
        {
            const auto n = std::min (resampleStepFrames, frames - done);
            const auto needed = static_cast<int> (std::ceil (n * ratio)) + 4;

            while (resamplePending < needed)
            {
                const auto m =
                    std::min (processorBlockFrames, resampleInput.getNumSamples() - resamplePending);
                renderFileFrames (resampleInput.getWritePointer (0, resamplePending),
                                  resampleInput.getWritePointer (1, resamplePending), m, processor, ride,
                                  ranShort);
                resamplePending += m;
            }

            float* outs[2] { left + done, right + done };
            int used = 0;

            for (int ch = 0; ch < 2; ++ch)
                used = interpolators[ch].process (ratio, resampleInput.getReadPointer (ch), outs[ch], n);

            used = std::min (used, resamplePending);

            for (int ch = 0; ch < 2; ++ch)
            {
                auto* samples = resampleInput.getWritePointer (ch);
                std::copy (samples + used, samples + resamplePending, samples);
            }

            resamplePending -= used;
            done += n;
        }
    }

    FilePlayer& owner;
    std::unique_ptr<MediaFileReader> reader;
    const int fileChannels;
    const juce::int64 lengthFrames;
    const double fileRate;

    // Between the threads: the read-ahead buffer, the seek handshake, the file's end as read.
    juce::AbstractFifo fifo;
    const int readFrames;          // per pass of the reader
    const juce::int64 primeFrames; // what playback waits for after a load or a seek
    juce::AudioBuffer<float> fifoAudio;
    std::atomic<bool> stopRequested { false };
    std::atomic<juce::int64> seekTarget { 0 };          // message thread -> reader
    std::atomic<juce::uint32> seekRequest { 0 };        // message thread -> reader
    std::atomic<juce::int64> flushTarget { 0 };         // reader -> audio thread
    std::atomic<juce::uint32> flushGeneration { 0 };    // reader -> audio thread
    std::atomic<juce::uint32> consumerGeneration { 0 }; // audio thread -> reader, message thread
    std::atomic<juce::int64> endFrame { 0 };
    std::atomic<juce::int64> position { 0 }; // the next frame to play, at the file's rate

    // The reader thread's own.
    std::thread readerThread;
    juce::uint32 handledRequest = 0;
    juce::AudioBuffer<float> readScratch;

    // The audio thread's own.
    bool priming = true;
    juce::AudioBuffer<float> original, processed;
    juce::MidiBuffer midi;
    const int fadeFrames;
    int fadeDone = std::numeric_limits<int>::max() / 2;
    int targetListen = static_cast<int> (Listen::original);
    Weights current, fadeStart;

    // The output's gain for pausing, resuming and seeking without a click: `sounding` while it is
    // above 0 or on its way up, and only then is the file played (and the position moved).
    bool sounding = false;
    float gate = 0.0f, gateFrom = 0.0f, gateTo = 0.0f;
    int gateDone = std::numeric_limits<int>::max() / 2;

    int latency = 0; // the processor's, in frames at the file's rate
    juce::AudioBuffer<float> latencyLine;
    int latencyIndex = 0;

    bool resampling = false;
    double ratio = 1.0;
    juce::AudioBuffer<float> resampleInput;
    int resamplePending = 0;
    juce::LagrangeInterpolator interpolators[2];
    juce::AudioBuffer<float> deviceScratch;
};

//==============================================================================
FilePlayer::FilePlayer (VASHORNAudioProcessor& processorToPlayThrough)
    : processor (processorToPlayThrough)
    , rawThreshold (*processor.parameters.getRawParameterValue (ParameterIDs::threshold))
{
}

juce::Range<float> FilePlayer::thresholdRange() const
{
    const auto& range = processor.parameters.getParameter (ParameterIDs::threshold)->getNormalisableRange();
    return { range.start, range.end };
}

FilePlayer::~FilePlayer()
{
    unload();
}

void FilePlayer::waitForAudioThread() const
{
    while (audioThreadInside.load())
        std::this_thread::yield();
}

juce::String FilePlayer::load (const juce::File& file)
{
    unload();

    auto opened = MediaInput::open (file, -1);

    if (opened.reader == nullptr)
        return opened.error.isNotEmpty() ? opened.error
                                         : juce::String ("cannot open ") + file.getFullPathName();

    if (opened.reader->lengthInSamples <= 0)
        return file.getFileName() + ": no audio in it";

    std::lock_guard<std::mutex> lock (setupMutex);
    session = std::make_unique<Session> (std::move (opened.reader), *this, readAheadSeconds);
    session->targetListen = listen.load();
    session->current = session->fadeStart = weightsOf (session->targetListen);

    // The processor runs at the file's rate, stereo, a mono file on both of its channels.
    processor.setRateAndBufferSizeDetails (session->fileRate, processorBlockFrames);
    processor.prepareToPlay (session->fileRate, processorBlockFrames);
    session->latency = std::max (0, processor.getLatencySamples());
    session->latencyLine.setSize (2, std::max (1, session->latency));
    session->latencyLine.clear();

    if (ride != nullptr)
        ride->build (session->fileRate, thresholdRange());

    session->prepareDevice (deviceRate);
    session->startReading();
    liveSession.store (session.get());
    return {};
}

void FilePlayer::unload()
{
    playing.store (false);
    std::lock_guard<std::mutex> lock (setupMutex);
    liveSession.store (nullptr);
    waitForAudioThread();
    session.reset();
}

bool FilePlayer::isLoaded() const
{
    return liveSession.load() != nullptr;
}

void FilePlayer::setRide (std::vector<std::pair<double, float>> secondsAndThresholdDb)
{
    std::unique_ptr<Ride> newRide;

    if (! secondsAndThresholdDb.empty())
    {
        newRide = std::make_unique<Ride>();
        newRide->points = std::move (secondsAndThresholdDb);
        std::stable_sort (newRide->points.begin(), newRide->points.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
    }

    std::lock_guard<std::mutex> lock (setupMutex);

    if (newRide != nullptr && session != nullptr)
    {
        newRide->build (session->fileRate, thresholdRange());

        // From where playback stands: the points passed already are not made again.
        const auto frame = session->position.load();
        size_t next = 0;

        while (next < newRide->table.size() && newRide->table[next].first < frame)
            ++next;

        newRide->next.store (next);
    }

    liveRide.store (newRide.get());
    waitForAudioThread();
    ride = std::move (newRide);
}

void FilePlayer::play()
{
    if (liveSession.load() == nullptr)
        return;

    if (! playing.load() && getPositionSeconds() >= getLengthSeconds())
        seek (0.0);

    playing.store (true);
}

void FilePlayer::pause()
{
    playing.store (false);
}

bool FilePlayer::isPlaying() const
{
    return playing.load();
}

void FilePlayer::seek (double seconds)
{
    std::lock_guard<std::mutex> lock (setupMutex);

    if (session == nullptr)
        return;

    const auto frame = static_cast<juce::int64> (std::llround (std::max (0.0, seconds) * session->fileRate));
    session->seekTarget.store (std::min (frame, session->lengthFrames));
    session->seekRequest.fetch_add (1);
}

double FilePlayer::getPositionSeconds() const
{
    auto* s = session.get();

    if (s == nullptr)
        return 0.0;

    // A seek the audio thread has not reached yet already counts as the position.
    const auto frame =
        s->seekRequest.load() != s->consumerGeneration.load() ? s->seekTarget.load() : s->position.load();

    // Past the end, playback runs on by the processor's latency.
    return static_cast<double> (std::min (frame, s->lengthFrames)) / s->fileRate;
}

double FilePlayer::getLengthSeconds() const
{
    auto* s = session.get();
    return s == nullptr ? 0.0 : static_cast<double> (s->lengthFrames) / s->fileRate;
}

void FilePlayer::setListen (Listen newListen)
{
    listen.store (static_cast<int> (newListen));
}

FilePlayer::Listen FilePlayer::getListen() const
{
    return static_cast<Listen> (listen.load());
}

void FilePlayer::setReadAheadSeconds (double seconds)
{
    readAheadSeconds = std::max (0.0, seconds);
}

std::uint64_t FilePlayer::getUnderrunCount() const
{
    return underruns.load();
}

double FilePlayer::getFileSampleRate() const
{
    auto* s = session.get();
    return s == nullptr ? 0.0 : s->fileRate;
}

bool FilePlayer::isBuffering() const
{
    auto* s = session.get();

    if (s == nullptr)
        return false;

    const auto remaining = s->endFrame.load() - s->position.load();
    const auto wanted = std::min (remaining, s->primeFrames);
    return s->seekRequest.load() != s->consumerGeneration.load() || s->fifo.getNumReady() < wanted;
}

//==============================================================================
void FilePlayer::prepare (double deviceSampleRate, int maximumBlockSize)
{
    std::lock_guard<std::mutex> lock (setupMutex);
    deviceRate = deviceSampleRate;
    deviceBlockSize = maximumBlockSize;

    if (session != nullptr)
    {
        liveSession.store (nullptr);
        waitForAudioThread();
        session->prepareDevice (deviceRate);
        liveSession.store (session.get());
    }
}

void FilePlayer::renderNextBlock (float* const* outputs, int numOutputChannels, int numSamples)
{
    audioThreadInside.store (true);

    for (int ch = 0; ch < numOutputChannels; ++ch)
        if (outputs[ch] != nullptr)
            std::fill (outputs[ch], outputs[ch] + numSamples, 0.0f);

    auto* s = liveSession.load();

    if (s != nullptr && numSamples > 0 && numOutputChannels > 0)
    {
        float* left = outputs[0];
        float* right = numOutputChannels > 1 && outputs[1] != nullptr ? outputs[1] : nullptr;

        if (left != nullptr)
        {
            if (right != nullptr)
            {
                s->render (left, right, numSamples, processor, liveRide.load(), playing.load());
            }
            else
            {
                // One output: the left channel alone, the right rendered into the scratch and dropped.
                for (int done = 0; done < numSamples;)
                {
                    const auto n = std::min (numSamples - done, s->deviceScratch.getNumSamples());
                    s->render (left + done, s->deviceScratch.getWritePointer (0), n, processor,
                               liveRide.load(), playing.load());
                    done += n;
                }
            }
        }
    }

    audioThreadInside.store (false);
}

void FilePlayer::release()
{
    std::lock_guard<std::mutex> lock (setupMutex);
    deviceRate = 0.0;
    deviceBlockSize = 0;
}
