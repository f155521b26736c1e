#include "fuzz/StateInvariants.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// Every committed fuzzer input, seeds and the inputs of past findings alike, is replayed here in
// every build, so a finding that was mended stays mended without running the fuzzer.
TEST (SavedStateCorpus, EveryInputKeepsTheInvariants)
{
    const juce::File corpus (VASHORN_FUZZ_CORPUS_DIR);
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << corpus.getFullPathName();
    StateRestoreChecker checker;

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock contents;
        ASSERT_TRUE (file.loadFileAsData (contents));

        // An allocation of exactly the file's size, so that a sanitizer sees any read past its end.
        const std::vector<juce::uint8> bytes (static_cast<const juce::uint8*> (contents.getData()),
                                              static_cast<const juce::uint8*> (contents.getData())
                                                  + contents.getSize());

        EXPECT_EQ (checker.check (bytes.data(), bytes.size()), "");

        // The seeds are named for what the format does with them; the fuzzer's own oracle agrees.
        const auto name = file.getFileName();
        if (name.startsWith ("reject-"))
        {
            EXPECT_FALSE (stateFormatAccepts (bytes.data(), bytes.size()));
        }
        else if (name.startsWith ("accept-") || name.startsWith ("valid-"))
        {
            EXPECT_TRUE (stateFormatAccepts (bytes.data(), bytes.size()));
        }
    }
}
