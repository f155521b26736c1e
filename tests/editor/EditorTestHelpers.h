#pragma once

#include "EditorInspector.h"
#include "PluginEditor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace editor_helpers
{
    using Picture = VASHORNAudioProcessorEditor::Picture;

    /** Stands in for the desktop and the browser, and lets a test swap any picture. */
    struct FakeSurroundings
    {
        VASHORNAudioProcessorEditor::Services services()
        {
            // The callbacks capture this object by address, so it must stay in place and outlive
            // whatever holds them. They read the fields on each call, so later changes to the
            // fields also take effect.
            VASHORNAudioProcessorEditor::Services s;
            s.loadPicture = [this] (Picture p)
            {
                // Presence in the map decides, not validity: a null image stored here is returned
                // as it is, without falling back to the embedded picture.
                if (const auto found = pictures.find (p); found != pictures.end())
                    return found->second;

                return VASHORNAudioProcessorEditor::loadEmbeddedPicture (p);
            };
            s.mouseScreenPosition = [this] { return mouseOnScreen; };
            s.openWebPage = [this] (const juce::URL& url) { openedPages.push_back (url.toString (true)); };
            return s;
        }

        /** Makes a picture fail to decode, as a damaged resource would. */
        void breakPicture (Picture p)
        {
            static const char notAPng[] = "this is not a PNG file";
            pictures[p] = juce::ImageCache::getFromMemory (notAPng, (int)sizeof (notAPng));
        }

        std::map<Picture, juce::Image> pictures;
        juce::Point<float> mouseOnScreen { -1000.0f, -1000.0f };
        std::vector<juce::String> openedPages;
    };

    /** A mouse event at a position in the editor, as the framework would deliver it. */
    inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        // The press position and time equal the current ones, so even an event sent as a drag
        // reports zero distance from its start.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, now, position, now, 1, false);
    }

    /** Counts the parameter changes a host would be told about, per parameter index. */
    struct ParameterChangeCounter : public juce::AudioProcessorListener
    {
        explicit ParameterChangeCounter (juce::AudioProcessor& p) : processor (p)
        {
            // Registration lasts for this object's lifetime, so the processor must outlive the
            // counter.
            processor.addListener (this);
        }
        ~ParameterChangeCounter() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            // Counts notifications whatever their value; a first one starts from zero.
            ++changes[index];
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        int total() const
        {
            auto sum = 0;
            for (const auto& [index, count] : changes)
                sum += count;
            return sum;
        }

        int of (const char* id) const
        {
            for (auto* parameter : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
                    withId != nullptr && withId->paramID == id)
                    if (const auto found = changes.find (parameter->getParameterIndex());
                        found != changes.end())
                        return found->second;

            // Reached for an unchanged parameter and for an unknown ID alike, so a mistyped ID
            // also reads as 0.
            return 0;
        }

        juce::AudioProcessor& processor;
        std::map<int, int> changes;
    };

    /** A processor and an editor on it, with the editor's timer stopped so that each test ticks it
        by hand. */
    class EditorFixture : public ::testing::Test
    {
    protected:
        // Must run before the inspection and mouse helpers, which dereference the editor.
        void openEditor()
        {
            editor = std::make_unique<VASHORNAudioProcessorEditor> (processor, surroundings.services());
            editor->stopTimer();
        }

        EditorInspector inspect() { return EditorInspector (*editor); }

        // Each event also puts the pointer there, as a real one is (the editor has no window, so
        // its screen position is its own).
        void move (float x, float y) { editor->mouseMove (pointerAt (x, y)); }
        void press (float x, float y) { editor->mouseDown (pointerAt (x, y)); }
        void drag (float x, float y) { editor->mouseDrag (pointerAt (x, y)); }
        void release (float x, float y) { editor->mouseUp (pointerAt (x, y)); }

        juce::MouseEvent pointerAt (float x, float y)
        {
            surroundings.mouseOnScreen = { x, y };
            return mouseAt (*editor, { x, y });
        }

        float parameter (const char* id) { return testing_helpers::parameterValue (processor, id); }
        void setParameter (const char* id, float value)
        {
            testing_helpers::setParameter (processor, id, value);
        }

        VASHORNAudioProcessor processor;
        FakeSurroundings surroundings;
        // Declared last so that it is destroyed first, while the processor and the captured
        // surroundings still exist.
        std::unique_ptr<VASHORNAudioProcessorEditor> editor;
    };
} // namespace editor_helpers
