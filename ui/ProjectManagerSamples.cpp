// The SAMPLES page of the project manager: the 16 tracks with their machine,
// sample, length, rate and takes, or the 48 slots of the preset's bank, each
// with a detail panel; files are loaded by the chooser or by a drop on a row,
// cleared, revealed, and the takes of a track walked.

#include "ui/ProjectManager.h"

#include "engine/ParameterLayout.h"
#include "engine/VeldoAudioProcessor.h"
#include "machines/MachineCatalogue.h"
#include "ui/perso/TrackDef.h"

namespace veldo::ui
{

namespace
{
// Pixel offsets from the table's left edge. A text starts 6 px inside its column and stops 6 px
// short of the next one, so a width in columnTextWidths is the distance to the next offset less
// 12: 180 - 70 - 12 = 98 for MACHINE. Moving a column means changing both arrays. TAKES has no
// width here because it takes what is left of the row.
constexpr std::array<int, 6> columnOffsets { 0, 70, 180, 520, 610, 700 };
constexpr std::array<int, 5> columnTextWidths { 58, 98, 328, 78, 78 };
constexpr std::array<const char*, 6> columnHeadings { "TRK", "MACHINE", "SAMPLE", "LENGTH", "RATE", "TAKES" };
// juce::File::hasFileExtension accepts this semicolon list and ignores case, so "KICK.WAV" passes.
// The chooser's patterns in choisirSample name the same four types and have to follow a change
// here.
constexpr const char* audioExtensions = "wav;aif;aiff;flac";

juce::String twoDigits (int value) { return juce::String (value).paddedLeft ('0', 2); }

juce::String homeShortened (const juce::String& path)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    return home.isNotEmpty() ? path.replace (home, "~") : path;
}

// The test to pass before calling secondsText: it rules out a null pointer, an empty sample and a
// rate of zero or less, which secondsText would divide by.
bool isLoaded (const std::shared_ptr<veldo::SampleData>& data)
{
    return data != nullptr && !data->samples.empty() && data->sampleRate > 0.0;
}

// Needs data that passed isLoaded. 66150 samples at 44100 Hz give "1.50 s".
juce::String secondsText (const veldo::SampleData& data)
{
    return juce::String ((double) data.samples.size() / data.sampleRate, 2) + " s";
}

// Judges by the extension and opens nothing. Of several dropped files the first match counts and
// the others are ignored; an empty juce::File means no match, which the callers test for.
juce::File firstAudioFile (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (juce::File (path).hasFileExtension (audioExtensions))
            return juce::File (path);
    return {};
}
} // namespace

//==============================================================================
// Layout

void ProjectManager::layoutSamplesPage()
{
    const auto P = pageArea;
    // The 28 px above the table hold the folder or bank line, which the painters draw at the
    // table's y minus 28; the 56 px below are for the help texts. On a page 1000 px wide the table
    // takes 700, the gap 16 and the detail panel 284.
    samplesTableArea = { P.getX(), P.getY() + 28, juce::jmin (P.getWidth(), juce::roundToInt (0.7 * P.getWidth())), juce::jmax (0, P.getHeight() - 28 - 56) };
    samplesDetailArea = samplesTableArea.withX (samplesTableArea.getRight() + 16).withRight (juce::jmax (samplesTableArea.getRight() + 16, P.getRight()));

    const auto& table = samplesTableArea;
    // The headings use the first 26 px and 16 rows share the rest: a height of 346 gives 320 / 16
    // = 20 px each. The floor of 1 keeps the rows from vanishing on a very low page, where they
    // may run past the table. Painting and hit tests read these same rectangles.
    const int trackH = juce::jlimit (1, 26, (table.getHeight() - 26) / 16);
    for (int k = 0; k < 16; ++k)
        trackRowAreas[(size_t) k] = { table.getX(), table.getY() + 26 + k * trackH, table.getWidth(), trackH };
    // The bank fills two columns of 24, downwards first: slot index 24 has k / 24 = 1 and k % 24 =
    // 0, so it opens the right column. The 8 px taken off the width leave a gap that belongs to no
    // slot.
    const int bankH = juce::jlimit (1, 26, (table.getHeight() - 26) / 24);
    for (int k = 0; k < 48; ++k)
        bankRowAreas[(size_t) k] = { table.getX() + (k / 24) * (table.getWidth() / 2), table.getY() + 26 + (k % 24) * bankH, table.getWidth() / 2 - 8, bankH };
}

// Shares out the row from the left, up to 140 px per button with 10 px between. In a row of 640 px
// four buttons take 600, the fifth gets 40 and the sixth zero width.
void ProjectManager::layoutSampleButtons (juce::Rectangle<int> bottomRow)
{
    auto area = bottomRow;
    for (const auto* id : { "loadSample", "clearSample", "smpReveal", "smpPrev", "smpNext", "smpBank" })
    {
        if (auto* button = findButton (id))
            button->area = area.removeFromLeft (juce::jmin (area.getWidth(), 140));
        area.removeFromLeft (juce::jmin (area.getWidth(), 10));
    }
}

//==============================================================================
// Texts

juce::String ProjectManager::rateText (double rate)
{
    // Whole thousands lose the decimal: 48000 gives "48k", while 44100 leaves a remainder of 100
    // and gives "44.1k". The tolerance lets a rate a hair off a whole number still count as whole.
    const auto whole = (juce::int64) std::llround (rate);
    if (std::abs (rate - (double) whole) < 1.0e-9 && whole % 1000 == 0)
        return juce::String (whole / 1000) + "k";
    return juce::String (rate / 1000.0, 1) + "k";
}

juce::String ProjectManager::shownPath (const juce::File& file)
{
    const auto folder = VeldoAudioProcessor::samplesFolder();
    if (file.isAChildOf (folder))
        return file.getRelativePathFrom (folder);
    return homeShortened (file.getFullPathName());
}

// Returns four texts in the order of the columns SAMPLE, LENGTH, RATE and TAKES. paintSamplesPage
// reads them by index, so order and count must hold. Length and rate stay empty where the machine
// plays no sample, and read "--" where one is expected but not loaded.
juce::StringArray ProjectManager::trackSampleTexts (int t) const
{
    auto& p = processor;
    const auto& def = veldo::machineDef (juce::jmax (0, p.trackMachine[(size_t) t].load()));
    juce::String sample, length, rate, takes;

    auto valueText = [&p] (const juce::String& id) -> juce::String
    {
        if (auto* parameter = p.parameterTree.getParameter (id))
            return parameter->getCurrentValueAsText();
        return "?";
    };

    const auto file = p.trackSampleFile (t);
    if (def.isInput)
    {
        sample = "recorder: " + valueText (veldo::trackParamIdP (t, 4)) + " > " + valueText (veldo::trackParamIdP (t, 5));
    }
    else if (!p.trackUsesSampleMachine (t))
    {
        // A track can keep its file while its machine makes no use of it; the brackets tell the
        // user that the file is still there.
        sample = file != juce::File() ? "(" + file.getFileNameWithoutExtension() + ", waits for a ROM)" : juce::String ("not a ROM machine");
    }
    else
    {
        sample = p.trackSampleStatus (t);
        if (sample == "MISSING")
            sample << "  " << file.getFileNameWithoutExtension();
        const auto data = p.trackSampleData (t);
        length = isLoaded (data) ? secondsText (*data) : juce::String ("--");
        rate = isLoaded (data) ? rateText (data->sampleRate) : juce::String ("--");
    }

    const auto list = p.takeFilesForTrack (t);
    if (!list.isEmpty())
    {
        // indexOf counts from 0 and gives -1 for a file that is not among the takes. Index 2 of 8
        // reads "< 3/8 >"; a file loaded from elsewhere reads "8 takes", the number available to
        // walk.
        const int i = list.indexOf (file);
        takes = i >= 0 ? "< " + juce::String (i + 1) + "/" + juce::String (list.size()) + " >"
                       : juce::String (list.size()) + (list.size() == 1 ? " take" : " takes");
    }
    return { sample, length, rate, takes };
}

//==============================================================================
// Painting

void ProjectManager::paintSamplesPage (juce::Graphics& g)
{
    if (bankView)
    {
        paintBankPage (g);
        return;
    }

    auto& p = processor;
    const auto& table = samplesTableArea;
    const auto& P = pageArea;
    g.setFont (font (16.0f));
    g.setColour (inkColour);
    g.drawText ("FOLDER  " + homeShortened (VeldoAudioProcessor::samplesFolder().getFullPathName()) + "      click a row, then a button ; drop a WAV on a row",
        P.getX() + 6, table.getY() - 28, juce::jmax (samplesDetailArea.getRight() - P.getX() - 12, 0), 22, juce::Justification::centredLeft, true);

    for (size_t c = 0; c < columnHeadings.size(); ++c)
    {
        const int next = c + 1 < columnOffsets.size() ? columnOffsets[c + 1] : table.getWidth();
        g.drawText (columnHeadings[c], table.getX() + columnOffsets[c] + 6, table.getY(), juce::jmax (next - columnOffsets[c] - 12, 0), 22, juce::Justification::centredLeft, true);
    }

    // Read once, so that the marked row and the detail panel agree even if the selection changes
    // during the paint.
    const int selected = p.selectedTrack.load();
    for (int t = 0; t < 16; ++t)
    {
        const auto row = trackRowAreas[(size_t) t];
        const auto& def = veldo::machineDef (juce::jmax (0, p.trackMachine[(size_t) t].load()));
        const bool dim = def.isInput || !p.trackUsesSampleMachine (t);
        const auto texts = trackSampleTexts (t);
        const juce::String cells[] = { twoDigits (t + 1) + " " + veldo::trackDef (t).code, def.code, texts[0], texts[1], texts[2], texts[3] };

        if (t == selected)
        {
            g.setColour (inkColour);
            g.fillRect (row.getX(), row.getY() + 1, row.getWidth(), juce::jmax (row.getHeight() - 2, 0));
            g.setColour (paperColour);
        }
        else
        {
            g.setColour (dim ? dimColour : inkColour);
        }
        for (size_t c = 0; c < 6; ++c)
        {
            // columnTextWidths has five entries, so the sixth column must not index it. It gets
            // the row width less 712, its offset of 700 plus 12 px of margins.
            const int width = c < 5 ? columnTextWidths[c] : juce::jmax (row.getWidth() - 712, 0);
            g.drawText (cells[c], row.getX() + columnOffsets[c] + 6, row.getY(), width, row.getHeight(), juce::Justification::centredLeft, true);
        }
    }

    const auto last = trackRowAreas[15];
    const int helpWidth = juce::jmax (samplesDetailArea.getRight() - table.getX() - 12, 0);
    g.setColour (inkColour);
    g.setFont (font (14.0f));
    g.drawText ("LOAD... opens the file chooser in Samples/.  CLEAR: back to the fallback ping.  REVEAL: shows the file in the Finder.",
        table.getX() + 6, last.getBottom() + 14, helpWidth, 22, juce::Justification::centredLeft, true);
    g.drawText ("< TAKE / TAKE > walk the last 8 takes of the track.  A WAV dropped on a row goes to that track, which plays it.",
        table.getX() + 6, last.getBottom() + 36, helpWidth, 22, juce::Justification::centredLeft, true);

    // Detail of the selected track.
    const int t = juce::jlimit (0, 15, selected);
    // The index is clamped for the panel but not for the row mark: a selection of -1 would mark no
    // row and show track 1 here.
    const auto file = p.trackSampleFile (t);
    const auto data = p.trackSampleData (t);
    auto panel = samplesDetailArea;
    const auto title = panel.removeFromTop (juce::jmin (panel.getHeight(), 28));
    g.setColour (inkColour);
    g.fillRect (title);
    g.setColour (paperColour);
    g.setFont (font (16.0f));
    g.drawText ("TRACK " + twoDigits (t + 1) + "  " + veldo::trackDef (t).code + "  " + (file != juce::File() ? file.getFileNameWithoutExtension() : juce::String ("--")),
        title.reduced (6, 0), juce::Justification::centredLeft, true);
    panel.removeFromTop (juce::jmin (panel.getHeight(), 8));

    // Each call cuts 22 px off the top of panel, which it holds by reference, so the order of
    // calls is the order on screen. When the height is used up, the remaining lines get empty
    // areas and disappear. An empty label keeps its 70 px, so a continued value stays aligned.
    auto line = [&] (const juce::String& label, const juce::String& value)
    {
        auto area = panel.removeFromTop (juce::jmin (panel.getHeight(), 22));
        auto labelArea = area.removeFromLeft (juce::jmin (area.getWidth(), 70));
        g.setColour (inkColour);
        g.setFont (font (16.0f));
        g.drawText (label, labelArea.getX() + 6, labelArea.getY(), juce::jmax (labelArea.getWidth() - 12, 0), labelArea.getHeight(), juce::Justification::centredLeft, true);
        g.setFont (font (14.0f));
        g.drawText (value, area.getX() + 6, area.getY(), juce::jmax (area.getWidth() - 12, 0), area.getHeight(), juce::Justification::centredLeft, true);
    };

    if (file == juce::File())
    {
        line ("FILE", "--");
        line ("", "LOAD... or drop a WAV on the row");
    }
    else
    {
        const auto path = shownPath (file);
        line ("FILE", path.substring (0, 30));
        if (path.length() > 30)
            line ("", path.substring (30, 60));
        line ("SIZE", isLoaded (data) ? secondsText (*data) + ", " + rateText (data->sampleRate) + "Hz, played mono" : juce::String (file.exists() ? "not read" : "file not found"));
    }

    panel.removeFromTop (juce::jmin (panel.getHeight(), 8));
    const auto list = p.takeFilesForTrack (t);
    const int i = list.indexOf (file);
    line ("TAKES", list.isEmpty() ? juce::String ("none yet for this track") : i >= 0 ? "playing " + juce::String (i + 1) + " of " + juce::String (list.size())
                                                                                      : juce::String (list.size()) + " in the ring");
    line ("", "< > walk the last 8 takes;");
    line ("", "the one shown is the one that plays");
    panel.removeFromTop (juce::jmin (panel.getHeight(), 8));
    line ("SAVE", "freezes the takes a preset uses");
    line ("", "under its own name");
}

void ProjectManager::paintBankPage (juce::Graphics& g)
{
    auto& p = processor;
    const auto& table = samplesTableArea;
    const auto& P = pageArea;
    g.setFont (font (16.0f));
    g.setColour (inkColour);
    g.drawText ("BANK OF THE PRESET  48 slots, saved with it ; SP-BANK plays the slot its SLOT knob points to",
        P.getX() + 6, table.getY() - 28, juce::jmax (samplesDetailArea.getRight() - P.getX() - 12, 0), 22, juce::Justification::centredLeft, true);
    g.drawText ("SLOT   SAMPLE                     LENGTH", table.getX() + 6, table.getY(), juce::jmax (table.getWidth() - 12, 0), 22, juce::Justification::centredLeft, true);

    for (int s = 0; s < 48; ++s)
    {
        const auto row = bankRowAreas[(size_t) s];
        const auto file = p.bankSampleFile (s);
        const auto data = p.bankSampleData (s);
        // An empty file means a free slot, and a file without data reads MISSING with the name
        // from its path. A loaded sample shows its own name, wrapped as UTF-8 because
        // juce::String's plain char constructor expects ASCII.
        const juce::String sample = file == juce::File() ? juce::String ("--") : data == nullptr ? "MISSING " + file.getFileNameWithoutExtension()
                                                                                                 : juce::String (juce::CharPointer_UTF8 (data->name.c_str()));
        const juce::String length = isLoaded (data) ? secondsText (*data) : juce::String();
        if (s == selectedBankSlot)
        {
            g.setColour (inkColour);
            g.fillRect (row.getX(), row.getY() + 1, row.getWidth(), juce::jmax (row.getHeight() - 2, 0));
            g.setColour (paperColour);
        }
        else
        {
            g.setColour (file == juce::File() ? dimColour : inkColour);
        }
        auto cells = row;
        const auto slot = cells.removeFromLeft (juce::jmin (cells.getWidth(), 56));
        // What is left in cells after both cuts is the middle column, so the cuts must come before
        // the list below reads it. A row of 342 px leaves 342 - 56 - 80 = 206 for the name.
        const auto len = cells.removeFromRight (juce::jmin (cells.getWidth(), 80));
        for (const auto& [area, text] : { std::pair { slot, twoDigits (s + 1) }, std::pair { cells, sample }, std::pair { len, length } })
            g.drawText (text, area.getX() + 6, area.getY(), juce::jmax (area.getWidth() - 12, 0), area.getHeight(), juce::Justification::centredLeft, true);
    }

    // Detail of the selected slot.
    const int s = juce::jlimit (0, 47, selectedBankSlot);
    const auto file = p.bankSampleFile (s);
    auto panel = samplesDetailArea;
    const auto title = panel.removeFromTop (juce::jmin (panel.getHeight(), 28));
    g.setColour (inkColour);
    g.fillRect (title);
    g.setColour (paperColour);
    g.drawText ("SLOT " + twoDigits (s + 1) + "  " + (file != juce::File() ? file.getFileNameWithoutExtension() : juce::String ("EMPTY")), title.reduced (6, 0),
        juce::Justification::centredLeft, true);
    panel.removeFromTop (juce::jmin (panel.getHeight(), 8));

    juce::StringArray players;
    for (int t = 0; t < 16; ++t)
        if (p.bankSlotForTrack (t) == s)
            players.add (veldo::trackDef (t).code);
    g.setColour (inkColour);
    g.setFont (font (14.0f));
    for (const auto& text : { "PLAYED BY  " + (players.isEmpty() ? juce::String ("--") : players.joinIntoString (" ")), juce::String ("LOAD... / CLEAR / REVEAL act on this slot;"),
             juce::String ("a WAV dropped on a row goes to that slot."), juce::String ("Lock SLOT on a step: one sample per step.") })
    {
        const auto area = panel.removeFromTop (juce::jmin (panel.getHeight(), 22));
        g.drawText (text, area.getX() + 6, area.getY(), juce::jmax (area.getWidth() - 12, 0), area.getHeight(), juce::Justification::centredLeft, true);
    }
}

//==============================================================================
// Clicks, drops, buttons

bool ProjectManager::samplesPageMouseDown (juce::Point<int> position)
{
    // The result tells the caller whether the click hit a row. Only the visible view's rectangles
    // are tested, because the rows of both views overlap on the page.
    if (bankView)
    {
        for (int s = 0; s < 48; ++s)
            if (bankRowAreas[(size_t) s].contains (position))
            {
                selectedBankSlot = s;
                repaint();
                return true;
            }
        return false;
    }
    for (int t = 0; t < 16; ++t)
        if (trackRowAreas[(size_t) t].contains (position))
        {
            selectTrack (t);
            return true;
        }
    return false;
}

bool ProjectManager::isInterestedInFileDrag (const juce::StringArray& files)
{
    return currentTab == samplesTab && firstAudioFile (files) != juce::File();
}

// To be called before a track's sample is assigned, cleared or stepped. The track number plays no
// part: a running audition is ended whichever track it belongs to.
void ProjectManager::endAuditionBeforeSampleChange (int track)
{
    juce::ignoreUnused (track);
    // The backup holds the track's sound from before the audition, sample
    // included: restored later, it would undo this change.
    if (auditionActive)
        endAudition();
}

void ProjectManager::filesDropped (const juce::StringArray& files, int x, int y)
{
    const juce::Point<int> point (x, y);
    auto& p = processor;
    if (!bankView)
    {
        // The row is settled before the file is looked at, so a drop beside the rows gives a
        // message and leaves the selection and a running audition alone.
        int row = -1;
        for (int t = 0; t < 16; ++t)
            if (trackRowAreas[(size_t) t].contains (point))
                row = t;
        if (row < 0)
        {
            setStatus ("DROP THE FILE ON A TRACK ROW");
            return;
        }
        const auto file = firstAudioFile (files);
        if (file == juce::File())
            return;
        // The order matters: ending the audition after the assignment could put the old sample
        // back. repaint only queues a redraw, so calling it before the assignment still shows the
        // new state. sampleStatus is read last, after the call that can change it.
        endAuditionBeforeSampleChange (row);
        selectTrack (row);
        repaint();
        p.assignTrackSample (juce::jlimit (0, 15, row), file, true);
        setStatus (p.sampleStatus);
        return;
    }

    int row = -1;
    for (int s = 0; s < 48; ++s)
        if (bankRowAreas[(size_t) s].contains (point))
            row = s;
    if (row < 0)
    {
        setStatus ("DROP THE FILE ON A BANK ROW");
        return;
    }
    const auto file = firstAudioFile (files);
    if (file == juce::File())
        return;
    selectedBankSlot = juce::jmin (row, 47);
    repaint();
    p.assignBankSample (row, file);
    setStatus (p.sampleStatus);
}

void ProjectManager::choisirSample()
{
    const auto samples = VeldoAudioProcessor::samplesFolder();
    FileRequest request;
    request.folder = samples.isDirectory() ? samples : juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    request.title = bankView ? "WAV for bank slot " + juce::String (selectedBankSlot + 1) : "WAV for track " + juce::String (juce::jlimit (0, 15, processor.selectedTrack.load()) + 1);
    request.patterns = "*.wav;*.aif;*.aiff;*.flac";
    if (!system.chooseFile)
        return;

    // The answer can arrive after the component has been deleted; the SafePointer is null by then,
    // where a captured this would dangle.
    juce::Component::SafePointer<ProjectManager> safe (this);
    system.chooseFile (request, [safe] (const juce::File& file)
        {
            if (safe == nullptr || !file.existsAsFile())
                return;
            auto& self = *safe;
            auto& p = self.processor;
            // View, slot and track are read when the answer comes, not when the chooser opened, so
            // the file goes to what is selected at that moment.
            if (self.bankView)
            {
                p.assignBankSample (self.selectedBankSlot, file);
            }
            else
            {
                const int track = juce::jlimit (0, 15, p.selectedTrack.load());
                self.endAuditionBeforeSampleChange (track);
                p.assignTrackSample (track, file, true);
            }
            self.setStatus (p.sampleStatus);
            self.repaint(); });
}

bool ProjectManager::stepTake (int direction)
{
    if (bankView)
    {
        setStatus ("TAKES BELONG TO TRACKS: PRESS TRACKS");
        return false;
    }
    const int t = juce::jlimit (0, 15, processor.selectedTrack.load());
    // Kept from before the audition ends and the step is made, so the returned bool tells whether
    // the track's file differs after both.
    const auto before = processor.trackSampleFile (t);
    endAuditionBeforeSampleChange (t);
    setStatus (processor.stepTrackTake (t, direction));
    repaint();
    return processor.trackSampleFile (t) != before;
}

void ProjectManager::samplesButtonPressed (const juce::String& id)
{
    auto& p = processor;
    const int track = juce::jlimit (0, 15, p.selectedTrack.load());
    if (id == "loadSample")
    {
        choisirSample();
    }
    else if (id == "clearSample")
    {
        if (bankView)
        {
            p.clearBankSample (selectedBankSlot);
        }
        else
        {
            endAuditionBeforeSampleChange (track);
            p.clearTrackSample (track);
        }
        setStatus (p.sampleStatus);
    }
    else if (id == "smpReveal")
    {
        // The test below looks at the disk, not at loaded data, so a file that gave no sample can
        // still be revealed.
        const auto file = bankView ? p.bankSampleFile (selectedBankSlot) : p.trackSampleFile (track);
        if (file.exists())
        {
            if (system.reveal)
                system.reveal (file);
            setStatus ("REVEALED: " + file.getFileName());
        }
        else
        {
            setStatus ((bankView ? "BANK " + juce::String (selectedBankSlot + 1) : "TRACK " + juce::String (track + 1)) + ": NO FILE TO SHOW");
        }
    }
    else if (id == "smpPrev" || id == "smpNext")
    {
        stepTake (id == "smpNext" ? 1 : -1);
    }
    else if (id == "smpBank")
    {
        // The label names the view that the next press leads to, not the one shown: "TRACKS" while
        // the bank is open. The selected slot and the selected track are separate, so switching
        // loses neither.
        bankView = !bankView;
        if (auto* button = findButton ("smpBank"))
            button->label = bankView ? "TRACKS" : "BANK";
    }
    repaint();
}

} // namespace veldo::ui
