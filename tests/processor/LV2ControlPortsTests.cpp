// The LV2 control ports: when a port's value reaches its parameter, and when it does not.

#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "lv2/LV2ControlPorts.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace
{
    /** A processor with its control ports, connected to buffers a host would own. */
    struct PortsFixture
    {
        // Every port starts out holding its parameter's default, so the first applyChanges() finds
        // nothing moved until a test writes to a buffer through port().
        PortsFixture()
        {
            // The buses are enabled before the ports are built and before any index is asked for,
            // because the index comes from the processor; the 9 expected below counts two inputs
            // and two outputs.
            processor.enableAllBuses();
            ports = std::make_unique<LV2ControlPorts> (processor);

            for (std::size_t i = 0; i < LV2ControlPorts::numPorts; ++i)
            {
                // getDefaultValue() is normalised to 0..1 while a port carries the parameter's own
                // units, hence the conversion: threshold's 0.6 becomes -38 dB.
                const auto* parameter = processor.parameters.getParameter (LV2ControlPorts::parameterIds[i]);
                values[i] =
                    parameter->convertFrom0to1 (parameter->getDefaultValue()); // as the port's default
                // The ports are given the address, not the number, so a later write to values[i]
                // is seen by the next applyChanges() without connecting again. With a first index
                // of 9, entry 2 is port 11.
                EXPECT_TRUE (ports->connect (firstIndex() + static_cast<std::uint32_t> (i), &values[i]));
            }
        }

        std::uint32_t firstIndex() const { return LV2ControlPorts::firstPortIndex (processor); }

        // Returns the buffer itself, so that a test can assign to it as a host would between two
        // runs.
        float& port (const char* id)
        {
            for (std::size_t i = 0; i < LV2ControlPorts::numPorts; ++i)
                if (std::string (LV2ControlPorts::parameterIds[i]) == id)
                    return values[i];

            // ADD_FAILURE() marks the test as failed but does not leave the function, so a valid
            // reference still has to be returned.
            ADD_FAILURE() << "no port " << id;
            return values[0];
        }

        // Reads the parameter back in its own units, so the expectations can be compared directly
        // with port values.
        float parameter (const char* id)
        {
            const auto* parameter = processor.parameters.getParameter (id);
            return parameter->convertFrom0to1 (parameter->getValue());
        }

        // Changes the parameter behind the ports' back: the port's buffer keeps its old value, as
        // it does when an editor moves a control.
        void setParameter (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // Declared before the ports that are built from it, so that it is destroyed after them.
        VASHORNAudioProcessor processor;
        std::unique_ptr<LV2ControlPorts> ports;
        std::array<float, LV2ControlPorts::numPorts> values {};
    };
} // namespace

TEST (LV2ControlPorts, FollowTheFrameworksPortsAndNameEveryParameter)
{
    PortsFixture fixture;

    // Two audio inputs, two outputs, then the framework's five other ports.
    EXPECT_EQ (fixture.firstIndex(), 9u);
    // The neighbours on both sides of the range are refused: with seven ports starting at 9, those
    // are indices 8 and 16.
    EXPECT_FALSE (fixture.ports->connect (fixture.firstIndex() - 1, nullptr));
    EXPECT_FALSE (fixture.ports->connect (fixture.firstIndex() + LV2ControlPorts::numPorts, nullptr));
    // One port for each parameter: a parameter added without a port of its own fails here.
    EXPECT_EQ (LV2ControlPorts::numPorts,
               static_cast<std::uint32_t> (fixture.processor.getParameters().size()));
}

TEST (LV2ControlPorts, PortsLeftAtTheirDefaultsLeaveTheParametersAlone)
{
    PortsFixture fixture;

    // Set by the editor or a patch:Set; the ports stay where the host put them.
    fixture.setParameter (ParameterIDs::threshold, -25.0f);
    fixture.setParameter (ParameterIDs::filterMode, 1.0f);

    // A port counts as moved against its own earlier value, not against the parameter. Were it
    // compared with the parameter, the first run would pull threshold from -25 back to the port's
    // -38. Further runs show that the difference does not build up into a change later.
    for (auto run = 0; run < 3; ++run)
        fixture.ports->applyChanges();

    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -25.0f);
    EXPECT_EQ (fixture.parameter (ParameterIDs::filterMode), 1.0f);
    EXPECT_EQ (fixture.parameter (ParameterIDs::frequency), 12000.0f);
}

TEST (LV2ControlPorts, AChangedPortSetsItsParameterInItsOwnUnits)
{
    // portValue goes into the host's buffer; expected is what the parameter then reads, after any
    // snapping, clamping or rounding.
    struct Case
    {
        const char* id;
        float portValue;
        float expected;
    };

    const Case cases[] = {
        { ParameterIDs::threshold, -40.0f, -40.0f },
        { ParameterIDs::frequency, 5500.0f, 5500.0f },
        { ParameterIDs::frequency, 12344.0f, 12340.0f }, // snapped to the parameter's 10 Hz steps
        { ParameterIDs::frequency, 50000.0f, 20000.0f }, // clamped to the range
        { ParameterIDs::attack, 0.0f, 0.1f },
        { ParameterIDs::release, 200.0f, 200.0f },
        { ParameterIDs::ratio, 3.0f, 3.0f },
        { ParameterIDs::bypass, 1.0f, 1.0f },
        { ParameterIDs::bypass, 0.25f, 1.0f }, // a toggle is on above 0
        { ParameterIDs::filterMode, 1.0f, 1.0f },
        { ParameterIDs::filterMode, 0.7f, 1.0f }, // rounded to the nearest mode
        { ParameterIDs::filterMode, 5.0f, 1.0f },
    };

    // A new fixture for each case puts the port back at its default. Each portValue in the table
    // differs from that default, even bypass at 0.25 against 0, so each one counts as a change.
    for (const auto& c : cases)
    {
        PortsFixture fixture;
        fixture.port (c.id) = c.portValue;
        fixture.ports->applyChanges();
        EXPECT_EQ (fixture.parameter (c.id), c.expected) << c.id << " at " << c.portValue;
    }
}

TEST (LV2ControlPorts, AChangeIsAppliedOnceSoLaterEditsStand)
{
    PortsFixture fixture;
    fixture.port (ParameterIDs::threshold) = -40.0f;
    fixture.ports->applyChanges();
    // The rest of the test means nothing unless the port's first change arrived, so this one stops
    // it.
    ASSERT_EQ (fixture.parameter (ParameterIDs::threshold), -40.0f);

    // The port still says -40 while the parameter moves to -30. The next run must see an unmoved
    // port and leave the edit alone.
    fixture.setParameter (ParameterIDs::threshold, -30.0f);
    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -30.0f);

    // A new port value wins over the edit again, since it differs from the -40 last applied.
    fixture.port (ParameterIDs::threshold) = -50.0f;
    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -50.0f);
}

TEST (LV2ControlPorts, AfterAStateRestoreThePortsValuesAreTakenAsSeen)
{
    PortsFixture fixture;

    // The state says -30 dB at 7000 Hz; the host sets the older port values it saved beside it.
    fixture.setParameter (ParameterIDs::threshold, -30.0f);
    fixture.setParameter (ParameterIDs::frequency, 7000.0f);
    // Comes before the port writes: the call arms the next applyChanges() to record whatever the
    // ports then hold without setting any parameter.
    fixture.ports->stateRestored();
    fixture.port (ParameterIDs::threshold) = -40.0f;
    fixture.port (ParameterIDs::frequency) = 5500.0f;

    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -30.0f);
    EXPECT_EQ (fixture.parameter (ParameterIDs::frequency), 7000.0f);

    // Only that one run: a port moved afterwards sets its parameter again.
    fixture.ports->applyChanges();
    // The ports still hold -40 and 5500, neither of them a default. That this second run changes
    // nothing shows that the run before remembered them.
    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -30.0f);

    fixture.port (ParameterIDs::threshold) = -45.0f;
    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -45.0f);
    // Ports are judged one by one: moving threshold does not bring in the frequency port's 5500,
    // which was already taken as seen.
    EXPECT_EQ (fixture.parameter (ParameterIDs::frequency), 7000.0f);
}

TEST (LV2ControlPorts, ValuesTheEditorWroteAreTakenAsSeenWhenTheHostHandsThemBack)
{
    PortsFixture fixture;
    const auto offset = std::size_t { 1 }; // frequency
    ASSERT_EQ (std::string (LV2ControlPorts::parameterIds[offset]), ParameterIDs::frequency);

    // A drag in the editor: three values, each written to the port through the host, which passes
    // them on a run late.
    for (const auto hz : { 6000.0f, 7000.0f, 8000.0f })
    {
        fixture.setParameter (ParameterIDs::frequency, hz);
        fixture.ports->noteEditorValue (offset, hz);
    }

    for (const auto handedBack : { 6000.0f, 7000.0f, 8000.0f })
    {
        fixture.port (ParameterIDs::frequency) = handedBack;
        fixture.ports->applyChanges();
        EXPECT_EQ (fixture.parameter (ParameterIDs::frequency), 8000.0f) << "handed back " << handedBack;
    }

    // An older value coming back after a newer one is no longer the editor's: the host set it.
    fixture.port (ParameterIDs::frequency) = 7000.0f;
    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::frequency), 7000.0f);
}

TEST (LV2ControlPorts, EditorValuesAHostMergedAwayDoNotHideItsOwnLaterChanges)
{
    // The editor switches Bypass on and off again before the host passes the port on: the port
    // stays at 0, so the run sees no change. A click on the host's own switch afterwards is the
    // host's, not the editor's 1 coming back.
    PortsFixture fixture;
    const auto offset = std::size_t { 5 }; // bypass
    ASSERT_EQ (std::string (LV2ControlPorts::parameterIds[offset]), ParameterIDs::bypass);

    fixture.setParameter (ParameterIDs::bypass, 1.0f);
    fixture.ports->noteEditorValue (offset, 1.0f);
    fixture.setParameter (ParameterIDs::bypass, 0.0f);
    fixture.ports->noteEditorValue (offset, 0.0f);
    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::bypass), 0.0f);

    fixture.port (ParameterIDs::bypass) = 1.0f;
    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::bypass), 1.0f);
}

TEST (LV2ControlPorts, NonFiniteAndUnconnectedPortsAreLeftOut)
{
    PortsFixture fixture;
    // NaN is unequal to everything, itself included, so a bare comparison with the last value
    // would report a change on every run.
    fixture.port (ParameterIDs::threshold) = std::numeric_limits<float>::quiet_NaN();
    fixture.port (ParameterIDs::frequency) = std::numeric_limits<float>::infinity();
    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -38.0f);
    EXPECT_EQ (fixture.parameter (ParameterIDs::frequency), 12000.0f);

    // A finite value afterwards is a change again.
    fixture.port (ParameterIDs::threshold) = -42.0f;
    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -42.0f);

    // A null buffer disconnects the first port, which is threshold's. The -20 written next still
    // lands in the fixture's array, but the port no longer reads it.
    fixture.ports->connect (fixture.firstIndex(), nullptr);
    fixture.port (ParameterIDs::threshold) = -20.0f;
    fixture.ports->applyChanges();
    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -42.0f);
}

TEST (LV2ControlPorts, ApplyingChangesAllocatesNothing)
{
    PortsFixture fixture;
    fixture.port (ParameterIDs::threshold) = -40.0f;
    fixture.port (ParameterIDs::bypass) = 1.0f;
    fixture.port (ParameterIDs::filterMode) = 1.0f;

    const ScopedAllocationCounter counter;
    fixture.ports->applyChanges();
    fixture.ports->stateRestored();
    fixture.ports->applyChanges();

    // The editor's values, noted (on its thread) and handed back, more than the ring holds.
    for (auto i = 0; i < 40; ++i)
        fixture.ports->noteEditorValue (0, -60.0f + static_cast<float> (i) * 0.5f);
    fixture.port (ParameterIDs::threshold) = -40.5f;
    fixture.ports->applyChanges();

    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (fixture.parameter (ParameterIDs::bypass), 1.0f);
    EXPECT_EQ (fixture.parameter (ParameterIDs::threshold), -40.0f); // -40.5 was the editor's
}
