/*
 * Checks the saved-state format and how tolerant restoring is. A block is a four-byte magic
 * number, a four-byte text length, the XML text and a closing zero byte, with both numbers stored
 * lowest byte first. The helpers build such blocks by hand, including broken ones, and cut the XML
 * out of saved ones. The tests then go from exact bytes and round trips through rejected blocks to
 * odd values, missing or repeated children and a wrong length, judging the result by parameter
 * values or by saving again.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
    // Compared as exact text, so a changed default, id, child order or number format makes the
    // byte test fail. The children are in alphabetical order of their ids.
    const char* const newInstanceXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VASHORNParameters>"
                                       "<PARAM id=\"attack\" value=\"1.0\"/>"
                                       "<PARAM id=\"bypass\" value=\"0.0\"/>"
                                       "<PARAM id=\"filterMode\" value=\"0.0\"/>"
                                       "<PARAM id=\"frequency\" value=\"12000.0\"/>"
                                       "<PARAM id=\"ratio\" value=\"8.0\"/>"
                                       "<PARAM id=\"release\" value=\"50.0\"/>"
                                       "<PARAM id=\"threshold\" value=\"-38.0\"/>"
                                       "</VASHORNParameters>";

    const char* const allIds[] = { "threshold", "frequency", "attack",    "release",
                                   "ratio",     "bypass",    "filterMode" };

    /** A state block around any text, with the magic number and a stored length of our choosing. */
    juce::MemoryBlock makeBlock (const juce::String& xml, juce::uint32 magic = 0x21324356,
                                 std::optional<juce::uint32> storedLength = {})
    {
        // The caller can pass a wrong magic number or length to build a block that must be
        // refused; without them the block is well formed.
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (magic));
        const auto text = xml.toStdString();
        // The length covers the text alone, without the eight header bytes or the closing zero.
        out.writeInt (static_cast<int> (storedLength.value_or (static_cast<juce::uint32> (text.size()))));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock blockWithParams (const juce::String& rootTag, const juce::String& children)
    {
        return makeBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + ">" + children + "</"
                          + rootTag + ">");
    }

    juce::String xmlOf (const juce::MemoryBlock& block)
    {
        // Skips the eight header bytes and drops the closing zero, 9 bytes in total, so the block
        // must hold at least that many.
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                       static_cast<int> (block.getSize()) - 9);
    }

    /** A processor with every parameter away from its default. */
    std::unique_ptr<VASHORNAudioProcessor> makeNonDefaultProcessor()
    {
        // The values differ from the defaults, so a test can tell a parameter that was left alone
        // from one that was reset.
        auto processor = std::make_unique<VASHORNAudioProcessor>();
        setParameter (*processor, "threshold", -51.3f);
        setParameter (*processor, "frequency", 7540.0f);
        setParameter (*processor, "attack", 12.7f);
        setParameter (*processor, "release", 333.0f);
        setParameter (*processor, "ratio", 3.3f);
        setParameter (*processor, "bypass", 1.0f);
        setParameter (*processor, "filterMode", 1.0f);
        return processor;
    }
} // namespace

TEST (SavedState, NewInstanceBlockIsByteExact)
{
    VASHORNAudioProcessor processor;
    const auto block = savedState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // An assertion that stops the test, because the lines below index into the block and subtract
    // 9 from its size.
    ASSERT_GT (block.getSize(), 9u);
    // The magic number 0x21324356 with its lowest byte first.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (xmlOf (block), newInstanceXml);
}

TEST (SavedState, SaveRestoreSaveGivesIdenticalBytes)
{
    auto original = makeNonDefaultProcessor();
    const auto block = savedState (*original);

    // Starts from the defaults, so the saved values can only match if the restore carried them
    // over.
    VASHORNAudioProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (savedState (restored), block);

    for (auto* id : allIds)
        EXPECT_FLOAT_EQ (parameterValue (restored, id), parameterValue (*original, id)) << id;
}

TEST (SavedState, BadBlocksChangeNothing)
{
    // The threshold of -20.0 is neither the default nor the -51.3 of the processor under test, so
    // a block taken by mistake would show.
    const auto good = juce::String (newInstanceXml).replace ("-38.0", "-20.0");

    struct BadCase
    {
        const char* what;
        juce::MemoryBlock block;
    };

    // Half of the block is gone but the stored length still gives the full size, so the XML breaks
    // off in the middle.
    auto truncated = makeBlock (good);
    truncated.setSize (truncated.getSize() / 2);

    // Each block spoils one thing. The eight bytes are a header without text, the other magic
    // number differs in a single bit, and 0x80000010 is negative when read as a signed integer.
    const BadCase cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (makeBlock (good).getData(), 8) },
        { "another magic number", makeBlock (good, 0x21324357) },
        { "stored length zero", makeBlock (good, 0x21324356, 0u) },
        { "stored length negative", makeBlock (good, 0x21324356, 0x80000010u) },
        { "xml cut short", truncated },
        { "not xml", makeBlock ("threshold=-20") },
        { "another root tag", blockWithParams ("OtherPlugin", "<PARAM id=\"threshold\" value=\"-20.0\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor for each case, so that one case cannot affect the next.
        auto processor = makeNonDefaultProcessor();
        const auto before = savedState (*processor);

        processor->setStateInformation (c.block.getData(), static_cast<int> (c.block.getSize()));

        // Comparing the whole saved state also catches a partial restore that touches some other
        // parameter.
        EXPECT_EQ (savedState (*processor), before);
        EXPECT_FLOAT_EQ (parameterValue (*processor, "threshold"), -51.3f);
    }
}

TEST (SavedState, RootTagIsMatchedIgnoringCase)
{
    VASHORNAudioProcessor processor;
    const auto block = blockWithParams ("vashornparameters", "<PARAM id=\"threshold\" value=\"-20.0\"/>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (parameterValue (processor, "threshold"), -20.0f);
}

TEST (SavedState, RestoredValuesAreLimitedAndSnapped)
{
    struct RestoreCase
    {
        // Kept as text so that the cases can include values that are not numbers.
        const char* xmlValue;
        const char* id;
        float expected;
    };

    // Values outside the range stop at its ends (-90.0 gives -80.0, infinity gives 20000.0), and
    // the others snap to the parameter's step: 12344.0 goes to 12340.0 and 2.25 to 2.3. 1e999 is
    // too large for a double and must act like infinity. Unreadable text and nan must give -10.0,
    // not the default of -38.0, so a bad value is not treated like a missing child.
    const RestoreCase cases[] = {
        { "-90.0", "threshold", -80.0f }, { "12344.0", "frequency", 12340.0f },
        { "abc", "threshold", -10.0f },   { "0.5", "bypass", 1.0f },
        { "7", "filterMode", 1.0f },      { "0.04", "attack", 0.1f },
        { "1e9", "release", 1000.0f },    { "2.25", "ratio", 2.3f },
        { "nan", "threshold", -10.0f },   { "inf", "frequency", 20000.0f },
        { "-inf", "ratio", 1.0f },        { "1e999", "attack", 100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.xmlValue);
        VASHORNAudioProcessor processor;
        const auto block = blockWithParams ("VASHORNParameters", juce::String ("<PARAM id=\"") + c.id
                                                                     + "\" value=\"" + c.xmlValue + "\"/>");
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_FLOAT_EQ (parameterValue (processor, c.id), c.expected);
    }
}

TEST (SavedState, MissingChildTakesDefaultAndIsSavedAgain)
{
    // Starting away from the defaults shows that a missing child resets its parameter: the
    // threshold goes from -51.3 to -38.0 instead of staying put.
    auto processor = makeNonDefaultProcessor();
    const auto block = blockWithParams ("VASHORNParameters", "<PARAM id=\"ratio\" value=\"4.0\"/>");
    processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_FLOAT_EQ (parameterValue (*processor, "ratio"), 4.0f);
    EXPECT_FLOAT_EQ (parameterValue (*processor, "threshold"), -38.0f);
    // The saved XML must list the threshold again although the restored block had none.
    EXPECT_TRUE (xmlOf (savedState (*processor)).contains ("<PARAM id=\"threshold\" value=\"-38.0\"/>"));
}

TEST (SavedState, FirstDuplicateCountsAndUnknownChildrenSurvive)
{
    VASHORNAudioProcessor processor;
    // The two thresholds differ so that the result shows which one counted: -20.0 for the first,
    // -30.0 for the last.
    const auto block = blockWithParams ("VASHORNParameters", "<PARAM id=\"threshold\" value=\"-20.0\"/>"
                                                             "<PARAM id=\"threshold\" value=\"-30.0\"/>"
                                                             "<PARAM id=\"futureKnob\" value=\"3.0\"/>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_FLOAT_EQ (parameterValue (processor, "threshold"), -20.0f);
    // A child that matches no parameter must come through a restore and a save unchanged, so
    // settings unknown here are not lost.
    EXPECT_TRUE (xmlOf (savedState (processor)).contains ("<PARAM id=\"futureKnob\" value=\"3.0\"/>"));
}

TEST (SavedState, StoredLengthBeyondTheDataReadsOnlyTheBytesPresent)
{
    VASHORNAudioProcessor processor;
    auto block = blockWithParams ("VASHORNParameters", "<PARAM id=\"threshold\" value=\"-20.0\"/>");
    const auto actualLength = static_cast<juce::uint32> (block.getSize() - 9);
    // The length field follows the four bytes of the magic number.
    auto* lengthField = static_cast<juce::uint8*> (block.getData()) + 4;
    const auto inflated = actualLength + 1000;
    // Writes the length lowest byte first, as the format stores it: 1100 is 0x44c and becomes 4c
    // 04 00 00.
    for (auto i = 0; i < 4; ++i)
        lengthField[i] = static_cast<juce::uint8> ((inflated >> (8 * i)) & 0xff);

    // The size passed in is the true one, so the reader has to limit the stored length, 1000 too
    // large, to the bytes it was given.
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (parameterValue (processor, "threshold"), -20.0f);
}
