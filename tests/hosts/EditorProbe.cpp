/*
    EditorProbe: reads what the editor showed and what its host saved, for the editor's tests in a
    real X display (in the Standalone, in jalv and in Ardour).

    usage:
      EditorProbe screenshot SHOT.png WINDOW_X WINDOW_Y WINDOW_WIDTH WINDOW_HEIGHT [EDITOR_WIDTH]
          Finds the editor inside the window's area of the screenshot by matching the device face,
          checks the colours of the body, knob, pads and slots, and prints the editor's origin and
          the values its controls show: the frequency of the knob's pointer and the threshold of
          the handle (with the handle's centre line):
              editor X Y
              face-match SHARE
              pointer-frequency HZ
              handle-threshold DB
              handle-y PX
          The editor is 400 x 400 unless EDITOR_WIDTH says that the host widened it: it then
          stretches its face to the width and paints its controls where they would be at 400.
      EditorProbe readout SHOT.png EDITOR_X EDITOR_Y EDITOR_WIDTH knob|threshold POINTER_X POINTER_Y
          Reads the text of the readout that the editor at EDITOR_X, EDITOR_Y shows while the
          pointer hovers at POINTER_X, POINTER_Y (in the editor) over the knob or the threshold
          handle ("none" when no readout is there), and prints it with how well it matched (mean
          difference per colour channel, 0 to 255) and how much worse the next best text did:
              readout TEXT
              readout-difference D
              readout-margin D
      EditorProbe state SETTINGS_FILE | STATE.ttl
          Decodes the plug-in state that the Standalone saved in its settings file, or that an LV2
          host saved in a state folder, restores it into a processor, and prints each parameter's
          value in its own units, one per line, e.g.
              frequency HZ
      EditorProbe ardour-state SESSION.ardour TRACK
          The same for the plug-in on the track named TRACK in an Ardour session: the state the
          VST3 saved (held in the session file) or the LV2 saved (in the session's plugins folder).
          Then, prefixed with "ardour ", the values Ardour itself stored next to it: a VST3's
          controls, converted into the parameters' units, or an LV2's control ports.

    The values the controls show and the readouts' texts are found by painting an editor of the
    plug-in's own here, with each candidate value, and keeping the value whose painting the
    screenshot matches best: the probe follows the editor's drawing and needs no figures of its own
    about the pictures.

    Each command exits with 0 when its checks pass and 1 otherwise, naming each failure.
*/

#include "PluginEditor.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

namespace
{
    constexpr int editorSize = 400;

    int fail (const juce::String& message)
    {
        std::cerr << "EditorProbe: " << message << "\n";
        return 1;
    }

    float luminance (juce::Colour c)
    {
        return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
    }

    /** The window as the editor paints its ground and face, before any live part: the face
        stretched over the editor's width. */
    juce::Image expectedFace (int width)
    {
        juce::Image face (juce::Image::RGB, width, editorSize, true);
        juce::Graphics g (face);
        g.fillAll (juce::Colours::white);
        g.drawImage (VASHORNAudioProcessorEditor::loadEmbeddedPicture (
                         VASHORNAudioProcessorEditor::Picture::background),
                     { 0.0f, 0.0f, (float)width, (float)editorSize });
        return face;
    }

    /** Body pixels that show the face itself: inside the rounded body, away from the parts the
        editor paints or places over it (handle, knob, pads, meter, readouts). Those sit where they
        would at 400 pixels; the face's own pictures of them move with its stretch, so both places
        are left out. */
    bool isStillFace (int x, int y, int width)
    {
        static const juce::Rectangle<int> liveParts[] = {
            { 95, 130, 70, 200 },   // threshold handle and its readout
            { 145, 130, 110, 125 }, // knob, pointer and its readout
            { 155, 274, 92, 32 },   // pads
            { 270, 156, 24, 144 },  // meter dots
        };

        const auto stretch = (float)width / (float)editorSize;
        juce::Path body;
        body.addRoundedRectangle (48.0f * stretch, 48.0f, 304.0f * stretch, 304.0f, 52.0f);

        if (! body.contains ((float)x + 0.5f, (float)y + 0.5f))
            return false;

        for (const auto& part : liveParts)
        {
            const auto stretched = part.withX (juce::roundToInt ((float)part.getX() * stretch))
                                       .withWidth (juce::roundToInt ((float)part.getWidth() * stretch));
            if (part.contains (x, y) || stretched.contains (x, y))
                return false;
        }

        return true;
    }

    /** Share of the face's own pixels that the screenshot shows within a small tolerance, with the
        editor's corner at `origin`. Every `step`-th pixel is compared. */
    double faceMatch (const juce::Image& shot, const juce::Image& face, juce::Point<int> origin, int step)
    {
        int compared = 0, matching = 0;

        for (auto y = 0; y < face.getHeight(); y += step)
            for (auto x = 0; x < face.getWidth(); x += step)
                if (isStillFace (x, y, face.getWidth()))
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

    /** Mean difference per colour channel (0 to 255) between the screenshot, with the editor's
        corner at `origin`, and a painting of the editor's `area`. */
    double meanDifference (const juce::Image& shot, juce::Point<int> origin, const juce::Image& painted,
                           juce::Rectangle<int> area)
    {
        double sum = 0.0;

        for (auto y = 0; y < area.getHeight(); ++y)
            for (auto x = 0; x < area.getWidth(); ++x)
            {
                const auto a = shot.getPixelAt (origin.x + area.getX() + x, origin.y + area.getY() + y);
                const auto b = painted.getPixelAt (x, y);
                sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                       + std::abs (a.getBlue() - b.getBlue());
            }

        return area.isEmpty() ? std::numeric_limits<double>::max()
                              : sum / (3.0 * area.getWidth() * area.getHeight());
    }

    /** An editor of the plug-in's own, off screen and with its timer stopped, painted for chosen
        parameter values and pointer positions: what the editor in a host shows for them. */
    class ReferenceEditor
    {
    public:
        explicit ReferenceEditor (int width)
        {
            VASHORNAudioProcessorEditor::Services services;
            services.mouseScreenPosition = [this] { return mouse; };
            services.openWebPage = [] (const juce::URL&) {};
            editor = std::make_unique<VASHORNAudioProcessorEditor> (processor, std::move (services));
            editor->stopTimer();
            editor->setSize (width, editorSize);
            tick (40); // past the opening sweep
        }

        void set (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        /** The pointer at `position` in the editor, as a real move there delivers it, then one
            timer tick, which places the readouts. */
        void hover (juce::Point<float> position)
        {
            mouse = position;
            const auto now = juce::Time::getCurrentTime();
            editor->mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                                 {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f,
                                                 0.0f, 0.0f, editor.get(), editor.get(), now, position, now,
                                                 1, false));
            tick (1);
        }

        juce::Image paint (juce::Rectangle<int> area)
        {
            return editor->createComponentSnapshot (area, true, 1.0f);
        }

        /** The readout the editor shows: the text and box of its visible readout label. */
        const juce::Label* shownReadout() const
        {
            for (auto* child : editor->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
                    return label;

            return nullptr;
        }

    private:
        void tick (int ticks)
        {
            for (auto i = 0; i < ticks; ++i)
                editor->timerCallback();
        }

        VASHORNAudioProcessor processor;
        juce::Point<float> mouse { -1000.0f, -1000.0f };
        std::unique_ptr<VASHORNAudioProcessorEditor> editor;
    };

    /** The value in [start, end] whose painting of `area` the screenshot matches best: every
        `coarse` step first, then every `fine` step around the best of those. */
    float bestMatchingValue (ReferenceEditor& reference, const char* id, float start, float end, float coarse,
                             float fine, const juce::Image& shot, juce::Point<int> origin,
                             juce::Rectangle<int> area)
    {
        auto best = start;
        auto bestDifference = std::numeric_limits<double>::max();

        const auto search = [&] (float from, float to, float step)
        {
            for (auto value = from; value <= to + step * 0.5f; value += step)
            {
                reference.set (id, juce::jlimit (start, end, value));
                if (const auto d = meanDifference (shot, origin, reference.paint (area), area);
                    d < bestDifference)
                {
                    bestDifference = d;
                    best = juce::jlimit (start, end, value);
                }
            }
        };

        search (start, end, coarse);
        search (best - coarse, best + coarse, fine);
        return best;
    }

    // Where the handle and the knob's pointer are painted, in the editor: the handle's column down
    // the whole track, and the knob cap inside its ring.
    const juce::Rectangle<int> handleArea { 100, 135, 50, 200 };
    const juce::Rectangle<int> knobCapArea { 162, 166, 76, 76 };

    int probeScreenshot (const juce::File& file, juce::Rectangle<int> window, int editorWidth)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (file);
        if (! shot.isValid())
            return fail ("cannot read the screenshot " + file.getFullPathName());

        // The editor fills the window below its title bar and any notice: search the window's area.
        const auto face = expectedFace (editorWidth);
        auto best = window.getPosition();
        auto bestMatch = -1.0;

        for (auto y = window.getY(); y <= window.getBottom() - editorSize; ++y)
            for (auto x = window.getX(); x <= window.getRight() - editorWidth; ++x)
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

        // Points of the face's own pictures, which stretch with it. The knob cap is checked where
        // the pointer never goes: the centre, and straight below it; the threshold slot at its top
        // end, above the handle at the range's top.
        const ColourCheck checks[] = {
            { "body below the name", 200, 130, true }, { "knob cap, centre", 200, 204, true },
            { "knob cap, bottom", 200, 230, true },    { "preset pad", 162, 290, false },
            { "filter-mode pad", 240, 290, false },    { "threshold slot", 127, 152, false },
            { "attenuation slot", 282, 300, false },   { "logo", 190, 58, false },
        };

        const auto stretch = (float)editorWidth / (float)editorSize;
        for (const auto& check : checks)
        {
            const auto x = juce::roundToInt ((float)check.x * stretch);
            const auto lum = luminance (shot.getPixelAt (best.x + x, best.y + check.y));
            if (check.light ? lum < 180.0f : lum > 110.0f)
                failures += fail (juce::String (check.what) + " has luminance " + juce::String (lum, 0));
        }

        ReferenceEditor reference (editorWidth);
        const auto hz = bestMatchingValue (reference, ParameterIDs::frequency, 1000.0f, 20000.0f, 100.0f,
                                           10.0f, shot, best, knobCapArea);
        const auto db = bestMatchingValue (reference, ParameterIDs::threshold, -80.0f, -10.0f, 1.0f, 0.1f,
                                           shot, best, handleArea);

        // The handle's centre line, as the editor places it on its track (-10 dB at 173 px, -80 dB
        // at 298 px).
        const auto handleY = 298.0f - (db + 80.0f) / 70.0f * 125.0f;

        std::cout << "pointer-frequency " << juce::roundToInt (hz) << "\n"
                  << "handle-threshold " << juce::String (db, 1) << "\n"
                  << "handle-y " << juce::String (handleY, 1) << "\n";
        return failures == 0 ? 0 : 1;
    }

    constexpr double noReadoutDifference = 10.0; // mean difference per channel, 0 to 255

    int probeReadout (const juce::File& file, juce::Point<int> origin, int editorWidth,
                      const juce::String& control, juce::Point<float> pointer)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (file);
        if (! shot.isValid())
            return fail ("cannot read the screenshot " + file.getFullPathName());

        // Every text the readout can show: the knob's in tenths of a kHz, the threshold's in
        // tenths of a dB; each painted by the editor with the value that gives it, where the
        // editor places it.
        const auto knob = control == "knob";
        const auto* id = knob ? ParameterIDs::frequency : ParameterIDs::threshold;
        const auto start = knob ? 1000.0f : -80.0f, end = knob ? 20000.0f : -10.0f,
                   step = knob ? 100.0f : 0.1f;

        ReferenceEditor reference (editorWidth);
        juce::String bestText;
        auto best = std::numeric_limits<double>::max(), secondBest = best;

        for (auto i = 0; start + (float)i * step <= end + step * 0.5f; ++i)
        {
            reference.set (id, juce::jmin (end, start + (float)i * step));
            reference.hover (pointer);
            const auto* readout = reference.shownReadout();
            if (readout == nullptr)
                return fail ("the editor shows no readout with the pointer at " + pointer.toString());

            const auto d =
                meanDifference (shot, origin, reference.paint (readout->getBounds()), readout->getBounds());
            if (d < best)
            {
                secondBest = best;
                best = d;
                bestText = readout->getText();
            }
            else if (d < secondBest && readout->getText() != bestText)
            {
                secondBest = d;
            }
        }

        // A readout painted as the editor paints it matches within a fraction of a level; without
        // one, the face under the box differs by 90 or more.
        std::cout << "readout " << (best <= noReadoutDifference ? bestText : juce::String ("none")) << "\n"
                  << "readout-difference " << juce::String (best, 1) << "\n"
                  << "readout-margin " << juce::String (secondBest - best, 1) << "\n";
        return 0;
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

    /** The component state inside a VST3 preset stream as Ardour stores it (header "VST3",
        version, class ID, offset of the chunk list; the list "List", count, then ID, offset and
        size per chunk), without the framework's private data that the VST3 wrapper appends (its
        size as 64 bits, then "JUCEPrivateData", at the very end). Empty when it is not there. */
    juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& preset)
    {
        const auto* bytes = static_cast<const char*> (preset.getData());
        const auto size = (juce::int64)preset.getSize();
        const auto int64At = [&] (juce::int64 offset) {
            return offset + 8 <= size ? (juce::int64)juce::ByteOrder::littleEndianInt64 (bytes + offset) : -1;
        };

        if (size < 48 || std::memcmp (bytes, "VST3", 4) != 0)
            return {};

        const auto list = int64At (40);
        if (list < 48 || list + 8 > size || std::memcmp (bytes + list, "List", 4) != 0)
            return {};

        const auto count = (juce::int64)juce::ByteOrder::littleEndianInt (bytes + list + 4);
        for (juce::int64 i = 0; i < count && list + 8 + (i + 1) * 20 <= size; ++i)
        {
            const auto entry = list + 8 + i * 20;
            const auto offset = int64At (entry + 4), length = int64At (entry + 12);

            if (std::memcmp (bytes + entry, "Comp", 4) != 0 || offset < 0 || length < 0
                || offset + length > size)
                continue;

            juce::MemoryBlock state (bytes + offset, (size_t)length);
            const juce::String marker ("JUCEPrivateData");
            const auto markerSize = (juce::int64)marker.length();

            if (length >= markerSize + 16
                && std::memcmp (bytes + offset + length - markerSize, marker.toRawUTF8(), (size_t)markerSize)
                       == 0)
            {
                const auto privateSize = int64At (offset + length - markerSize - 8);
                const auto kept = length - markerSize - 8 - privateSize - 8;
                if (privateSize >= 0 && kept >= 0)
                    state.setSize ((size_t)kept);
            }

            return state;
        }

        return {};
    }

    void printParameters (VASHORNAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        // A state that does not restore leaves the defaults, which the caller's checks reject.
        processor.setStateInformation (state.getData(), (int)state.getSize());

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                std::cout << ranged->paramID << " "
                          << processor.parameters.getRawParameterValue (ranged->paramID)->load() << "\n";
    }

    int probeState (const juce::File& file)
    {
        const auto state = readSavedState (file);
        if (state.isEmpty())
            return fail ("no saved plug-in state in " + file.getFullPathName());

        VASHORNAudioProcessor processor;
        printParameters (processor, state);
        return 0;
    }

    int probeArdourState (const juce::File& session, const juce::String& trackName)
    {
        const auto xml = juce::XmlDocument::parse (session);
        if (xml == nullptr)
            return fail ("cannot read the Ardour session " + session.getFullPathName());

        const juce::XmlElement* insert = nullptr;
        if (auto* routes = xml->getChildByName ("Routes"))
            for (auto* route : routes->getChildWithTagNameIterator ("Route"))
                if (route->getStringAttribute ("name") == trackName)
                    for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
                        if (processor->getStringAttribute ("name") == "VASH ORN")
                            insert = processor;

        if (insert == nullptr)
            return fail ("the session has no track \"" + trackName + "\" with the plug-in on it");

        VASHORNAudioProcessor processor;
        const auto type = insert->getStringAttribute ("type");

        if (type == "vst3")
        {
            const auto* vst3 = insert->getChildByName ("vst3");
            const auto* chunk = vst3 != nullptr ? vst3->getChildByName ("chunk") : nullptr;
            juce::MemoryOutputStream preset;
            if (chunk == nullptr || ! juce::Base64::convertFromBase64 (preset, chunk->getAllSubText().trim()))
                return fail ("the VST3 on \"" + trackName + "\" has no saved state in the session");

            const auto state = vst3ComponentState (preset.getMemoryBlock());
            if (state.isEmpty())
                return fail ("the VST3 state on \"" + trackName + "\" holds no component state");

            printParameters (processor, state);

            // Ardour keeps each control's normalised value, numbered in the plug-in's own order.
            const auto& parameters = processor.getParameters();
            for (auto* control : insert->getChildWithTagNameIterator ("Controllable"))
            {
                const auto index = control->getIntAttribute ("parameter", -1);
                if (auto* ranged = juce::isPositiveAndBelow (index, parameters.size())
                                       ? dynamic_cast<juce::RangedAudioParameter*> (parameters[index])
                                       : nullptr)
                    std::cout << "ardour " << ranged->paramID << " "
                              << ranged->convertFrom0to1 ((float)control->getDoubleAttribute ("value"))
                              << "\n";
            }

            return 0;
        }

        if (type == "lv2")
        {
            const auto* lv2 = insert->getChildByName ("lv2");
            const auto stateDir = lv2 != nullptr ? lv2->getStringAttribute ("state-dir") : juce::String();
            const auto stateFile = session.getSiblingFile ("plugins")
                                       .getChildFile (insert->getStringAttribute ("id"))
                                       .getChildFile (stateDir)
                                       .getChildFile ("state.ttl");
            const auto state = stateDir.isNotEmpty() ? readSavedState (stateFile) : juce::MemoryBlock();
            if (state.isEmpty())
                return fail ("no saved LV2 state for \"" + trackName + "\" at "
                             + stateFile.getFullPathName());

            printParameters (processor, state);

            for (auto* port : lv2->getChildWithTagNameIterator ("Port"))
                if (processor.parameters.getParameter (port->getStringAttribute ("symbol")) != nullptr)
                    std::cout << "ardour " << port->getStringAttribute ("symbol") << " "
                              << (float)port->getDoubleAttribute ("value") << "\n";

            return 0;
        }

        return fail ("the plug-in on \"" + trackName + "\" is of a type this probe does not read: " + type);
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto file = [&] (int index)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (args[index]); };

    if ((args.size() == 6 || args.size() == 7) && args[0] == "screenshot")
        return probeScreenshot (
            file (1),
            { args[2].getIntValue(), args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue() },
            args.size() == 7 ? args[6].getIntValue() : editorSize);

    if (args.size() == 8 && args[0] == "readout" && (args[5] == "knob" || args[5] == "threshold"))
        return probeReadout (file (1), { args[2].getIntValue(), args[3].getIntValue() },
                             args[4].getIntValue(), args[5],
                             { args[6].getFloatValue(), args[7].getFloatValue() });

    if (args.size() == 2 && args[0] == "state")
        return probeState (file (1));

    if (args.size() == 3 && args[0] == "ardour-state")
        return probeArdourState (file (1), args[2]);

    std::cerr << "usage: EditorProbe screenshot SHOT.png X Y WIDTH HEIGHT [EDITOR_WIDTH]\n"
                 "       EditorProbe readout SHOT.png EDITOR_X EDITOR_Y EDITOR_WIDTH knob|threshold "
                 "POINTER_X POINTER_Y\n"
                 "       EditorProbe state SETTINGS_FILE|STATE.ttl\n"
                 "       EditorProbe ardour-state SESSION.ardour TRACK\n";
    return 2;
}
