/*
    EditorProbe: reads what the editor showed and what its host saved, for the editor's tests in a
    real X display (in the Standalone and in jalv).

    usage:
      EditorProbe screenshot SHOT.png WINDOW_X WINDOW_Y WINDOW_WIDTH WINDOW_HEIGHT
          Finds the 400 x 400 editor inside the window's area of the screenshot by matching the
          device face, checks the colours of the body, knob, pads and slots, and prints the
          editor's origin and the frequency that the knob's pointer shows:
              editor X Y
              face-match SHARE
              pointer-frequency HZ
      EditorProbe state SETTINGS_FILE | STATE.ttl
          Decodes the plug-in state that the Standalone saved in its settings file, or that an LV2
          host saved in a state folder, restores it into a processor, and prints each parameter's
          value in its own units, one per line, e.g.
              frequency HZ

    Each command exits with 0 when its checks pass and 1 otherwise, naming each failure.
*/

#include "PluginEditor.h"

#include <cmath>
#include <iostream>

namespace
{
    constexpr int editorSize = 400;
    constexpr double pi = 3.14159265358979323846;

    int fail (const juce::String& message)
    {
        std::cerr << "EditorProbe: " << message << "\n";
        return 1;
    }

    float luminance (juce::Colour c)
    {
        return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
    }

    /** The window as the editor paints its ground and face, before any live part. */
    juce::Image expectedFace()
    {
        juce::Image face (juce::Image::RGB, editorSize, editorSize, true);
        juce::Graphics g (face);
        g.fillAll (juce::Colours::white);
        g.drawImage (VASHORNAudioProcessorEditor::loadEmbeddedPicture (
                         VASHORNAudioProcessorEditor::Picture::background),
                     { 0.0f, 0.0f, (float)editorSize, (float)editorSize });
        return face;
    }

    /** Body pixels that show the face itself: inside the rounded body, away from the parts the
        editor paints or places over it (handle, knob, pads, meter, readouts). */
    bool isStillFace (int x, int y)
    {
        static const juce::Rectangle<int> liveParts[] = {
            { 95, 130, 70, 200 },   // threshold handle and its readout
            { 145, 130, 110, 125 }, // knob, pointer and its readout
            { 155, 274, 92, 32 },   // pads
            { 270, 156, 24, 144 },  // meter dots
        };

        juce::Path body;
        body.addRoundedRectangle (48.0f, 48.0f, 304.0f, 304.0f, 52.0f);

        if (! body.contains ((float)x + 0.5f, (float)y + 0.5f))
            return false;

        for (const auto& part : liveParts)
            if (part.contains (x, y))
                return false;

        return true;
    }

    /** Share of the face's own pixels that the screenshot shows within a small tolerance, with the
        editor's corner at `origin`. Every `step`-th pixel is compared. */
    double faceMatch (const juce::Image& shot, const juce::Image& face, juce::Point<int> origin, int step)
    {
        int compared = 0, matching = 0;

        for (auto y = 0; y < editorSize; y += step)
            for (auto x = 0; x < editorSize; x += step)
                if (isStillFace (x, y))
                {
                    const auto a = shot.getPixelAt (origin.x + x, origin.y + y);
                    const auto b = face.getPixelAt (x, y);
                    ++compared;
                    matching += (std::abs (a.getRed() - b.getRed()) <= 20
                                 && std::abs (a.getGreen() - b.getGreen()) <= 20
                                 && std::abs (a.getBlue() - b.getBlue()) <= 20)
                                    ? 1
                                    : 0;
                }

        return compared > 0 ? (double)matching / compared : 0.0;
    }

    /** The frequency the pointer shows: the direction of the dark stroke on the knob cap,
        clockwise from straight up, is -131 degrees at rest plus the editor's rotation of 1 to 261
        degrees over 1000 to 20000 Hz. */
    double pointerFrequency (const juce::Image& shot, juce::Point<int> origin)
    {
        double sumX = 0.0, sumY = 0.0;

        for (auto y = 160; y < 250; ++y)
            for (auto x = 155; x < 245; ++x)
            {
                const auto dx = x + 0.5 - 200.0;
                const auto dy = y + 0.5 - 204.0;
                const auto r = std::sqrt (dx * dx + dy * dy);
                const auto darkness = 110.0f - luminance (shot.getPixelAt (origin.x + x, origin.y + y));

                if (r >= 17.0 && r <= 36.0 && darkness > 0.0f)
                {
                    sumX += dx * darkness;
                    sumY += dy * darkness;
                }
            }

        const auto direction = std::atan2 (sumX, -sumY) * 180.0 / pi;
        const auto rotation = std::fmod (direction + 131.0 + 720.0, 360.0);
        return 1000.0 + (rotation - 1.0) / 260.0 * 19000.0;
    }

    int probeScreenshot (const juce::File& file, juce::Rectangle<int> window)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (file);
        if (! shot.isValid())
            return fail ("cannot read the screenshot " + file.getFullPathName());

        // The editor fills the window below its title bar and any notice: search the window's area.
        const auto face = expectedFace();
        auto best = window.getPosition();
        auto bestMatch = -1.0;

        for (auto y = window.getY(); y <= window.getBottom() - editorSize; ++y)
            for (auto x = window.getX(); x <= window.getRight() - editorSize; ++x)
                if (const auto match = faceMatch (shot, face, { x, y }, 8); match > bestMatch)
                {
                    bestMatch = match;
                    best = { x, y };
                }

        const auto match = faceMatch (shot, face, best, 1);
        std::cout << "editor " << best.x << " " << best.y << "\n"
                  << "face-match " << match << "\n";

        auto failures = 0;
        if (match < 0.9)
            failures +=
                fail ("the window does not show the device face (match " + juce::String (match, 3) + ")");

        struct ColourCheck
        {
            const char* what;
            int x, y;
            bool light; // lighter than 180 or darker than 110 (luminance)
        };

        // The knob cap is checked where the pointer never goes: the centre, and straight below it.
        const ColourCheck checks[] = {
            { "body below the name", 200, 130, true }, { "knob cap, centre", 200, 204, true },
            { "knob cap, bottom", 200, 230, true },    { "preset pad", 162, 290, false },
            { "filter-mode pad", 240, 290, false },    { "threshold slot", 127, 160, false },
            { "attenuation slot", 282, 300, false },   { "logo", 190, 58, false },
        };

        for (const auto& check : checks)
        {
            const auto lum = luminance (shot.getPixelAt (best.x + check.x, best.y + check.y));
            if (check.light ? lum < 180.0f : lum > 110.0f)
                failures += fail (juce::String (check.what) + " has luminance " + juce::String (lum, 0));
        }

        std::cout << "pointer-frequency " << juce::roundToInt (pointerFrequency (shot, best)) << "\n";
        return failures == 0 ? 0 : 1;
    }

    /** The plug-in state block in a Standalone settings file (XML, base64 under "filterState") or
        in an LV2 state folder's state.ttl (the wrapper's base64 string under ":StateString"). */
    juce::MemoryBlock readSavedState (const juce::File& file)
    {
        juce::MemoryBlock state;

        if (const auto settings = juce::XmlDocument::parse (file))
        {
            for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "filterState")
                    state.fromBase64Encoding (value->getStringAttribute ("val"));

            return state;
        }

        const auto turtle = file.loadFileAsString();
        const auto afterKey = turtle.fromFirstOccurrenceOf (":StateString>", false, false);
        const auto literal = afterKey.fromFirstOccurrenceOf ("\"", false, false).trimCharactersAtStart ("\"");
        state.fromBase64Encoding (literal.upToFirstOccurrenceOf ("\"", false, false));
        return state;
    }

    int probeState (const juce::File& file)
    {
        const auto state = readSavedState (file);
        if (state.isEmpty())
            return fail ("no saved plug-in state in " + file.getFullPathName());

        // A state that does not restore leaves the defaults, which the caller's checks reject.
        VASHORNAudioProcessor processor;
        processor.setStateInformation (state.getData(), (int)state.getSize());

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                std::cout << ranged->paramID << " "
                          << processor.parameters.getRawParameterValue (ranged->paramID)->load() << "\n";

        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 6 && args[0] == "screenshot")
        return probeScreenshot (
            juce::File::getCurrentWorkingDirectory().getChildFile (args[1]),
            { args[2].getIntValue(), args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue() });

    if (args.size() == 2 && args[0] == "state")
        return probeState (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    std::cerr << "usage: EditorProbe screenshot SHOT.png X Y WIDTH HEIGHT | EditorProbe state "
                 "SETTINGS_FILE|STATE.ttl\n";
    return 2;
}
