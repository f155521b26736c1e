/*
    The LV2 plug-in's entry points, built into the LV2 binary only.

    The framework's LV2 wrapper defines its entry points under other names (the build renames
    `lv2_descriptor` and `lv2ui_descriptor` for that one unit). The descriptors here wrap the
    framework's:

    - instantiate first rewrites the host's integer options as 32-bit atom:Int (see
      LV2IntegerOptions), so that a host sending its block lengths as 64-bit integers gets an
      instance instead of a refusal;
    - each instance adds the parameters' control ports after the framework's own (see
      LV2ControlPorts): connect_port takes those and hands the rest on, run applies the ports'
      changes before the framework's run, and the state interface's restore tells the ports that
      the state was restored;
    - activate applies the ports and prepares the processor again. LV2 asks activate to reset the
      instance, and the framework's prepares only when it instantiates: a host that sets its
      port values before activating (Audacity does) gets them from the first sample, instead of a
      50 ms glide of the crossover from the default frequency, and a host that deactivates and
      activates again gets filters that start from silence;
    - the handle hosts get is our instance, which holds the framework's. The editor reaches the
      framework's instance through the host's instance-access feature, so the UI descriptor's
      instantiate swaps the framework's handle into that feature;
    - each editor gets an LV2EditorPorts beside it, which writes the editor's changes to the
      control ports through the host, so that the host's own view of the ports follows the
      editor; the UI descriptor's cleanup destroys it before the editor.

    Everything else is the framework's own.
*/

#include "LV2ControlPorts.h"
#include "LV2EditorPorts.h"
#include "LV2IntegerOptions.h"
#include "ProcessorCreationCapture.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

extern "C" const LV2_Descriptor* vashorn_framework_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* vashorn_framework_lv2ui_descriptor (uint32_t index);

namespace
{
    // The framework's extension through which its build step asks the binary to write the
    // bundle's metadata. It takes no instance, so it is handed on as it is.
    constexpr const char* metadataWriterUri = "https://lv2-extensions.juce.com/turtle_recall";

    const LV2_Descriptor& framework()
    {
        return *vashorn_framework_lv2_descriptor (0);
    }

    const LV2_State_Interface* frameworkStateInterface()
    {
        if (framework().extension_data == nullptr)
            return nullptr;

        return static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    }

    /** What a host holds as the plug-in's handle: the framework's instance and our ports. */
    struct Instance
    {
        Instance (LV2_Handle frameworkInstance, VASHORNAudioProcessor& processorToUse)
            : frameworkHandle (frameworkInstance), processor (processorToUse), controlPorts (processorToUse)
        {
        }

        // Tells our handles from anything else a host might pass as the instance.
        static constexpr std::uint64_t expectedTag = 0x56415348'4f524e31; // "VASHORN1"

        const std::uint64_t tag = expectedTag;
        const LV2_Handle frameworkHandle;
        VASHORNAudioProcessor& processor; // owned by the framework's instance
        LV2ControlPorts controlPorts;
    };

    Instance& instanceOf (LV2_Handle handle)
    {
        return *static_cast<Instance*> (handle);
    }

    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                            const LV2_Feature* const* features)
    {
        const LV2IntegerOptions normalised { features };
        const ProcessorCreationCapture capture;
        auto* handle = framework().instantiate (&framework(), sampleRate, bundlePath, normalised.get());

        if (handle == nullptr)
            return nullptr;

        // The framework creates its processor inside instantiate, on this thread.
        if (auto* processor = capture.get())
            if (auto* instance = new (std::nothrow) Instance (handle, *processor))
                return instance;

        framework().cleanup (handle);
        return nullptr;
    }

    void connectPort (LV2_Handle handle, uint32_t port, void* data)
    {
        auto& instance = instanceOf (handle);

        if (! instance.controlPorts.connect (port, data))
            framework().connect_port (instance.frameworkHandle, port, data);
    }

    void activate (LV2_Handle handle)
    {
        // LV2 never calls activate during run, so the processor may be prepared here; the
        // framework's run holds the callback lock while it processes, so a host that broke that
        // rule would wait here instead of racing.
        auto& instance = instanceOf (handle);
        auto& processor = instance.processor;
        const juce::ScopedLock lock (processor.getCallbackLock());
        instance.controlPorts.applyChanges();
        processor.prepareToPlay (processor.getSampleRate(), processor.getBlockSize());

        if (framework().activate != nullptr)
            framework().activate (instance.frameworkHandle);
    }

    void run (LV2_Handle handle, uint32_t numSamples)
    {
        auto& instance = instanceOf (handle);
        instance.controlPorts.applyChanges();
        framework().run (instance.frameworkHandle, numSamples);
    }

    void deactivate (LV2_Handle handle)
    {
        if (framework().deactivate != nullptr)
            framework().deactivate (instanceOf (handle).frameworkHandle);
    }

    void cleanup (LV2_Handle handle)
    {
        auto* instance = &instanceOf (handle);
        framework().cleanup (instance->frameworkHandle);
        delete instance;
    }

    LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store,
                                LV2_State_Handle storeHandle, uint32_t flags,
                                const LV2_Feature* const* features)
    {
        return frameworkStateInterface()->save (instanceOf (handle).frameworkHandle, store, storeHandle,
                                                flags, features);
    }

    LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                                   LV2_State_Handle retrieveHandle, uint32_t flags,
                                   const LV2_Feature* const* features)
    {
        auto& instance = instanceOf (handle);
        const auto status = frameworkStateInterface()->restore (instance.frameworkHandle, retrieve,
                                                                retrieveHandle, flags, features);

        if (status == LV2_STATE_SUCCESS)
            instance.controlPorts.stateRestored();

        return status;
    }

    const void* extensionData (const char* uri)
    {
        if (uri == nullptr)
            return nullptr;

        if (std::strcmp (uri, LV2_STATE__interface) == 0)
        {
            static const LV2_State_Interface stateInterface { saveState, restoreState };
            return frameworkStateInterface() != nullptr ? &stateInterface : nullptr;
        }

        // Interfaces that take an instance would get ours, which the framework cannot read: only
        // the metadata writer, which takes none, is handed on.
        if (std::strcmp (uri, metadataWriterUri) == 0 && framework().extension_data != nullptr)
            return framework().extension_data (uri);

        return nullptr;
    }

    LV2_Descriptor makeDescriptor()
    {
        auto descriptor = framework();
        descriptor.instantiate = instantiate;
        descriptor.connect_port = connectPort;
        descriptor.activate = activate;
        descriptor.run = run;
        descriptor.deactivate = deactivate;
        descriptor.cleanup = cleanup;
        descriptor.extension_data = extensionData;
        return descriptor;
    }

    //==============================================================================
    const LV2UI_Descriptor& frameworkUi()
    {
        return *vashorn_framework_lv2ui_descriptor (0);
    }

    /** Each open editor's LV2EditorPorts, by the editor's handle. Used on the host's UI thread only. */
    std::vector<std::pair<LV2UI_Handle, std::unique_ptr<LV2EditorPorts>>>& editorPorts()
    {
        static std::vector<std::pair<LV2UI_Handle, std::unique_ptr<LV2EditorPorts>>> all;
        return all;
    }

    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                                LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        // The host's features, with the instance-access feature pointing at the framework's instance.
        LV2_Feature frameworkInstanceAccess { LV2_INSTANCE_ACCESS_URI, nullptr };
        std::vector<const LV2_Feature*> uiFeatures;
        Instance* ours = nullptr;

        try
        {
            for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            {
                const auto isInstanceAccess =
                    (*feature)->URI != nullptr && std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0;
                auto* instance = isInstanceAccess ? static_cast<Instance*> ((*feature)->data) : nullptr;

                if (instance == nullptr || instance->tag != Instance::expectedTag)
                {
                    uiFeatures.push_back (*feature);
                    continue;
                }

                ours = instance;
                frameworkInstanceAccess.data = instance->frameworkHandle;
                uiFeatures.push_back (&frameworkInstanceAccess);
            }

            uiFeatures.push_back (nullptr);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }

        auto* handle = frameworkUi().instantiate (&frameworkUi(), pluginUri, bundlePath, writeFunction,
                                                  controller, widget, uiFeatures.data());

        if (handle == nullptr || ours == nullptr)
            return handle;

        try
        {
            editorPorts().emplace_back (
                handle, std::make_unique<LV2EditorPorts> (ours->controlPorts, writeFunction, controller));
        }
        catch (const std::bad_alloc&)
        {
            // The editor works without it; the host's view of the ports just does not follow it.
        }

        return handle;
    }

    void cleanupUi (LV2UI_Handle handle)
    {
        auto& all = editorPorts();
        all.erase (std::remove_if (all.begin(), all.end(),
                                   [handle] (const auto& entry) { return entry.first == handle; }),
                   all.end());

        frameworkUi().cleanup (handle);
    }

    LV2UI_Descriptor makeUiDescriptor()
    {
        auto descriptor = frameworkUi();
        descriptor.instantiate = instantiateUi;
        descriptor.cleanup = cleanupUi;
        return descriptor;
    }
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // The framework's wrapper holds a single plug-in, at index 0.
    if (index != 0 || vashorn_framework_lv2_descriptor (index) == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor = makeDescriptor();
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    // One editor, at index 0.
    if (index != 0 || vashorn_framework_lv2ui_descriptor (index) == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor = makeUiDescriptor();
    return &descriptor;
}
