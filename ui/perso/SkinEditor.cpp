/*
 * Builds the panel editor, lays it out and keeps it in step with a processor whose state changes
 * on its own. A timer tick compares counters and values with those last seen, repaints single
 * elements for small changes and the whole panel for larger ones. A full repaint records a
 * signature of the state it drew, and idle ticks compare the present state with that signature.
 * Requests to the system go through replaceable hooks that the constructor fills before anything
 * else, and their late results are dropped once the editor is gone. The destructor withdraws from
 * the processor what the editor had published there, since the processor lives on.
 */
#include "ui/perso/SkinEditor.h"

#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"
#include "model/Pattern.h"
#include "ui/ProjectManager.h"
#include "ui/perso/SkinImages.h"
#include "ui/perso/TrackDef.h"

#include <cmath>
#include <cstring>

namespace veldo::ui::perso
{

namespace
{

// The prime and offset basis of the 64-bit FNV-1a hash.
constexpr std::uint64_t fnvPrime = 1099511628211ull;
constexpr std::uint64_t fnvOffset = 14695981039346656037ull;

// One FNV-1a round (xor, then multiply), but over a whole 64-bit value instead of a byte. The
// multiply wraps modulo 2^64, and the order of calls matters: the same values mixed in another
// order give another hash.
void mixIn (std::uint64_t& hash, std::uint64_t value) noexcept
{
    hash ^= value;
    hash *= fnvPrime;
}

void mixIn (std::uint64_t& hash, const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        mixIn (hash, (std::uint64_t) *p);
    // An end mark, so that text boundaries count: without it "ab" then "c" would hash like "a"
    // then "bc", and an empty text would leave the hash untouched.
    mixIn (hash, 0xffu);
}

constexpr int refreshHz = 30;

} // namespace

//==============================================================================
SkinEditor::SkinEditor (VeldoAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p), topBar (p)
{
    installSystemDefaults();
    tempoRaw = processor.parameterTree.getRawParameterValue ("seq_bpm");
    // The pointers are looked up once here, because samplerWaveInfo() reads them on timer ticks
    // and a lookup by text id would cost more each time. Index 4 + k is zero-based, so k = 0 and 1
    // give a track's fifth and sixth parameters.
    for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
        for (int k = 0; k < 2; ++k)
            sampleRangeRaw[(size_t) t][(size_t) k] = processor.parameterTree.getRawParameterValue (veldo::trackParamIdP (t, 4 + k));
    // Widgets on the panel wear the program's look.
    setLookAndFeel (&look);

    lightSkinImage = SkinImages::light();
    darkSkinImage = SkinImages::dark();

    // Both deliverables open dark; a processor outside any wrapper (a test
    // rig) gets the light skin.
    darkSkin = processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined;

    // The panel has its own FILL key.
    topBar.panelHasFill = true;

    // The sequencer plays the pattern the editor shows.
    processor.syncPatternToSequencer();

    setWantsKeyboardFocus (true);
    addAndMakeVisible (topBar);
    installTopBarCallbacks();

    // Created before setSize() below, which calls resized() at once, so the first layout already
    // places the manager.
    projectManager = std::make_unique<veldo::ui::ProjectManager> (processor);
    projectManager->menuLook = &look;
    projectManager->onShownChanged = [this]
    { projectManagerVisible = projectManager->isVisible(); };
    projectManager->commandSource = [this]
    { return buildCommandList(); };
    addChildComponent (*projectManager);

    setSize (PanelGeometry::initialWidth, PanelGeometry::initialHeight);
    setResizable (true, true);
    setResizeLimits (PanelGeometry::minimumWidth, PanelGeometry::minimumHeight, PanelGeometry::maximumWidth, PanelGeometry::maximumHeight);
    // setResizeLimits() installs the editor's default constrainer, so the fixed ratio has to be
    // set after it; before that getConstrainer() could return nullptr.
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio (PanelGeometry::aspectRatio);

    startTimerHz (refreshHz);

    // Learned controls reach the panel from now on; messages older than the
    // editor are not shown.
    processor.midiExecutor = this;
    learnCountSeen = processor.learnStatusCount;
    readoutCountSeen = processor.knobReadout.counter;
    reloadCountSeen = processor.reloadCount;

    resized();
}

SkinEditor::~SkinEditor()
{
    // The timer goes first: a tick reads the top bar, the geometry and the processor, and must not
    // find them half torn down.
    stopTimer();
    // A menu of this panel would answer nobody: it closes with the panel
    // (and lets go of the panel's look).
    juce::PopupMenu::dismissAllActiveMenus();
    // The look is a member and is destroyed before the Component base class, so the component must
    // drop its pointer to it here.
    setLookAndFeel (nullptr);
    // A running audition ends here: the track gets its own sound back.
    projectManager = nullptr;
    // Withdraws the MUTE mode that applyPendingMidiMutes() publishes on each tick; otherwise the
    // processor would keep the last value with no editor left to take its requests.
    processor.muteMode.exchange (false);
    // Cleared only if it still points here: another editor may have registered itself since, and
    // must stay registered.
    if (processor.midiExecutor == this)
        processor.midiExecutor = nullptr;
}

// The callbacks capture this without a guard. That holds because the bar is a member of the editor
// and cannot outlive it.
void SkinEditor::installTopBarCallbacks()
{
    topBar.pressPanelControl = [this] (const juce::String& name, bool down)
    { pressControlByName (name, down); };
    topBar.onProject = [this]
    { toggleProjectManager(); };
    topBar.onTheme = [this]
    {
        // No image is rebuilt here: drawSkin() notices that scaledSkinDark no longer matches and
        // rescales the other skin on the next paint.
        darkSkin = !darkSkin;
        repaint();
    };
    topBar.takeFunctionLatch = [this]
    {
        // Reading the latch also consumes it, so one FUNCTION press modifies one bar command: the
        // first call returns true and the next false until FUNCTION is latched again.
        if (!functionLatched)
            return false;
        functionLatched = false;
        repaint();
        return true;
    };
    topBar.onRepaint = [this]
    { repaint(); };
    topBar.onMasterFx = [this]
    { toggleMasterFxPage(); };
    topBar.isMasterFxOpen = [this]
    { return masterFxPageOpen; };
    // The bar's own status line is never shown: its messages go on the panel's.
    topBar.onStatus = [this] (const juce::String& text)
    { showStatus (text, 45); };
    topBar.isKeyDown = [this] (int keyCode)
    { return isKeyDown (keyCode); };
    topBar.showMenu = [this] (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> result)
    { launchMenu (std::move (menu), std::move (options), std::move (result)); };

    // Learned "bar:" controls go to the bar's command input.
    barPressFill = [this] (const juce::String& control, bool down)
    { return topBar.pressFill (control, down); };
    barPresser = [this] (const juce::String& control)
    { return topBar.presser (control); };
}

// Leaves shiftSource and repainted empty: isShiftHeld() then falls back to the real-time modifier
// keys, and repaintArea() skips its report.
void SkinEditor::installSystemDefaults()
{
    system.keyDown = [] (int keyCode)
    { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
    // A null source component means that the point is in screen coordinates; the result is in this
    // editor's own.
    system.pointer = [this]
    { return getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()); };
    system.milliseconds = []
    { return juce::Time::getMillisecondCounter(); };
    system.showMenu = [] (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> result)
    { menu.showMenuAsync (options, std::move (result)); };
    system.chooseFile = [this] (const FileRequest& request, std::function<void (const juce::File&)> result)
    {
        // The chooser is kept in a member because launchAsync() returns at once and the object
        // must live until its callback. A second request replaces, and so destroys, the chooser of
        // the first.
        fileChooser = std::make_unique<juce::FileChooser> (request.title, request.folder, request.patterns);
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [result = std::move (result)] (const juce::FileChooser& chooser)
            { result (chooser.getResult()); });
    };
}

bool SkinEditor::isShiftHeld() const
{
    if (system.shiftSource)
        return system.shiftSource();
    // The real-time state is used because the timer asks outside any mouse or key event, when the
    // modifiers of the last event may be out of date.
    return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
}

bool SkinEditor::isKeyDown (int keyCode) const { return system.keyDown && system.keyDown (keyCode); }

juce::Point<float> SkinEditor::pointerPosition() const { return system.pointer ? system.pointer() : juce::Point<float>(); }

juce::uint32 SkinEditor::millisecondCounter() const { return system.milliseconds ? system.milliseconds() : 0u; }

void SkinEditor::launchMenu (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> result)
{
    if (!system.showMenu)
        return;
    // The menu refers to the panel's look, which is why the destructor dismisses open menus before
    // the look goes away.
    menu.setLookAndFeel (&look);
    juce::Component::SafePointer<SkinEditor> safe (this);
    system.showMenu (std::move (menu), std::move (options), [safe, result = std::move (result)] (int id)
        {
            // The check runs when the answer arrives, possibly long after the call. A dismissed
            // menu also gets here, with id 0, so result has to handle 0.
            if (safe != nullptr && result)
                result (id); });
}

void SkinEditor::launchFileChooser (const FileRequest& request, std::function<void (const juce::File&)> result)
{
    if (!system.chooseFile)
        return;
    juce::Component::SafePointer<SkinEditor> safe (this);
    system.chooseFile (request, [safe, result = std::move (result)] (const juce::File& file)
        {
            if (safe != nullptr && result)
                result (file); });
}

void SkinEditor::callAsync (std::function<void()> work)
{
    // The guard is taken now and tested when the message runs, so work may capture the editor by
    // plain pointer.
    juce::Component::SafePointer<SkinEditor> safe (this);
    juce::MessageManager::callAsync ([safe, work = std::move (work)]
        {
            if (safe != nullptr && work)
                work(); });
}

//==============================================================================
// Layout

const SkinElement* SkinEditor::findElement (const juce::String& name)
{
    return findSkinElement (name.toRawUTF8());
}

const SkinElement* SkinEditor::hitElement (float frameX, float frameY)
{
    return hitSkinElement (frameX, frameY);
}

int SkinEditor::trackIndexByName (int pad)
{
    return veldo::trackForPad (pad);
}

juce::String SkinEditor::padElementName (int pad)
{
    return pad < 8 ? "slot" + juce::String (pad + 1) : "mute" + juce::String (pad - 7);
}

juce::String SkinEditor::padLedName (int pad)
{
    // The same split as padElementName(): pad 2 gives "slotLed3" and pad 10 gives "muteLed3".
    return pad < 8 ? "slotLed" + juce::String (pad + 1) : "muteLed" + juce::String (pad - 7);
}

juce::Point<float> SkinEditor::toFramePoint (juce::Point<float> componentPoint) const noexcept
{
    return geometry.toFramePoint (componentPoint);
}

juce::Point<float> SkinEditor::toComponentPoint (juce::Point<float> framePoint) const noexcept
{
    return geometry.toComponentPoint (framePoint);
}

juce::Point<float> SkinEditor::elementCentre (const SkinElement& element) const noexcept
{
    return toComponentPoint ({ element.centreX(), element.centreY() });
}

void SkinEditor::resized()
{
    const bool standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    geometry = PanelGeometry::layout (getWidth(), getHeight(), standalone);
    // JUCE applies a component's transform on top of its bounds, so barBounds are in the bar's own
    // units, before scaling.
    topBar.setTransform (geometry.barTransform());
    topBar.setBounds (geometry.barBounds);
    if (projectManager != nullptr)
        projectManager->setBounds (geometry.overlayBounds);
}

void SkinEditor::toggleProjectManager()
{
    if (projectManager->isVisible())
        projectManager->close();
    else
        projectManager->open();
    repaint();
}

void SkinEditor::closeProjectManager()
{
    // The null test matters because the manager does not exist during the whole life of the
    // editor: the constructor makes it late and the destructor resets it early.
    if (projectManager != nullptr && projectManager->isVisible())
        projectManager->close();
    projectManagerVisible = false;
}

std::vector<veldo::ui::ProjectManager::Commande> SkinEditor::buildCommandList()
{
    // The panel's buttons and step keys, then the bar commands shown now.
    auto list = veldo::ui::ProjectManager::panelCommands();
    // Rows without a button, or whose button is hidden, are left out, so the list depends on the
    // state of the bar when it is built.
    for (const auto& row : topBar.getBarCommands())
        if (row.button != nullptr && row.button->isVisible())
            list.push_back ({ "bar:" + row.id, row.label, "Top bar" });
    return list;
}

void SkinEditor::parentHierarchyChanged()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;

    // The editor has no window yet in its constructor, so this waits until it is attached. The
    // default look covers windows made later; the present window took its colour already and is
    // set directly.
    juce::LookAndFeel::getDefaultLookAndFeel().setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::black);
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent()))
    {
        window->setBackgroundColour (juce::Colours::black);
        window->repaint();
    }
}

//==============================================================================
// Drawing

void SkinEditor::paint (juce::Graphics& g)
{
    paintPanel (g);
}

void SkinEditor::drawSkin (juce::Graphics& g)
{
    const auto& skin = darkSkin ? darkSkinImage : lightSkinImage;
    if (!skin.isValid())
        return;

    // The skin is rescaled only when the panel or the device scale changes;
    // every other paint blits the cached image one to one.
    const float factor = juce::jmax (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The target size is in device pixels: a panel 1000 wide at scale 2 needs an image 2000 wide.
    // At least one pixel is kept, since an image cannot have a zero side.
    const int tw = juce::jmax (1, juce::roundToInt ((float) geometry.panelSize.x * factor));
    const int th = juce::jmax (1, juce::roundToInt ((float) geometry.panelSize.y * factor));

    // The target size is part of the key besides the panel size, so moving the window to a screen
    // with another scale also renews the image.
    if (!scaledSkin.isValid() || scaledSkinOrigin != geometry.panelOrigin || scaledSkinSize != geometry.panelSize
        || scaledSkinDark != darkSkin || scaledSkin.getWidth() != tw || scaledSkin.getHeight() != th)
    {
        scaledSkinOrigin = geometry.panelOrigin;
        scaledSkinSize = geometry.panelSize;
        scaledSkinDark = darkSkin;
        scaledSkin = skin.rescaled (tw, th, juce::Graphics::highResamplingQuality);
    }

    // Scaling by 1 / factor undoes the device scale of the context: the 2000 pixel image covers
    // 1000 units, which are 2000 device pixels again, so nothing is resampled.
    g.drawImageTransformed (scaledSkin, juce::AffineTransform::scale (1.0f / factor).translated ((float) geometry.panelOrigin.x, (float) geometry.panelOrigin.y));
}

//==============================================================================
// Status line and repaints

void SkinEditor::showStatus (const juce::String& text, int frames)
{
    // Nothing is repainted here. The timer repaints while statusFrames is above 0 and once more
    // when it reaches 0, which takes the message off the screen. The text itself stays stored.
    statusText = text;
    statusFrames = juce::jmax (0, frames);
}

void SkinEditor::repaintArea (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;
    if (system.repainted)
        system.repainted (area);
    repaint (area);
}

void SkinEditor::repaintAll()
{
    repaintArea (geometry.panelBounds());
    // The signature, the state hash and the idle count are renewed together, so that the idle
    // check in timerCallback() measures changes and time from this repaint.
    shownSignature = pollProcessorState();
    shownStateHash = processor.currentStateHash;
    idleTicks = 0;
}

void SkinEditor::repaintElement (juce::Rectangle<float> frameArea)
{
    auto area = geometry.enclosingComponentArea (frameArea).expanded (2);
    // Sizes below zero are raised to 0, and repaintArea() then drops the empty area.
    repaintArea (area.withSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight())));
}

void SkinEditor::repaintElementNamed (const juce::String& name)
{
    const auto* element = findElement (name);
    if (element == nullptr || !element->hasArea())
        return;
    repaintElement (juce::Rectangle<float> ((float) element->x, (float) element->y, (float) element->w, (float) element->h).expanded (4.0f));
}

void SkinEditor::repaintStep (int step)
{
    // Negative means no step, so the timer can pass the old and the new playhead step without
    // checking either.
    if (step < 0)
        return;
    for (int key = 0; key < 16; ++key)
        if (processor.stepIndexOnPage (key) == step)
            repaintElementNamed ("step" + juce::String (key + 1));
}

void SkinEditor::repaintTrackPads (int track)
{
    for (int pad = 0; pad < 16; ++pad)
        if (trackIndexByName (pad) == track)
            repaintElementNamed (padElementName (pad));
}

// A value the panel shows but that is missing here, and has no trigger of its own in
// timerCallback(), appears on an idle panel only with the once-a-second repaint. Add new shown
// state to this list.
std::uint64_t SkinEditor::pollProcessorState() const
{
    auto& p = processor;
    std::uint64_t hash = fnvOffset;
    mixIn (hash, (std::uint64_t) p.selectedTrack.load());
    mixIn (hash, (std::uint64_t) p.synthPage.load());
    mixIn (hash, (std::uint64_t) p.shownPage.load());
    mixIn (hash, (std::uint64_t) (p.masterFxPage.load() + 2));
    mixIn (hash, (std::uint64_t) p.bankIndex.load());
    mixIn (hash, p.bankPickOn.load() ? 1u : 0u);
    // Negative means no pattern is queued; adding 2 turns -1 into 1 before the cast to unsigned.
    mixIn (hash, (std::uint64_t) (p.pendingPattern + 2));
    mixIn (hash, p.extendedMode.load() ? 1u : 0u);
    mixIn (hash, p.currentSong.on ? 1u : 0u);
    mixIn (hash, p.clearInsteadOfRandom.load() ? 1u : 0u);
    mixIn (hash, p.mappingDirty.load() ? 1u : 0u);
    mixIn (hash, p.fxMode.load() ? 1u : 0u);
    mixIn (hash, p.lfoMode.load() ? 1u : 0u);
    mixIn (hash, p.padMode.load() ? 1u : 0u);
    mixIn (hash, p.padSelectsPattern.load() ? 1u : 0u);
    mixIn (hash, (std::uint64_t) p.reloadLearn.load());
    mixIn (hash, (std::uint64_t) (p.knobLearn.load() + 2));
    mixIn (hash, (std::uint64_t) p.clipboard.kind);
    mixIn (hash, (std::uint64_t) (p.padBase.load() + 2));
    mixIn (hash, p.getMidiLearnTarget());
    mixIn (hash, p.lastKitFile.getFullPathName());
    for (const auto& machine : p.trackMachine)
        mixIn (hash, (std::uint64_t) (machine.load() + 2));
    // The tempo counts in hundredths: 120.004 becomes 12000, the same as 120.0, so smaller
    // differences cause no repaint.
    if (tempoRaw != nullptr)
        mixIn (hash, (std::uint64_t) (std::int64_t) std::lround (tempoRaw->load() * 100.0));
    // The editor's own flag joins the processor's values because Ctrl changes which value the
    // knobs show.
    mixIn (hash, ctrlHeld ? 1u : 0u);
    return hash;
}

bool SkinEditor::textFieldHasFocus() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
        return false;
    if (dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return true;
    // A label can hold the focus without being edited; keys then still belong to the panel.
    if (auto* label = dynamic_cast<juce::Label*> (focused))
        return label->isBeingEdited();
    return false;
}

//==============================================================================
// Dropped files

bool SkinEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One sound file among those dragged is enough to accept the drag; filesDropped() skips the
    // others.
    for (const auto& path : files)
        if (juce::File (path).hasFileExtension ("wav;aif;aiff;flac"))
            return true;
    return false;
}

void SkinEditor::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
    {
        const juce::File file (path);
        if (!file.hasFileExtension ("wav;aif;aiff;flac"))
            continue;
        processor.assignTrackSample (processor.selectedTrack.load(), file, true);
        showStatus (processor.sampleStatus, 60);
        // Only the first sound file is loaded, since the drop has a single target: the selected
        // track.
        break;
    }
    repaint();
}

//==============================================================================
// The refresh timer

bool SkinEditor::isTrackMuted (int track) const
{
    const auto* raw = processor.parameterTree.getRawParameterValue (veldo::trackParamIdMute (track));
    // A missing parameter counts as not muted.
    return raw != nullptr && raw->load() > 0.5f;
}

void SkinEditor::applyPendingMidiMutes()
{
    // Published before the early return below, so the processor learns of a mode change even when
    // no track asked for a toggle.
    processor.muteMode.exchange (muteModeOn);
    // Reads and clears in one atomic step, so a request that arrives meanwhile stays for the next
    // tick instead of being lost. Bit t stands for track t: 0x5 toggles tracks 0 and 2.
    const auto toggles = processor.muteByMidi.exchange (0u) & 0xffffu;
    if (toggles == 0)
        return;

    int last = -1;
    for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
        if ((toggles & (1u << t)) != 0)
        {
            processor.toggleTrackMute (t);
            last = t;
        }

    // The message has room for one track, so the highest-numbered one toggled is named, with its
    // state after the toggle.
    showStatus (juce::String (veldo::trackDef (last).code) + (isTrackMuted (last) ? " MUTED" : " ON"), 45);
    repaint();
}

void SkinEditor::applyPreparedMutes()
{
    if (preparedMutes == 0)
        return;
    int count = 0;
    for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
        if ((preparedMutes & (1u << t)) != 0)
        {
            processor.toggleTrackMute (t);
            ++count;
        }
    // Cleared so that the next tick does not flip the same tracks back.
    preparedMutes = 0;
    showStatus ("MUTES: " + juce::String (count) + (count < 2 ? " TRACK SWITCHED" : " TRACKS SWITCHED"), 45);
    repaint();
}

int SkinEditor::playheadStep (double speedFactor, double positionSinceStart, int length) noexcept
{
    // The lower limit of 1 also protects the modulo below from a division by zero.
    length = juce::jlimit (1, 64, length);
    // Rounds down, not towards zero, so steps before the start stay in order. Speed 2 at position
    // 3.25 gives floor (6.5) = 6, which is step 2 of 4.
    const auto steps = (long long) std::floor (speedFactor * positionSinceStart);
    auto step = (int) (steps % length);
    // The remainder keeps the sign of a negative count: position -0.5 at speed 1 gives -1, and
    // with length 4 that becomes step 3.
    if (step < 0)
        step += length;
    return step;
}

SkinEditor::SamplerWaveInfo SkinEditor::samplerWaveInfo() const
{
    SamplerWaveInfo info;
    if (processor.synthPage.load() != 0 || machinePageOpen || songPageOpen || masterFxPageOpen || processor.globalPageShown.load())
        return info;

    const int track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, processor.selectedTrack.load());
    const int machine = processor.trackMachine[(size_t) track].load();
    // The range is tested before machineDef() is called, because a track's machine index may be
    // negative or beyond the catalogue.
    if (machine < 0 || machine >= veldo::machineCount() || !veldo::isSamplePlayerMachine (machine))
        return info;
    const auto& def = veldo::machineDef (machine);
    if (std::strcmp (def.id, "rm_wave") == 0 || processor.sampleForTrack (track) == nullptr)
        return info;

    // Range end k is parameter 4 + k of the machine. A machine with fewer parameters gets the
    // fallback, so without both the whole sample, 0 to 1, is shown.
    auto rangeValue = [&] (int k, float fallback)
    {
        const auto* raw = sampleRangeRaw[(size_t) track][(size_t) k];
        const int param = 4 + k;
        if (raw == nullptr || param >= def.info.count)
            return fallback;
        return veldo::paramCurvePosition (def.info.params[(size_t) param], raw->load());
    };
    info.start = rangeValue (0, 0.0f);
    info.end = rangeValue (1, 1.0f);
    info.loop = std::strcmp (def.id, "rm_loop") == 0;
    info.playPosition = processor.voiceEngine.getTrack (track).getPlayPosition();
    // Set last: each early return above hands back the defaults, with valid still false.
    info.valid = true;
    return info;
}

// The steps run in a fixed order. Small repaints come first; a full repaint in step 20 or 21 then
// returns, so the idle check in step 22 is reached only when neither applied. Each change is
// stored as seen when it is handled, or it would repaint again on the next tick.
void SkinEditor::timerCallback()
{
    auto& p = processor;
    // Read once, so the blinks computed below share one moment within a tick.
    const auto now = millisecondCounter();

    // 1. MUTE by MIDI.
    applyPendingMidiMutes();

    // 2. Copy/paste flash.
    if (flashFrames > 0 && --flashFrames == 0 && flashElement.isNotEmpty())
        repaintElementNamed (flashElement);

    // 3. FILL.
    if (const bool fill = p.sequencer.isFillOn(); fill != fillSeen)
    {
        fillSeen = fill;
        repaintElementNamed ("fillBtn");
    }

    // 4. Keyboard focus back to the panel when its window has it and nothing else does.
    if (isShowing())
        if (auto* peer = getPeer())
            if (peer->isFocused() && juce::Component::getCurrentlyFocusedComponent() == nullptr
                && juce::Component::getCurrentlyModalComponent() == nullptr)
                grabKeyboardFocus();

    // A learned key released while the keys went elsewhere ends its hold.
    topBar.releaseHeldKey();

    // 5. Status countdown.
    bool statusExpired = false;
    // Counted down before steps 6 to 8 post their messages, so those keep their full number of
    // frames.
    if (statusFrames > 0)
        statusExpired = --statusFrames == 0;

    // 6. Kit reloads.
    if (p.reloadCount != reloadCountSeen)
    {
        reloadCountSeen = p.reloadCount;
        showStatus ("KIT RELOADED", 45);
        repaintAll();
    }

    // 7. MIDI learn results.
    if (p.learnStatusCount != learnCountSeen)
    {
        learnCountSeen = p.learnStatusCount;
        // Shortened for the screen: "X = NOTE 38" becomes "X N38" and "X = CC 7" becomes "X CC7".
        showStatus (p.learnStatus.replace (" = NOTE ", " N").replace (" = CC ", " CC"), 45);
        repaintAll();
    }

    // 8. Knob readouts.
    if (p.knobReadout.counter != readoutCountSeen)
    {
        readoutCountSeen = p.knobReadout.counter;
        // Comes after the reload and learn messages, so a readout replaces either of them when
        // they fall in the same tick.
        showStatus (p.knobReadout.shortText, 20);
        repaintAll();
    }

    // 9. Pad trigger flashes; the first tick only learns the counts.
    for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
    {
        const auto count = p.voiceEngine.getTrack (t).getTriggerCount();
        auto& flash = padFlash[(size_t) t];
        if (!firstTickDone)
        {
            triggerSeen[(size_t) t] = count;
        }
        else if (count != triggerSeen[(size_t) t])
        {
            triggerSeen[(size_t) t] = count;
            // The flash lasts two ticks, about 67 ms: the pad is repainted now and again when the
            // count reaches 0. A new hit meanwhile starts it over.
            flash = 2;
            if (!isTrackMuted (t))
                repaintTrackPads (t);
        }
        else if (flash > 0 && --flash == 0 && !isTrackMuted (t))
        {
            repaintTrackPads (t);
        }
    }
    firstTickDone = true;

    // 10. The MACHINE page follows the selected track, its cursor on the new
    // track's machine.
    if (machinePageOpen && p.selectedTrack.load() != machineTrack)
    {
        syncMachineCursor();
        repaintAll();
    }

    // 11. Playhead and tempo LED.
    const bool running = p.sequencer.isRunning();
    const int selected = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, p.selectedTrack.load());
    int step = -1;
    bool tempoLed = false;
    if (running)
    {
        const auto& track = p.patternBank[(size_t) juce::jlimit (0, veldo::kPatternCount - 1, p.currentPattern)].tracks[(size_t) selected];
        const double position = p.sequencer.getPosition();
        // The step counts from the start the sequencer published, not from position 0, and from
        // the track's own length and speed, so tracks in one pattern can stand on different steps.
        step = playheadStep (veldo::trackSpeedMultiplier (track.speed), position - p.sequencer.getPublishedStart(), (int) juce::jmin<std::uint32_t> (track.length, 64u));
        // Lit during the first of every four steps: position 8.3 leaves 0.3 and lights it, 9.1
        // leaves 1.1 and does not.
        tempoLed = std::fmod (position, 4.0) < 1.0;
    }

    // 12. Queued-pattern blink.
    const bool queuedBlink = p.pendingPattern >= 0 && p.isBlinkPhaseOn();

    // 13. Page blink: the page the selected track plays, when not shown.
    int playPage = -1;
    bool pageBlink = false;
    if (running)
    {
        const int current = p.ledStep[(size_t) selected].load();
        if (current >= 0)
        {
            // The low byte holds the step, sixteen to a page: step 37 is on page 2, the third one.
            playPage = juce::jlimit (0, 3, (current & 0xff) / 16);
            pageBlink = playPage != p.shownPage.load() && (now / 220u) % 2u == 0u;
        }
    }

    // 14. Prepared mutes apply once Shift is up.
    if (preparedMutes != 0 && !isShiftHeld())
        applyPreparedMutes();
    // Computed after the mutes may have been applied, so the blink stops in the tick in which
    // Shift is released.
    const bool preparedBlink = preparedMutes != 0 && (now / 200u) % 2u == 0u;

    // 15. REC LED.
    if (const bool recBlink = p.recordArmed.load() && (now / 300u) % 2u == 0u; recBlink != recBlinkSeen)
    {
        recBlinkSeen = recBlink;
        repaintElementNamed ("recLed");
    }

    // 16. Step LEDs.
    if (step != stepLedSeen)
    {
        // The old key is repainted to go dark and the new one to light up; either step may be -1.
        repaintStep (stepLedSeen);
        repaintStep (step);
        stepLedSeen = step;
    }

    // 17. Tempo LED.
    if (tempoLed != tempoLedSeen)
    {
        tempoLedSeen = tempoLed;
        repaintElementNamed ("tempoLed");
    }

    // 18. Where the sample plays, on the screen's wave.
    if (!showKnobs)
    {
        const auto wave = samplerWaveInfo();
        // Rounded to one of the 77 columns of the wave, so the screen is repainted only when the
        // position reaches another column. Position 0.5 gives column 38 and the value 88; a silent
        // voice gives -1.
        const int meter = wave.valid && wave.playPosition >= 0.0f ? juce::jlimit (0, 76, (int) std::lround (wave.playPosition * 76.0f)) + 50 : -1;
        if (meter != screenMeterSeen)
        {
            screenMeterSeen = meter;
            repaintElementNamed ("display");
        }
    }

    // 19. Transport word.
    const int transport = (running ? 1 : 0) + (p.sequencer.isPlaying() ? 2 : 0) + (p.recordArmed.load() ? 4 : 0);

    // 20. Full repaint on a transport or blink change.
    if (queuedBlink != blinkSeen || preparedBlink != preparedBlinkSeen || statusExpired || transport != transportSeen
        || p.currentPattern != patternSeen || pageBlink != pageBlinkSeen || playPage != playPageSeen)
    {
        // All six are stored together, whichever one changed; a value left behind would force
        // another full repaint on the next tick.
        blinkSeen = queuedBlink;
        preparedBlinkSeen = preparedBlink;
        // Each flag has its own bit, so a change in one always changes the sum: running and armed
        // but not playing is 1 + 4 = 5.
        transportSeen = transport;
        patternSeen = p.currentPattern;
        pageBlinkSeen = pageBlink;
        playPageSeen = playPage;
        repaintAll();
        return;
    }

    // 21. Something busy is on screen.
    if (statusFrames > 0 || p.midiLearnMode || heldStep >= 0 || pressedKnob || machinePageOpen || masterFxPageOpen
        || tempoPageOpen || projectManagerVisible || (songPageOpen && running))
    {
        // These states move or blink without a counter to watch, so they are redrawn on each tick
        // for as long as they last.
        repaintAll();
        return;
    }

    // 22. Idle: at most every fourth tick on a change, at least once a second.
    ++idleTicks;
    // repaintAll() resets idleTicks, so a change seen on the first tick after a repaint is drawn
    // on the fourth, about 133 ms after that repaint. This bounds the cost of a stream of changes.
    const bool changed = pollProcessorState() != shownSignature || p.currentStateHash != shownStateHash;
    if ((changed && idleTicks >= 4) || idleTicks >= 30)
        repaintAll();
}

} // namespace veldo::ui::perso
