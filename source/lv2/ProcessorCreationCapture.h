#pragma once

class VASHORNAudioProcessor;

/**
    Learns which processor createPluginFilter() makes on this thread while the capture lives.

    A plug-in format's wrapper keeps its processor to itself. The LV2 entry point wraps the
    framework's instance and needs that processor for its control ports: it arms a capture on the
    stack around the framework's instantiate, which creates the processor through
    createPluginFilter() on the same thread, and reads the result afterwards. Outside a capture,
    createPluginFilter() records nothing; captures may nest (the innermost one records).
*/
class ProcessorCreationCapture
{
public:
    ProcessorCreationCapture() noexcept;
    ~ProcessorCreationCapture();

    ProcessorCreationCapture (const ProcessorCreationCapture&) = delete;
    ProcessorCreationCapture& operator= (const ProcessorCreationCapture&) = delete;

    /** The processor created on this thread since this capture was armed, or nullptr. */
    VASHORNAudioProcessor* get() const noexcept { return captured; }

    /** Called by createPluginFilter() with every processor it creates. */
    static void noteCreated (VASHORNAudioProcessor& processor) noexcept;

private:
    VASHORNAudioProcessor* captured = nullptr;
    ProcessorCreationCapture* const outer;
};
