/*
 * Scans the host's feature list once for the URID map and the options, then copies the options,
 * replacing integer values with pointers into this object's own storage. Only if at least one
 * option changed is a second feature list built, in which the options feature points at that copy.
 * The result starts as the host's list and is switched last, so each early return leaves the
 * host's list in place.
 */
#include "LV2IntegerOptions.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
    /** The value of an integer option stored in `size` bytes (4 or 8), clamped to 32 bits. */
    std::int32_t readClampedInteger (const void* value, std::uint32_t size) noexcept
    {
        if (size == sizeof (std::int32_t))
        {
            std::int32_t narrow = 0;
            std::memcpy (&narrow, value, sizeof (narrow));
            return narrow;
        }

        std::int64_t wide = 0;
        std::memcpy (&wide, value, sizeof (wide));
        constexpr auto lowest = (std::int64_t)std::numeric_limits<std::int32_t>::min();
        constexpr auto highest = (std::int64_t)std::numeric_limits<std::int32_t>::max();
        // A plain cast would keep only the low 32 bits: 4294967808 would become 512, whereas the
        // clamp gives 2147483647.
        return (std::int32_t)std::clamp (wide, lowest, highest);
    }
} // namespace

LV2IntegerOptions::LV2IntegerOptions (const LV2_Feature* const* hostFeatures) noexcept : result (hostFeatures)
{
    if (hostFeatures == nullptr)
        return;

    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* hostOptions = nullptr;
    std::size_t numFeatures = 0;

    for (; hostFeatures[numFeatures] != nullptr; ++numFeatures)
    {
        // Slot 63 is kept for the terminating null, so 63 features fit and a 64th ends the copy.
        if (numFeatures == maxFeatures - 1)
            return; // longer than the copy can hold: left to the framework as it is

        const auto* feature = hostFeatures[numFeatures];

        if (feature->URI == nullptr)
            continue;

        if (std::strcmp (feature->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> (feature->data);
        else if (std::strcmp (feature->URI, LV2_OPTIONS__options) == 0)
            hostOptions = static_cast<const LV2_Options_Option*> (feature->data);
    }

    if (map == nullptr || map->map == nullptr || hostOptions == nullptr)
        return;

    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto longType = map->map (map->handle, LV2_ATOM__Long);

    if (! copyOptions (hostOptions, intType, longType) || numRewritten == 0)
        return;

    optionsFeature = { LV2_OPTIONS__options, options };

    for (std::size_t i = 0; i < numFeatures; ++i)
    {
        const auto* feature = hostFeatures[i];
        const auto isOptions =
            feature->URI != nullptr && std::strcmp (feature->URI, LV2_OPTIONS__options) == 0;
        // If the host lists the options feature twice, the scan kept the last one's data, and both
        // entries now point at that one copy.
        features[i] = isOptions ? &optionsFeature : feature;
    }

    features[numFeatures] = nullptr;
    result = features;
}

bool LV2IntegerOptions::copyOptions (const LV2_Options_Option* hostOptions, LV2_URID intType,
                                     LV2_URID longType) noexcept
{
    // The list ends at the first option without a value, as the framework reads it.
    std::size_t count = 0;

    for (; hostOptions[count].value != nullptr; ++count)
    {
        if (count == maxOptions - 1)
        {
            // Options before this one may already have been counted; the zero keeps the count in
            // step with the host's list being passed on.
            numRewritten = 0;
            return false;
        }

        auto& option = options[count];
        option = hostOptions[count];

        // A URID of 0 means the map failed, so without the first test an option of type 0 would
        // match a failed mapping.
        const auto isInteger = option.type != 0 && (option.type == intType || option.type == longType);
        const auto isPlainWidth =
            option.size == sizeof (std::int32_t) || option.size == sizeof (std::int64_t);

        if (! isInteger || ! isPlainWidth)
            continue;

        if (option.type == intType && option.size == sizeof (std::int32_t))
            continue; // already what the framework reads

        values[count] = readClampedInteger (option.value, option.size);
        option.type = intType;
        option.size = sizeof (std::int32_t);
        // Each option has its own slot in values, at its own index, so the host's value is never
        // written to.
        option.value = &values[count];
        ++numRewritten;
    }

    options[count] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    return true;
}
