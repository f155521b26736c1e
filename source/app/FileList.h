#pragma once

#include "FileEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/**
    The list of files: each row shows the file's name, its state (with a progress bar and the
    time left while it is learned or exported), and once learned the verdict, or the renderer's
    message when it failed. Under the list, the selected file's plot.
*/
class FileList : public juce::Component, private juce::ListBoxModel
{
public:
    FileList();

    /** Told when the selected row changes (null when none). */
    std::function<void (const FileEntryPtr&)> onSelectionChanged;

    void setEntries (const std::vector<FileEntryPtr>* entries);

    /** Paints the rows again (their states or progress changed) and the plot of the selection. */
    void refresh();

    FileEntryPtr getSelected() const;
    void select (int row);

    void resized() override;

    static constexpr int rowHeight = 52;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    const std::vector<FileEntryPtr>* entries = nullptr;
    juce::ListBox list { "files", this };
    juce::ImageComponent plot;
    juce::Label hint;
};
