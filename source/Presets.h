#pragma once

#include <array>
#include <string_view>

/** One built-in preset: a crossover frequency and a threshold that suit a kind of voice. */
struct Preset
{
    std::string_view name;
    float frequencyHz; // the "frequency" parameter, in Hz
    float thresholdDb; // the "threshold" parameter, in dB
};

/** The four built-in presets, in the order the editor's preset button cycles through them. Every
    value lies inside its parameter's range and on its interval. A preset sets only frequency and
    threshold; the other parameters keep their values. */
inline constexpr std::array<Preset, 4> presets { {
    { "LM", 6700.0f, -44.0f },
    { "L", 5500.0f, -40.0f },
    { "H", 12000.0f, -42.0f },
    { "HM", 7500.0f, -43.0f },
} };

/** Index of the preset with a name, or -1 when there is none. */
constexpr int findPreset (std::string_view name) noexcept
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return static_cast<int> (i);

    return -1;
}
