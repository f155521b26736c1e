/*
 * Judges a block of saved-state bytes and reports the first broken rule as text, or an empty
 * string when all hold. stateFormatAccepts works out from the bytes alone whether the block should
 * be taken, and StateRestoreChecker::check holds SavedState::read to that verdict. The block is
 * then restored into one processor; if it was acceptable, what that processor saves goes into a
 * second one and back into the first, and the results must agree. Both processors are reused from
 * call to call, so each is put back to a snapshot from the constructor before it is restored into.
 */
#include "StateInvariants.h"

#include "SavedState.h"
#include "TestHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>

namespace
{
    using testing_helpers::parameterIds;
    using testing_helpers::stateMagic;

    using Values = std::array<float, 7>;

    // Without the '&', since they are compared from the character after it, and in lower case,
    // since they are looked up in the lower-cased text.
    const char* const namedReferences[] = { "amp;", "lt;", "gt;", "quot;", "apos;" };

    // Values come in the order of parameterIds, so two results can be compared element by element.
    Values rawValues (VASHORNAudioProcessor& processor)
    {
        Values values {};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = processor.parameters.getRawParameterValue (parameterIds[i])->load();
        return values;
    }

    juce::MemoryBlock save (VASHORNAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (VASHORNAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Works on normalised values: a default of 0.3 becomes 0.9 and one of 0.5 becomes 0.1, so the
    // value asked for is at least 0.4 from the default.
    void setNonDefaultParameters (VASHORNAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
    }

    /** Well-formed UTF-8 by the table of well-formed byte sequences in the Unicode standard
        (chapter 3, table 3-7): for each lead byte, the ranges its following bytes may take. */
    bool isWellFormedUtf8 (const std::string& text)
    {
        struct Row
        {
            unsigned char leadLow, leadHigh;
            // Only the first numFollowing pairs count; the rest are zero-filled and not read.
            std::array<std::pair<unsigned char, unsigned char>, 3> following;
            int numFollowing;
        };

        // Lead bytes 0x80 to 0xc1 and 0xf5 to 0xff are in no row and so are refused. The narrower
        // second-byte ranges shut out overlong forms (0xe0, 0xf0), surrogates (0xed) and code
        // points above U+10FFFF (0xf4).
        static const Row table[] = {
            { 0x00, 0x7f, {}, 0 },
            { 0xc2, 0xdf, { { { 0x80, 0xbf } } }, 1 },
            { 0xe0, 0xe0, { { { 0xa0, 0xbf }, { 0x80, 0xbf } } }, 2 },
            { 0xe1, 0xec, { { { 0x80, 0xbf }, { 0x80, 0xbf } } }, 2 },
            { 0xed, 0xed, { { { 0x80, 0x9f }, { 0x80, 0xbf } } }, 2 },
            { 0xee, 0xef, { { { 0x80, 0xbf }, { 0x80, 0xbf } } }, 2 },
            { 0xf0, 0xf0, { { { 0x90, 0xbf }, { 0x80, 0xbf }, { 0x80, 0xbf } } }, 3 },
            { 0xf1, 0xf3, { { { 0x80, 0xbf }, { 0x80, 0xbf }, { 0x80, 0xbf } } }, 3 },
            { 0xf4, 0xf4, { { { 0x80, 0x8f }, { 0x80, 0xbf }, { 0x80, 0xbf } } }, 3 },
        };

        for (size_t i = 0; i < text.size();)
        {
            const auto lead = static_cast<unsigned char> (text[i]);
            const auto* row =
                std::find_if (std::begin (table), std::end (table),
                              [lead] (const Row& r) { return lead >= r.leadLow && lead <= r.leadHigh; });

            // The length test comes before any following byte is read. A text ending in 0xe2 0x82
            // needs two bytes after the lead: 0 + 1 + 2 = 3 exceeds its size of 2, so it is
            // refused.
            if (row == std::end (table) || i + 1 + static_cast<size_t> (row->numFollowing) > text.size())
                return false;

            for (auto k = 0; k < row->numFollowing; ++k)
            {
                const auto byte = static_cast<unsigned char> (text[i + 1 + static_cast<size_t> (k)]);
                if (byte < row->following[(size_t)k].first || byte > row->following[(size_t)k].second)
                    return false;
            }

            i += 1 + static_cast<size_t> (row->numFollowing);
        }

        return true;
    }
} // namespace

bool stateFormatAccepts (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    // Four bytes of magic, four of length, then at least one byte of text. The size test must stay
    // first, as it keeps the header reads inside the block.
    if (size <= 8 || juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return false;

    // Read as signed, so a stored 0xffffffff is -1 and refused. A length beyond the block is not
    // refused here; the text is cut to what is there.
    const auto storedLength = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (storedLength <= 0)
        return false;

    // A copy with a terminating zero, so that decoding never reads past the text.
    const std::string text (reinterpret_cast<const char*> (bytes) + 8,
                            std::min (size - 8, static_cast<std::size_t> (storedLength)));

    // Refused before parsing, because the framework's parser misbehaves on them: text that is not
    // UTF-8 (up to its end or its first zero byte), too many elements, a document type
    // declaration, an '&' that starts no well-formed reference, a processing instruction
    // after the root element's start.
    const auto upToZero = text.substr (0, text.find ('\0'));

    if (! isWellFormedUtf8 (upToZero))
        return false;

    // At most 256 '<' that open an element (not followed by '/', '?' or '!').
    auto openings = 0;

    // Written as i + 1 < size because size - 1 would wrap round on an empty text. "<a><b/></a>"
    // counts two openings.
    for (size_t i = 0; i + 1 < upToZero.size(); ++i)
        if (upToZero[i] == '<' && upToZero[i + 1] != '/' && upToZero[i + 1] != '?' && upToZero[i + 1] != '!')
            ++openings;

    if (openings > 256)
        return false;

    // Same length as upToZero, so a position found in one is valid in the other.
    auto lowerCase = upToZero;
    std::transform (lowerCase.begin(), lowerCase.end(), lowerCase.begin(),
                    [] (char c)
                    { return static_cast<char> (std::tolower (static_cast<unsigned char> (c))); });

    if (lowerCase.find ("<!doctype") != std::string::npos)
        return false;

    // Every '&' starts one of the five named references of XML (letter case ignored, as the
    // parser does) or a numeric character reference closed by a semicolon: "&#" and decimal
    // digits, or "&#x" and hexadecimal digits, then ';'.
    for (auto at = upToZero.find ('&'); at != std::string::npos; at = upToZero.find ('&', at + 1))
    {
        // at + 1 is at most the text's size, which compare allows, and a name cut off by the end
        // of the text simply does not match.
        const auto named = std::any_of (
            std::begin (namedReferences), std::end (namedReferences),
            [&] (const char* name) { return lowerCase.compare (at + 1, std::strlen (name), name) == 0; });

        if (named)
            continue;

        if (upToZero.compare (at + 1, 1, "#") != 0)
            return false;

        const auto hexadecimal =
            upToZero.compare (at + 2, 1, "x") == 0 || upToZero.compare (at + 2, 1, "X") == 0;
        // For "&#x41;" at position 0 the digits start at 3 and end at 5, where the ';' is; for
        // "&#65;" they start at 2 and end at 4.
        const auto digitsStart = at + (hexadecimal ? 3 : 2);
        const auto digitsEnd =
            upToZero.find_first_not_of (hexadecimal ? "0123456789abcdefABCDEF" : "0123456789", digitsStart);

        // Refuses "&#;" for having no digits, and digits that run to the end of the text. The npos
        // test has to precede the indexing.
        if (digitsEnd == digitsStart || digitsEnd == std::string::npos || upToZero[digitsEnd] != ';')
            return false;
    }

    for (size_t i = 0; i + 1 < upToZero.size(); ++i)
    {
        if (upToZero[i] == '<' && upToZero[i + 1] != '?' && upToZero[i + 1] != '!')
        {
            // One search from the first such '<' covers the rest of the text, hence the break
            // below. A "<?xml" declaration ahead of the root is not reached by it.
            if (upToZero.find ("<?", i) != std::string::npos)
                return false;

            break;
        }
    }

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.c_str(), static_cast<int> (text.size())));

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("VASHORNParameters"))
        return false;

    // At most 250 elements once restored: the root, each child with everything below it (a
    // later child for an already seen parameter is dropped), and a new child for each parameter
    // without one.
    std::set<juce::String> seen;
    auto elements = 1;

    for (auto* child : xml->getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto id = child->getStringAttribute ("id");

        const auto isParameter = std::any_of (std::begin (parameterIds), std::end (parameterIds),
                                              [&id] (const char* parameterId) { return id == parameterId; });

        // Skips the duplicate's whole subtree as well. Children whose id is no parameter's are
        // counted however often they occur.
        if (isParameter && ! seen.insert (id).second)
            continue;

        // An explicit stack instead of recursion, so nesting depth does not use up the call stack.
        // The child itself is counted when it is popped.
        std::vector<const juce::XmlElement*> pending { child };

        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();
            ++elements;

            for (auto* below : element->getChildIterator())
                if (! below->isTextElement())
                    pending.push_back (below);
        }
    }

    // Only ids from parameterIds enter seen, so this adds one for each parameter not met. A bare
    // root therefore counts as 1 plus the number of parameters.
    elements += static_cast<int> (std::size (parameterIds) - seen.size());
    return elements <= 250;
}

namespace
{
    // Expects every parameter of the processor to be a RangedAudioParameter; the message names the
    // first one that breaks a rule.
    std::string checkParametersAreLegal (VASHORNAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto& range = ranged->getNormalisableRange();
            const auto value = processor.parameters.getRawParameterValue (ranged->paramID)->load();
            const auto what = ranged->paramID.toStdString() + " = " + std::to_string (value);

            // The finite test is needed for NaN, which compares false against both bounds and
            // would pass the range tests alone.
            if (! std::isfinite (value) || value < range.start || value > range.end)
                return what + " lies outside its range";

            // On the interval: a whole number of steps from the start, within float rounding.
            const auto steps = (static_cast<double> (value) - range.start) / range.interval;
            // An interval of zero means a continuous range, with nothing to check. With start 0
            // and interval 0.1, 0.25 is 2.5 steps and fails, while 0.3 is 3 steps within rounding.
            if (range.interval > 0.0f && std::abs (steps - std::round (steps)) > 1.0e-3)
                return what + " lies off its interval";
        }

        return {};
    }

    std::string checkFraming (const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const juce::uint8*> (block.getData());
        // The stored length leaves out the eight header bytes and the final zero: a block of 100
        // bytes must hold 91. Testing for fewer than 9 first keeps the subtraction from wrapping.
        if (block.getSize() < 9 || juce::ByteOrder::littleEndianInt (bytes) != stateMagic
            || juce::ByteOrder::littleEndianInt (bytes + 4) != block.getSize() - 9
            || bytes[block.getSize() - 1] != 0)
            return "the saved state is not framed as magic, length, text, zero";

        return {};
    }
} // namespace

StateRestoreChecker::StateRestoreChecker()
{
    // Every parameter away from its default, so that a block restoring defaults shows.
    setNonDefaultParameters (restoring);
    // Taken after the parameters were moved, so all three restoring snapshots describe the same
    // non-default start.
    restoringStart = restoring.parameters.copyState();
    restoringStartBytes = save (restoring);
    restoringStartValues = rawValues (restoring);
    // This instance keeps its defaults, so a value lost in saving shows up as a difference from
    // the restoring one.
    newInstanceStart = newInstance.parameters.copyState();
}

std::string StateRestoreChecker::check (const void* data, std::size_t sizeInBytes)
{
    // The restore calls take an int size, so a larger block cannot be handed to them and counts as
    // passed.
    if (sizeInBytes > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return {};

    // Back to where a new instance with the non-default parameters would start.
    restoring.parameters.replaceState (restoringStart.createCopy());

    const auto accepted = stateFormatAccepts (data, sizeInBytes);

    if (SavedState::read (data, static_cast<int> (sizeInBytes), restoring.parameters).isValid() != accepted)
        return accepted ? "the saved-state reader refused a block the format accepts"
                        : "the saved-state reader accepted a block the format refuses";

    restoring.setStateInformation (data, static_cast<int> (sizeInBytes));
    const auto stateAfter = save (restoring);

    if (! accepted)
    {
        if (rawValues (restoring) != restoringStartValues)
            return "a refused block changed a parameter";

        // The saved bytes can reveal a change that the parameter values do not, such as an added
        // element that belongs to no parameter.
        if (stateAfter != restoringStartBytes)
            return "a refused block changed the saved state";

        return {};
    }

    if (auto failure = checkParametersAreLegal (restoring); ! failure.empty())
        return failure;

    if (auto failure = checkFraming (stateAfter); ! failure.empty())
        return failure;

    // A copy, because a ValueTree shares its data: handing over the snapshot itself would let
    // later changes to the processor's state alter the start for the next input.
    newInstance.parameters.replaceState (newInstanceStart.createCopy());
    restore (newInstance, stateAfter);

    if (save (newInstance) != stateAfter)
        return "save, restore into a new instance, save gives other bytes";

    // Compared as well as the bytes, since the live values are held apart from the state tree that
    // is saved.
    if (rawValues (newInstance) != rawValues (restoring))
        return "restoring the saved state into a new instance gives other parameters";

    // Here the processor already holds this state, so restoring must also be harmless over an
    // equal state, not just over a fresh one.
    restore (restoring, stateAfter);

    if (save (restoring) != stateAfter)
        return "restoring its own saved state changes the next saved state";

    return {};
}
