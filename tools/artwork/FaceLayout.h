#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where each part of the pictured device sits, in pixels of the editor's 400 x 400 window.

    The editor paints the live parts of the controls at fixed window positions: the threshold
    handle image in a 63 x 63 box at x 98, moving with its centre between y 173 and 298; the knob
    pointer image at half size, rotated about (200, 204); the meter dots in (272, 158, 20, 140);
    the two pad buttons at (157, 276, 35, 27) and (210, 276, 35, 27); the logo link in x 180..219,
    y 31..95. The numbers below put the picture's slots, knob and pads under those. */
namespace FaceLayout
{
    constexpr float windowSize = 400.0f;

    // Image sizes in pixels, and how the editor scales them into the window.
    constexpr int lightFaceSize = 826; // stretched over the window, 400/826
    constexpr int darkFaceSize = 326;  // the glow mask, 1:1 with its corner at (37, 37)
    constexpr float darkFaceOrigin = 37.0f;
    constexpr int pointerImageSize = 234;         // drawn at half size
    constexpr int handleImageSize = 127;          // drawn into a 63 x 63 box
    constexpr float handleScale = 63.0f / 127.0f; // image pixels to window pixels

    // Device body: a rounded square inside the dark face's 326 x 326 area.
    inline const juce::Rectangle<float> body { 44.0f, 44.0f, 312.0f, 312.0f };
    constexpr float bodyCornerRadius = 56.0f;
    constexpr float bodyBevelWidth = 5.0f;

    // Knob: the pointer turns about the pointer image's centre, which lands on (200, 204).
    inline const juce::Point<float> knobCentre { 200.0f, 204.0f };
    constexpr float knobCapRadius = 39.0f;
    constexpr float knobWellRadius = 44.0f;
    constexpr float dialTickInnerRadius = 48.0f;
    constexpr float dialTickOuterRadius = 51.5f;

    // Pointer direction at the pointer image's rest rotation, in radians clockwise from straight
    // up. The editor turns the image by 1 to 261 degrees, so the middle of the travel (131
    // degrees) points straight up and the ends sit symmetrically below left and below right.
    constexpr float pointerRestAngle = -131.0f * juce::MathConstants<float>::pi / 180.0f;
    constexpr float pointerTravelStart = 1.0f * juce::MathConstants<float>::pi / 180.0f;
    constexpr float pointerTravel = 260.0f * juce::MathConstants<float>::pi / 180.0f;

    // Pointer stroke in the pointer image's pixels, along the rest direction from its centre.
    constexpr float pointerStrokeInner = 40.0f;
    constexpr float pointerStrokeOuter = 70.0f;
    constexpr float pointerStrokeWidth = 9.0f;

    // Sphere of the threshold handle, in the handle image's pixels (upper left of the frame;
    // the warm halo spills to the lower right).
    inline const juce::Point<float> sphereCentreInHandle { 58.0f, 58.0f };
    constexpr float sphereRadiusInHandle = 30.0f;

    // The handle box's top edge as the editor truncates it, at the ends of the threshold range.
    constexpr float handleBoxLeft = 98.0f;
    constexpr float handleBoxTopAtMaximum = 141.0f;
    constexpr float handleBoxTopAtMinimum = 266.0f;

    /** Sphere centre in the window for a handle box whose top edge is at boxTop. */
    inline juce::Point<float> sphereCentreInWindow (float boxTop)
    {
        return { handleBoxLeft + sphereCentreInHandle.x * handleScale,
                 boxTop + sphereCentreInHandle.y * handleScale };
    }

    // Threshold slot: a recessed channel under the sphere's path.
    constexpr float thresholdSlotWidth = 22.0f;
    constexpr float thresholdSlotTop = 150.0f;
    constexpr float thresholdSlotBottom = 313.0f;

    inline juce::Rectangle<float> thresholdSlot()
    {
        const auto x = sphereCentreInWindow (handleBoxTopAtMaximum).x;
        return { x - thresholdSlotWidth * 0.5f, thresholdSlotTop, thresholdSlotWidth,
                 thresholdSlotBottom - thresholdSlotTop };
    }

    // Meter: twenty 4-pixel dots centred at x 282, tops at y 158 + 7 i.
    inline const juce::Rectangle<float> meterArea { 272.0f, 158.0f, 20.0f, 140.0f };
    inline const juce::Rectangle<float> meterSlot { 271.0f, 149.0f, 22.0f, 155.0f };

    // Pads under the two buttons; the pressed highlight is a pill 1.75 px below the top.
    inline const juce::Rectangle<float> presetPad { 157.0f, 277.75f, 35.0f, 25.5f };
    inline const juce::Rectangle<float> modePad { 210.0f, 277.75f, 35.0f, 25.5f };

    // Logo disc, inside the link's area (x 180..219, y 31..95), and the product name under it.
    inline const juce::Point<float> logoCentre { 200.0f, 68.0f };
    constexpr float logoRadius = 17.0f;
    inline const juce::Rectangle<float> nameArea { 120.0f, 93.0f, 160.0f, 18.0f };

    // Captions (centre of each line of text).
    constexpr float captionHeight = 7.0f;
    constexpr float slotCaptionY = 325.0f;
    constexpr float padCaptionY = 313.0f;
    constexpr float hertzCaptionY = 262.0f;
} // namespace FaceLayout
