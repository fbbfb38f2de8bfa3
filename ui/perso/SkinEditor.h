#pragma once

#include "engine/ExecuteurMidi.h"
#include "engine/VeldoAudioProcessor.h"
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
    int heldStep = -1;
    bool pressedKnob = false;
    /** Ctrl was held when a knob was pressed (the knob then shows the pattern's value). */
    bool knobCtrlHeld = false;
    /** Step edit modes and the held keys of a multi-step hold. */
    bool accentMode = false;
    bool swingMode = false;
    bool slideMode = false;
    bool multiHold = false;
    std::uint16_t heldStepMask = 0;
    int bankHalf = 0;

    VeldoAudioProcessor& processor;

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
    int songColumn = 0;
    bool projectManagerVisible = false;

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
    /** The column of the SONG page's cursor (6 is the mutes). */
    int songColumnAtCursor() const noexcept { return songColumn; }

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
    /** The top bar's FILL hold and command input for "bar:" controls; empty
        while there is no top bar (the commands then do nothing). */
    std::function<bool (const juce::String& control, bool down)> barPressFill;
    std::function<bool (const juce::String& control)> barPresser;

    /** Control name of the last right click, for the press menu's learn items. */
    juce::String rightClickControl;

    // Owned by the panel's input and navigation (declared here for the menus
    // and the learned controls).
    bool ctrlHeld = false;
    bool holdEdited = false;
    int songCursorRow = 0;
    /** Runs the press (down) or the release of a left click on element,
        without hit-testing (rows without area included). */
    void pressElement (const SkinElement& element, const juce::MouseEvent& event, bool down);
    void turnKnob (int knob, float value, bool stepsHeld);
    bool pressExit();
    juce::String controlCaption (const juce::String& name) const;
    void moveSongCursor (int rowDelta);
    void showMasterFxPage (int page);

private:
    void repaintArea (juce::Rectangle<int> area);
    void installSystemDefaults();
    bool isTrackMuted (int track) const;
    void drawSkin (juce::Graphics&);
    void composeSideColumn (LcdCanvas&, juce::Rectangle<float> area);
    void composeKnobGrid (LcdCanvas&, juce::Rectangle<float> area);
    const std::array<std::uint8_t, 77>& waveColumnHeights (const veldo::SampleData&, const std::shared_ptr<veldo::SampleData>& owner);
    const veldo::PatternTrack& selectedPatternTrack() const;
    int selectedTrackIndex() const noexcept;
    float parameterNormalised (const juce::String& id) const;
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
