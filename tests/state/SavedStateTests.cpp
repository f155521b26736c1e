/*
 * Checks which bytes the processor saves as its state and which blocks it accepts back. The
 * helpers build blocks as a four-byte magic number, a four-byte text length, XML text and a
 * closing zero byte. The tests hand these to setStateInformation, or to SavedState::read to see
 * the tree alone, then look at both the parameter values and a newly saved block, since the two
 * could disagree. Processors are made inside the tests, so nothing but constants and helpers is
 * shared and the order of the tests does not matter.
 */
#include "SavedState.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
    // Serves both as the exact text expected from a new instance and as raw material for other
    // tests, which edit it by searching for pieces such as "-38.0" or the ratio child. A replace
    // that finds nothing returns the text unchanged, so a change of spelling here must be carried
    // into those searches.
    const char* const newInstanceXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VASHORNParameters>"
                                       "<PARAM id=\"attack\" value=\"1.0\"/>"
                                       "<PARAM id=\"bypass\" value=\"0.0\"/>"
                                       "<PARAM id=\"filterMode\" value=\"0.0\"/>"
                                       "<PARAM id=\"frequency\" value=\"12000.0\"/>"
                                       "<PARAM id=\"ratio\" value=\"8.0\"/>"
                                       "<PARAM id=\"release\" value=\"50.0\"/>"
                                       "<PARAM id=\"threshold\" value=\"-38.0\"/>"
                                       "</VASHORNParameters>";

    /** A state block around any text, with the magic number and a stored length of our choosing. */
    juce::MemoryBlock makeBlock (const juce::String& xml, juce::uint32 magic = stateMagic,
                                 std::optional<juce::uint32> storedLength = {})
    {
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (magic));
        const auto text = xml.toStdString();
        // The length counts UTF-8 bytes, not characters, and leaves out the closing zero. An
        // override such as 0x80000010 keeps its bits through the cast and so reads as a negative
        // int.
        out.writeInt (static_cast<int> (storedLength.value_or (static_cast<juce::uint32> (text.size()))));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** A state block around raw text bytes, which need not be UTF-8. */
    juce::MemoryBlock makeRawBlock (const std::string& text)
    {
        // The bytes stay in a std::string all the way, so that malformed sequences reach the block
        // exactly as the test spelled them.
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (stateMagic));
        out.writeInt (static_cast<int> (text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // The children go in as they are, without escaping or checking, so a test can repeat
    // attributes or leave out parameters.
    juce::MemoryBlock blockWithParams (const juce::String& rootTag, const juce::String& children)
    {
        return makeBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + ">" + children + "</"
                          + rootTag + ">");
    }

    // Skips the eight header bytes and drops the closing zero as well: a block of 109 bytes gives
    // 100 bytes of text. The block must hold at least nine bytes, or the length turns negative.
    juce::String xmlOf (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                       static_cast<int> (block.getSize()) - 9);
    }

    /** A processor with every parameter away from its default. */
    std::unique_ptr<VASHORNAudioProcessor> makeNonDefaultProcessor()
    {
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

// Pins the whole output, so a changed default, child order, number format or even a space after
// the XML declaration fails here.
TEST (SavedState, NewInstanceBlockIsByteExact)
{
    VASHORNAudioProcessor processor;
    const auto block = savedState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Must stop the test if it fails, because the unsigned subtraction of 9 below would wrap round
    // on a shorter block.
    ASSERT_GT (block.getSize(), 9u);
    // The magic number is stored lowest byte first, so these four bytes stand for 0x21324356.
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

    // Starts from the defaults, so equal bytes can only come from the restore.
    VASHORNAudioProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (savedState (restored), block);

    // Equal bytes alone could come from a tree that was stored without moving the parameters, so
    // the values are compared too.
    for (auto* id : parameterIds)
        EXPECT_FLOAT_EQ (parameterValue (restored, id), parameterValue (*original, id)) << id;
}

TEST (SavedState, BadBlocksChangeNothing)
{
    // The threshold of -20 differs from the processor's -51.3 and from the default of -38, so a
    // block wrongly let through shows up as a changed value.
    const auto good = juce::String (newInstanceXml).replace ("-38.0", "-20.0");

    struct BadCase
    {
        const char* what;
        juce::MemoryBlock block;
    };

    // Byte positions are needed for the cases that cut the text or swap single bytes.
    const auto goodText = good.toStdString();

    const auto deeplyNested = juce::String::repeatedString ("<a>", 100000);

    // The stored length keeps its full value while the data is halved. A length beyond the data is
    // accepted on its own, as a later test shows, so the refusal here rests on the XML that breaks
    // off.
    auto truncated = makeBlock (good);
    truncated.setSize (truncated.getSize() / 2);

    // The malformed encodings are small on purpose. C1 90 spells 0x50, the letter P, in two bytes
    // where one is enough, so a lenient decoder would still see PARAM. E2 82 is the start of a
    // three-byte character whose last byte never comes, and ED A0 80 encodes the surrogate D800.
    // The eight-byte case is a bare header, with neither text nor closing zero.
    const BadCase cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (makeBlock (good).getData(), 8) },
        { "another magic number", makeBlock (good, stateMagic + 1) },
        { "stored length zero", makeBlock (good, stateMagic, 0u) },
        { "stored length negative", makeBlock (good, stateMagic, 0x80000010u) },
        { "xml cut short", truncated },
        { "not xml", makeBlock ("threshold=-20") },
        { "another root tag", blockWithParams ("OtherPlugin", "<PARAM id=\"threshold\" value=\"-20.0\"/>") },
        // Blocks on which the framework's parser reads past the text, loops for ever, overflows the
        // stack or garbles names: refused before parsing.
        { "bytes that are not UTF-8", makeRawBlock (goodText + "\xff\xff") },
        { "text ending inside a character", makeRawBlock (goodText + "\xe2\x82") },
        { "an overlong encoding",
          makeRawBlock (std::string (goodText).replace (goodText.find ("PARAM"), 1, "\xc1\x90")) },
        { "an encoded surrogate", makeRawBlock (goodText + "<!--\xed\xa0\x80-->") },
        { "a processing instruction in the root",
          makeBlock (good.replace ("<PARAM id=\"ratio\"", "<?pi?>x<PARAM id=\"ratio\"")) },
        { "a character reference cut short",
          makeRawBlock (goodText.substr (0, goodText.find ("-20.0")) + "&#x") },
        { "an entity that is none of XML's own",
          makeBlock (good.replace ("<PARAM id=\"ratio\"", "&nbsp;<PARAM id=\"ratio\"")) },
        { "an entity holding elements and a character reference cut short",
          makeBlock (good.replace ("<PARAM id=\"ratio\"", "&<a>&#x30;<PARAM id=\"ratio\"")) },
        { "elements nested 100 000 deep",
          makeBlock (good.replace ("<PARAM id=\"ratio\"", deeplyNested + "<PARAM id=\"ratio\"")) },
        { "a document type declaration",
          makeBlock (good.replace ("?> <VASHORNParameters>",
                                   "?><!DOCTYPE VASHORNParameters [<!ENTITY a \"x&a;\">]>"
                                   "<VASHORNParameters>&a;")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each case keeps one wrongly accepted block from spoiling the cases
        // after it.
        auto processor = makeNonDefaultProcessor();
        const auto before = savedState (*processor);
        const auto size = static_cast<int> (c.block.getSize());

        // Reading and restoring are checked apart: the reader must return an invalid tree, and the
        // processor must then leave its state alone.
        EXPECT_FALSE (SavedState::read (c.block.getData(), size, processor->parameters).isValid());
        processor->setStateInformation (c.block.getData(), size);

        EXPECT_EQ (savedState (*processor), before);
        EXPECT_FLOAT_EQ (parameterValue (*processor, "threshold"), -51.3f);
    }
}

// Only the case of the tag may differ; a root with another name is refused in the test of bad
// blocks.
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
        const char* xmlValue;
        const char* id;
        float expected;
    };

    // Values are limited to the parameter's range and snapped to its step: -90 stops at -80, 12344
    // goes to the nearest ten, 12340, and 2.25 lies halfway between tenths and goes up to 2.3.
    // Text that is no number does not bring back the default: "abc" gives a threshold of -10, not
    // -38. The two switches end at 0 or 1, so 0.5 and 7 both become 1.
    const RestoreCase cases[] = {
        { "-90.0", "threshold", -80.0f },
        { "12344.0", "frequency", 12340.0f },
        { "abc", "threshold", -10.0f },
        { "0.5", "bypass", 1.0f },
        { "7", "filterMode", 1.0f },
        { "0.04", "attack", 0.1f },
        { "1e9", "release", 1000.0f },
        { "2.25", "ratio", 2.3f },
        { "nan", "threshold", -10.0f },
        { "inf", "frequency", 20000.0f },
        { "-inf", "ratio", 1.0f },
        { "1e999", "attack", 100.0f },
        // Exponents too long for the framework's int: read as infinity or zero all the same.
        { "1e99999999999", "attack", 100.0f },
        { "-1e+00099999999999", "frequency", 1000.0f },
        { "5e-99999999999", "release", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.xmlValue);
        // No expected value in the table equals its parameter's default, so a block that was
        // refused or ignored cannot pass unnoticed.
        VASHORNAudioProcessor processor;
        const auto block = blockWithParams ("VASHORNParameters", juce::String ("<PARAM id=\"") + c.id
                                                                     + "\" value=\"" + c.xmlValue + "\"/>");
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_FLOAT_EQ (parameterValue (processor, c.id), c.expected);
    }
}

// A parameter without a child goes to its default rather than keeping its present value: the
// threshold leaves -51.3 for -38. The next save writes the child that was missing.
TEST (SavedState, MissingChildTakesDefaultAndIsSavedAgain)
{
    auto processor = makeNonDefaultProcessor();
    const auto block = blockWithParams ("VASHORNParameters", "<PARAM id=\"ratio\" value=\"4.0\"/>");
    processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_FLOAT_EQ (parameterValue (*processor, "ratio"), 4.0f);
    EXPECT_FLOAT_EQ (parameterValue (*processor, "threshold"), -38.0f);
    EXPECT_TRUE (xmlOf (savedState (*processor)).contains ("<PARAM id=\"threshold\" value=\"-38.0\"/>"));
}

TEST (SavedState, FirstDuplicateCountsAndUnknownChildrenSurvive)
{
    VASHORNAudioProcessor processor;
    // The two thresholds differ from each other and from the default of -38, so the result tells
    // which child was used.
    const auto block = blockWithParams ("VASHORNParameters", "<PARAM id=\"threshold\" value=\"-20.0\"/>"
                                                             "<PARAM id=\"threshold\" value=\"-30.0\"/>"
                                                             "<PARAM id=\"futureKnob\" value=\"3.0\"/>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_FLOAT_EQ (parameterValue (processor, "threshold"), -20.0f);
    // A child that matches no parameter is carried through to the next save.
    EXPECT_TRUE (xmlOf (savedState (processor)).contains ("<PARAM id=\"futureKnob\" value=\"3.0\"/>"));
}

TEST (SavedState, StoredLengthBeyondTheDataReadsOnlyTheBytesPresent)
{
    VASHORNAudioProcessor processor;
    auto block = blockWithParams ("VASHORNParameters", "<PARAM id=\"threshold\" value=\"-20.0\"/>");
    const auto actualLength = static_cast<juce::uint32> (block.getSize() - 9);
    auto* lengthField = static_cast<juce::uint8*> (block.getData()) + 4;
    const auto inflated = actualLength + 1000;
    // Writes the length lowest byte first, as the header stores it: 1100, which is 0x44C, becomes
    // 4C 04 00 00.
    for (auto i = 0; i < 4; ++i)
        lengthField[i] = static_cast<juce::uint8> ((inflated >> (8 * i)) & 0xff);

    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (parameterValue (processor, "threshold"), -20.0f);
}

TEST (SavedState, RestoredValuesAreSavedAsTheParametersHoldThem)
{
    // Each restored value maps onto what the parameter already holds, so no parameter moves; the
    // next saved state must still say what the parameters hold, not the text that came in, or
    // restoring it into a new instance and saving again gives other bytes.
    VASHORNAudioProcessor processor;
    // Both switches are set to 1 beforehand, because the 0.5 and 7 restored below also come out as
    // 1 and so cause no change.
    setParameter (processor, "bypass", 1.0f);
    setParameter (processor, "filterMode", 1.0f);

    // The threshold of -38.04 snaps to the -38.0 already held. The ratio goes from 8 to its upper
    // limit of 50, so a parameter that does move is covered as well.
    const auto block = blockWithParams ("VASHORNParameters", "<PARAM id=\"threshold\" value=\"-38.04\"/>"
                                                             "<PARAM id=\"bypass\" value=\"0.5\"/>"
                                                             "<PARAM id=\"filterMode\" value=\"7\"/>"
                                                             "<PARAM id=\"ratio\" value=\"99\"/>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    const auto saved = savedState (processor);
    const auto xml = xmlOf (saved);

    EXPECT_TRUE (xml.contains ("<PARAM id=\"threshold\" value=\"-38.0\"/>")) << xml;
    EXPECT_TRUE (xml.contains ("<PARAM id=\"bypass\" value=\"1.0\"/>")) << xml;
    EXPECT_TRUE (xml.contains ("<PARAM id=\"filterMode\" value=\"1.0\"/>")) << xml;
    EXPECT_TRUE (xml.contains ("<PARAM id=\"ratio\" value=\"50.0\"/>")) << xml;

    // The second round shows that the corrected text is stable: restoring it and saving again
    // alters nothing.
    VASHORNAudioProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (savedState (restored), saved);
}

TEST (SavedState, MultiByteUtf8TextIsAccepted)
{
    // Refusing text that is not UTF-8 must not refuse text that is.
    VASHORNAudioProcessor processor;
    // Holds characters of two, three and four bytes, which covers the multi-byte lengths UTF-8
    // allows.
    const auto text = juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8e\xa4");
    const auto block = blockWithParams (
        "VASHORNParameters", "<PARAM id=\"threshold\" value=\"-20.0\"/><NOTE text=\"" + text + "\"/>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_FLOAT_EQ (parameterValue (processor, "threshold"), -20.0f);
    // Acceptance is not enough; the characters must also arrive unharmed in the tree.
    EXPECT_EQ (processor.parameters.copyState().getChildWithName ("NOTE")["text"].toString(), text);
}

TEST (SavedState, RepeatedAttributesCountOnceAsRead)
{
    // XML may repeat an attribute. Reading takes the first; the saved state must say the same, or
    // the next restore would read another value, or another parameter's ID.
    auto processor = makeNonDefaultProcessor();
    // The later attributes are chosen to show if they win: -51.3 lies below the frequency range
    // and would be limited to 1000, and a second child read as the threshold would set it to -20
    // instead of the default.
    const auto block =
        blockWithParams ("VASHORNParameters", "<PARAM id=\"frequency\" value=\"5000\" value=\"-51.3\"/>"
                                              "<PARAM id=\"futureKnob\" id=\"threshold\" value=\"-20\"/>");
    processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    const auto saved = savedState (*processor);

    EXPECT_FLOAT_EQ (parameterValue (*processor, "frequency"), 5000.0f);
    EXPECT_FLOAT_EQ (parameterValue (*processor, "threshold"), -38.0f); // its child is missing
    EXPECT_TRUE (xmlOf (saved).contains ("<PARAM id=\"frequency\" value=\"5000.0\"/>")) << xmlOf (saved);
    // The value stays "-20" and does not become "-20.0", since no parameter exists to rewrite it.
    EXPECT_TRUE (xmlOf (saved).contains ("<PARAM id=\"futureKnob\" value=\"-20\"/>")) << xmlOf (saved);

    VASHORNAudioProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (savedState (restored), saved);
    EXPECT_FLOAT_EQ (parameterValue (restored, "threshold"), -38.0f);
}

TEST (SavedState, ElementLimitCountsWhatTheRestoreWillHold)
{
    // A state may hold at most 250 elements once restored, counting the children the restore adds
    // for missing parameters, so that every state we save is accepted again.
    const auto allParams = juce::String (newInstanceXml)
                               .fromFirstOccurrenceOf ("<VASHORNParameters>", false, false)
                               .upToFirstOccurrenceOf ("</VASHORNParameters>", false, false);

    struct SizeCase
    {
        const char* what;
        juce::String children;
        bool accepted;
    };

    // The sums around the limit are 1 + 7 + 242 = 250, accepted, and 1 + 7 + 243 = 251, refused.
    // With the parameters left out, 1 + 249 is only 250 in the text but 257 once seven children
    // are added, so it is refused, while 1 + 242 + 7 = 250 passes.
    const SizeCase cases[] = {
        { "root, seven parameters, 242 others", allParams + juce::String::repeatedString ("<NOTE/>", 242),
          true },
        { "root, seven parameters, 243 others", allParams + juce::String::repeatedString ("<NOTE/>", 243),
          false },
        { "root and 249 others, parameters to add", juce::String::repeatedString ("<NOTE/>", 249), false },
        { "root and 242 others, parameters to add", juce::String::repeatedString ("<NOTE/>", 242), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts away from the defaults, so an accepted block must change the saved bytes and a
        // refused one must leave them equal.
        auto processor = makeNonDefaultProcessor();
        const auto before = savedState (*processor);
        const auto block = blockWithParams ("VASHORNParameters", c.children);
        const auto size = static_cast<int> (block.getSize());

        EXPECT_EQ (SavedState::read (block.getData(), size, processor->parameters).isValid(), c.accepted);
        processor->setStateInformation (block.getData(), size);
        const auto saved = savedState (*processor);

        EXPECT_EQ (saved != before, c.accepted);

        // Whichever way the case went, the state now saved must be accepted by a new instance,
        // also when it sits exactly at the limit.
        VASHORNAudioProcessor restored;
        restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_EQ (savedState (restored), saved);
    }
}

TEST (SavedState, ReadingGivesTheTidiedTreeAndTouchesNoParameter)
{
    // Reading only makes the tree; the parameters move when it replaces their state.
    auto processor = makeNonDefaultProcessor();
    const auto before = savedState (*processor);
    const auto block =
        blockWithParams ("VASHORNParameters", "<PARAM id=\"frequency\" value=\"12344\"/>"
                                              "<PARAM id=\"frequency\" value=\"5000\"/>"
                                              "<PARAM id=\"ratio\" value=\"99\" value=\"2\"/>");

    const auto tree =
        SavedState::read (block.getData(), static_cast<int> (block.getSize()), processor->parameters);

    // Stops here on an invalid tree, as the checks below need its children.
    ASSERT_TRUE (tree.isValid());
    // Three children went in: the second frequency is dropped, and the five parameters without a
    // child are not added at this stage.
    ASSERT_EQ (tree.getNumChildren(), 2);
    // The tree already holds limited and snapped values: 12344 becomes 12340, and the ratio of 99
    // becomes 50, taken from the first of its two value attributes.
    EXPECT_EQ (static_cast<double> (tree.getChild (0)["value"]), 12340.0);
    EXPECT_EQ (static_cast<double> (tree.getChild (1)["value"]), 50.0);
    EXPECT_EQ (savedState (*processor), before);
    EXPECT_FLOAT_EQ (parameterValue (*processor, "frequency"), 7540.0f);
}
