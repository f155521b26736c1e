/*
 * Writes overrides into a processor's parameters; where an ID repeats, the later value wins.
 */
#include "LearningOptions.h"

void applyOverrides (VASHORNAudioProcessor& processor, const SettingOverrides& overrides)
{
    for (const auto& [id, value] : overrides)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // The setter expects 0 to 1, so the real value is normalised first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}
