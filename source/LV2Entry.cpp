/*
    The LV2 plug-in's entry point, built into the LV2 binary only.

    The framework's LV2 wrapper defines its entry point under another name (the build renames
    `lv2_descriptor` for that one unit). This one hands hosts a copy of the framework's descriptor
    whose instantiate first rewrites the host's integer options as 32-bit atom:Int (see
    LV2IntegerOptions), so that a host sending its block lengths as 64-bit integers gets an
    instance instead of a refusal. Every other function is the framework's own.
*/

#include "LV2IntegerOptions.h"

extern "C" const LV2_Descriptor* vashorn_framework_lv2_descriptor (uint32_t index);

namespace
{
    LV2_Handle instantiateWithIntegerOptions (const LV2_Descriptor*, double sampleRate,
                                              const char* bundlePath, const LV2_Feature* const* features)
    {
        const auto* framework = vashorn_framework_lv2_descriptor (0);
        const LV2IntegerOptions normalised { features };
        return framework->instantiate (framework, sampleRate, bundlePath, normalised.get());
    }

    LV2_Descriptor makeDescriptor()
    {
        auto descriptor = *vashorn_framework_lv2_descriptor (0);
        descriptor.instantiate = instantiateWithIntegerOptions;
        return descriptor;
    }
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // The framework's wrapper holds a single plug-in, at index 0.
    if (index != 0 || vashorn_framework_lv2_descriptor (index) == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor = makeDescriptor();
    return &descriptor;
}
