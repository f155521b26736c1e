/*
 * Draws the application's files as rows of a list box, with the selected file's plot below and a
 * hint while the list is empty. The component is the list box's own model and reads the entries
 * through a pointer to a vector kept elsewhere, so a change to that vector or to an entry shows
 * only after `refresh`. A change of selection refreshes the plot first and then reaches the owner
 * through `onSelectionChanged`.
 */
#include "FileList.h"

namespace
{
    // The seconds are rounded before they are split, so 59.6 becomes 60 and reads "1 min 0 s
    // left", not "60 s left". A negative value means unknown and gives no text.
    juce::String timeLeft (double seconds)
    {
        if (seconds < 0.0)
            return {};

        const auto whole = juce::roundToInt (seconds);
        return whole >= 60 ? juce::String (whole / 60) + " min " + juce::String (whole % 60) + " s left"
                           : juce::String (whole) + " s left";
    }

    juce::Colour stateColour (FileEntry::State state)
    {
        if (state == FileEntry::State::failed)
            return juce::Colours::orangered;

        if (state == FileEntry::State::exported)
            return juce::Colours::lightgreen;

        if (state == FileEntry::State::ready)
            return juce::Colours::lightskyblue;

        return juce::Colours::lightgrey;
    }
} // namespace

FileList::FileList()
{
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff1e2226));
    addAndMakeVisible (list);

    plot.setImagePlacement (juce::RectanglePlacement::centred);
    addAndMakeVisible (plot);

    hint.setText ("Open audio or video files (Ctrl+O), drop them here, or name them on the command line.",
                  juce::dontSendNotification);
    hint.setJustificationType (juce::Justification::centred);
    hint.setColour (juce::Label::textColourId, juce::Colours::grey);
    hint.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hint);
}

// Only the pointer is kept: the vector has to outlive this component or be replaced by another
// call. Null counts as an empty list.
void FileList::setEntries (const std::vector<FileEntryPtr>* newEntries)
{
    entries = newEntries;
    refresh();
}

void FileList::refresh()
{
    // `updateContent` picks up a changed number of rows; the repaint is for rows whose state or
    // progress changed while their number stayed the same.
    list.updateContent();
    list.repaint();
    hint.setVisible (getNumRows() == 0);

    const auto selected = getSelected();
    plot.setImage (selected != nullptr ? selected->plot : juce::Image());
}

FileEntryPtr FileList::getSelected() const
{
    const auto row = list.getSelectedRow();

    if (entries == nullptr || row < 0 || row >= static_cast<int> (entries->size()))
        return nullptr;

    return (*entries)[static_cast<size_t> (row)];
}

void FileList::select (int row)
{
    list.selectRow (row);
}

void FileList::resized()
{
    // The plot gets at most half the height. An area 400 wide and 600 high gives min (300, 250),
    // so 250 for the plot and 350 for the list.
    auto area = getLocalBounds();
    // The plot keeps its own 16:10 shape under the list.
    const auto plotHeight = juce::jmin (area.getHeight() / 2, area.getWidth() * 10 / 16);
    plot.setBounds (area.removeFromBottom (plotHeight));
    list.setBounds (area);
    hint.setBounds (area.reduced (10));
}

int FileList::getNumRows()
{
    return entries != nullptr ? static_cast<int> (entries->size()) : 0;
}

void FileList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list box can ask for a row past the last entry, which is left unpainted.
    if (entries == nullptr || row < 0 || row >= static_cast<int> (entries->size()))
        return;

    const auto& entry = *(*entries)[static_cast<size_t> (row)];
    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (6, 3);

    g.fillAll (selected ? juce::Colour (0xff33414e) : juce::Colour (0xff1e2226));
    g.setColour (juce::Colour (0xff2c3238));
    g.drawHorizontalLine (height - 1, 0.0f, static_cast<float> (width));

    auto top = area.removeFromTop (area.getHeight() / 2);
    auto stateText = FileEntry::stateName (entry.state);

    if (entry.edited && entry.state != FileEntry::State::failed)
        stateText << ", edited";

    g.setFont (15.0f);
    g.setColour (stateColour (entry.state));
    // The state takes a third of the row, up to 200 pixels: 150 in a row 450 wide, 200 from 600
    // on. The name gets the rest.
    const auto stateArea = top.removeFromRight (juce::jmin (200, width / 3));
    g.drawText (stateText, stateArea, juce::Justification::centredRight, true);
    g.setColour (juce::Colours::white);
    g.drawText (entry.file.getFileName(), top, juce::Justification::centredLeft, true);

    g.setFont (13.0f);
    const auto working =
        entry.state == FileEntry::State::learning || entry.state == FileEntry::State::exporting;

    if (working)
    {
        // The limit keeps the filled part inside the bar whatever the worker stored; 0.426 fills
        // 42.6 % of the width and reads "43 %".
        const auto done = juce::jlimit (0.0, 1.0, entry.progress.load());
        auto bar = area.reduced (0, 4);
        const auto label = bar.removeFromRight (130);
        g.setColour (juce::Colour (0xff3a4148));
        g.fillRoundedRectangle (bar.toFloat(), 3.0f);
        g.setColour (juce::Colours::lightskyblue);
        g.fillRoundedRectangle (bar.toFloat().withWidth (static_cast<float> (bar.getWidth() * done)), 3.0f);
        g.setColour (juce::Colours::lightgrey);
        g.drawText (juce::String (juce::roundToInt (100.0 * done)) + " % "
                        + timeLeft (entry.secondsLeft.load()),
                    label, juce::Justification::centredRight, true);
    }
    else
    {
        const auto failed = entry.state == FileEntry::State::failed;
        g.setColour (failed ? juce::Colours::orange : juce::Colours::lightgrey);
        auto text = failed ? entry.message : entry.verdict;

        // An exported file keeps its verdict, now the one on the file written; where it went is
        // the status line's.

        g.drawText (text, area, juce::Justification::centredLeft, true);
    }
}

void FileList::selectedRowsChanged (int)
{
    // The plot is renewed before the owner is told, and the owner gets null when no row is
    // selected.
    refresh();

    if (onSelectionChanged)
        onSelectionChanged (getSelected());
}
