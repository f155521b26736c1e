#include "SavedState.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace
{
    // Saved state comes from outside: a host's project file, which may be damaged or crafted. The
    // framework's XML parser misbehaves on a few inputs that our own states never contain, so
    // those blocks are refused before they reach it:
    // - text that is not well-formed UTF-8: the framework keeps it byte for byte; the parser,
    //   stepping over a truncated multi-byte character, reads past the end of the text, and an
    //   overlong encoding in a name loses characters each time the state is saved again;
    // - a document type declaration: the parser expands the entities it declares recursively and
    //   without limit, so an entity that names itself overflows the stack;
    // - a processing instruction inside the root element: the parser loops for ever when text
    //   follows one;
    // - an '&' that does not start one of XML's five named references ("&amp;", "&lt;", "&gt;",
    //   "&quot;", "&apos;") or a numeric character reference closed by a semicolon ("&#65;",
    //   "&#x41;"): at the end of a text the parser steps over the terminating zero after an
    //   unclosed numeric reference and reads on past it, and any other name up to the next ';' is
    //   taken as an entity whose text, when it starts with '<', is parsed as elements in turn, so a
    //   reference cut short can hide inside it;
    // - elements nested tens of thousands deep: parsing, converting and deleting them recurse once
    //   per level and overflow the stack. The parser opens a level only at a '<' followed by a name,
    //   so the count of those bounds the depth; it is limited to 256, far above the eight elements
    //   of a state we write (the framework's tree teardown also takes time growing with the
    //   square of the depth).
    // None of these is well-formed XML as our states are written; refusing them leaves everything
    // as it was, as for any block that does not parse. A parsed state of more than 250 elements
    // (counting those the restore adds for missing parameters) is refused too, so that every state
    // we save passes the limit on '<' above when it is restored.

    /** The text of a state block as the framework takes it: after the magic number and the stored
        length, that many bytes or as many as there are, up to the first zero byte. Empty when the
        framework refuses the block before reading any text. */
    std::string_view stateText (const void* data, int sizeInBytes) noexcept
    {
        if (data == nullptr || sizeInBytes <= 8)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

        if (storedLength <= 0)
            return {};

        const std::string_view text (bytes + 8,
                                     static_cast<size_t> (std::min (sizeInBytes - 8, storedLength)));
        return text.substr (0, text.find ('\0'));
    }

    bool containsIgnoringCase (std::string_view text, std::string_view word) noexcept
    {
        const auto sameLetter = [] (char a, char b) {
            return std::tolower (static_cast<unsigned char> (a))
                   == std::tolower (static_cast<unsigned char> (b));
        };
        return std::search (text.begin(), text.end(), word.begin(), word.end(), sameLetter) != text.end();
    }

    constexpr size_t maximumElementOpenings = 256;
    constexpr int maximumStateElements = 250;

    /** True when `text` is well-formed UTF-8: no stray continuation byte, no truncated or overlong
        sequence, no surrogate, nothing above U+10FFFF. */
    bool isWellFormedUtf8 (std::string_view text) noexcept
    {
        static constexpr juce::uint32 smallestOfLength[] = { 0, 0, 0x80, 0x800, 0x10000 };

        for (size_t i = 0; i < text.size();)
        {
            const auto lead = static_cast<unsigned char> (text[i]);

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;

            if (length == 0 || lead > 0xf4 || i + length > text.size())
                return false;

            auto codePoint = static_cast<juce::uint32> (lead & (0x7f >> length));

            for (size_t k = 1; k < length; ++k)
            {
                const auto next = static_cast<unsigned char> (text[i + k]);

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            if (codePoint < smallestOfLength[length] || codePoint > 0x10ffff
                || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    /** True when every '&' starts "amp;", "lt;", "gt;", "quot;" or "apos;" (in any letter case, as
        the parser compares them), or '#' and decimal digits, or "#x" and hexadecimal digits,
        closed by a semicolon. */
    bool referencesAreWellFormed (std::string_view text) noexcept
    {
        static constexpr std::string_view namedReferences[] = { "amp;", "lt;", "gt;", "quot;", "apos;" };

        const auto startsWithIgnoringCase = [] (std::string_view t, std::string_view prefix)
        { return t.size() >= prefix.size() && containsIgnoringCase (t.substr (0, prefix.size()), prefix); };

        for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
        {
            const auto rest = text.substr (at + 1);

            if (std::any_of (std::begin (namedReferences), std::end (namedReferences),
                             [&] (std::string_view name) { return startsWithIgnoringCase (rest, name); }))
                continue;

            if (rest.empty() || rest[0] != '#')
                return false;

            size_t i = 1;
            const auto hexadecimal = i < rest.size() && (rest[i] == 'x' || rest[i] == 'X');
            const auto isDigit = [hexadecimal] (char c) {
                return hexadecimal ? std::isxdigit (static_cast<unsigned char> (c)) != 0
                                   : (c >= '0' && c <= '9');
            };

            if (hexadecimal)
                ++i;

            const auto firstDigit = i;

            while (i < rest.size() && isDigit (rest[i]))
                ++i;

            if (i == firstDigit || i >= rest.size() || rest[i] != ';')
                return false;
        }

        return true;
    }

    /** The number of '<' that open an element: followed by neither '/', '?' nor '!'. */
    size_t countElementOpenings (std::string_view text) noexcept
    {
        size_t count = 0;

        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '?' && text[i + 1] != '!')
                ++count;

        return count;
    }

    /** The number of elements in a tree, root included. */
    int countElements (const juce::ValueTree& root)
    {
        auto count = 0;
        std::vector<juce::ValueTree> pending { root };

        while (! pending.empty())
        {
            const auto tree = pending.back();
            pending.pop_back();
            ++count;

            for (const auto& child : tree)
                pending.push_back (child);
        }

        return count;
    }

    /** An XML element may repeat an attribute; the tree made from it keeps every copy, reading a
        property finds the first, but writing the tree out keeps the last. Keeping only the first
        makes what is saved agree with what was read. */
    void keepFirstOfRepeatedProperties (juce::ValueTree& tree)
    {
        juce::NamedValueSet firstOfEach;

        for (auto i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);

            if (! firstOfEach.contains (name))
                firstOfEach.set (name, tree.getProperty (name));
        }

        if (firstOfEach.size() == tree.getNumProperties())
            return;

        tree.removeAllProperties (nullptr);

        for (const auto& property : firstOfEach)
            tree.setProperty (property.name, property.value, nullptr);
    }

    /** A number's text with the digits of its exponent capped at 99999999. The framework reads an
        exponent into an int without a bound, so one of ten digits or more overflows; a capped
        exponent gives the same infinity or zero. */
    juce::String withBoundedExponent (const juce::String& text)
    {
        auto digits = text.toStdString();
        const auto exponentMark = digits.find_first_of ("eE");

        if (exponentMark == std::string::npos)
            return text;

        auto first = exponentMark + 1;

        if (first < digits.size() && (digits[first] == '+' || digits[first] == '-'))
            ++first;

        const auto significant = std::min (digits.find_first_not_of ('0', first), digits.size());
        const auto end = std::min (digits.find_first_not_of ("0123456789", significant), digits.size());

        if (end - significant <= 8)
            return text;

        return juce::String (digits.replace (significant, end - significant, "99999999"));
    }

    /** The real value a parameter takes when a restored state gives it `restored`: limited to its
        range and snapped to its interval. A value that is not a number reads as 0 first; the text
        "nan" would otherwise parse as a NaN and reach the audio thread. */
    double legalValue (const juce::RangedAudioParameter& parameter, const juce::var& restored)
    {
        const auto number = restored.isString() ? withBoundedExponent (restored.toString()).getDoubleValue()
                                                : static_cast<double> (restored);
        auto value = static_cast<float> (number);

        if (std::isnan (value))
            value = 0.0f;

        return static_cast<double> (parameter.convertFrom0to1 (parameter.convertTo0to1 (value)));
    }

    /** The number of elements a state tree will hold once it replaces the parameters' state: the
        value-tree state adds a child for each parameter that has none. */
    int countElementsOnceRestored (const juce::ValueTree& state,
                                   const juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier idProperty ("id");
        auto missing = 0;

        for (auto* parameter : parameters.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! state.getChildWithProperty (idProperty, ranged->paramID).isValid())
                    ++missing;

        return countElements (state) + missing;
    }

    /** Makes a restored state tree say what the parameters will hold: repeated attributes and
        later children for an already seen parameter are dropped (the first counts, as reading
        finds it), and each value becomes the legal value it maps to. The state tree keeps a
        restored value until its parameter next moves, so a value the parameter cannot hold ("7"
        for a two-way choice) would otherwise be saved again as it came whenever the parameter
        already held what it maps to, and saving would not round-trip. */
    void tidyRestoredState (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier idProperty ("id"), valueProperty ("value");
        juce::StringArray seen;
        keepFirstOfRepeatedProperties (state);

        for (auto i = 0; i < state.getNumChildren();)
        {
            auto child = state.getChild (i);
            keepFirstOfRepeatedProperties (child);
            const auto id = child.getProperty (idProperty).toString();

            if (parameters.getParameter (id) == nullptr)
            {
                ++i; // not ours: kept, and saved again with the next state
                continue;
            }

            // When a block holds two children for one parameter, the first one counts. Later ones
            // are dropped, because some framework versions would connect the last one.
            if (seen.contains (id))
            {
                state.removeChild (i, nullptr);
                continue;
            }

            seen.add (id);

            if (child.hasProperty (valueProperty))
                child.setProperty (valueProperty,
                                   legalValue (*parameters.getParameter (id), child[valueProperty]), nullptr);

            ++i;
        }
    }
} // namespace

//==============================================================================
void SavedState::write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

juce::ValueTree SavedState::read (const void* data, int sizeInBytes,
                                  const juce::AudioProcessorValueTreeState& parameters)
{
    if (! isSafeToParse (data, sizeInBytes))
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return {};

    auto state = juce::ValueTree::fromXml (*xml);
    tidyRestoredState (state, parameters);

    if (countElementsOnceRestored (state, parameters) > maximumStateElements)
        return {};

    return state;
}

bool SavedState::isSafeToParse (const void* data, int sizeInBytes) noexcept
{
    const auto text = stateText (data, sizeInBytes);

    if (! isWellFormedUtf8 (text))
        return false;

    if (countElementOpenings (text) > maximumElementOpenings)
        return false;

    if (containsIgnoringCase (text, "<!DOCTYPE") || ! referencesAreWellFormed (text))
        return false;

    // The root element starts at the first '<' that opens neither a declaration, a processing
    // instruction nor a comment.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '<' && text[i + 1] != '?' && text[i + 1] != '!')
            return text.find ("<?", i) == std::string_view::npos;

    return true;
}
