#pragma once

/**
    The learning engine: from a recording of speech, the plug-in's settings that take a target off
    its sibilants at the least cost to its voice, and the figures that judge a render.

    - `SettingsLearner` learns the settings from a file (with `LearningOptions`), and says what it
      learned and predicted (`LearnedSettings`);
    - `SettingsSearch` is the search behind it, over frames measured once: the detector modelled
      per setting, the threshold ridden where one setting falls short;
    - `SpeechFrames` labels 10 ms frames silence, voice or sibilant, from their bands
      (`FrameBands`);
    - `RenderAnalysis` measures what a render did to the sibilants and the voice, with the input's
      and the output's spectra (`SpectrumAccumulator`).

    It knows nothing of command lines or terminals: progress is reported through a callback.
*/

#include "LearningOptions.h"
#include "RenderAnalysis.h"
#include "SettingsLearner.h"
#include "SettingsSearch.h"
#include "SpeechFrames.h"
