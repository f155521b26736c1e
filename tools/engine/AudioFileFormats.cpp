/*
 * Decides which format a result is written in, and words that decision and the files themselves
 * for the user. choose is the centre: it has planOutput plan the input's own format, lets
 * askedFormat weigh that against the request and the output's name, plans again if another format
 * is wanted, and collects the reasons for what was chosen. The resulting plan then feeds factsOf
 * and outputInFolder, and describe turns the facts into a line of text. Nothing is written to disk
 * here, and the tables are constant, so the functions share no changing state.
 */
#include "AudioFileFormats.h"

#include <algorithm>

namespace
{
    juce::String fromUtf8 (const std::string& text)
    {
        // The explicit decoding matters for text beyond ASCII, since juce::String's plain const
        // char* constructor expects ASCII alone.
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** A file's extension, lower case, without the dot. */
    juce::String extensionOf (const juce::File& file)
    {
        // "Take.WAV" gives "wav"; a name without a dot gives an empty string, which callers take
        // as no format named.
        return file.getFileExtension().toLowerCase().trimCharactersAtStart (".");
    }

    // One row of the lookup from extension to format name. Extensions are compared after
    // extensionOf has lowered them, so a row has to be in lower case to be found; several rows may
    // share a format, as aif, aiff and aifc do.
    struct NamedExtension
    {
        const char* extension;
        const char* format;
    };

    // The extensions that name one of the formats --format names.
    const NamedExtension namedExtensions[] {
        { "wav", "wav" }, { "flac", "flac" }, { "aif", "aiff" },  { "aiff", "aiff" }, { "aifc", "aiff" },
        { "mp3", "mp3" }, { "m4a", "m4a" },   { "opus", "opus" }, { "ogg", "ogg" },   { "oga", "ogg" },
    };

    // The containers an input is written back in as it came, that no named format stands for.
    const juce::StringArray ownOnlyExtensions { "caf", "w64",  "mp4", "m4v", "m4b", "mov", "mkv",
                                                "mka", "webm", "wma", "asf", "wmv", "aac" };

    // Audio formats that are read but never written (the input comes back as FLAC or AAC): an
    // output named so is a mistake, not a folder.
    const juce::StringArray unwritableExtensions { "ac3", "amr", "ape", "wv",  "alac", "tta",
                                                   "dsf", "dff", "mpc", "ra",  "rm",   "au",
                                                   "snd", "voc", "mxf", "spx", "tak",  "shn" };

    /** The extensions a container written with `muxer` goes by: an input named with one of them
        keeps its name. */
    juce::StringArray extensionsOf (const OutputPlan& plan)
    {
        const auto& muxer = plan.muxer;

        if (muxer == "aiff")
            return { "aif", "aiff", "aifc" };
        if (muxer == "ipod")
            return { "m4a", "m4b" };
        if (muxer == "mp4")
            return { "mp4", "m4v" };
        if (muxer == "matroska")
            return { "mkv", "mka" };
        // The Ogg muxer carries both Opus and Vorbis, so the encoder decides: an .opus name is
        // kept for Opus but not for Vorbis.
        if (muxer == "ogg")
            return plan.encoder == "libopus" ? juce::StringArray { "opus", "ogg" }
                                             : juce::StringArray { "ogg", "oga" };
        if (muxer == "asf")
            return { "wma", "asf", "wmv" };
        if (muxer == "adts")
            return { "aac" };

        // For the remaining muxers the name doubles as the extension, as with "wav" and "flac". A
        // new muxer for which that is untrue needs a case above.
        return { fromUtf8 (muxer) };
    }

    /** FFmpeg's codec name for an encoder's output: "libmp3lame" writes "mp3", "libopus" "opus". */
    juce::String codecOfEncoder (const std::string& encoder)
    {
        const auto name = fromUtf8 (encoder);

        // Taking off "lib" would leave "mp3lame" here, which is no codec name; "libvorbis" does
        // become "vorbis" that way, and a name such as "pcm_s16le" passes unchanged.
        if (name == "libmp3lame")
            return "mp3";

        return name.startsWith ("lib") ? name.substring (3) : name;
    }

    /** A codec as users know it. */
    juce::String codecName (const juce::String& codec)
    {
        const struct
        {
            const char* codec;
            const char* name;
        } names[] = {
            { "mp3", "MP3" },           { "aac", "AAC" },         { "opus", "Opus" },
            { "vorbis", "Vorbis" },     { "flac", "FLAC" },       { "alac", "ALAC" },
            { "wmav1", "WMA" },         { "wmav2", "WMA" },       { "wmapro", "WMA Pro" },
            { "pcm_alaw", "A-law" },    { "pcm_mulaw", "µ-law" }, { "adpcm_ima_wav", "IMA ADPCM" },
            { "adpcm_ms", "MS ADPCM" }, { "wavpack", "WavPack" }, { "ac3", "AC-3" },
            { "eac3", "E-AC-3" },       { "amrnb", "AMR-NB" },    { "amrwb", "AMR-WB" },
        };

        // The table holds UTF-8 (the µ of µ-law), hence the decoding. A codec it lacks is shown by
        // its own name in capitals, "tta" as "TTA".
        for (const auto& entry : names)
            if (codec == entry.codec)
                return juce::String::fromUTF8 (entry.name);

        return codec.toUpperCase();
    }

    bool isPcm (const juce::String& codec)
    {
        // A-law and µ-law share FFmpeg's pcm_ prefix but are companded, so they are described by
        // name and not as plain samples of some bit depth.
        return codec.startsWith ("pcm_") && codec != "pcm_alaw" && codec != "pcm_mulaw";
    }

    /** The format a request asks for: --format's, or the one the named file's extension names;
        "" for the input's own. */
    std::optional<juce::String> askedFormat (const AudioFileFormats::Request& request,
                                             const std::optional<OutputPlan>& own, juce::String& error)
    {
        // The result has three states: a format's name, an empty string for the input's own
        // format, and no value at all for a refusal, with error filled in. Callers have to test
        // has_value before they look at the string.
        const auto extension = extensionOf (request.named);

        if (request.named == juce::File() || extension.isEmpty())
            return request.format;

        // A name in the input's own format's extension asks for that format, whatever it is (an ALAC
        // .m4a, not the AAC that m4a stands for).
        if (request.format.isEmpty() && own.has_value() && extensionsOf (*own).contains (extension))
            return juce::String();

        // The name's extension is looked up before request.format, so out.mp3 gives mp3 even
        // beside a request for flac. request.format counts below for extensions the table does not
        // hold.
        if (const auto named = AudioFileFormats::formatNamedBy (request.named); named.isNotEmpty())
            return named;

        if (request.format.isNotEmpty())
            return request.format;

        error = request.named.getFileName().quoted() + " is named as " + extension.toUpperCase()
                + ", and this input is not one: it is written back as "
                + (own.has_value() ? "." + fromUtf8 (own->extension) : juce::String ("it came"))
                + ", or in a format --format names (wav, flac, aiff, mp3, m4a, opus, ogg)";
        // The braces make an empty optional, a refusal, unlike the empty juce::String returned
        // above, which is a valid answer.
        return {};
    }

    bool isMp4Family (const std::string& muxer)
    {
        return muxer == "ipod" || muxer == "mp4" || muxer == "mov";
    }
} // namespace

namespace AudioFileFormats
{
    juce::String containerName (const std::string& name, const std::string& brand,
                                const std::string& extension)
    {
        // FFmpeg names a demuxer by a comma-separated list, such as "mov,mp4,m4a,3gp,3g2,mj2",
        // while a muxer has a single name; testing the start serves both. The list is the same for
        // the whole family, so the brand and the extension have to tell its members apart.
        if (name.rfind ("mov", 0) == 0)
        {
            if (brand.rfind ("M4A", 0) == 0 || brand.rfind ("M4B", 0) == 0 || extension == "m4a"
                || extension == "m4b")
                return "M4A";

            // Brands are four characters long, padded with spaces, so QuickTime's has two at its
            // end and must be compared with them.
            return brand == "qt  " || extension == "mov" ? "MOV" : "MP4";
        }

        // Matroska and WebM share one demuxer, which leaves the extension to tell them apart.
        if (name.rfind ("matroska", 0) == 0)
            return extension == "webm" ? "WebM" : "MKV";

        const struct
        {
            const char* name;
            const char* known;
        } names[] = {
            { "ipod", "M4A" }, { "mp4", "MP4" },  { "webm", "WebM" }, { "w64", "Wave64" },
            { "ogg", "Ogg" },  { "aac", "ADTS" }, { "adts", "ADTS" }, { "asf", "WMA" },
        };

        for (const auto& entry : names)
            if (name == entry.name)
                return entry.known;

        // The first name of a list stands for the whole, in capitals: "caf" becomes "CAF".
        return fromUtf8 (name).upToFirstOccurrenceOf (",", false, false).toUpperCase();
    }

    AudioFileFacts factsOf (const MediaInfo& input, juce::int64 frames)
    {
        AudioFileFacts facts;
        facts.formatName = containerName (input.container, input.containerBrand, input.extension);
        facts.codec = fromUtf8 (input.codec);
        facts.sampleRate = input.sampleRate;
        facts.numChannels = input.channels;
        facts.isLossless = input.isLossless;
        // Depth and float are kept for lossless input and the bit rate for lossy input, so the
        // figure that does not apply is zero.
        facts.bitsPerSample = input.isLossless ? input.bitsPerSample : 0;
        facts.isFloat = input.isLossless && input.isFloat;
        facts.bitRate = input.isLossless ? 0 : input.bitRate;
        facts.withVideo = input.hasVideo;
        facts.lengthInSamples = frames;
        return facts;
    }

    AudioFileFacts factsOf (const OutputPlan& output, const MediaInfo& input, juce::int64 frames)
    {
        AudioFileFacts facts;
        facts.formatName = containerName (output.muxer, {}, output.extension);
        facts.codec = codecOfEncoder (output.encoder);
        facts.sampleRate = output.sampleRate;
        facts.numChannels = output.channels;
        facts.bitsPerSample = output.bitsPerSample;
        // A plan has no lossless flag of its own: a bit depth of zero is what marks a lossy
        // output, here and in choose.
        facts.isLossless = output.bitsPerSample > 0;
        facts.isFloat = facts.codec.startsWith ("pcm_f");
        facts.bitRate = output.bitRate;
        // A plan may allow for other streams when the input has no video, so both conditions are
        // needed.
        facts.withVideo = output.copiesOtherStreams && input.hasVideo;
        facts.lengthInSamples =
            input.sampleRate > 0.0
                ? juce::roundToInt (static_cast<double> (frames) * output.sampleRate / input.sampleRate)
                : frames;
        return facts;
    }

    juce::String describe (const AudioFileFacts& facts)
    {
        auto text = juce::String (facts.sampleRate, 0) + " Hz, " + juce::String (facts.numChannels) + " ch, ";
        const auto codec = codecName (facts.codec);
        // Avoids "MP3 in MP3": the container is named when it differs from the codec, as in "AAC
        // in M4A".
        const auto in = codec == facts.formatName ? juce::String() : " in " + facts.formatName;

        // A lossy file has no bit depth of its own (its decoder's is no property of the file): its
        // bit rate says what it holds.
        const auto rate =
            ! facts.isLossless && facts.bitRate > 0
                ? " " + juce::String (juce::roundToInt (static_cast<double> (facts.bitRate) / 1000.0))
                      + " kb/s"
                : juce::String();

        // Plain PCM is known by its container, so the codec is left out: "16-bit WAV" or "32-bit
        // float WAV". This test has to come before the lossless one, which would name the codec as
        // well. Vorbis in Ogg reads "Ogg Vorbis 160 kb/s", but in WebM it falls through to "Vorbis
        // 160 kb/s in WebM". A bit rate of zero is left out.
        if (isPcm (facts.codec))
            text << facts.bitsPerSample << "-bit" << (facts.isFloat ? " float " : " ") << facts.formatName;
        else if (facts.isLossless)
            text << facts.bitsPerSample << "-bit " << codec << in;
        else if (facts.codec == "vorbis" && facts.formatName == "Ogg")
            text << "Ogg Vorbis" << rate;
        else
            text << codec << rate << in;

        if (facts.withVideo)
            text << ", with video";

        return text;
    }

    juce::String formatNamedBy (const juce::File& file)
    {
        const auto extension = extensionOf (file);

        for (const auto& named : namedExtensions)
            if (extension == named.extension)
                return named.format;

        return {};
    }

    // Takes a format's name, not an extension. An empty string, the input's own format, gives
    // false whatever the input is; for that case the plan's bit depth gives the answer.
    bool isLosslessFormat (const juce::String& format)
    {
        return format == "wav" || format == "flac" || format == "aiff";
    }

    bool namesWritableMedia (const juce::File& file)
    {
        // True says that the extension is one that can be written, not that this input can be
        // written so: for take.mkv with no format requested, askedFormat still refuses an input
        // whose own container is a different one.
        return formatNamedBy (file).isNotEmpty() || ownOnlyExtensions.contains (extensionOf (file));
    }

    bool namesUnwritableMedia (const juce::File& file)
    {
        // False does not mean writable: for notes.txt both this and namesWritableMedia are false.
        return unwritableExtensions.contains (extensionOf (file));
    }

    juce::String writableFormatsText()
    {
        // The formats listed here, in askedFormat's message and in namedExtensions have to be kept
        // in step by hand.
        return "the input's own format, or WAV, FLAC, AIFF, MP3, M4A, Opus or Ogg Vorbis (--format)";
    }

    juce::String readableFormatsText()
    {
        return "the audio of the files FFmpeg reads: WAV, AIFF, FLAC, MP3, M4A, Opus, Ogg Vorbis, WMA, "
               "MP4, MKV, WebM and more";
    }

    // Returns no value exactly when it has put a message in error: askedFormat's when the name
    // does not fit, planOutput's when no plan can be made.
    std::optional<Choice> choose (const MediaInfo& input, const Request& request, juce::String& error)
    {
        std::string planError;
        // The input's own format is planned even when another is requested, because askedFormat
        // needs its extensions and asOwn below compares with it. Failure here is not yet an error;
        // it becomes one if the own format is what is wanted.
        const auto own = planOutput (input, OutputRequest { "", request.bitRate }, planError);
        const auto format = askedFormat (request, own, error);

        if (! format.has_value())
            return {};

        auto plan = format->isEmpty()
                        ? own
                        : planOutput (input, { format->toStdString(), request.bitRate }, planError);
        juce::StringArray reasons;

        // An MP4's index comes after its audio, where a reader of a pipe cannot go back for it: the
        // audio goes as WAV instead.
        if (plan.has_value() && request.toStandardOutput && isMp4Family (plan->muxer))
        {
            reasons.add ("standard output cannot take " + containerName (plan->muxer, {}, plan->extension)
                         + " (its index comes after its audio, which a reader of a pipe cannot go back for): "
                           "written as WAV");
            // The swap comes before the checks below so that they judge the WAV that is really
            // written. WAV is given no bit rate, and own stays as it was.
            plan = planOutput (input, { "wav", 0 }, planError);
        }

        // Catches a failure of whichever plan was made last: the input's own, the requested one or
        // the WAV in its place. planError holds that call's message.
        if (! plan.has_value())
        {
            error = fromUtf8 (planError);
            return {};
        }

        if (! plan->whyOther.empty())
            reasons.add (fromUtf8 (plan->whyOther));

        // As the input was, but for a bit rate asked for: the input's own encoding.
        const auto losslessOutput = plan->bitsPerSample > 0;
        // The bit rate is left out of the comparison, so an MP3 written back at another rate still
        // counts as its own format. So does a format requested by name that happens to be the
        // input's.
        const auto asOwn = own.has_value() && plan->muxer == own->muxer && plan->encoder == own->encoder
                           && plan->bitsPerSample == own->bitsPerSample
                           && plan->sampleRate == own->sampleRate;

        // Applies when nothing more specific has been said, so a reason from the planner or from
        // standard output takes its place.
        if (! asOwn && reasons.isEmpty())
            reasons.add (! input.isLossless && losslessOutput ? "its result kept losslessly, as asked"
                                                              : "as asked");

        // Lossy in, lossy out: the sound is encoded once more.
        if (! input.isLossless && ! losslessOutput)
        {
            // A requested rate comes first; the input's is claimed when the format is its own and
            // the rate is known. An MP3 written back as MP3 reads "encoded again at the input's
            // bit rate", while one turned into M4A with no rate requested reads "as asked; encoded
            // again".
            const auto* rate = request.bitRate > 0          ? " at the bit rate asked for"
                               : asOwn && plan->bitRate > 0 ? " at the input's bit rate"
                                                            : "";
            reasons.add ("encoded again" + juce::String (rate) + ", which adds a generation of loss"
                         + (asOwn ? " (--format flac keeps the result lossless)" : ""));
        }

        // The reasons are empty when a lossless input goes back in its own format and the planner
        // had nothing to add.
        return Choice { *plan, reasons.joinIntoString ("; ") };
    }

    juce::File outputInFolder (const juce::File& folder, const juce::File& input, const OutputPlan& plan)
    {
        // The whole name is kept, with the case of its extension: Take.M4B stays so under the
        // "ipod" muxer. Otherwise the last extension is replaced, and a.b.wma planned as FLAC
        // becomes a.b.flac.
        if (extensionsOf (plan).contains (extensionOf (input)))
            return folder.getChildFile (input.getFileName());

        return folder.getChildFile (input.getFileNameWithoutExtension() + "." + fromUtf8 (plan.extension));
    }

    juce::String conversionCommand (const juce::File& input)
    {
        // Inside single quotes a POSIX shell has no escapes, so a quote in the name closes the
        // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        const auto quoted = [] (const juce::String& text) { return "'" + text.replace ("'", "'\\''") + "'"; };
        // Both names come without their folder, so the command has to be run in the folder that
        // holds the input.
        return "ffmpeg -i " + quoted (input.getFileName()) + " "
               + quoted (input.getFileNameWithoutExtension() + ".flac");
    }
} // namespace AudioFileFormats
