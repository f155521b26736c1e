// Renders the editor's four images into a folder (normally resources/), and the application
// icon at the sizes desktops ask for into its icons/ subfolder (icon-16.png ... icon-256.png; the
// packages install them, scripts/package.sh):
//
//     VashOrnArtwork <output folder> [<preview.png>]
//
// The optional preview is the 400 x 400 window as the editor composes it at the parameters'
// defaults, to check that handle, pointer and slots line up.

#include "ControlImages.h"
#include "DeviceFace.h"
#include "FaceLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }

    /** The window as the editor draws it: face stretched over 400 x 400, handle at -38 dB, pointer
        at 12000 Hz. */
    juce::Image composePreview (const juce::Image& face, const juce::Image& pointer,
                                const juce::Image& handle)
    {
        juce::Image window (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (window);
        g.drawImage (face, window.getBounds().toFloat());

        const auto thresholdProportion = (-38.0f + 80.0f) / 70.0f;
        const auto handleCentreY = 298.0f - 125.0f * thresholdProportion;
        g.drawImage (handle, 98, (int)(handleCentreY - 31.75f), 63, 63, 0, 0, handle.getWidth(),
                     handle.getHeight());

        const auto frequencyProportion = (12000.0f - 1000.0f) / 19000.0f;
        const auto angle = frequencyProportion * 4.537856f + 0.017453292f;
        g.drawImageTransformed (pointer, juce::AffineTransform::translation (-117.0f, -117.0f)
                                             .scaled (0.5f)
                                             .rotated (angle)
                                             .translated (200.0f, 204.0f));
        return window;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: VashOrnArtwork <output folder> [<preview.png>]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    const auto face = DeviceFace::renderLight();
    const auto pointer = ControlImages::renderPointer();
    const auto handle = ControlImages::renderHandle();
    const auto darkFace = DeviceFace::renderDark();

    auto ok = writePng (face, folder.getChildFile ("background.png"))
              && writePng (pointer, folder.getChildFile ("pointer.png"))
              && writePng (handle, folder.getChildFile ("handle.png"))
              && writePng (darkFace, folder.getChildFile ("background_dark.png"));

    const auto icons = folder.getChildFile ("icons");
    icons.createDirectory();

    for (auto size : { 16, 24, 32, 48, 64, 128, 256 })
        ok = ok
             && writePng (DeviceFace::renderIcon (size),
                          icons.getChildFile ("icon-" + juce::String (size) + ".png"));

    if (ok && argc > 2)
        ok = writePng (composePreview (face, pointer, handle),
                       juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    if (! ok)
    {
        std::cerr << "VashOrnArtwork: could not write the images\n";
        return 1;
    }

    return 0;
}
