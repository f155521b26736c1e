#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

/** Deterministic test material, generated rather than recorded. */
namespace test_signals
{
    constexpr double twoPi = 6.28318530717958647692;

    /** A small, fast, repeatable noise source (xorshift32), uniform in [-1, 1). */
    class Noise
    {
    public:
        explicit Noise (std::uint32_t seed) : state (seed != 0 ? seed : 1u) {}

        float next() noexcept
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<float> (state) / 2147483648.0f - 1.0f;
        }

    private:
        std::uint32_t state;
    };

    /**
        Speech-like material: a voiced tone with harmonics of a gliding 110-160 Hz fundamental,
        shaped into four syllables a second, and sibilant bursts of high-passed noise (80 ms each,
        every 400 ms, peaking 6-10 kHz) laid over it. Peaks stay below full scale.
    */
    inline std::vector<float> speechLike (double sampleRate, int numSamples, std::uint32_t seed = 1)
    {
        std::vector<float> out (static_cast<size_t> (numSamples));
        Noise noise (seed);
        double phase = 0.0;
        float previousNoise = 0.0f, smoothedBurst = 0.0f;

        for (auto n = 0; n < numSamples; ++n)
        {
            const auto t = n / sampleRate;
            const auto f0 = 135.0 + 25.0 * std::sin (twoPi * 0.7 * t);
            phase += twoPi * f0 / sampleRate;

            auto voiced = 0.0;
            for (auto h = 1; h <= 12; ++h)
                voiced += std::sin (h * phase) / h;

            const auto syllable = 0.5 - 0.5 * std::cos (twoPi * 4.0 * t);

            // A double first difference tilts white noise upwards by 12 dB per octave.
            const auto white = noise.next();
            const auto hiss = white - previousNoise;
            previousNoise = white;
            const auto burstOn = std::fmod (t, 0.4) < 0.08 ? 1.0f : 0.0f;
            smoothedBurst += 0.01f * (burstOn - smoothedBurst);

            out[static_cast<size_t> (n)] =
                static_cast<float> (0.25 * syllable * voiced) + 0.3f * smoothedBurst * hiss;
        }

        return out;
    }

    /** A logarithmic sine sweep between two frequencies in Hz, at an amplitude. */
    inline std::vector<float> sweep (double sampleRate, int numSamples, double fromHz, double toHz,
                                     float amplitude)
    {
        std::vector<float> out (static_cast<size_t> (numSamples));
        const auto duration = numSamples / sampleRate;
        const auto k = std::log (toHz / fromHz);
        for (auto n = 0; n < numSamples; ++n)
        {
            const auto t = n / sampleRate;
            const auto phase = twoPi * fromHz * duration / k * (std::exp (t / duration * k) - 1.0);
            out[static_cast<size_t> (n)] = amplitude * static_cast<float> (std::sin (phase));
        }
        return out;
    }
} // namespace test_signals
