// The MIDI page of the project manager: the controller profiles (the two
// supplied ones, then the user's), a name field, LOAD PROFILE, SAVE AS
// PROFILE, DELETE (into the profiles' trash) and the PICKUP switch, beside a
// block that shows the current profile, the devices seen and the last link.

#include "ui/ProjectManager.h"

#include "engine/VeldoAudioProcessor.h"

namespace veldo::ui
{

//==============================================================================
// Profiles

void ProjectManager::reloadMidiProfiles()
{
    // profileEntries and profileNames are parallel: row n must be the same profile in both. The
    // painter reads the entries, while the row count and the name lookups use the names, so they
    // are cleared and filled together.
    profileEntries.clear();
    profileNames.clear();
    for (const auto& entry : processor.listMidiProfiles())
    {
        profileEntries.push_back (entry);
        profileNames.add (entry.name);
    }
    profileList.updateContent();
    repaint();
}

bool ProjectManager::loadMidiProfile()
{
    // JUCE gives -1 when no row is selected; the upper test covers a selection left over from a
    // longer list.
    const int row = profileList.getSelectedRow();
    if (row < 0 || row >= profileNames.size())
    {
        setStatus ("NO PROFILE SELECTED");
        return false;
    }
    const auto name = profileNames[row];
    const bool ok = processor.loadMidiProfile (name);
    setStatus (ok ? "MIDI PROFILE: " + name : juce::String ("LOAD FAILED"));
    repaint();
    return ok;
}

bool ProjectManager::saveMidiProfile()
{
    const auto name = profileNameEditor.getText().trim();
    if (name.isEmpty())
    {
        setStatus ("TYPE A NAME FOR THE PROFILE");
        return false;
    }
    // The typed name is trimmed first, so a name made of spaces counts as empty and never reaches
    // the processor.
    const bool ok = processor.saveMidiProfile (name, {});
    setStatus (ok ? "PROFILE SAVED: " + name : juce::String ("SAVE FAILED (NAME OF A SUPPLIED PROFILE?)"));
    reloadMidiProfiles();
    // The row is looked up by the processor's current profile name, after the reload, because the
    // new profile may have shifted the rows. If that name is not in the list, the selection is
    // left alone.
    if (ok)
        if (const int row = profileNames.indexOf (processor.midiProfileName); row >= 0)
            profileList.selectRow (row);
    return ok;
}

bool ProjectManager::deleteMidiProfile()
{
    const int row = profileList.getSelectedRow();
    if (row < 0 || row >= profileNames.size())
    {
        setStatus ("NO PROFILE SELECTED");
        return false;
    }
    // The name is copied out of the array, as the reload below clears profileNames. The list is
    // read again whether or not the delete worked.
    const auto name = profileNames[row];
    const bool ok = processor.deleteMidiProfile (name);
    setStatus (ok ? "IN THE TRASH: " + name : juce::String ("SUPPLIED PROFILES CANNOT BE DELETED"));
    repaint();
    reloadMidiProfiles();
    return ok;
}

void ProjectManager::togglePickup()
{
    processor.setPickup (!processor.pickupEnabled);
    // Read again after setPickup, so the message and the label show the state the processor now
    // holds. layoutMidiPage sets the same two label texts; change them together.
    setStatus (processor.pickupEnabled ? "PICKUP ON -- A KNOB WAITS UNTIL IT REACHES THE VALUE" : "PICKUP OFF -- A KNOB JUMPS TO ITS POSITION");
    if (auto* button = findButton ("midiPickup"))
        button->label = processor.pickupEnabled ? "PICKUP: ON" : "PICKUP: OFF";
    repaint();
}

juce::StringArray ProjectManager::midiInfoLines() const
{
    juce::StringArray devices;
    {
        // The lock covers just the copy of the shared device names; the text is built from the
        // copy after the lock is released.
        const juce::ScopedLock lock (VeldoAudioProcessor::openMidiInputNamesLock());
        devices = VeldoAudioProcessor::openMidiInputNames();
    }
    juce::StringArray lines;
    lines.add ("CURRENT: " + (processor.midiProfileName.isNotEmpty() ? processor.midiProfileName : juce::String ("(your own links)")));
    lines.add ("DEVICES: " + (devices.isEmpty() ? juce::String ("none seen (Standalone only)") : devices.joinIntoString (", ")));
    lines.add ("LAST: " + (processor.midiLinkMessage.isNotEmpty() ? processor.midiLinkMessage : juce::String ("-")));
    // An empty string still takes a line's height when painted, so it separates the live state
    // from the fixed help text.
    lines.add ({});
    // The help is broken by hand because paintMidiPage draws each entry on a single line and does
    // not wrap.
    for (const auto* line : { "LOAD PROFILE REPLACES your CC links", "(knobs A-H and CC-learned buttons).", "A supplied profile sets the knobs",
             "A-H: CC numbers assumed, not checked", "on the hardware. SAVE AS PROFILE", "keeps ALL your links -- knobs, track",
             "notes, pads, RELOAD -- tagged with", "the first device seen.", "PICKUP: a knob waits until it", "reaches the value, then follows." })
        lines.add (line);
    return lines;
}

//==============================================================================
// Layout and painting

void ProjectManager::layoutMidiPage (juce::Rectangle<int> content)
{
    auto buttonsRow = content.withTop (content.getBottom() - 30);
    // Each width is capped at what is left of the row. The full set needs 680 pixels with its
    // gaps; at 600, the first three buttons and gaps use 510 and PICKUP gets the last 90.
    for (const auto& [id, width] : { std::pair { "midiLoad", 170 }, std::pair { "midiSave", 200 }, std::pair { "midiDelete", 110 }, std::pair { "midiPickup", 170 } })
    {
        if (auto* button = findButton (id))
            button->area = buttonsRow.removeFromLeft (juce::jmin (buttonsRow.getWidth(), width));
        buttonsRow.removeFromLeft (juce::jmin (buttonsRow.getWidth(), 10));
    }
    if (auto* button = findButton ("midiPickup"))
        button->label = processor.pickupEnabled ? "PICKUP: ON" : "PICKUP: OFF";

    // The list takes about three fifths of the whole component's width, not of the content: 1000
    // pixels give (3000 - 84) / 5 = 583. The 72 taken off its height is 30 for the heading above,
    // 30 for the buttons and 12 between.
    const int listWidth = juce::jmin (content.getWidth(), (3 * getWidth() - 84) / 5);
    const juce::Rectangle<int> list { content.getX(), content.getY() + 30, juce::jmax (listWidth, 0), juce::jmax (content.getHeight() - 72, 0) };
    profileList.setBounds (list);
    const juce::Rectangle<int> name { list.getRight() + 14, content.getY() + 30, juce::jmax (content.getRight() - list.getRight() - 14, 0), 30 };
    profileNameEditor.setBounds (name);
    // The info block ends level with the list; the jmax keeps its height from going negative in a
    // short window.
    midiInfoArea = { name.getX(), name.getBottom() + 10, name.getWidth(), juce::jmax (list.getBottom() - name.getBottom() - 10, 0) };
}

void ProjectManager::midiButtonStyle (const PageButton& button, bool& filled, juce::String&) const
{
    // Other buttons keep the fill value the caller passed in.
    if (button.id == "midiPickup")
        filled = processor.pickupEnabled;
}

void ProjectManager::paintMidiPage (juce::Graphics& g)
{
    const auto list = profileList.getBounds();
    const auto name = profileNameEditor.getBounds();
    g.setColour (inkColour);
    g.setFont (font (16.0f));
    // The headings sit 26 pixels above the list and the editor, inside the 30 that layoutMidiPage
    // leaves free there.
    g.drawText ("MIDI PROFILES (" + juce::String (profileNames.size()) + ")   double-click = load", list.getX(), list.getY() - 26, list.getWidth(), 22,
        juce::Justification::centredLeft, true);
    g.drawText ("NAME", name.getX(), name.getY() - 26, name.getWidth(), 22, juce::Justification::centredLeft, true);

    g.setColour (dimColour);
    g.setFont (font (14.0f));
    auto area = midiInfoArea;
    for (const auto& line : midiInfoLines())
    {
        // Lines are 20 high and the last may shrink to 18. A 58 pixel area shows three (20, 20,
        // 18), a 57 pixel one shows two. The live state comes first, so the help is cut before it.
        if (area.getHeight() < 18)
            break;
        g.drawText (line, area.removeFromTop (juce::jmin (20, area.getHeight())), juce::Justification::centredLeft, true);
    }
}

//==============================================================================
// The list's model

int ProjectManager::ModeleMidi::getNumRows() { return owner.profileNames.size(); }

void ProjectManager::ModeleMidi::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask a list model to paint rows past the end of the data.
    if (row < 0 || row >= (int) owner.profileEntries.size())
        return;
    const auto& entry = owner.profileEntries[(size_t) row];
    if (selected)
    {
        g.setColour (owner.inkColour);
        g.fillRect (0, 0, width, height);
        g.setColour (owner.paperColour);
    }
    else
    {
        g.setColour (entry.supplied ? owner.dimColour : owner.inkColour);
    }
    g.setFont (font (16.0f));
    g.drawText (entry.name + (entry.name == owner.processor.midiProfileName ? "   <- current" : ""), 6, 0, juce::jmax (width - 12, 0), height,
        juce::Justification::centredLeft, true);
}

void ProjectManager::ModeleMidi::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    const int rows = owner.profileNames.size();
    if (rows <= 0)
        return;
    // The selection has to move first, because loadMidiProfile takes its profile from the selected
    // row. A row outside the list is clamped: 5 in a list of 3 becomes 2.
    owner.profileList.selectRow (juce::jlimit (0, rows - 1, row));
    owner.loadMidiProfile();
}

} // namespace veldo::ui
