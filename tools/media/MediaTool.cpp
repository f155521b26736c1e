// vashorn-media: the media library from the command line, for the tests and the format table
// (scripts/format-matrix.sh). It reads a file as the renderer will and writes it back untouched.
//
//   vashorn-media info FILE [--stream N]
//   vashorn-media convert FILE OUT [--format F] [--bitrate BPS] [--stream N]
//   vashorn-media components
//
// `convert` counts FILE's frames, then reads it a block at a time and writes it into OUT (a file, or a folder
// where the output takes FILE's name with the plan's extension), as a render with nothing turned down would.
// It prints what the output was written as, the frames read and written, and the seconds taken.

#include "MediaComponents.h"
#include "MediaIO.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
    constexpr int blockFrames = 512; // the renderer's default block

    struct Arguments
    {
        std::vector<std::string> positional;
        OutputRequest request;
        int stream = -1;
    };

    int usage()
    {
        std::fprintf (stderr,
                      "usage: vashorn-media info FILE [--stream N]\n"
                      "       vashorn-media convert FILE OUT [--format wav|flac|aiff|mp3|m4a|opus|ogg]"
                      " [--bitrate BPS] [--stream N]\n"
                      "       vashorn-media components\n");
        return 2;
    }

    bool parse (int argc, char** argv, Arguments& arguments)
    {
        for (int i = 2; i < argc; ++i)
        {
            const std::string a = argv[i];
            const auto hasValue = i + 1 < argc;

            if (a == "--format" && hasValue)
                arguments.request.format = argv[++i];
            else if (a == "--bitrate" && hasValue)
                arguments.request.bitRate = std::atoll (argv[++i]);
            else if (a == "--stream" && hasValue)
                arguments.stream = std::atoi (argv[++i]);
            else if (a.rfind ("--", 0) == 0)
                return false;
            else
                arguments.positional.push_back (a);
        }

        return true;
    }

    /** Escapes a value for one line of output. */
    std::string oneLine (const std::string& text)
    {
        std::string out;

        for (const auto c : text)
            out += c == '\n' ? std::string ("\\n") : std::string (1, c);

        return out;
    }

    std::unique_ptr<MediaReader> openOrSay (const std::string& path, int stream)
    {
        MediaReader::Options options;
        options.streamIndex = stream;
        std::string error;
        auto reader = MediaReader::open (MediaSource::file (path), error, options);

        if (reader == nullptr)
            std::fprintf (stderr, "%s: %s\n", path.c_str(), error.c_str());

        return reader;
    }

    int info (const Arguments& arguments)
    {
        auto reader = openOrSay (arguments.positional[0], arguments.stream);

        if (reader == nullptr)
            return 1;

        const auto& i = reader->info();
        std::printf ("container: %s\ncodec: %s\nstream: %d\nrate: %.0f\nchannels: %d\nbits: %d\nfloat: %d\n"
                     "lossless: %d\nbitrate: %lld\nvideo: %d\npictures: %d\nchapters: %zu\n",
                     i.container.c_str(), i.codec.c_str(), i.streamIndex, i.sampleRate, i.channels,
                     i.bitsPerSample, i.isFloat ? 1 : 0, i.isLossless ? 1 : 0,
                     static_cast<long long> (i.bitRate), i.hasVideo ? 1 : 0, i.pictures, i.chapters.size());

        if (i.statedFrames.has_value())
            std::printf ("stated frames: %lld\n", static_cast<long long> (*i.statedFrames));

        const auto frames = reader->countFrames();

        if (! frames.has_value())
        {
            std::fprintf (stderr, "%s: %s\n", arguments.positional[0].c_str(), reader->error().c_str());
            return 1;
        }

        std::printf ("frames: %lld\n", static_cast<long long> (*frames));

        for (const auto& tag : i.tags)
            std::printf ("tag %s: %s\n", tag.key.c_str(), oneLine (tag.value).c_str());

        for (const auto& s : i.streams)
            std::printf ("stream %d: %s %s%s\n", s.index, s.type.c_str(), s.codec.c_str(),
                         s.isPicture ? " (picture)" : "");

        for (const auto* note : { &i.note, &reader->endNote() })
            if (! note->empty())
                std::printf ("note: %s\n", note->c_str());

        return 0;
    }

    bool isFolder (const std::string& path)
    {
        struct stat status
        {
        };
        return (! path.empty() && path.back() == '/')
               || (stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode));
    }

    std::string outputPath (const std::string& input, const std::string& out, const OutputPlan& plan)
    {
        if (! isFolder (out))
            return out;

        auto name = input.substr (input.find_last_of ('/') + 1);
        name = name.substr (0, name.find_last_of ('.'));
        return out + (out.back() == '/' ? "" : "/") + name + "." + plan.extension;
    }

    int convert (const Arguments& arguments)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto& inputPath = arguments.positional[0];
        auto reader = openOrSay (inputPath, arguments.stream);

        if (reader == nullptr)
            return 1;

        // Counted first, as the renderer's learning reads a file before rendering it: a stream whose
        // container states no bit rate has it measured for the output.
        if (! reader->countFrames().has_value())
        {
            std::fprintf (stderr, "%s: %s\n", inputPath.c_str(), reader->error().c_str());
            return 1;
        }

        std::string error;
        const auto plan = planOutput (reader->info(), arguments.request, error);

        if (! plan.has_value())
        {
            std::fprintf (stderr, "%s: %s\n", inputPath.c_str(), error.c_str());
            return 1;
        }

        const auto path = outputPath (inputPath, arguments.positional[1], *plan);
        auto writer = MediaWriter::create (*reader, *plan, path, error);

        if (writer == nullptr)
        {
            std::fprintf (stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }

        const auto channels = reader->info().channels;
        std::vector<float> block (static_cast<size_t> (blockFrames * channels));
        std::vector<float*> planes;

        for (int c = 0; c < channels; ++c)
            planes.push_back (block.data() + c * blockFrames);

        for (;;)
        {
            const auto got = reader->read (planes.data(), blockFrames);

            if (got < 0)
            {
                std::fprintf (stderr, "%s: %s\n", inputPath.c_str(), reader->error().c_str());
                return 1;
            }

            if (got > 0 && ! writer->write (planes.data(), static_cast<int> (got)))
                break;

            if (got < blockFrames)
                break;
        }

        if (! writer->finish())
        {
            std::fprintf (stderr, "%s: %s\n", path.c_str(), writer->error().c_str());
            return 1;
        }

        const auto seconds =
            std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        std::printf ("output: %s\nwritten as: %s\nframes read: %lld\nseconds: %.3f\n", path.c_str(),
                     plan->describe().c_str(), static_cast<long long> (reader->position()), seconds);

        if (! plan->whyOther.empty())
            std::printf ("why: %s\n", plan->whyOther.c_str());

        if (! writer->notes().empty())
            std::printf ("not copied: %s\n", writer->notes().c_str());

        for (const auto* note : { &reader->info().note, &reader->endNote() })
            if (! note->empty())
                std::printf ("note: %s\n", note->c_str());

        return 0;
    }

    int components()
    {
        std::printf ("%s\n", MediaComponents::configureArguments().c_str());
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    const std::string command = argv[1];
    Arguments arguments;

    if (! parse (argc, argv, arguments))
        return usage();

    if (command == "info" && arguments.positional.size() == 1)
        return info (arguments);

    if (command == "convert" && arguments.positional.size() == 2)
        return convert (arguments);

    if (command == "components")
        return components();

    return usage();
}
