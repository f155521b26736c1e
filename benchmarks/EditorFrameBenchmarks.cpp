#include "EditorInspector.h"
#include "ReferencePainting.h"
#include "ThreadCpuClock.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    constexpr int windowSize = 400; // the editor window, pixels

    /**
        An open editor as a window shows it: the embedded pictures, the pointer away from the window
        (as scripts/editor-cpu.sh places it), past the opening sweep and swell with the pointer glow
        at its resting strength. Its timers are stopped and ticked by hand, all three per frame.
    */
    struct OpenEditor
    {
        explicit OpenEditor (bool signalPresent)
        {
            VASHORNAudioProcessorEditor::Services services;
            services.mouseScreenPosition = [] { return juce::Point<float> (-1000.0f, -1000.0f); };
            editor = std::make_unique<VASHORNAudioProcessorEditor> (processor, std::move (services));
            editor->stopTimer();
            inspect().overlay()->stopTimer();
            inspect().meter().stopTimer();

            // With signal the glow breathes and the meter shows a steady reduction.
            processor.signalPresent = signalPresent;
            meterReductionDb = signalPresent ? -6.5f : 0.0f;

            for (auto i = 0; i < 400; ++i)
                tick();
        }

        EditorInspector inspect() { return EditorInspector (*editor); }

        void tick()
        {
            auto editorState = inspect();
            editorState.tick();
            editorState.meter().gainReductionDb = meterReductionDb;
            editorState.meter().timerCallback();
            editorState.overlay()->timerCallback();
        }

        VASHORNAudioProcessor processor;
        std::unique_ptr<VASHORNAudioProcessorEditor> editor;
        float meterReductionDb = 0.0f;
    };

    /** The window's pixels: RGB like an X11 window of depth 24 (the Standalone under Xvfb, most
        desktops), or ARGB. */
    juce::Image makeWindowImage (const benchmark::State& state)
    {
        return juce::Image (state.range (0) == 0 ? juce::Image::RGB : juce::Image::ARGB, windowSize,
                            windowSize, true, juce::SoftwareImageType());
    }

    /**
        Times one frame as the editor paints it now and one as it was painted before, alternately in
        each iteration, with all timers ticked once before each pair (not timed). Reports their mean
        CPU times in microseconds and the ratio now / before.
    */
    void timeFrames (benchmark::State& state, bool signalPresent)
    {
        OpenEditor open (signalPresent);
        auto window = makeWindowImage (state);
        reference_painting::GlowPainter glowAsBefore;
        double nowTime = 0.0, beforeTime = 0.0;

        for (auto _ : state)
        {
            open.tick();

            const auto start = threadCpuMicroseconds();
            {
                juce::Graphics g (window);
                open.editor->paintEntireComponent (g, false);
            }
            const auto between = threadCpuMicroseconds();
            {
                juce::Graphics g (window);
                reference_painting::paintWindow (*open.editor, open.inspect().look(),
                                                 *open.inspect().overlay(), glowAsBefore, g);
            }
            nowTime += between - start;
            beforeTime += threadCpuMicroseconds() - between;
        }

        const auto iterations = static_cast<double> (state.iterations());
        state.counters["frame_us"] = nowTime / iterations;
        state.counters["frame_before_us"] = beforeTime / iterations;
        state.counters["ratio"] = nowTime / beforeTime;
    }
} // namespace

/** A frame of the open editor at rest: no signal, nothing moving, the pointer glow lit. */
static void EditorFrameAtRest (benchmark::State& state)
{
    timeFrames (state, false);
}
BENCHMARK (EditorFrameAtRest)->ArgName ("argb")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

/** A frame while signal is present: the centre glow breathes (its level moves every frame) and the
    meter is lit. */
static void EditorFrameBreathing (benchmark::State& state)
{
    timeFrames (state, true);
}
BENCHMARK (EditorFrameBreathing)->ArgName ("argb")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
