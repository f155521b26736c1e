/*
 * Looks up a file's display text in one process-wide map keyed by full path, falling back to the
 * path itself.
 */
#include "DisplayPath.h"

#include <map>

namespace
{
    std::map<juce::String, juce::String>& shownNames()
    {
        static std::map<juce::String, juce::String> names;
        return names;
    }
} // namespace

juce::String displayPath (const juce::File& file)
{
    if (const auto shown = shownNames().find (file.getFullPathName()); shown != shownNames().end())
        return shown->second;

    // Asked afresh on each call, so the result follows a changed working folder.
    const auto here = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
}

void showAs (const juce::File& file, const juce::String& shownName)
{
    // A repeated path replaces its earlier name.
    shownNames()[file.getFullPathName()] = shownName;
}
