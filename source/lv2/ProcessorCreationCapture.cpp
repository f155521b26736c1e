/*
 * Keeps the live captures of a thread linked through one pointer, so they must end in the reverse
 * order of their creation.
 */
#include "ProcessorCreationCapture.h"

namespace
{
    thread_local ProcessorCreationCapture* armedCapture = nullptr;
}

ProcessorCreationCapture::ProcessorCreationCapture() noexcept : outer (armedCapture)
{
    armedCapture = this;
}

ProcessorCreationCapture::~ProcessorCreationCapture()
{
    armedCapture = outer;
}

void ProcessorCreationCapture::noteCreated (VASHORNAudioProcessor& processor) noexcept
{
    if (armedCapture != nullptr)
        armedCapture->captured = &processor;
}
