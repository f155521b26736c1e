#include "GlowOverlay.h"
#include "ThreadCpuClock.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

namespace
{
    constexpr int windowSize = 400; // the editor window, pixels

    /** The editor's dark device picture, whose alpha masks the glow. */
    juce::Image darkDeviceFace()
    {
        return juce::ImageCache::getFromMemory (BinaryData::background_dark_png,
                                                BinaryData::background_dark_pngSize);
    }

    /** The overlay as the open editor has it: full window, device mask, both glows lit, the pointer
        glow over the margin. The first paint, which builds the mask, is done here. */
    struct LitOverlay
    {
        LitOverlay()
        {
            overlay.setBounds (0, 0, windowSize, windowSize);
            overlay.maskSource = darkDeviceFace();
            overlay.maskValid = false;
            overlay.centreLevel = overlay.maxIntensity;
            overlay.pointerLevel = overlay.pointerIntensity;
            overlay.glowCentre = { 0.85f, 0.2f };

            juce::Graphics g (target);
            overlay.paintEntireComponent (g, false);
        }

        GlowOverlay overlay;
        juce::Image target { juce::Image::ARGB, windowSize, windowSize, true, juce::SoftwareImageType() };
    };

    /**
        Times `work` and `baseline` alternately, once each per iteration, so both see the same
        conditions, and reports their mean CPU times in microseconds and their ratio as counters.
    */
    template <typename Work, typename Baseline>
    void timeAgainstBaseline (benchmark::State& state, const char* workName, Work&& work, Baseline&& baseline)
    {
        double workTime = 0.0, baselineTime = 0.0;

        for (auto _ : state)
        {
            const auto start = threadCpuMicroseconds();
            work();
            const auto between = threadCpuMicroseconds();
            baseline();
            workTime += between - start;
            baselineTime += threadCpuMicroseconds() - between;
        }

        const auto iterations = static_cast<double> (state.iterations());
        state.counters[workName] = workTime / iterations;
        state.counters["image_draw_us"] = baselineTime / iterations;
        state.counters["ratio"] = workTime / baselineTime;
    }

    /** The baseline: one 400 x 400 ARGB image (a copy of a lit glow picture) drawn onto the window. */
    struct ImageDraw
    {
        explicit ImageDraw (const juce::Image& glowPicture) : picture (glowPicture.createCopy()) {}

        void operator()()
        {
            juce::Graphics g (target);
            g.drawImageAt (picture, 0, 0);
        }

        juce::Image picture;
        juce::Image target { juce::Image::ARGB, windowSize, windowSize, true, juce::SoftwareImageType() };
    };
} // namespace

/** One frame of the overlay at 30 Hz while the centre glow breathes: its level differs from the
    last frame's, so both glows are worked out again under the cached mask and the picture drawn. */
static void GlowOverlayFrame (benchmark::State& state)
{
    LitOverlay lit;
    ImageDraw imageDraw (lit.overlay.glowImage);
    auto frame = 0;

    timeAgainstBaseline (
        state, "frame_us",
        [&]
        {
            lit.overlay.centreLevel = lit.overlay.maxIntensity * (++frame % 2 == 0 ? 1.0f : 0.9f);
            juce::Graphics g (lit.target);
            lit.overlay.paintEntireComponent (g, false);
        },
        imageDraw);
}
BENCHMARK (GlowOverlayFrame)->Unit (benchmark::kMicrosecond);

/** A frame in which neither glow has changed since the last (at rest: no signal, the pointer
    glow settled): the kept picture is drawn as it is. */
static void GlowOverlayFrameUnchanged (benchmark::State& state)
{
    LitOverlay lit;
    ImageDraw imageDraw (lit.overlay.glowImage);

    timeAgainstBaseline (
        state, "frame_us",
        [&]
        {
            juce::Graphics g (lit.target);
            lit.overlay.paintEntireComponent (g, false);
        },
        imageDraw);
}
BENCHMARK (GlowOverlayFrameUnchanged)->Unit (benchmark::kMicrosecond);

/** The one-off cost of a frame that rebuilds the feathered mask (a new source or a new size). */
static void GlowOverlayFrameWithMaskBuild (benchmark::State& state)
{
    LitOverlay lit;
    ImageDraw imageDraw (lit.overlay.glowImage);

    timeAgainstBaseline (
        state, "frame_us",
        [&]
        {
            lit.overlay.maskValid = false;
            juce::Graphics g (lit.target);
            lit.overlay.paintEntireComponent (g, false);
        },
        imageDraw);
}
BENCHMARK (GlowOverlayFrameWithMaskBuild)->Unit (benchmark::kMicrosecond);
