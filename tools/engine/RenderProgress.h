#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/** How far one file's work has come: the whole of it (learning, every render, corrections
    included, and what is written after) as one fraction, the stage it is in, and the time left. */
struct RenderProgress
{
    enum class Stage
    {
        learning,   // reading the file to learn its settings
        rendering,  // the first render
        correcting, // a render again, with a corrected threshold
        checking,   // after a ridden render, one of the single setting a host is given, measured
        finishing   // the rest written, the file done
    };

    Stage stage = Stage::learning;

    /** Which render this is, during `rendering`, `correcting` and `checking`: 1 for the first, 2
        for its first correction, and so on. */
    int renderNumber = 0;

    /** The whole file's work done, 0 to 1; it never goes back, and reaches 1 when the file is done. */
    double done = 0.0;

    /** The current stage's own work done, 0 to 1 (for a render, that render's). */
    double stageDone = 0.0;

    /** Seconds of work left, estimated from the pace so far; none until there is a pace to go by. */
    std::optional<double> secondsLeft;

    /** The input's length in seconds. */
    double inputSeconds = 0.0;

    /** "learning", "rendering", "correcting", "checking", "finishing". */
    juce::String stageName() const;
};

/** Told each step of one file's progress, on the thread doing the work. */
using RenderProgressCallback = std::function<void (const RenderProgress&)>;

/**
    Turns the stages of one file's work into one fraction that never goes back, and estimates the
    time left from the pace so far.

    The work is planned in units of one render of the file (learning every setting costs about four
    of them). A stage that was not planned (a correction) adds its units: the part of the bar still
    ahead is then spread over everything left, so that the fraction goes on from where it was, a
    little slower, and the time left grows by what was added.
*/
class RenderProgressTracker
{
public:
    /** A clock in seconds; the high-resolution clock unless a test gives its own. */
    using Clock = std::function<double()>;

    RenderProgressTracker (RenderProgressCallback callback, double inputSeconds, Clock clock = {});

    /** The input's length, once it is known (the file opened). */
    void setInputSeconds (double seconds) { progress.inputSeconds = seconds; }

    /** The work planned for the whole file, in units; starts the clock. */
    void plan (double units);

    /** Starts a stage of `units` of the planned work; tells nothing until the stage has done some. */
    void begin (RenderProgress::Stage stage, int renderNumber, double units);

    /** As `begin`, for a stage that was not planned: its units are added to the plan. */
    void beginUnplanned (RenderProgress::Stage stage, int renderNumber, double units);

    /** The current stage's share done, 0 to 1. */
    void update (double stageDone);

    /** The whole file done: tells 1 with no time left. */
    void finish();

    /** What was last told (or would have been). */
    const RenderProgress& current() const noexcept { return progress; }

private:
    void tell();

    RenderProgressCallback callback;
    Clock clock;
    RenderProgress progress;
    double startSeconds = 0.0;
    double plannedUnits = 0.0, unitsBeforeStage = 0.0, stageUnits = 0.0;

    // Where the fraction stood, and the work done, when the plan last grew.
    double doneAtReplan = 0.0, unitsAtReplan = 0.0;
};
