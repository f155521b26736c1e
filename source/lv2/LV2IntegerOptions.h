#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstddef>
#include <cstdint>

/**
    The features a host passes to the LV2 plug-in's instantiate, with every integer option given
    as a 32-bit atom:Int.

    Hosts disagree on how wide an integer option is: most send the block lengths as a 4-byte
    atom:Int, some (Audacity 3.2) as an 8-byte atom:Int, others as an atom:Long. The framework's
    LV2 wrapper reads the maximum block length only when the size matches the type exactly, and
    refuses to instantiate without it. This copy rewrites each atom:Int or atom:Long option of 4
    or 8 bytes as a 4-byte atom:Int, clamped to its range, and leaves every other option and
    feature as the host gave it.

    Everything lives inside the object: no allocation, and the host's arrays are read only up to
    fixed capacities. When the host's lists are longer than that, lack a URID map or options, or
    need no rewriting, get() returns the host's own features unchanged. Meant to live on the
    stack for the duration of one instantiate call; the rewritten options point into it.
*/
class LV2IntegerOptions
{
public:
    static constexpr std::size_t maxFeatures = 64; // including the terminating null
    static constexpr std::size_t maxOptions = 64;  // including the terminating empty option

    explicit LV2IntegerOptions (const LV2_Feature* const* hostFeatures) noexcept;

    LV2IntegerOptions (const LV2IntegerOptions&) = delete;
    LV2IntegerOptions& operator= (const LV2IntegerOptions&) = delete;

    /** The features to pass on: this object's rewritten copy, or the host's own. */
    const LV2_Feature* const* get() const noexcept { return result; }

    /** How many options were rewritten as 4-byte atom:Int. */
    int getNumRewritten() const noexcept { return numRewritten; }

private:
    bool copyOptions (const LV2_Options_Option* hostOptions, LV2_URID intType, LV2_URID longType) noexcept;

    const LV2_Feature* const* result = nullptr;
    int numRewritten = 0;

    LV2_Options_Option options[maxOptions] {};
    std::int32_t values[maxOptions] {};
    LV2_Feature optionsFeature {};
    const LV2_Feature* features[maxFeatures] {};
};
