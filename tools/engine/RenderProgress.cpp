#include "RenderProgress.h"

namespace
{
    // The time left is estimated once this share of the work is done: before it, the pace of the
    // first blocks (the file opened, the decoder started) says little of the rest.
    constexpr double estimateFromShare = 0.01;

    double highResolutionSeconds()
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks());
    }
} // namespace

juce::String RenderProgress::stageName() const
{
    switch (stage)
    {
        case Stage::learning:
            return "learning";
        case Stage::rendering:
            return "rendering";
        case Stage::correcting:
            return "correcting";
        case Stage::checking:
            return "checking";
        case Stage::finishing:
            break;
    }

    return "finishing";
}

RenderProgressTracker::RenderProgressTracker (RenderProgressCallback onProgress, double inputSeconds,
                                              Clock clockToUse)
    : callback (std::move (onProgress))
    , clock (clockToUse ? std::move (clockToUse) : Clock (highResolutionSeconds))
{
    progress.inputSeconds = inputSeconds;
}

void RenderProgressTracker::plan (double units)
{
    plannedUnits = units;
    startSeconds = clock();
}

void RenderProgressTracker::begin (RenderProgress::Stage stage, int renderNumber, double units)
{
    // The stage before is over, however much of it was told.
    unitsBeforeStage += stageUnits;
    stageUnits = units;
    progress.stage = stage;
    progress.renderNumber = renderNumber;
    progress.stageDone = 0.0;
}

void RenderProgressTracker::beginUnplanned (RenderProgress::Stage stage, int renderNumber, double units)
{
    const auto unitsDone = unitsBeforeStage + stageUnits;
    const auto ahead = plannedUnits - unitsAtReplan;
    doneAtReplan = ahead > 0.0 ? doneAtReplan + (1.0 - doneAtReplan) * (unitsDone - unitsAtReplan) / ahead
                               : doneAtReplan;
    doneAtReplan = juce::jlimit (progress.done, 1.0, doneAtReplan);
    unitsAtReplan = unitsDone;
    plannedUnits += units;
    begin (stage, renderNumber, units);
}

void RenderProgressTracker::update (double stageDone)
{
    progress.stageDone = juce::jlimit (0.0, 1.0, stageDone);
    const auto unitsDone = unitsBeforeStage + stageUnits * progress.stageDone;
    const auto ahead = plannedUnits - unitsAtReplan;
    const auto done = ahead > 0.0 ? doneAtReplan + (1.0 - doneAtReplan) * (unitsDone - unitsAtReplan) / ahead
                                  : doneAtReplan;
    progress.done = juce::jlimit (progress.done, 1.0, done);

    // The pace so far, in units a second, carried over the work left.
    const auto elapsed = clock() - startSeconds;

    if (progress.done >= estimateFromShare && unitsDone > 0.0 && elapsed > 0.0)
        progress.secondsLeft = std::max (0.0, plannedUnits - unitsDone) * elapsed / unitsDone;

    tell();
}

void RenderProgressTracker::finish()
{
    begin (RenderProgress::Stage::finishing, progress.renderNumber, 0.0);
    progress.stageDone = 1.0;
    progress.done = 1.0;
    progress.secondsLeft = 0.0;
    tell();
}

void RenderProgressTracker::tell()
{
    if (callback)
        callback (progress);
}
