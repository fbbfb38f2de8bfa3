#pragma once

#include "engine/ExecuteurMidi.h"
#include "engine/VeldoAudioProcessor.h"
#include "ui/ProjectManager.h"
#include "ui/TopBar.h"
#include "ui/perso/LcdCanvas.h"
#include "ui/perso/LookVeldo.h"
#include "ui/perso/PanelGeometry.h"
#include "ui/perso/SkinElement.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace veldo::ui::perso
{

/** The editor of both deliverables: a hardware panel drawn from a skin image,
    its elements laid out by the layout table in a 1688 x 932 frame that is
    scaled into the window below the top bar.

    The editor polls the processor from its 30 Hz timer (the only place where
    it looks at state that changes behind its back), keeps one status line
    whose messages live a number of timer frames, loads a sample dropped on
    the panel onto the selected track, and receives learned MIDI controls as
    the processor's ExecuteurMidi.

    Everything the panel asks of the system (Shift and key state, the pointer,
    the clock, menus and file choosers) goes through the hooks in `system`,
    which tests replace. Message thread only. */
class SkinEditor : public juce::AudioProcessorEditor,
                   public juce::FileDragAndDropTarget,
                   public VeldoAudioProcessor::ExecuteurMidi,
                   private juce::Timer
{
public:
    explicit SkinEditor (VeldoAudioProcessor& processor);
    ~SkinEditor() override;

    //==============================================================================
    /** What the panel asks of the system. Every hook is filled with the real
        answer at construction; a test replaces the ones it drives. */
    struct FileRequest
    {
        juce::String title;
        juce::File folder;
        juce::String patterns; ///< such as "*.wav;*.aif;*.aiff;*.flac"
    };
    struct System
    {
        /** Shift held; empty: the Shift bit of the real-time modifier keys. */
        std::function<bool()> shiftSource;
        /** Whether a key (a juce::KeyPress code) is down now. */
        std::function<bool (int keyCode)> keyDown;
        /** The pointer in this editor's coordinates. */
        std::function<juce::Point<float>()> pointer;
        /** A millisecond counter (the blinks and timed gestures read it). */
        std::function<juce::uint32()> milliseconds;
        /** Shows a menu asynchronously and calls back with its result (0 =
            dismissed). */
        std::function<void (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>)> showMenu;
        /** Asks for a file to open asynchronously and calls back with it (an
            empty File when cancelled). */
        std::function<void (const FileRequest&, std::function<void (const juce::File&)>)> chooseFile;
        /** Told of every area the editor repaints (tests watch it). */
        std::function<void (juce::Rectangle<int>)> repainted;
    };
    System system;

    bool isShiftHeld() const;
    bool isKeyDown (int keyCode) const;
    juce::Point<float> pointerPosition() const;
    juce::uint32 millisecondCounter() const;

    /** Shows a menu in the look of the panel; result runs only while this
        editor still exists. */
    void launchMenu (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> result);
    /** Asks for a file; result runs only while this editor still exists. */
    void launchFileChooser (const FileRequest& request, std::function<void (const juce::File&)> result);
    /** Runs work later on the message thread, unless this editor is gone. */
    void callAsync (std::function<void()> work);

    //==============================================================================
    // Layout

    /** The row named exactly name, or nullptr: names come from learn,
        shortcut and profile files, and a name the table lacks is not found. */
    static const SkinElement* findElement (const juce::String& name);
    /** The row under a point in frame units (screen and LEDs left out), or nullptr. */
    static const SkinElement* hitElement (float frameX, float frameY);
    /** The track played by pad position p (0..15), -1 when none. */
    static int trackIndexByName (int pad);
    /** "slot1".."slot8" for pads 0..7, "mute1".."mute8" for pads 8..15. */
    static juce::String padElementName (int pad);
    static juce::String padLedName (int pad);

    /** A component point in frame units, and back. */
    juce::Point<float> toFramePoint (juce::Point<float> componentPoint) const noexcept;
    juce::Point<float> toComponentPoint (juce::Point<float> framePoint) const noexcept;
    /** The component point at the centre of an element. */
    juce::Point<float> elementCentre (const SkinElement& element) const noexcept;

    const PanelGeometry& getGeometry() const noexcept { return geometry; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;

    //==============================================================================
    // Status line and repaints

    /** Shows text on the screen for frames ticks of the refresh timer,
        replacing the message showing. */
    void showStatus (const juce::String& text, int frames);

    /** Repaints the whole panel and records what was drawn. */
    void repaintAll();
    /** Repaints a frame rectangle (enclosed, grown by 2 pixels). */
    void repaintElement (juce::Rectangle<float> frameArea);
    /** repaintElement of the named element grown by 4 units; nothing for a
        name the table lacks or a row without area. */
    void repaintElementNamed (const juce::String& name);
    /** The step keys that show step s of the shown page; nothing for s < 0. */
    void repaintStep (int step);
    /** The pad of every pad position that plays track t. */
    void repaintTrackPads (int track);

    /** Signature of every processor value the panel shows that has no counter
        of its own. */
    std::uint64_t pollProcessorState() const;

    /** The keyboard focus is in a text field (keys then stay untouched). */
    bool textFieldHasFocus() const;

    //==============================================================================
    // Dropped files, learned controls, the refresh timer

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void executeControl (const juce::String& control, int kind, int value) override;
    void executeKnob (int knob, float value) override;

    /** One 33 ms refresh (the timer calls it; tests call it by hand). */
    void timerCallback() override;
    /** Stops the real timer, so that a test alone drives the refresh. */
    void stopRefreshTimer() { stopTimer(); }
    /** The real timer's interval in milliseconds, 0 while it is stopped. */
    int getRefreshInterval() const noexcept { return getTimerInterval(); }

    /** MUTE by MIDI: publishes the MUTE mode and toggles the tracks whose
        notes asked for it. */
    void applyPendingMidiMutes();
    /** Flips the prepared mutes. */
    void applyPreparedMutes();

    /** The sample the screen shows for the selected track: the played range
        (fractions of the sample), whether it loops, and where the voice plays
        (negative while it does not). Not valid off the first knob page, while
        a full page covers the screen, without a sample, or on a machine that
        plays no sample (or plays a wave table). */
    struct SamplerWaveInfo
    {
        float start = 0.0f, end = 1.0f;
        bool loop = false;
        float playPosition = -1.0f;
        bool valid = false;
    };
    SamplerWaveInfo samplerWaveInfo() const;

    /** The step of a track of length steps at speed factor, position steps
        after its pattern's start: floor (factor x position) mod length. */
    static int playheadStep (double speedFactor, double positionSinceStart, int length) noexcept;

    //==============================================================================
    // Panel interaction state (the input of the panel fills it)

    bool functionLatched = false;
    bool muteModeOn = false;
    bool fillSeen = false;
    juce::String flashElement;
    juce::Colour flashColour;
    int flashFrames = 0;
    int screenMeterSeen = -2;
    std::uint16_t preparedMutes = 0;
    bool preparedBlinkSeen = false;
    juce::String hoverElement;
    juce::String pressedElement;
    bool recBlinkSeen = false;
    int reloadCountSeen = 0;
    bool pageBlinkSeen = false;
    int playPageSeen = -1;
    /** The step key (0..15) held, or the first key of a multi-hold; -1 none. */
    int heldStep = -1;
    /** The knob element pressed (data1..data8, level, master), or nullptr. */
    const SkinElement* pressedKnob = nullptr;
    /** Ctrl was held at the last knob press or modifier change (a knob then
        shows and writes the pattern's own value). */
    bool ctrlHeld = false;
    bool shiftHeld = false;
    /** Step edit modes (at most one is on) and the keys of a multi-step hold. */
    bool accentMode = false;
    bool swingMode = false;
    bool slideMode = false;
    bool multiHold = false;
    std::uint16_t heldStepMask = 0;
    /** Which four banks the bank buttons pick: 0 A to D, 1 E to H. */
    int bankHalf = 0;

    //==============================================================================
    // Issue 27: panel buttons, pads, modes, step keys, locks, knobs and control names

    /** The press dispatcher, the release, the hover, swipes and knob drags. */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** A press on a track pad; false when name is no pad. */
    bool pressTrackPad (const juce::String& name, const juce::MouseEvent& event);
    /** Bank pick from bank button k (0..3) of the half shown. */
    void pickBank (int k);
    /** Bank pick of bank (clamped to 0..7): picking the bank shown again ends it. */
    static void pickPatternBank (VeldoAudioProcessor& processor, int bank);
    /** The clipboard target under a frame point; track is -1 unless a pad names one. */
    bool clipTargetAt (juce::Point<float> framePoint, VeldoAudioProcessor::ClipKind& kind, int& index, int& track) const;
    /** Copy ('c'), paste ('v') or clear ('x') of the target under a frame point. */
    bool copyPasteUnderPointer (juce::juce_wchar command, juce::Point<float> framePoint);
    /** What FUNCTION with rec, stop and play copies, pastes or clears. */
    VeldoAudioProcessor::ClipKind clipKindForTransportCopy() const;
    int clipIndexForTransportCopy() const;
    /** The page LED (0..2) whose click area holds a frame point, -1 none. */
    int pageLedAt (juce::Point<float> framePoint) const;
    static juce::Rectangle<float> pageLedBounds (int led);
    void toggleDisplayView (int led);
    /** The first row under a frame point, the screen left out (LEDs included). */
    static const SkinElement* elementAt (juce::Point<float> framePoint);
    /** The same, pressable rows only (buttons, pads and step keys with an area). */
    static const SkinElement* pressableElementAt (juce::Point<float> framePoint);
    /** A frame point lies on the screen. */
    static bool isOnDisplay (juce::Point<float> framePoint);
    /** EXIT, ENTER and the arrows; with a page open they go to the page. */
    bool pressExit();
    bool pressEnter();
    bool pressArrow (const juce::String& buttonName);
    /** Steps the selected track's machine through its category's list, wrapping. */
    void selectMachineByWheel (int direction);
    /** The screen in component pixels. */
    juce::Rectangle<int> displayBounds() const;
    /** FUNCTION with TEMPO: one tap. */
    void tapTempo();
    /** RELOAD without FUNCTION: the current preset read again. */
    void reloadPreset();

    /** Applies a normalised value to data knob (0..7): parameter, lock on the
        held steps, the pattern's own value, a live lock, or the SCALE page. */
    void turnKnob (int knob, float value, bool stepsHeld);
    /** The data knob (0..7) whose picture on the screen holds a frame point, -1 none. */
    int screenKnobAt (juce::Point<float> framePoint) const;
    int countHeldSteps() const;
    /** Paints step key (0..15) with the swipe's value. */
    void paintStep (int key);
    /** Shift + Delete: the locks of the knob or of the target under a frame point. */
    bool clearLocksUnderPointer (juce::Point<float> framePoint);
    bool isPressedKnob (int knob) const;
    /** False for del and rev with the master effects off, and for the LFO
        locks with the LFOs off. */
    bool lockParamAvailable (int lockParam) const;

    /** The control name under a frame point (empty when none) and, for a
        name, its caption. */
    juce::String controlNameAt (juce::Point<float> framePoint, juce::String& caption) const;
    /** The caption of a control in menus, on the screen and in the shortcut list. */
    static juce::String controlCaption (const juce::String& name);

    /** The status of a knob press that moves every track taking part. */
    juce::String applyToAllTracks (int knob);
    /** MACHINE, TEMPO, master-FX or LFO EDIT page open (the SONG page aside). */
    bool anyPageOpen() const noexcept;

    /** Runs the press (down) or the release of a click on exactly that row,
        without hit-testing (rows without area included): the dispatcher
        hands it the row its hit test found, a press by name the row named. */
    void pressElement (const SkinElement& element, const juce::MouseEvent& event, bool down);

    // The steps of a press and of a release.
    void dispatchPress (const juce::MouseEvent& event);
    void pressRow (const SkinElement& element, const juce::MouseEvent& event);
    void releasePress (const juce::MouseEvent& event);
    void pressPanelButton (const juce::String& name, const juce::MouseEvent& event);
    void cyclePadsMode();
    void pressStepKey (int key, const juce::MouseEvent& event);
    /** A knob press: data knob (0..7) from the screen (element nullptr) or a knob element. */
    void pressKnob (int knob, const SkinElement* element, const juce::MouseEvent& event);
    void releaseStepsAndKnobs (const juce::MouseEvent& event);

    juce::String rightClickControl;
    bool fillHeld = false;
    bool lfoPageOpen = false;
    std::array<double, 4> tapTimes {};
    int tapCount = 0;
    bool holdEdited = false;
    bool stepSwiped = false;
    bool swipeValue = false;
    bool allTracksGesture = false;
    std::array<float, VeldoAudioProcessor::trackCount> valuesBeforeGesture {};
    int knobDragIndex = -1;
    bool tempoDrag = false;
    float dragStartValue = 0.0f;
    int dragStartY = 0, dragLastY = 0;

    VeldoAudioProcessor& processor;

    TopBar topBar;

    LookVeldo look;

    //==============================================================================
    // Screen and skins

    bool darkSkin = false;
    juce::Image lightSkinImage;
    juce::Image darkSkinImage;

    /** Screen pages open (the screen's pages fill them). */
    bool machinePageOpen = false;
    int machineTrack = -1;
    bool masterFxPageOpen = false;
    int masterFxLastPage = 1;
    bool tempoPageOpen = false;
    bool songPageOpen = false;
    bool showKnobs = false;
    bool scalePageOpen = false;
    int machinePageView = 0;
    bool projectManagerVisible = false;

    /** The project manager, laid over the panel (hidden until opened). */
    std::unique_ptr<veldo::ui::ProjectManager> projectManager;
    /** Opens the project manager when hidden, closes it when shown (the top
        bar's PROJECT button); then repaints. */
    void toggleProjectManager();
    /** Closes the project manager when it is shown; the panel then counts
        it as hidden. */
    void closeProjectManager();
    /** The commands a computer key can be bound to (the SHORTCUTS tab): the
        panel's buttons and step keys, then the top bar's commands whose
        buttons are visible now. */
    std::vector<veldo::ui::ProjectManager::Commande> buildCommandList();

    //==============================================================================
    // Painting the panel

    static const juce::Colour ledRed, alertRed, ledGreen, keyBlue, padGreen, padFlashRed, padOutline, trigRed, trigGlow,
        pointerWhite, markWhite, muteGrey, pasteGreen;

    /** Background, skin and every live layer. */
    void paintPanel (juce::Graphics& g);
    /** The layers, in frame units (the graphics already carries the frame's transform). */
    void drawKnobs (juce::Graphics& g);
    /** A knob's pointer at a normalised value; below 0 (no value) straight up. */
    void drawKnobPointer (juce::Graphics& g, const juce::String& element, float value);
    void drawTrackPads (juce::Graphics& g);
    void drawStepKeys (juce::Graphics& g);
    void drawStepMarks (juce::Graphics& g, juce::Rectangle<float> inner, const veldo::Step& step, juce::Colour accent, juce::Colour mark);
    void drawFillButton (juce::Graphics& g);
    void drawLeds (juce::Graphics& g);
    void drawLedGlow (juce::Graphics& g, juce::Rectangle<float> area, bool lit, juce::Colour colour);
    void drawLedByName (juce::Graphics& g, const juce::String& element, bool lit);
    /** A lit legend when the element has one, else a faint tint over the button. */
    void drawLitButton (juce::Graphics& g, const juce::String& element, juce::Colour colour);
    /** The element's printed legend lit; false when it has none or the skin is empty. */
    bool drawLitLabel (juce::Graphics& g, const juce::String& element, juce::Colour colour);
    void drawLearnOverlay (juce::Graphics& g);
    /** The colour a lit legend is drawn in on the current skin. */
    juce::Colour legendColour (juce::Colour colour) const;

    /** The held step's record; nullptr when none is held. */
    const veldo::Step* stepRecord() const;
    /** What data knob (0..7) shows: the held step's lock, the pattern's value
        with Ctrl, else its parameter; -1 without a parameter. */
    float knobDragStartValue (int knob) const;
    /** What the level knob shows, normalised. */
    float levelDragStartValue() const;
    /** The column kind under the SONG page's cursor (6 is the mutes). */
    int songColumnAtCursor() const;

    /** The lock index of a track's level. */
    static constexpr int levelLockIndex = 11;

    //==============================================================================
    // The screen

    static const juce::Colour displayBackground, displayInk, displayDim, displayShadow;

    /** The display typeface, made once per process from the embedded font. */
    static juce::Typeface::Ptr displayTypeface();
    static juce::Font displayFont (float height);

    /** Renders a composed canvas into area (in the graphics' coordinates)
        through the render cache: an unchanged canvas at an unchanged size and
        in unchanged colours is one blit of the cached image. */
    void drawLcd (juce::Graphics& g, const LcdCanvas& canvas, juce::Rectangle<float> area, juce::Colour ink, juce::Colour dim, juce::Colour shadow);
    static void paintLcdRaster (const LcdCanvas& canvas, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour ink, juce::Colour dim, juce::Colour shadow);
    static void paintLcdCommands (juce::Graphics& g, const LcdCanvas& canvas, juce::Rectangle<float> area, juce::Colour ink, juce::Colour dim);

    /** A name for the screen: upper case, letters, digits and spaces, shortened
        to maxLength by initials or by dropping vowels from the end. */
    static juce::String shortDisplayName (const juce::String& name, int maxLength);
    /** A value text for the screen: a trailing unit dropped, cut to maxLength
        without cutting the integer part. */
    static juce::String numericValueText (const juce::String& text, int maxLength);
    /** A sample's title: its name without extension and its length in seconds. */
    static juce::String sampleCaption (const juce::String& name, double seconds);
    /** The value text of data knob (0..7) at a normalised value; empty without a parameter. */
    juce::String parameterValueText (int knob, float normalisedValue, int maxLength) const;

    /** The whole screen: background, then the page shown. */
    void drawDisplay (juce::Graphics& g);
    /** The main page composed on a canvas that covers area (frame units);
        writes the screen areas the pointer code reads. */
    void composeMainPage (LcdCanvas& canvas, juce::Rectangle<float> area);
    void drawLevelBar (LcdCanvas& canvas, float level);
    void drawSampleWave (LcdCanvas& canvas, const veldo::SampleData& sample, const SamplerWaveInfo& info, const std::shared_ptr<veldo::SampleData>& owner);
    /** "LEV " or "MAST " and the value while the level or master knob is pressed. */
    juce::String knobCaption() const;
    static juce::String stepSummaryText (const veldo::Step& step, int stepIndex, int maxLength);

    /** Screen areas of the last main page, in frame units. */
    juce::Rectangle<float> screenTempoArea, screenMachineArea;
    std::array<juce::Rectangle<float>, 8> screenKnobAreas {};
    std::array<juce::Rectangle<float>, 4> masterFxTabAreas {};

    /** The waveform's 77 column heights, kept for the sample they were made from. */
    struct WaveCache
    {
        std::weak_ptr<veldo::SampleData> sample;
        size_t size = 0;
        std::array<std::uint8_t, 77> heights {};
        int builds = 0;
    };
    WaveCache waveCache;

    /** How many times the screen's image was rendered (not reused). */
    int lcdRenderCount = 0;

    //==============================================================================
    // Full-screen pages, page navigation and the computer keyboard

    /** MACHINE page: the list cursor, the machine under it (loaded by ENTER
        only), the ROUTING line and the MASTER FX block under their cursors. */
    int machineCursor = 0;
    int machineChoice = 0;
    int routingLine = 0;
    int masterFxCursor = 0;

    /** SONG page: the cursor (row and index into the row's columns) and the
        first of the six rows shown. */
    int songCursorRow = 0;
    int songCursorColumn = 0;
    int songTopRow = 0;
    bool songValueDrag = false;
    int songDragStartY = 0;
    int songDragSteps = 0;

    /** A vertical drag on the screen presses UP or DOWN every 6 pixels. */
    bool displayDrag = false;
    float displayDragStartY = 0.0f;
    int displayDragSteps = 0;

    /** Wheel turns not yet turned into presses. */
    float screenWheelAccumulator = 0.0f;
    float songWheelAccumulator = 0.0f;
    float machineWheelAccumulator = 0.0f;

    /** Click zones of the MACHINE and SONG pages, in frame units, written by
        their drawing: id 0 the view title, 100 + i list row i, 1000 + i
        ROUTING line i, 2000 + i MASTER FX block i; song column -1 is the row
        number. */
    struct MachinePageZone
    {
        float x, y, w, h;
        int id;
    };
    std::vector<MachinePageZone> machinePageZones;
    struct SongPageZone
    {
        int row, column, x, y, w, h;
    };
    std::vector<SongPageZone> songPageZones;

    /** The texts the full-screen page drew last, with where and how. */
    struct PageText
    {
        juce::String text;
        juce::Rectangle<float> area;
        float height;
        juce::Colour colour;
    };
    std::vector<PageText> pageTexts;

    void drawTempoPage (juce::Graphics& g, juce::Rectangle<float> r);
    void drawSongPage (juce::Graphics& g, juce::Rectangle<float> r);
    void drawMachinePage (juce::Graphics& g, juce::Rectangle<float> r);
    void drawMutePage (juce::Graphics& g, juce::Rectangle<float> r);
    void drawScalePage (juce::Graphics& g, juce::Rectangle<float> r);

    /** The machines suited to the selected track; then a separator (-1) and,
        with FUNCTION, every machine, or without it the track's machine when
        it is not among them. */
    std::vector<int> machineListForPage() const;
    /** The selected track plays a machine not suited to it. */
    bool machineIsOffRole() const;
    void syncMachineCursor();
    /** After a FUNCTION change: the cursor stays on its machine when the new
        list holds it. */
    void resyncMachineList();

    /** The open and close buttons of the pages (songBtn, tempoBtn, pageBtn
        and barBtn with FUNCTION, sampleBtn, globalBtn turning song mode off);
        false for any other press. */
    bool pressPageButton (const juce::String& button, bool function);
    void showMasterFxPage (int page);
    /** The top bar's FX command: opens the master-FX page on its last block,
        or closes it. */
    void toggleMasterFxPage();

    /** ENTER and the arrows with a page open, to the page that takes them;
        false when none is open or the project manager shows. */
    bool navigateOpenPage (const juce::String& button);
    bool pressNavigationButton (const juce::String& button);
    bool navigateTempoPage (const juce::String& button);
    bool navigateMasterFxPage (const juce::String& button);
    bool handleSongKeys (const juce::String& button);
    /** FUNCTION with rec, play or stop on the SONG page: copy, clear, paste. */
    bool songClipboardCommand (const juce::String& button);
    /** Step key 1..16 with the SONG cursor in the mutes column: the row's mute of that track. */
    bool pressSongStepKey (int key);

    /** A press on the screen's pages (MACHINE zones, the TEMPO page's drag,
        the master-FX tabs, SONG cells); false when the press is not theirs. */
    bool pressScreenPage (const juce::MouseEvent& e);
    bool pressSongPage (const juce::MouseEvent& e);
    /** A drag that a press on a page started; false when none did. */
    bool dragScreenPage (const juce::MouseEvent& e);
    void endScreenDrag();
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** The columns a song row offers (kinds 0..6), in order. */
    std::vector<int> songColumnsForRow (int row) const;
    void moveSongCursor (int rowDelta);
    struct SongCell
    {
        int row = -1, column = -1;
        juce::Rectangle<float> area;
    };
    SongCell songCellAt (juce::Point<float> framePoint) const;
    juce::Rectangle<float> songCellBounds (int row, int column) const;
    void adjustSongCell (int delta);
    void insertOrRemoveSongRow (bool insert);
    juce::PopupMenu openSongRowMenu (int row);
    void showSongRowMenu (int row);
    void handleSongRowMenuResult (int id, int row);

    /** Computer keys. */
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void focusLost (FocusChangeType cause) override;
    /** KEY mode: the letters down now play notes, W and X move the octave. */
    bool keyboardNoteForKey();
    /** A key bound to a learned shortcut presses its control. */
    bool runLearnedShortcut (const juce::KeyPress& key);
    /** Keys the top bar takes (its commands, undo, preset stepping). */
    bool offerKeyToTopBar (const juce::KeyPress& key);
    /** The RELOAD key: the current preset reloaded with the reload scope. */
    void reloadPresetFromKey();

    std::uint32_t keyModeKeysDown = 0;
    int keyModeLastNote = -1;
    int keyModeOctave = 0;
    bool octaveDownWasDown = false;
    bool octaveUpWasDown = false;
    std::uint32_t trackKeysDown = 0;
    std::uint32_t muteKeysDown = 0;

    //==============================================================================
    // What the refresh timer last drew

    int idleTicks = 0;
    std::uint64_t shownSignature = 0;
    std::uint64_t shownStateHash = 0;
    std::array<std::uint32_t, VeldoAudioProcessor::trackCount> triggerSeen {};
    std::array<int, VeldoAudioProcessor::trackCount> padFlash {};
    bool firstTickDone = false;
    int transportSeen = -1;
    int patternSeen = -1;
    int learnCountSeen = 0;
    int readoutCountSeen = 0;
    bool blinkSeen = false;
    int stepLedSeen = -1;
    bool tempoLedSeen = false;

    juce::String statusText;
    int statusFrames = 0;

    //==============================================================================
    // Context menus, press menus, the machine chooser and learned MIDI controls

    /** One item of a data knob's menu; its result id is id + 1. */
    struct KnobMenuEntry
    {
        juce::String text;
        int id = 0;
        bool enabled = true;
        juce::String keyText;
    };

    /** One row of the RELOAD menu; its result id is its position + 1. */
    struct ReloadMenuEntry
    {
        juce::String text;
        bool enabled = true;
        int action = -1; ///< -1 header, 0 learn note, 1 learn key, 2 clear, 3..5 scopes
        bool ticked = false;
    };

    /** What a clip item of a press menu does. */
    enum class ClipAction : int
    {
        Header = -1,
        Copy = 0,
        Paste = 1,
        Clear = 2,
        Duplicate = 3,
        ClearLocks = 4
    };

    /** One entry of a press menu's clip section; its result id is its
        position + 1 (the header holds position 0). */
    struct ClipMenuEntry
    {
        juce::String text;
        bool enabled = true;
        VeldoAudioProcessor::ClipKind kind = VeldoAudioProcessor::ClipKind::nothing;
        int index = 0;
        ClipAction action = ClipAction::Header;
    };

    /** Result id of the first MIDI learn item when a press menu carries them
        (700, 701 and 702 are track settings there). */
    static constexpr int pressMenuMidiLearnId = 900;

    /** The control menu (learn MIDI and keys) of a control, at a screen point. */
    void ouvrirMenuMidi (const juce::String& control, juce::Point<int> screenPosition);
    /** The menu of data knob 0..7, at the pointer. */
    void ouvrirMenuPotard (int knob);
    /** The RELOAD menu at a screen point. */
    void ouvrirMenuReload (juce::Point<int> screenPosition);
    /** The key (tonic) menu of the selected track, at the pointer. */
    void ouvrirMenuGamme (bool fromControlMenu);
    /** Asks for a sample file and loads it onto the track. */
    void choisirSamplePiste (int track);

    /** The MIDI section for control; its three items carry firstId, + 1, + 2. */
    void addMidiLearnItems (juce::PopupMenu& menu, VeldoAudioProcessor& owner, const juce::String& control, int firstId = 700);
    /** The KEY section for control (buttons only). */
    void addKeyLearnItems (juce::PopupMenu& menu, const juce::String& control);
    /** 700 learn, 701 forget, 702 learn mode. */
    void handleMidiMenuResult (int id, const juce::String& control);
    /** 795 learn key, 796 forget key; false for every other id. */
    bool handleKeyLearnResult (int id, const juce::String& control);

    std::vector<KnobMenuEntry> addKnobMenuItems (int knob) const;
    /** Applies entry id (result - 1) of knob's menu; the status text, empty when none. */
    juce::String handleKnobMenuResult (int knob, int id);
    std::vector<ReloadMenuEntry> addReloadMenuItems() const;
    /** Applies RELOAD result id (1..8); the status text, empty when ignored. */
    juce::String handleReloadMenuResult (int id);

    /** The press menu of a track (1), pattern (2), step (5) or page (7), at a
        screen point, with the learn sections of rightClickControl. */
    void ouvrirMenuPresse (VeldoAudioProcessor::ClipKind kind, int index, juce::Point<int> screenPosition);
    /** The machine chooser of a track, by family and by category. */
    juce::PopupMenu addMachineMenuByFamily (int track);
    /** Shows the machine chooser of a track at a screen point. */
    void showMachineChooser (int track, juce::Point<int> screenPosition);
    /** "Load sample..." and the sample machines. */
    juce::PopupMenu addSampleMenuItems (int track);
    std::vector<ClipMenuEntry> addClipMenuItems (VeldoAudioProcessor::ClipKind kind, int index) const;
    /** The press menu without its learn sections. */
    juce::PopupMenu addTrackMenuItems (VeldoAudioProcessor::ClipKind kind, int index, const std::vector<ClipMenuEntry>& clip);
    void addStepMenuItems (juce::PopupMenu& menu, int track, int step);
    void addTrackSettingsItems (juce::PopupMenu& menu, int track);
    void addPageMenuItems (juce::PopupMenu& menu);
    void handlePressMenuResult (int id, VeldoAudioProcessor::ClipKind kind, int index, const std::vector<ClipMenuEntry>& clip);
    /** A track-settings choice (700..792); empty and no change outside its ids. */
    static juce::String applyTrackSettingsChoice (int id, VeldoAudioProcessor& owner, int track);
    /** A step-menu choice (500..684); empty and no change outside its ids. */
    static juce::String applyStepMenuChoice (int id, VeldoAudioProcessor& owner, int track, int step);

    /** Presses (down) or releases the named control as a left click would; a
        name the layout table lacks does nothing. The row found is handed to
        the press dispatcher as it is, so rows without a place on the panel
        (ALT, LFO, BANK) act too. */
    void pressControlByName (const juce::String& control, bool down);
    /** The wheel turned by delta detents: the SONG cell under the cursor, or
        the tempo (the swing in SWING mode). */
    void turnControlByMidi (int delta);
    void toggleMidiLearnMode();

    /** Controls that MIDI holds down now (a press counts once). */
    juce::StringArray midiHeldControls;
    /** A press by name is being dispatched (no MIDI-learn targeting then). */
    bool syntheticPress = false;
    /** Told of every row a press by name hands to the dispatcher (tests watch it). */
    std::function<void (const SkinElement& element, bool down)> pressedByName;
    /** The top bar's FILL hold and command input for "bar:" controls (the
        editor points them at its bar; empty ones make the commands do
        nothing). */
    std::function<bool (const juce::String& control, bool down)> barPressFill;
    std::function<bool (const juce::String& control)> barPresser;

private:
    void repaintArea (juce::Rectangle<int> area);
    void installSystemDefaults();
    void installTopBarCallbacks();
    bool isTrackMuted (int track) const;
    void drawSkin (juce::Graphics&);
    void composeSideColumn (LcdCanvas&, juce::Rectangle<float> area);
    void composeKnobGrid (LcdCanvas&, juce::Rectangle<float> area);
    const std::array<std::uint8_t, 77>& waveColumnHeights (const veldo::SampleData&, const std::shared_ptr<veldo::SampleData>& owner);
    const veldo::PatternTrack& selectedPatternTrack() const;
    int selectedTrackIndex() const noexcept;
    float parameterNormalised (const juce::String& id) const;
    /** Sets a parameter (none: nothing) to a normalised value, clamped to
        0..1, inside a change gesture. */
    static void setParameterWithGesture (juce::RangedAudioParameter* param, float normalised);
    static bool stepHasLock (const veldo::Step& step, int lockId);

    PanelGeometry geometry;
    /** The tempo parameter's value, read by the signature on every idle tick. */
    const std::atomic<float>* tempoRaw = nullptr;
    /** Each track's "p5" and "p6": the played range of a sample. */
    std::array<std::array<const std::atomic<float>*, 2>, VeldoAudioProcessor::trackCount> sampleRangeRaw {};

    /** The skin scaled to the panel at device resolution, and what it was made for. */
    juce::Image scaledSkin;
    juce::Point<int> scaledSkinOrigin, scaledSkinSize;
    bool scaledSkinDark = false;

    /** The screen's last rendered image and what it was rendered from. */
    juce::Image lcdImage;
    juce::Colour lcdInk, lcdDim, lcdShadow;
    std::array<std::uint8_t, LcdCanvas::width * LcdCanvas::height> lcdRaster {};
    juce::String lcdSignature;

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinEditor)
};

} // namespace veldo::ui::perso
