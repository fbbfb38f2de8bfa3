/*
 * Runs the full-window project overlay: a tab strip with five pages, a bottom button row, two text
 * fields and three lists, plus offline export. One button table drives the controls: resized gives
 * each button its area, paint draws those of the current tab, and mouseDown runs the action of the
 * one hit. A repeating timer polls the processor, the folders and the name field while the overlay
 * is open, and a second timer renders an export slice by slice on the same thread. The current
 * tab, the selection focus flag and the audition state are shared by nearly every handler, so a
 * change of tab has to be followed by resized and a change of track has to end a running audition
 * first.
 */
#include "ui/ProjectManager.h"

#include "engine/VeldoAudioProcessor.h"

namespace veldo::ui
{

// applyTheme uses this pair both ways round: as paper and ink in the light theme, as ink and paper
// in the dark one. The grey below serves both themes unchanged.
const juce::Colour ProjectManager::lightColour { 0xfff3f3efu };
const juce::Colour ProjectManager::darkColour { 0xff1b1d1cu };
const juce::Colour ProjectManager::dimGrey { 0xff6c706cu };

namespace
{
// Milliseconds a status text stays up. timerCallback takes its own period off this value on each
// tick, so at 125 ms the text lasts 32 ticks.
constexpr int statusLifeMs = 4000;
constexpr int margin = 14;
constexpr int stripHeight = 30;
constexpr std::array<const char*, 5> tabNames { "PROJECT", "SONG", "SAMPLES", "SHORTCUTS", "MIDI" };
// Runs parallel to tabNames, so both need the same order. With 6 pixels between captions and a
// left edge of 14, the captions start at 14, 170, 286, 422 and 598, and the last ends at 698.
constexpr std::array<int, 5> tabWidths { 150, 110, 130, 170, 100 };

/** A focus traverser that finds nothing: the overlay never takes the keys. */
struct NoFocusTraverser : public juce::ComponentTraverser
{
    // Each query answers with nothing, so moving the focus with Tab finds no component to land on
    // here.
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    juce::Component* getNextComponent (juce::Component*) override { return nullptr; }
    juce::Component* getPreviousComponent (juce::Component*) override { return nullptr; }
    std::vector<juce::Component*> getAllComponents (juce::Component*) override { return {}; }
};
} // namespace

juce::Font ProjectManager::font (float height)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold);
}

//==============================================================================
ProjectManager::ProjectManager (VeldoAudioProcessor& p) : processor (p)
{
    // Comes first so that the hooks in system are filled before anything built below can call
    // them.
    installSystemDefaults();
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    // 1. The three lists.
    for (auto* list : { &profileList, &presetList, &soundList })
        styleList (*list);
    addChildComponent (profileList);
    addAndMakeVisible (presetList);
    addAndMakeVisible (soundList);

    // 2. The two text fields.
    for (auto* editor : { &profileNameEditor, &nameEditor })
        styleEditor (*editor);
    addChildComponent (profileNameEditor);
    addAndMakeVisible (nameEditor);

    // 3. Readouts older than the overlay are not shown.
    readoutCounter = processor.knobReadout.counter;

    // 4. Return in the name field renames.
    nameEditor.onReturnKey = [this]
    { renamePreset(); };

    // 5.-7.
    applyTheme();
    // The actions capture this and look up members when they run, so the table needs building just
    // once, whatever the theme, tab or selection later becomes.
    buildButtons();
    exportTimer.tick = [this]
    { exportSlice(); };
    setVisible (false);
}

ProjectManager::~ProjectManager()
{
    // Both timers stop before anything is torn down, so neither tick can run against a
    // half-destroyed overlay.
    stopTimer();
    exportTimer.stopTimer();
    if (runningExport != nullptr)
    {
        // The file is copied out of the result while the render still exists. The render is then
        // destroyed, and only after that is the partial file deleted. A default File means there
        // is nothing on disk to remove.
        const auto unfinished = runningExport->getResult().file;
        runningExport = nullptr;
        if (unfinished != juce::File())
            unfinished.deleteFile();
    }
    // Whoever destroys the overlay (the editor closing) ends the audition:
    // the track gets its own sound back and the backup file goes.
    if (auditionActive)
        endAudition();
    // The lists are detached from their models so that no list can call into a model while the
    // members are being destroyed.
    presetList.setModel (nullptr);
    soundList.setModel (nullptr);
    profileList.setModel (nullptr);
}

// Fills each hook with the real JUCE call. Code elsewhere in the class goes through system, so a
// hook can be replaced without touching its callers.
void ProjectManager::installSystemDefaults()
{
    system.milliseconds = []
    { return juce::Time::getMillisecondCounter(); };
    system.callAfter = [] (int ms, std::function<void()> work)
    { juce::Timer::callAfterDelay (ms, std::move (work)); };
    system.chooseFile = [this] (const FileRequest& request, std::function<void (const juce::File&)> result)
    {
        // The chooser lives in a member because launchAsync returns at once and the chooser must
        // outlast the call. A new request replaces the chooser before it. On cancel the callback
        // gets a default File, so receivers have to check for that.
        sampleChooser = std::make_unique<juce::FileChooser> (request.title, request.folder, request.patterns, true);
        sampleChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [result = std::move (result)] (const juce::FileChooser& chooser)
            { result (chooser.getResult()); });
    };
    system.reveal = [] (const juce::File& file)
    { file.revealToUser(); };
    system.showMenu = [] (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> result)
    { menu.showMenuAsync (options, std::move (result)); };
}

// Without a clock hook the time reads 0, so callers can subtract times without testing for the
// hook.
juce::uint32 ProjectManager::millisecondCounter() const { return system.milliseconds ? system.milliseconds() : 0u; }

void ProjectManager::callAfterDelay (int ms, std::function<void()> work)
{
    // Without a hook the work is dropped, not run at once.
    if (!system.callAfter)
        return;
    // The delay may outlive the overlay, so the wrapper holds a SafePointer and tests it before
    // running the work. Work passed in here may therefore capture this without a check of its own.
    juce::Component::SafePointer<ProjectManager> safe (this);
    system.callAfter (ms, [safe, work = std::move (work)]
        {
            if (safe != nullptr && work)
                work(); });
}

void ProjectManager::styleList (juce::ListBox& list)
{
    list.setRowHeight (22);
    list.setOutlineThickness (1);
    list.getViewport()->setScrollBarsShown (true, false);
    // The list and its inner viewport are separate components, and either could take the focus on
    // a click, so both are told not to. The keys then stay with whoever had them.
    list.setWantsKeyboardFocus (false);
    list.setMouseClickGrabsKeyboardFocus (false);
    list.getViewport()->setWantsKeyboardFocus (false);
    list.getViewport()->setMouseClickGrabsKeyboardFocus (false);
}

void ProjectManager::styleEditor (juce::TextEditor& editor)
{
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setFont (font (16.0f));
    editor.setJustification (juce::Justification::centredLeft);
}

// Builds the table that layout, painting and mouse handling share. The first argument is the tab
// index in tabNames order, and the id is what findButton and the style methods go by, so ids must
// stay unique. CLOSE and LIGHT / DARK are filed under tab 0 but also appear elsewhere through
// buttonTakesPart.
void ProjectManager::buildButtons()
{
    auto add = [this] (int tab, const char* id, const char* label, std::function<void()> action)
    { buttons.push_back ({ id, label, {}, std::move (action), tab }); };

    add (0, "inverser", "LIGHT / DARK", [this]
        {
            darkTheme = !darkTheme;
            applyTheme(); });
    add (0, "patchUp", "UP", [this]
        {
            // moveSelection picks its list by this flag, so the flag must be set before the call.
            // The preset UP and DOWN buttons set it to true for the same reason.
            presetListFocused = false;
            moveSelection (-1); });
    add (0, "patchDown", "DOWN", [this]
        {
            presetListFocused = false;
            moveSelection (1); });
    add (0, "loadAll", "LOAD ALL", [this]
        { loadPresetScope (veldo::kPresetLoadWhole); });
    add (0, "loadKit", "LOAD KIT", [this]
        { loadPresetScope (veldo::kPresetLoadKit); });
    add (0, "loadPat", "LOAD PATTERNS", [this]
        { loadPresetScope (veldo::kPresetLoadPatterns); });
    add (0, "saveSound", "SAVE PATCH", [this]
        { savePatch(); });
    add (0, "playSon", "PLAY", [this]
        {
            // The track is clamped to 0..15 so the shift stays within the mask. Track 3 gives 1 <<
            // 3 = 8, and fetch_or adds that bit without losing bits set for other tracks.
            const int track = juce::jlimit (0, 15, processor.selectedTrack.load());
            processor.padPreviewMask.fetch_or (1u << track); });
    add (0, "loadSound", "LOAD PATCH", [this]
        { loadPatch(); });
    add (0, "srcMes", "MY SOUNDS", [this]
        { setSoundSource (sourceMySounds); });
    add (0, "srcPres", "PRESETS", [this]
        { setSoundSource (sourcePresets); });
    add (0, "srcUsine", "FACTORY", [this]
        { setSoundSource (sourceFactory); });
    add (0, "srcTri", "BY PRESET", [this]
        { toggleSoundSort(); });
    add (2, "loadSample", "LOAD...", [this]
        { samplesButtonPressed ("loadSample"); });
    add (2, "clearSample", "CLEAR", [this]
        { samplesButtonPressed ("clearSample"); });
    add (2, "smpReveal", "REVEAL", [this]
        { samplesButtonPressed ("smpReveal"); });
    add (2, "smpBank", "BANK", [this]
        { samplesButtonPressed ("smpBank"); });
    add (2, "smpPrev", "< TAKE", [this]
        { samplesButtonPressed ("smpPrev"); });
    add (2, "smpNext", "TAKE >", [this]
        { samplesButtonPressed ("smpNext"); });
    add (0, "save", "SAVE", [this]
        { savePreset(); });
    add (0, "saveAs", "SAVE AS", [this]
        { savePresetAs(); });
    add (0, "export", "EXPORT", [this]
        { exportPattern(); });
    add (0, "rename", "RENAME", [this]
        { renamePreset(); });
    add (0, "presUp", "UP", [this]
        {
            presetListFocused = true;
            moveSelection (-1); });
    add (0, "presDown", "DOWN", [this]
        {
            presetListFocused = true;
            moveSelection (1); });
    add (0, "close", "CLOSE", [this]
        { close(); });
    add (3, "defauts", "DEFAULTS", [this]
        { shortcutsButtonPressed ("defauts"); });
    add (3, "dispo", "AZERTY", [this]
        { shortcutsButtonPressed ("dispo"); });
    add (4, "midiLoad", "LOAD PROFILE", [this]
        { loadMidiProfile(); });
    add (4, "midiSave", "SAVE AS PROFILE", [this]
        { saveMidiProfile(); });
    add (4, "midiDelete", "DELETE", [this]
        { deleteMidiProfile(); });
    add (4, "midiPickup", "PICKUP", [this]
        { togglePickup(); });
    add (1, "songMode", "SONG MODE", [this]
        { songButtonPressed ("songMode"); });
    add (1, "minus", "-", [this]
        { songButtonPressed ("minus"); });
    add (1, "plus", "+", [this]
        { songButtonPressed ("plus"); });
    add (1, "rowIns", "INSERT", [this]
        { songButtonPressed ("rowIns"); });
    add (1, "rowDel", "DELETE", [this]
        { songButtonPressed ("rowDel"); });
    add (1, "playRow", "PLAY ROW", [this]
        { songButtonPressed ("playRow"); });
    add (1, "songStop", "STOP", [this]
        { songButtonPressed ("songStop"); });
    add (1, "songCopy", "COPY", [this]
        { songButtonPressed ("songCopy"); });
    add (1, "songClear", "CLEAR", [this]
        { songButtonPressed ("songClear"); });
    add (1, "songPaste", "PASTE", [this]
        { songButtonPressed ("songPaste"); });
    add (1, "songExport", "EXPORT SONG", [this]
        { exportSong(); });
}

// Returns a pointer into the table, or nullptr for an unknown id. The pointer holds as long as the
// table is not resized, which is why buttons are added during construction and not later.
ProjectManager::PageButton* ProjectManager::findButton (const juce::String& id)
{
    for (auto& button : buttons)
        if (button.id == id)
            return &button;
    return nullptr;
}

bool ProjectManager::buttonTakesPart (const PageButton& button) const
{
    // paint repeats this condition to decide what it draws. Change both together, or a button
    // could be clickable without being visible.
    return button.tab == currentTab || button.id == "close" || (button.id == "inverser" && currentTab == shortcutsTab);
}

// Turning the theme round swaps paper and ink. The child components keep their own copies of the
// colours, so each has to be given them again here; a repaint alone would leave the lists and
// fields in the old theme.
void ProjectManager::applyTheme()
{
    paperColour = darkTheme ? darkColour : lightColour;
    inkColour = darkTheme ? lightColour : darkColour;
    dimColour = dimGrey;

    for (auto* list : { &presetList, &soundList, &profileList })
    {
        list->setColour (juce::ListBox::backgroundColourId, paperColour);
        list->setColour (juce::ListBox::outlineColourId, inkColour);
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, inkColour);
    }
    for (auto* editor : { &nameEditor, &profileNameEditor })
    {
        editor->setColour (juce::TextEditor::backgroundColourId, paperColour);
        editor->setColour (juce::TextEditor::textColourId, inkColour);
        editor->setColour (juce::TextEditor::highlightedTextColourId, paperColour);
        editor->setColour (juce::TextEditor::highlightColourId, inkColour);
        editor->setColour (juce::TextEditor::outlineColourId, inkColour);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, inkColour);
        editor->setColour (juce::CaretComponent::caretColourId, inkColour);
        // The hint keeps the colour it was given with.
        editor->setTextToShowWhenEmpty (editor == &nameEditor ? "UNTITLED" : "MY CONTROLLER", dimColour);
        // Setting textColourId affects text entered afterwards, so text already in the field is
        // recoloured separately.
        editor->applyColourToAllText (inkColour, true);
    }
    repaint();
}

//==============================================================================
// Opening, closing, status

void ProjectManager::open()
{
    // Sounds gathered during an earlier opening are discarded first, so that the lists built below
    // reflect the present state of the folders.
    presetSoundsValid = false;
    factorySounds.clear();
    syncPresetList();
    reloadMidiProfiles();

    // Picks the first source with something to show: the user's own sounds, then the presets, then
    // the factory sounds. The list must be rebuilt before the second test, because shownSounds
    // still holds the former source until then.
    soundSource = mySounds.isEmpty() ? sourcePresets : sourceMySounds;
    rebuildSoundList();
    if (soundSource == sourcePresets && shownSounds.isEmpty())
    {
        soundSource = sourceFactory;
        rebuildSoundList();
    }
    if (soundSource == sourcePresets)
        setStatus (presetSoundsStatus());

    // Puts the selection on the loaded preset. If its file is not in the list, the selection is
    // left as it was.
    for (int row = 0; row < presetFiles.size(); ++row)
        if (presetFiles[row] == processor.currentPresetFile)
        {
            presetList.selectRow (row);
            break;
        }

    // getSelectedRow gives -1 for no selection, so -2 matches no possible row, and the remembered
    // row counts as different whatever is selected now.
    lastSeenPresetRow = -2;
    syncNameEditor();

    setVisible (true);
    toFront (false);
    // 125 ms is the slow period of timerCallback (1000 / 8), so the first tick does not need to
    // change the interval unless a pattern is pending.
    startTimer (125);
    resized();
    repaint();
    if (onShownChanged)
        onShownChanged();
}

// The audition ends before the overlay hides, so the track does not keep a sound that was only
// being tried out. exportTimer is left running: an export under way goes on after closing.
void ProjectManager::close()
{
    if (auditionActive)
        endAudition();
    stopTimer();
    setVisible (false);
    if (onShownChanged)
        onShownChanged();
}

void ProjectManager::setStatus (const juce::String& text)
{
    statusText = text;
    // Each new text starts a full lifetime, even if the one before it had nearly run out.
    statusMs = statusLifeMs;
    repaint();
}

void ProjectManager::timerCallback()
{
    // 1. Faster while a pattern change is pending (its cell blinks).
    const int period = processor.pendingPattern >= 0 ? 1000 / 30 : 1000 / 8;
    // startTimer restarts the countdown, so it is called only when the period really changes (33
    // ms while a pattern is pending, 125 ms otherwise). The running test keeps a tick from
    // reviving a timer that has been stopped.
    if (getTimerInterval() != period && isTimerRunning())
        startTimer (period);

    // 2. Knob readouts.
    if (processor.knobReadout.counter != readoutCounter)
    {
        // Comparing counters rather than texts lets a repeated readout with the same wording show
        // again and renew its lifetime.
        readoutCounter = processor.knobReadout.counter;
        setStatus (processor.knobReadout.text);
    }

    // 3. Folders and the name field.
    syncPresetList();
    syncNameEditor();

    // 4. The status counts down.
    if (statusMs > 0)
    {
        // The nominal period is subtracted, not measured time, so a busy message thread makes a
        // text stay longer. At 33 ms the 4000 ms take 122 ticks.
        statusMs -= period;
        if (statusMs < 1)
            statusText.clear();
    }

    // 5.
    repaint();
}

//==============================================================================
// Selection, tabs, tracks

void ProjectManager::selectListRow (juce::ListBox& list, int row)
{
    // The two flags mean: scroll to the row, and deselect other rows first.
    list.selectRow (row, false, true);
    list.scrollToEnsureRowIsOnscreen (row);
}

void ProjectManager::moveSelection (int delta)
{
    // The MIDI tab always moves in the profile list; elsewhere presetListFocused chooses between
    // presets and sounds.
    juce::ListBox* list = currentTab == midiTab ? &profileList : presetListFocused ? &presetList
                                                                                   : &soundList;
    const int rows = list->getModel() != nullptr ? list->getModel()->getNumRows() : 0;
    if (rows <= 0)
        return;
    // The selection stops at both ends and does not wrap. With ten rows, row 9 plus 1 gives 10 and
    // is held at 9. With nothing selected, -1 plus 1 selects row 0, and -1 minus 1 also ends at
    // row 0.
    const int sum = list->getSelectedRow() + delta;
    const int row = sum < 0 ? 0 : juce::jlimit (0, juce::jmax (rows - 1, 0), sum);
    selectListRow (*list, row);
}

bool ProjectManager::cycleSoundSource (int direction)
{
    if (currentTab != projectTab || !isVisible())
        return false;
    // Adding 2 modulo 3 steps back without going negative: from source 0 it gives 2, from 2 it
    // gives 1. The result tells the caller whether the step was taken, which it is not on other
    // tabs or while hidden.
    setSoundSource (direction >= 0 ? (soundSource + 1) % 3 : (soundSource + 2) % 3);
    return true;
}

juce::String ProjectManager::commandLabel (const juce::String& commandId)
{
    for (const auto& command : commands)
        if (command.id == commandId)
            return command.label;
    // An id missing from the command table still gets a readable label: "bar:undo" becomes "UNDO",
    // and an id without the prefix is just put in capitals.
    return (commandId.startsWith ("bar:") ? commandId.substring (4) : commandId).toUpperCase();
}

void ProjectManager::selectTab (int tab)
{
    // An index out of range is clamped, so -1 opens the first tab and 9 the last.
    currentTab = juce::jlimit (0, 4, tab);
    if (currentTab == midiTab)
    {
        reloadMidiProfiles();
        // A name already typed is left alone. An empty field is offered the active profile's name,
        // but not when that is a supplied profile. The false in setText keeps the change from
        // notifying listeners.
        if (profileNameEditor.isEmpty())
            for (const auto& entry : profileEntries)
                if (!entry.supplied && entry.name == processor.midiProfileName)
                {
                    profileNameEditor.setText (entry.name, false);
                    break;
                }
    }
    clampSongSelection();
    resized();
    repaint();
}

void ProjectManager::selectTrack (int track)
{
    const int t = juce::jlimit (0, 15, track);
    // The audition must end while the old track is still the selected one, so that its own sound
    // is back before the selection moves. Choosing the same track again leaves the audition
    // running.
    if (auditionActive && auditionTrack != t)
        endAudition();
    processor.selectedTrack.store (t);
    repaint();
}

//==============================================================================
// Layout

void ProjectManager::resized()
{
    const auto b = getLocalBounds();
    const auto inner = b.reduced (margin);

    // Tab strip and captions.
    tabStripArea = inner.withHeight (stripHeight);
    int x = tabStripArea.getX();
    for (size_t i = 0; i < tabCaptionAreas.size(); ++i)
    {
        // Widths come from tabWidths and do not scale with the window, so a narrow overlay cuts
        // off the status line first.
        tabCaptionAreas[i] = { x, tabStripArea.getY(), tabWidths[i], stripHeight };
        x += tabWidths[i] + 6;
    }

    presetLineArea = { inner.getX(), b.getY() + 50, inner.getWidth(), 22 };
    pageArea = { b.getX() + 14, b.getY() + 50, b.getWidth() - 28, b.getHeight() - 104 };
    bottomRowArea = { inner.getX(), b.getBottom() - 44, inner.getWidth(), 30 };

    // Areas start out empty, and the layout calls below fill in those of the current page. An
    // empty area is neither drawn nor hit, so this is what takes the buttons of the previous tab
    // out of play.
    for (auto& button : buttons)
        button.area = {};
    // CLOSE takes the last 90 pixels. The page buttons get the row less 98, which leaves a gap of
    // 8 between them.
    if (auto* closeButton = findButton ("close"))
        closeButton->area = bottomRowArea.withLeft (bottomRowArea.getRight() - 90);
    // The page buttons share the bottom row with CLOSE, left of it.
    layoutSongButtons (bottomRowArea.withTrimmedRight (98));
    layoutSampleButtons (bottomRowArea.withTrimmedRight (98));

    presetList.setVisible (currentTab == projectTab);
    soundList.setVisible (currentTab == projectTab);
    nameEditor.setVisible (currentTab == projectTab);
    profileList.setVisible (currentTab == midiTab);
    profileNameEditor.setVisible (currentTab == midiTab);

    layoutSamplesPage();
    layoutPage();

    // The theme button sits in the tab strip, outside the page content, and is placed last so that
    // the page layout cannot override it. On other tabs its area stays empty, and paint then lets
    // the status line run to the strip's end.
    if (currentTab == projectTab || currentTab == shortcutsTab)
        if (auto* theme = findButton ("inverser"))
            theme->area = { inner.getRight() - 190, tabStripArea.getY(), 190, 26 };
}

void ProjectManager::layoutPage()
{
    const auto b = getLocalBounds();
    // The content runs from 80 below the top to 54 above the bottom, 10 pixels clear of the bottom
    // row. At a height of 600 that is 80 to 546, so 466 high. The jmax keeps a very small overlay
    // from getting a negative height.
    const juce::Rectangle<int> content { b.getX() + 14, b.getY() + 80, b.getWidth() - 28, juce::jmax (0, (b.getBottom() - 54) - (b.getY() + 80)) };

    // The cells are emptied before a page sets its own, so a click cannot hit a cell left over
    // from another tab.
    for (auto& cell : patternCellAreas)
        cell = {};
    for (auto& cell : trackCellAreas)
        cell = {};

    // The song and samples pages have no case here because resized lays them out through their own
    // calls.
    switch (currentTab)
    {
        case projectTab:
            layoutProjectPage (content);
            break;
        case shortcutsTab:
            layoutShortcutsPage (content);
            break;
        case midiTab:
            layoutMidiPage (content);
            break;
        default:
            break;
    }
}

//==============================================================================
// Painting

void ProjectManager::drawButton (juce::Graphics& g, const PageButton& button, bool filled, const juce::String& caption) const
{
    // An unplaced button has an empty area and is skipped, so callers need not test for that.
    if (button.area.isEmpty())
        return;
    g.setFont (font (16.0f));
    if (filled)
    {
        g.setColour (inkColour);
        g.fillRect (button.area);
        g.setColour (paperColour);
        g.drawFittedText (caption, button.area.reduced (6, 0), juce::Justification::centred, 1, 1.0f);
        return;
    }
    g.setColour (inkColour);
    g.drawRect (button.area, 2);
    g.drawText (caption, button.area.reduced (2), juce::Justification::centred, true);
}

void ProjectManager::paint (juce::Graphics& g)
{
    g.fillAll (paperColour);
    g.setColour (inkColour);
    g.drawRect (getLocalBounds(), 3);

    // Tab captions.
    g.setFont (font (18.0f));
    for (size_t i = 0; i < tabCaptionAreas.size(); ++i)
    {
        const auto area = tabCaptionAreas[i];
        g.setColour (inkColour);
        if ((int) i == currentTab)
        {
            g.fillRect (area);
            g.setColour (paperColour);
        }
        else
        {
            g.drawRect (area, 2);
        }
        g.drawText (tabNames[i], area, juce::Justification::centred, false);
    }

    // Status line: from the MIDI caption to the strip's end, or to the
    // theme button where that button stands in the strip.
    auto statusArea = tabStripArea.withLeft (tabCaptionAreas[4].getRight() + 12);
    // The cast is needed because findButton is not const; the button is only read here. The jmax
    // keeps the status area from ending left of its start when the theme button reaches into the
    // captions.
    if (const auto* theme = const_cast<ProjectManager*> (this)->findButton ("inverser"); theme != nullptr && !theme->area.isEmpty())
        statusArea = statusArea.withRight (juce::jmax (statusArea.getX(), theme->area.getX() - 8));
    g.setColour (inkColour);
    g.setFont (font (16.0f));
    g.drawText (statusLine(), statusArea, juce::Justification::centredLeft, true);

    switch (currentTab)
    {
        case projectTab:
            paintProjectPage (g);
            break;
        case songTab:
            paintSongPage (g);
            break;
        case samplesTab:
            paintSamplesPage (g);
            break;
        case shortcutsTab:
            paintShortcutsPage (g);
            break;
        default:
            paintMidiPage (g);
            break;
    }

    for (const auto& button : buttons)
    {
        const bool drawn = button.tab == currentTab || button.id == "close" || (button.id == "inverser" && currentTab == shortcutsTab);
        if (!drawn)
            continue;
        bool filled = false;
        juce::String caption = button.label;
        // projectButtonStyle can also refuse a button, which is then not drawn in this pass. The
        // song and MIDI style methods merely adjust the fill and the caption. CLOSE and the theme
        // button keep their table label.
        if (button.tab == projectTab && button.id != "close" && button.id != "inverser" && !projectButtonStyle (button, filled, caption))
            continue;
        if (button.tab == songTab)
            songButtonStyle (button, filled, caption);
        if (button.tab == midiTab)
            midiButtonStyle (button, filled, caption);
        drawButton (g, button, filled, caption);
    }
}

//==============================================================================
// Mouse

void ProjectManager::mouseDown (const juce::MouseEvent& event)
{
    const auto point = event.getPosition();

    // Captions are tested first, then buttons, then the page, and the first hit ends the search.
    // These four tabs switch directly; MIDI goes through selectTab because its profile list has to
    // be read again on entry.
    for (int tab = 0; tab < 4; ++tab)
        if (tabCaptionAreas[(size_t) tab].contains (point))
        {
            currentTab = tab;
            clampSongSelection();
            resized();
            repaint();
            return;
        }
    if (tabCaptionAreas[4].contains (point))
    {
        selectTab (midiTab);
        return;
    }

    for (auto& button : buttons)
        if (buttonTakesPart (button) && button.area.contains (point))
        {
            // The action may change the table's labels, never its size.
            const auto action = button.action;
            // The action is called through a copy, so the callable outlives the call whatever
            // happens to its table entry.
            if (action)
                action();
            repaint();
            return;
        }

    switch (currentTab)
    {
        case shortcutsTab:
            shortcutsPageMouseDown (point);
            break;
        case songTab:
            editSongCell (point);
            break;
        case samplesTab:
            samplesPageMouseDown (point);
            break;
        case projectTab:
            projectPageMouseDown (point);
            break;
        default:
            break;
    }
}

void ProjectManager::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (currentTab == songTab)
        songWheel (event, wheel);
}

std::unique_ptr<juce::ComponentTraverser> ProjectManager::createKeyboardFocusTraverser()
{
    return std::make_unique<NoFocusTraverser>();
}

//==============================================================================
// The preset list

int ProjectManager::getNumRows() { return presetFiles.size(); }

void ProjectManager::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A ListBox may ask for rows beyond the last one to fill its empty space, so the row is
    // checked before it is used.
    if (row < 0 || row >= presetFiles.size())
        return;
    const auto file = presetFiles[row];
    const bool current = file == processor.currentPresetFile;
    // The number is 1-based and padded to three places so the names line up in the monospaced
    // font: row 6 starts with "  7", row 11 with " 12".
    auto text = juce::String (row + 1).paddedLeft (' ', 3) + "  " + file.getFileNameWithoutExtension();
    if (current)
        text << "   <- current";

    if (selected)
    {
        g.setColour (inkColour);
        g.fillRect (0, 0, width, height);
        g.setColour (paperColour);
    }
    else
    {
        g.setColour (current ? inkColour : dimColour);
    }
    g.setFont (font (16.0f));
    g.drawText (text, 6, 0, juce::jmax (width - 12, 0), height, juce::Justification::centredLeft, true);
}

void ProjectManager::listBoxItemClicked (int, const juce::MouseEvent&)
{
    // A single click only makes this the list that the selection steps move in. Loading takes a
    // double click or one of the LOAD buttons.
    presetListFocused = true;
    repaint();
}

void ProjectManager::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row < 0 || row >= presetFiles.size())
        return;
    // loadPresetScope is given a scope but no row, so the row has to be selected before the call.
    presetList.selectRow (row);
    loadPresetScope (veldo::kPresetLoadWhole);
}

//==============================================================================
// The sound list

int ProjectManager::ModeleSons::getNumRows() { return owner.shownSounds.size(); }

void ProjectManager::ModeleSons::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= owner.shownSounds.size())
        return;
    if (selected)
    {
        g.setColour (owner.inkColour);
        g.fillRect (0, 0, width, height);
        g.setColour (owner.paperColour);
    }
    else
    {
        g.setColour (owner.inkColour);
    }
    g.setFont (font (16.0f));
    g.drawText (owner.shownSounds.getReference (row).title, 6, 0, juce::jmax (width - 12, 0), height, juce::Justification::centredLeft, true);
}

void ProjectManager::ModeleSons::selectedRowsChanged (int row)
{
    // Selecting a row normally plays it. The guard silences that while code moves the selection
    // itself, and the range check covers -1, which arrives when the selection is cleared.
    if (owner.selectionGuard || row < 0 || row >= owner.shownSounds.size())
        return;
    owner.presetListFocused = false;
    owner.auditionPatch (row);
}

void ProjectManager::ModeleSons::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    owner.presetListFocused = false;
    // A click on a new row has already gone through selectedRowsChanged, so a second audition
    // within 600 ms is held back. With the last one at 10000, a click at 10020 is ignored, while
    // one at 10900 plays the row again even though it was already selected. The unsigned
    // difference stays right when the counter wraps.
    if (owner.millisecondCounter() - owner.lastAuditionMs >= 600u)
        owner.auditionPatch (row);
}

void ProjectManager::ModeleSons::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    const int rows = owner.shownSounds.size();
    if (rows > 0)
    {
        // The guard covers just the selection and is restored at the end of this block, so
        // loadPatch runs with normal selection handling.
        const juce::ScopedValueSetter<bool> guard (owner.selectionGuard, true);
        owner.soundList.selectRow (juce::jlimit (0, rows - 1, row));
    }
    owner.loadPatch();
}

//==============================================================================
// Export driving

bool ProjectManager::exportPattern() { return startExport (OfflineRender::Kind::pattern); }

bool ProjectManager::exportSong() { return startExport (OfflineRender::Kind::song); }

bool ProjectManager::startExport (OfflineRender::Kind kind)
{
    const bool song = kind == OfflineRender::Kind::song;
    // One export at a time: a second request is refused with a status, and the running one is not
    // disturbed.
    if (runningExport != nullptr)
    {
        setStatus (juce::String (song ? "EXPORT SONG: " : "EXPORT: ") + "ANOTHER EXPORT IS RUNNING");
        return false;
    }

    // Kept in a member because exportSlice, called later by the timer, needs it to word its
    // progress and final status.
    exportIsSong = song;
    runningExport = std::make_unique<OfflineRender> (kind, processor, exportsFolder(), 48000.0, 128, song ? 1800.0 : 30.0);
    // The constructor may already have finished with a result. That result is kept and reported,
    // and the timer is not started.
    if (runningExport->isFinished())
    {
        // Refused before the first block (an empty or endless song, no folder).
        lastExportResult = runningExport->getResult();
        runningExport = nullptr;
        setStatus (exportStatusText (lastExportResult, song));
        return false;
    }

    setStatus (song ? "EXPORTING SONG ..." : "EXPORTING PATTERN ...");
    // Rendering happens in exportSlice, so a return of true means the export has begun, not that
    // it has succeeded.
    exportTimer.startTimer (1);
    return true;
}

void ProjectManager::exportSlice()
{
    if (runningExport == nullptr)
    {
        exportTimer.stopTimer();
        return;
    }

    // A slice ends after its blocks or its wall time, whichever comes first,
    // so the message loop (and the live instance's timer) runs between slices.
    const double started = juce::Time::getMillisecondCounterHiRes();
    bool done = false;
    // The clock is read after each batch of 8 blocks, so a slice overruns its time by at most one
    // batch and makes progress even when a batch is slow. The count is rounded up to whole
    // batches: a limit of 20 would allow 24 blocks.
    for (int rendered = 0; rendered < exportSliceBlocks && !done; rendered += 8)
    {
        done = runningExport->renderSome (8);
        if (juce::Time::getMillisecondCounterHiRes() - started >= exportSliceMs)
            break;
    }

    if (!done)
    {
        // Setting the status on each slice also renews its lifetime, so the progress text does not
        // fade during a long export.
        setStatus (juce::String (exportIsSong ? "EXPORTING SONG  " : "EXPORTING PATTERN  ") + juce::String (runningExport->secondsRendered(), 2) + " s");
        return;
    }

    // The timer stops first, then the result is copied out before the render that holds it is
    // destroyed. Clearing runningExport is what lets the next export start.
    exportTimer.stopTimer();
    lastExportResult = runningExport->getResult();
    runningExport = nullptr;
    setStatus (exportStatusText (lastExportResult, exportIsSong));
}

} // namespace veldo::ui
