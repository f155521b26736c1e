// The LV2 editor's changes, written to the control ports through the host, and what the plug-in
// makes of them when the host hands them back.

#include "PluginProcessor.h"
#include "lv2/LV2ControlPorts.h"
#include "lv2/LV2EditorPorts.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    /** A host: it owns the port buffers, records what the editor writes, and passes each write on
        to its buffer at once (as Ardour does) or a run later than it could, when the editor may
        have moved the parameter on (a drag moves it every few milliseconds). */
    struct FakeHost
    {
        FakeHost()
        {
            processor.enableAllBuses();
            ports = std::make_unique<LV2ControlPorts> (processor);

            for (std::size_t i = 0; i < LV2ControlPorts::numPorts; ++i)
            {
                auto* parameter = ports->getParameter (i);
                buffers[i] = parameter->convertFrom0to1 (parameter->getDefaultValue());
                ports->connect (ports->getFirstIndex() + static_cast<std::uint32_t> (i), &buffers[i]);
            }
        }

        static void write (LV2UI_Controller controller, uint32_t portIndex, uint32_t size, uint32_t protocol,
                           const void* buffer)
        {
            auto& host = *static_cast<FakeHost*> (controller);
            ASSERT_EQ (protocol, 0u);
            ASSERT_EQ (size, sizeof (float));
            const auto value = *static_cast<const float*> (buffer);
            host.written.emplace_back (portIndex, value);

            if (host.passesOnLate)
                host.held.emplace_back (portIndex, value);
            else
                host.buffers[portIndex - host.ports->getFirstIndex()] = value;
        }

        /** One run: the writes held back since the run before this one reach the buffers, then
            the plug-in reads the ports. */
        void run()
        {
            for (const auto& [index, value] : due)
                buffers[index - ports->getFirstIndex()] = value;

            due = std::exchange (held, {});
            ports->applyChanges();
        }

        std::unique_ptr<LV2EditorPorts> openEditor()
        {
            auto editor = std::make_unique<LV2EditorPorts> (*ports, write, this);
            idle();
            return editor;
        }

        /** The host's idle call on its UI thread, where the editor's message loop runs. */
        static void idle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

        /** Sets a parameter, as the editor does: on the UI thread (the test's), which then idles. */
        void edit (const char* id, float value)
        {
            set (id, value);
            idle();
        }

        void set (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        float parameter (const char* id)
        {
            const auto* parameter = processor.parameters.getParameter (id);
            return parameter->convertFrom0to1 (parameter->getValue());
        }

        std::uint32_t portIndex (const char* id) const
        {
            for (std::size_t i = 0; i < LV2ControlPorts::numPorts; ++i)
                if (std::string (LV2ControlPorts::parameterIds[i]) == id)
                    return ports->getFirstIndex() + static_cast<std::uint32_t> (i);

            ADD_FAILURE() << "no port " << id;
            return 0;
        }

        VASHORNAudioProcessor processor;
        std::unique_ptr<LV2ControlPorts> ports;
        std::array<float, LV2ControlPorts::numPorts> buffers {};
        bool passesOnLate = false;
        std::vector<std::pair<std::uint32_t, float>> written;
        std::vector<std::pair<std::uint32_t, float>> held, due;
    };

    using Writes = std::vector<std::pair<std::uint32_t, float>>;
} // namespace

TEST (LV2EditorPorts, AnOpenedEditorWritesEveryValueThenEachChangeInThePortsUnits)
{
    FakeHost host;
    host.set (ParameterIDs::threshold, -50.0f); // a state restored before the editor opened

    const auto editor = host.openEditor();
    ASSERT_EQ (host.written.size(), LV2ControlPorts::numPorts);
    EXPECT_EQ (host.written[0], std::make_pair (host.portIndex (ParameterIDs::threshold), -50.0f));
    EXPECT_EQ (host.written[1], std::make_pair (host.portIndex (ParameterIDs::frequency), 12000.0f));

    host.written.clear();
    host.edit (ParameterIDs::attack, 15.5f);
    host.edit (ParameterIDs::bypass, 1.0f);
    host.edit (ParameterIDs::filterMode, 1.0f);

    // Each value exactly as the parameter holds it, which the port's own value must equal.
    const auto attack = host.parameter (ParameterIDs::attack);
    EXPECT_NEAR (attack, 15.5f, 0.01f);
    EXPECT_EQ (host.written, (Writes { { host.portIndex (ParameterIDs::attack), attack },
                                       { host.portIndex (ParameterIDs::bypass), 1.0f },
                                       { host.portIndex (ParameterIDs::filterMode), 1.0f } }));

    // The run that sees them in the ports leaves the parameters as the editor set them.
    host.run();
    EXPECT_EQ (host.parameter (ParameterIDs::attack), attack);
    EXPECT_EQ (host.parameter (ParameterIDs::bypass), 1.0f);
    EXPECT_EQ (host.parameter (ParameterIDs::filterMode), 1.0f);
}

TEST (LV2EditorPorts, ChangesOnOtherThreadsAreLeftToTheHost)
{
    FakeHost host;
    const auto editor = host.openEditor();
    host.written.clear();

    // As the audio thread applies a port the host set.
    std::thread audio ([&host] { host.set (ParameterIDs::ratio, 3.0f); });
    audio.join();
    FakeHost::idle();
    EXPECT_TRUE (host.written.empty());
}

TEST (LV2EditorPorts, AHostThatPassesTheWritesOnLateDoesNotDragTheParameterBack)
{
    FakeHost host;
    host.passesOnLate = true;
    const auto editor = host.openEditor();

    // A drag, a step a run: each run sees in the port the step the editor made a run before.
    for (auto hz = 6000.0f; hz <= 8000.0f; hz += 500.0f)
    {
        host.edit (ParameterIDs::frequency, hz);
        host.run();
        EXPECT_EQ (host.parameter (ParameterIDs::frequency), hz);
    }

    host.run();
    host.run();
    EXPECT_EQ (host.buffers[1], 8000.0f); // the host's port ends where the editor did
    EXPECT_EQ (host.parameter (ParameterIDs::frequency), 8000.0f);

    // The host's own change afterwards still reaches the parameter.
    host.buffers[1] = 9000.0f;
    host.run();
    EXPECT_EQ (host.parameter (ParameterIDs::frequency), 9000.0f);
}

TEST (LV2EditorPorts, AClosedEditorWritesNothing)
{
    FakeHost host;
    host.openEditor().reset();
    host.written.clear();
    host.edit (ParameterIDs::release, 200.0f);
    EXPECT_TRUE (host.written.empty());
}
