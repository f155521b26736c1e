#include "AudioFileFormats.h"

#include "Mpg123AudioFormat.h"

namespace
{
    // The bit depth a lossy input's result is written with: as fine as FLAC goes, and far finer
    // than what a lossy encoding keeps.
    constexpr int losslessBitsForLossyInput = 24;

    // Extensions of audio formats that this tool reads perhaps but never writes, and of common
    // ones it does not read at all: an output named so is a mistake, not a folder.
    const juce::StringArray unwritableAudioExtensions { ".mp3", ".ogg", ".oga", ".opus", ".m4a",  ".m4b",
                                                        ".aac", ".wma", ".mp4", ".mka",  ".webm", ".ac3",
                                                        ".amr", ".ape", ".wv",  ".caf",  ".w64",  ".alac" };

    const juce::StringArray writableAudioExtensions { ".wav", ".aif", ".aiff", ".flac" };

    bool hasExtensionAmong (const juce::File& file, const juce::StringArray& extensions)
    {
        return extensions.contains (file.getFileExtension().toLowerCase());
    }

    // The framework's writers write integer samples, except its WAV writer, which writes every
    // 32-bit file as floating point.
    bool canWriteSameEncoding (juce::AudioFormat& format, const AudioFileFacts& facts)
    {
        if (! format.getPossibleBitDepths().contains (facts.bitsPerSample))
            return false;

        const auto writesFloat =
            dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr && facts.bitsPerSample == 32;
        return writesFloat == facts.isFloat;
    }

    /** A file name in single quotes for a POSIX shell (a quote inside closes, escapes and reopens). */
    juce::String shellQuoted (const juce::String& text)
    {
        return "'" + text.replace ("'", "'\\''") + "'";
    }
} // namespace

namespace AudioFileFormats
{
    void registerFormats (juce::AudioFormatManager& formats)
    {
        // WAV, AIFF, FLAC and Ogg Vorbis from the framework; MP3 from libmpg123, tried last, as
        // the one format whose frames a decoder looks for anywhere in a file.
        formats.registerBasicFormats();
        formats.registerFormat (new Mpg123AudioFormat(), false);
    }

    /** A format's name as users know it: the framework's without " file", and "Ogg Vorbis" spelt so. */
    juce::String userName (const juce::String& frameworkName)
    {
        return frameworkName.upToLastOccurrenceOf (" file", false, false)
            .replace ("Ogg-Vorbis", "Ogg Vorbis");
    }

    AudioFileFacts factsOf (const juce::AudioFormatReader& reader)
    {
        // The framework names its formats "WAV file", "AIFF file", "FLAC file", "MP3 file",
        // "Ogg-Vorbis file".
        return { userName (reader.getFormatName()),     reader.sampleRate,
                 static_cast<int> (reader.numChannels), static_cast<int> (reader.bitsPerSample),
                 reader.usesFloatingPointData,          reader.lengthInSamples };
    }

    juce::String describe (const AudioFileFacts& facts)
    {
        const auto rateAndChannels =
            juce::String (facts.sampleRate, 0) + " Hz, " + juce::String (facts.numChannels) + " ch, ";

        // A lossy file has no bit depth of its own: its decoder's is no property of the file.
        if (facts.formatName == "MP3" || facts.formatName == "Ogg Vorbis")
            return rateAndChannels + facts.formatName;

        return rateAndChannels + juce::String (facts.bitsPerSample) + "-bit"
               + (facts.isFloat ? " float " : " ") + facts.formatName;
    }

    juce::AudioFormat* formatNamed (juce::AudioFormatManager& formats, const juce::String& name)
    {
        for (auto* format : formats)
            if (userName (format->getFormatName()) == name)
                return format;

        return nullptr;
    }

    bool isLossy (const juce::AudioFormat& format)
    {
        return dynamic_cast<const juce::WavAudioFormat*> (&format) == nullptr
               && dynamic_cast<const juce::AiffAudioFormat*> (&format) == nullptr
               && dynamic_cast<const juce::FlacAudioFormat*> (&format) == nullptr;
    }

    juce::String writableFormatsText()
    {
        return "WAV (.wav), AIFF (.aif, .aiff) and FLAC (.flac)";
    }

    juce::String readableFormatsText()
    {
        return "WAV, AIFF, FLAC, MP3 or Ogg Vorbis";
    }

    bool namesUnwritableAudio (const juce::File& file)
    {
        return hasExtensionAmong (file, unwritableAudioExtensions);
    }

    bool namesWritableAudio (const juce::File& file)
    {
        return hasExtensionAmong (file, writableAudioExtensions);
    }

    juce::File outputInFolder (juce::AudioFormatManager& formats, const juce::File& folder,
                               const juce::File& input)
    {
        auto* format = formats.findFormatForFileExtension (input.getFileExtension());

        if (format != nullptr && isLossy (*format))
            return folder.getChildFile (input.getFileNameWithoutExtension() + ".flac");

        return folder.getChildFile (input.getFileName());
    }

    juce::String conversionCommand (const juce::File& input)
    {
        return "ffmpeg -i " + shellQuoted (input.getFileName()) + " "
               + shellQuoted (input.getFileNameWithoutExtension() + ".flac");
    }

    std::optional<OutputEncoding> choose (juce::AudioFormatManager& formats, juce::AudioFormat& inputFormat,
                                          const AudioFileFacts& input, const juce::File& output,
                                          juce::String& error)
    {
        auto* named = formats.findFormatForFileExtension (output.getFileExtension());
        OutputEncoding encoding { &inputFormat, input, {} };

        if (isLossy (inputFormat))
        {
            if (named == nullptr || isLossy (*named))
            {
                error = "the output " + output.getFileName().quoted() + " must be one of "
                        + writableFormatsText() + ": a lossy input's result is kept losslessly";
                return {};
            }

            encoding.format = named;
            encoding.facts.formatName = userName (named->getFormatName());
            encoding.facts.bitsPerSample = losslessBitsForLossyInput;
            encoding.facts.isFloat = false;
            encoding.whyOther = "the input is " + input.formatName
                                + ", which loses some of the sound: its result is kept losslessly, as "
                                + juce::String (losslessBitsForLossyInput) + "-bit "
                                + encoding.facts.formatName + ", rather than encoded again";
            return encoding;
        }

        if (named != &inputFormat)
        {
            error = "the output " + output.getFileName().quoted() + " must have a " + input.formatName
                    + " file name extension, like its input";
            return {};
        }

        if (canWriteSameEncoding (inputFormat, input))
            return encoding;

        // The framework writes no 32-bit integer WAV; 32-bit float holds every sample the processor
        // makes exactly, since it computes in 32-bit float.
        if (dynamic_cast<juce::WavAudioFormat*> (&inputFormat) != nullptr && input.bitsPerSample == 32
            && ! input.isFloat)
        {
            encoding.facts.isFloat = true;
            encoding.whyOther = "32-bit integer WAV cannot be written here: it is written as 32-bit float, "
                                "which holds every sample the processor makes exactly";
            return encoding;
        }

        error = "cannot be written back in the same encoding (" + describe (input) + ")";
        return {};
    }
} // namespace AudioFileFormats
