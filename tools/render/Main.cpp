// vashorn-render: de-esses audio files from the command line with the plug-in's own processor.

#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>

#if JUCE_WINDOWS
#include <windows.h>

#include <shellapi.h>
#endif

namespace
{
    std::atomic<bool> interruptRequested { false };

    // Only sets a flag: the render loop notices it between blocks, removes its unfinished file and
    // stops with a status that says why.
    extern "C" void requestInterrupt (int)
    {
        interruptRequested.store (true);
    }

    /** The arguments after the program's name. On Windows argv holds them in the ANSI code page,
        which cannot spell every file name (a Japanese name on a Western system, say); the
        command line itself is UTF-16 and can. Elsewhere argv is UTF-8. */
    juce::StringArray commandLineArguments (int argc, char* argv[])
    {
        juce::StringArray args;
#if JUCE_WINDOWS
        juce::ignoreUnused (argc, argv);
        auto count = 0;

        if (auto** wide = ::CommandLineToArgvW (::GetCommandLineW(), &count))
        {
            for (auto i = 1; i < count; ++i)
                args.add (juce::String (wide[i]));

            ::LocalFree (wide);
        }
#else
        for (auto i = 1; i < argc; ++i)
            args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));
#endif
        return args;
    }
} // namespace

int main (int argc, char* argv[])
{
    std::signal (SIGINT, requestInterrupt);
    std::signal (SIGTERM, requestInterrupt);
#if ! JUCE_WINDOWS
    // A closed terminal stops a run as Ctrl-C does, its unfinished and temporary files removed.
    std::signal (SIGHUP, requestInterrupt);

    // A reader that goes away makes a write to standard output fail with EPIPE, which is
    // reported, rather than end the program before it has cleaned up.
    std::signal (SIGPIPE, SIG_IGN);
#endif

    // The processor's parameter state and the plot's fonts need the framework's message manager;
    // no window is ever opened, so no display is needed.
    juce::ScopedJuceInitialiser_GUI framework;

    return RenderCommand (interruptRequested).run (commandLineArguments (argc, argv));
}
