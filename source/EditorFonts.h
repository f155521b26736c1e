#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** Font creation and text measurement, the two places where JUCE 7 and JUCE 8 differ: JUCE 8
    builds fonts from FontOptions and measures through GlyphArrangement, and deprecates the
    JUCE 7 forms. Everything that makes a font or measures a string goes through here. */
namespace EditorFonts
{
    /** The default sans-serif typeface at a height in pixels, with juce::Font style flags. */
    inline juce::Font make (float height, int styleFlags = juce::Font::plain)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (height, styleFlags));
#else
        return juce::Font (height, styleFlags);
#endif
    }

    /** Width of a single line of text in whole pixels, rounded up as juce::Font::getStringWidth
        does. */
    inline int stringWidth (const juce::Font& font, const juce::String& text)
    {
#if JUCE_MAJOR_VERSION >= 8
        return static_cast<int> (std::ceil (juce::GlyphArrangement::getStringWidth (font, text)));
#else
        return font.getStringWidth (text);
#endif
    }
} // namespace EditorFonts
