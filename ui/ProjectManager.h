#pragma once

#include "model/MidiProfiles.h"
#include "model/SoundFile.h"
#include "ui/OfflineExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VeldoAudioProcessor;

namespace veldo::ui
{

/** The project manager: a full-window overlay over the panel with five tabs
    (PROJECT, SONG, SAMPLES, SHORTCUTS, MIDI), a status line in its tab strip
    and 43 buttons it draws and hit-tests itself.

    The panel editor owns it, lays it over its area and opens and closes it.
    The shell (ProjectManager.cpp) holds the tab strip, the button mechanism,
    the status line, the timer, the list models and the export driver; each
    tab's page has a file of its own (ProjectManagerProject.cpp, ...),
    reached through the per-page functions below.

    Everything it asks of the system (the clock, delayed calls) goes through
    `system`, which tests replace. Message thread only. */
class ProjectManager : public juce::Component,
                       public juce::FileDragAndDropTarget,
                       private juce::ListBoxModel,
                       private juce::Timer
{
public:
    explicit ProjectManager (VeldoAudioProcessor& processor);
    /** Ends a running audition (the auditioned sound never stays on the
        track unnoticed) and abandons a running export, deleting its
        unfinished file. Saves nothing else. */
    ~ProjectManager() override;

    //==============================================================================
    /** What the overlay asks of the system; filled with the real answers at
        construction, replaced by tests. */
    struct FileRequest
    {
        juce::String title;
        juce::File folder;
        juce::String patterns; ///< such as "*.wav;*.aif;*.aiff;*.flac"
    };
    struct System
    {
        /** A millisecond counter. */
        std::function<juce::uint32()> milliseconds;
        /** Runs work after a delay on the message thread. */
        std::function<void (int milliseconds, std::function<void()> work)> callAfter;
        /** Asks for a file to open asynchronously and calls back with it (an
            empty File when cancelled). */
        std::function<void (const FileRequest&, std::function<void (const juce::File&)>)> chooseFile;
        /** Shows a file in the system's file browser. */
        std::function<void (const juce::File&)> reveal;
        /** Shows a menu asynchronously and calls back with its result (0 =
            dismissed). */
        std::function<void (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>)> showMenu;
    };
    System system;

    juce::uint32 millisecondCounter() const;
    /** Runs work after a delay unless this overlay is gone by then. */
    void callAfterDelay (int milliseconds, std::function<void()> work);

    //==============================================================================
    /** A command a computer key can be bound to. */
    struct Commande
    {
        juce::String id;
        juce::String label;
        juce::String section;
    };

    /** One button drawn and hit-tested by the overlay. */
    struct PageButton
    {
        juce::String id;
        juce::String label;
        juce::Rectangle<int> area;
        std::function<void()> action;
        int tab = 0;
    };

    enum Tab
    {
        projectTab = 0,
        songTab = 1,
        samplesTab = 2,
        shortcutsTab = 3,
        midiTab = 4
    };

    enum SoundSource
    {
        sourceMySounds = 0,
        sourcePresets = 1,
        sourceFactory = 2
    };

    /** What SAVE writes, for the PROJECT page. */
    struct SaveSummary
    {
        juce::File presetFile;
        bool modified = false;
        int tracks = 16;
        int patterns = 128;
        int patternsUsed = 0;
        int currentPattern = 0;
        bool lfoOn = false;
        bool masterFxOn = false;
    };

    //==============================================================================
    // Shell

    void open();
    void close();
    /** Told after open and close (the editor keeps its own flag from it). */
    std::function<void()> onShownChanged;

    void moveSelection (int delta);
    bool cycleSoundSource (int direction);
    juce::String commandLabel (const juce::String& commandId);
    void selectTab (int tab);
    void selectTrack (int track);
    void setStatus (const juce::String& text);
    /** What the status line shows: the status, or how to close when none. */
    juce::String statusLine() const { return statusText.isNotEmpty() ? statusText : juce::String ("PROJECT or ESC closes"); }
    void applyTheme();

    /** The button with that id, or nullptr. */
    PageButton* findButton (const juce::String& id);
    /** Whether the button takes part in clicks on the current tab. */
    bool buttonTakesPart (const PageButton& button) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** One tick of the overlay's timer (the timer calls it; tests too). */
    void timerCallback() override;
    int getTickInterval() const noexcept { return getTimerInterval(); }

    //==============================================================================
    // PROJECT page (ProjectManagerProject.cpp)

    bool savePreset();
    bool savePresetAs();
    bool renamePreset();
    bool loadPresetScope (int scope);
    bool savePatch();
    bool loadPatch();
    void auditionPatch (int row);
    void jouerApres (int track);
    void endAudition();
    void setSoundSource (int source);
    void toggleSoundSort();
    void rebuildSoundList();
    juce::String presetSoundsStatus() const;
    void syncPresetList();
    void syncNameEditor();
    SaveSummary summariseState() const;

    /** The name of the file that keeps a track's sound while another one is
        auditioned: one per instance, so two instances auditioning at once
        never restore each other's sound. */
    juce::String auditionBackupName() const;
    /** The selected sound entry, or nullptr. */
    const veldo::SoundEntry* selectedSound() const;
    /** The selected preset file (an empty File when none). */
    juce::File selectedPresetFile() const;
    //==============================================================================
    // SONG page (ProjectManagerSong.cpp)

    /** The song column of each screen column after ROW, left to right. */
    static constexpr std::array<int, 7> songScreenColumns { 0, 2, 1, 3, 4, 5, 6 };
    /** A cell of the grid: empty when the row is not shown. */
    juce::Rectangle<int> songCellRect (int row, int column) const;
    /** One of a row's 16 mute boxes; empty for another track or an empty cell. */
    juce::Rectangle<int> muteBoxRect (int row, int track) const;
    /** The click on the grid; false when the point is on no shown cell. */
    bool editSongCell (juce::Point<int> position);
    void clampSongSelection();
    /** Rows of the grid that fit the page. */
    int songVisibleRows() const;
    /** The text of a song cell (empty where the cell does not exist). */
    juce::String songCellText (int row, int column) const;

    int songSelRow = 0, songFirstRow = 0, songSelColumn = 0;
    float songWheelAccumulator = 0.0f;

    //==============================================================================
    // SAMPLES page (ProjectManagerSamples.cpp)

    /** Opens the file chooser for the selected track or bank slot. */
    void choisirSample();
    /** Walks the selected track's takes; true when its sample file changed. */
    bool stepTake (int direction);
    /** The texts of a track row: SAMPLE, LENGTH, RATE, TAKES. */
    juce::StringArray trackSampleTexts (int track) const;
    /** "48k", "44.1k". */
    static juce::String rateText (double rate);
    /** Where a file is shown: relative to the samples folder when inside it,
        else its full path with the home folder written "~". */
    static juce::String shownPath (const juce::File& file);

    bool bankView = false;
    int selectedBankSlot = 0;
    juce::Rectangle<int> samplesTableArea, samplesDetailArea;
    std::array<juce::Rectangle<int>, 16> trackRowAreas {};
    std::array<juce::Rectangle<int>, 48> bankRowAreas {};

    //==============================================================================
    // MIDI page (ProjectManagerMidi.cpp)

    void reloadMidiProfiles();
    bool loadMidiProfile();
    bool saveMidiProfile();
    bool deleteMidiProfile();
    void togglePickup();
    /** The lines of the text block beside the list. */
    juce::StringArray midiInfoLines() const;

    std::vector<veldo::MidiProfileEntry> profileEntries;

    //==============================================================================
    // SHORTCUTS page (ProjectManagerShortcuts.cpp)

    /** One key of the keyboard plate. */
    struct ToucheClavier
    {
        juce::String caption;
        int keyCode = 0;
        juce::Rectangle<int> area;
        juce::Rectangle<int> secondArea;
        bool fixed = false;
    };

    /** The panel's bindable controls (buttons and step keys of the layout
        table), the command list when the editor gives none. */
    static std::vector<Commande> panelCommands();
    static juce::String panelCommandSection (const juce::String& name);
    void layoutKeyboardPlate (juce::Rectangle<int> area);
    void menuTouche (const ToucheClavier& key);
    void applyKeyChoice (int keyCode, const juce::String& commandId);
    juce::String builtInKeyFunction (int keyCode) const;
    /** The line under the plate. */
    juce::String otherKeysLine() const;
    /** The plate key with that caption, or nullptr. */
    const ToucheClavier* plateKey (const juce::String& caption) const;

    juce::Rectangle<int> keyboardArea;
    std::vector<ToucheClavier> plateKeys;

    /** The text of a pattern cell and of a track cell. */
    juce::String patternCellText (int pattern) const;
    juce::String trackCellText (int track) const;

    //==============================================================================
    // Offline export, driven in slices from a timer so that the message loop
    // and the live instance keep running

    /** Starts rendering the current pattern into "Exports"; false when it
        cannot start (an export is running, or it failed at once; the reason
        is on the status line). */
    bool exportPattern();
    bool exportSong();
    bool isExporting() const noexcept { return runningExport != nullptr; }
    /** Renders one slice of the running export (its timer calls it); the
        progress, or the outcome once finished, goes on the status line. */
    void exportSlice();
    /** The outcome of the last finished export. */
    const ExportResult& lastExport() const noexcept { return lastExportResult; }
    /** Blocks per slice at most, and the wall time a slice may take. */
    static constexpr int exportSliceBlocks = 64;
    static constexpr double exportSliceMs = 30.0;

    //==============================================================================
    // State (public: the editor, the pages and the tests read it)

    std::function<std::vector<Commande>()> commandSource;
    std::vector<Commande> commands;

    struct ModeleSons : public juce::ListBoxModel
    {
        explicit ModeleSons (ProjectManager& o) : owner (o) { }
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void selectedRowsChanged (int lastRowSelected) override;
        ProjectManager& owner;
    };
    struct ModeleMidi : public juce::ListBoxModel
    {
        explicit ModeleMidi (ProjectManager& o) : owner (o) { }
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        ProjectManager& owner;
    };
    ModeleSons modeleSons { *this };
    ModeleMidi modeleMidi { *this };

    juce::ListBox profileList { "profils midi", &modeleMidi };
    juce::TextEditor profileNameEditor { "profil" };
    juce::StringArray profileNames;
    juce::Rectangle<int> midiCaptionArea, midiInfoArea;

    int readoutCounter = 0;
    std::vector<PageButton> buttons;

    juce::Rectangle<int> tabStripArea;
    std::array<juce::Rectangle<int>, 5> tabCaptionAreas {};
    std::array<juce::Rectangle<int>, 3> columnAreas {};
    juce::Rectangle<int> presetLineArea, pageArea, bottomRowArea;

    bool azertyLayout = true;
    bool infoPanelShown = true;

    juce::File auditionBackup;
    int auditionTrack = -1;
    bool auditionActive = false;

    bool presetListFocused = false;

    bool darkTheme = true;
    juce::Colour paperColour, inkColour, dimColour;

    bool selectionGuard = false;
    juce::uint32 lastAuditionMs = 0;

    int currentTab = projectTab;

    std::array<juce::Rectangle<int>, 128> patternCellAreas {};
    std::array<juce::Rectangle<int>, 16> trackCellAreas {};

    VeldoAudioProcessor& processor;

    juce::TextEditor nameEditor { "nom" };
    juce::Rectangle<int> nameEditorArea, soundSourceRowArea, soundHeaderArea;
    int lastSeenPresetRow = -2;

    juce::ListBox presetList { "presets", this };
    juce::ListBox soundList { "sounds", &modeleSons };

    juce::Array<juce::File> presetFiles;
    juce::Array<veldo::SoundEntry> shownSounds;
    int soundSource = sourceMySounds;
    bool soundsByMachine = false;
    bool presetSoundsValid = false;
    juce::Array<veldo::SoundEntry> mySounds, presetSounds, factorySounds;
    juce::StringArray presetSoundWarnings;
    juce::Time userFolderTime, soundsFolderTime;
    bool folderTimesKnown = false;

    juce::String statusText;
    int statusMs = 0;

    /** The panel editor's look, lent for menus. */
    juce::LookAndFeel* menuLook = nullptr;

    /** The overlay's colour constants and its font (monospaced, bold). */
    static const juce::Colour lightColour, darkColour, dimGrey;
    static juce::Font font (float height);

    /** Forgets the folder times, so the next sync re-reads the folders. */
    void forceFolderRead() { folderTimesKnown = false; }

private:
    // juce::ListBoxModel of the preset list
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    void installSystemDefaults();
    void buildButtons();
    void styleList (juce::ListBox& list);
    void styleEditor (juce::TextEditor& editor);
    void drawButton (juce::Graphics& g, const PageButton& button, bool filled, const juce::String& caption) const;
    void selectListRow (juce::ListBox& list, int row);
    bool startExport (OfflineRender::Kind kind);
    void layoutPage();

    // Each page: its layout, painting, clicks and the captions and styles of
    // its buttons, in ProjectManagerProject.cpp, ProjectManagerSong.cpp,
    // ProjectManagerSamples.cpp, ProjectManagerShortcuts.cpp and
    // ProjectManagerMidi.cpp.
    void layoutProjectPage (juce::Rectangle<int> bounds);
    void paintProjectPage (juce::Graphics& g);
    bool projectPageMouseDown (juce::Point<int> position);
    /** How the PROJECT page draws a button: false to leave it out. */
    bool projectButtonStyle (const PageButton& button, bool& filled, juce::String& caption) const;
    void songButtonStyle (const PageButton& button, bool& filled, juce::String& caption) const;
    void songButtonPressed (const juce::String& id);
    /** The song cell under a point: row and column, false when none. */
    bool songCellAt (juce::Point<int> position, int& row, int& column) const;

    void layoutSongButtons (juce::Rectangle<int> bottomRow);
    void layoutSampleButtons (juce::Rectangle<int> bottomRow);
    void layoutSamplesPage();
    void paintBankPage (juce::Graphics& g);
    void samplesButtonPressed (const juce::String& id);
    /** Ends a running audition before the track's sample changes, so the
        change is not undone when the overlay closes. */
    void endAuditionBeforeSampleChange (int track);
    void layoutShortcutsPage (juce::Rectangle<int> bounds);
    void layoutMidiPage (juce::Rectangle<int> bounds);
    void paintSongPage (juce::Graphics& g);
    void songWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);
    void paintSamplesPage (juce::Graphics& g);
    void paintShortcutsPage (juce::Graphics& g);
    void paintMidiPage (juce::Graphics& g);
    bool samplesPageMouseDown (juce::Point<int> position);
    bool shortcutsPageMouseDown (juce::Point<int> position);
    void shortcutsButtonPressed (const juce::String& id);
    void refreshCommands();
    void midiButtonStyle (const PageButton& button, bool& filled, juce::String& caption) const;

    struct ExportTimer : public juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override
        {
            if (tick)
                tick();
        }
    };
    std::unique_ptr<OfflineRender> runningExport;
    bool exportIsSong = false;
    ExportTimer exportTimer;
    ExportResult lastExportResult;
    std::unique_ptr<juce::FileChooser> sampleChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectManager)
};

} // namespace veldo::ui
