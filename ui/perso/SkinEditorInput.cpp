// The front door of the panel: the press dispatcher, the buttons, the track
// pads, the modes they switch, transport, tap tempo, bank pick, the clipboard
// under the pointer, the page LEDs, the hover and press highlights, and
// EXIT, ENTER and the arrows while no page is open.

#include "ui/perso/SkinEditor.h"

#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"
#include "model/Pattern.h"
#include "ui/perso/TrackDef.h"

namespace veldo::ui::perso
{

namespace
{

// Turns each mouse press on the panel into one action. A press is converted to frame coordinates
// and run through an ordered list of tests in dispatchPress; the first test that claims it ends
// the search, and what is left goes through pressElement and pressRow down to pressPanelButton.
// The handlers change two kinds of state: the editor's own flags (latched Function, open pages,
// held steps) and the processor's stored values. Releasing the mouse undoes what lasts only for
// the press, such as the fill and the highlight. The order of the tests decides the meaning of a
// press, so moving one changes behaviour.
constexpr int commandFrames = 45;

// Index 0 gives A and 7 gives H, and values outside that range are clamped to the nearest end.
// MIDI learn also uses it to letter the eight knobs.
juce::String letterOf (int bank)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 7, bank)));
}

juce::String bankPickText (int bank)
{
    return "BANK " + letterOf (bank) + " - PICK 1..16";
}

/** The pad position (0..15) of a pad element name, -1 for any other name. */
int padOfName (const juce::String& name)
{
    for (int pad = 0; pad < VeldoAudioProcessor::trackCount; ++pad)
        if (name == SkinEditor::padElementName (pad))
            return pad;
    return -1;
}

bool isArrowOrEnter (const juce::String& name)
{
    return name == "upBtn" || name == "downBtn" || name == "leftBtn" || name == "rightBtn" || name == "enterBtn";
}

} // namespace

//==============================================================================
// Where things are

const SkinElement* SkinEditor::elementAt (juce::Point<float> framePoint)
{
    // The table is searched in order, so where two rows overlap the earlier one wins. Display rows
    // are skipped, which lets elements drawn inside the screen be found; use isOnDisplay to ask
    // about the screen itself.
    for (const auto& row : skinLayout)
        if (row.kind != SkinElement::Display && row.contains (framePoint.x, framePoint.y))
            return &row;
    return nullptr;
}

const SkinElement* SkinEditor::pressableElementAt (juce::Point<float> framePoint)
{
    // Only kinds that show hover and press highlights count here. LEDs and knobs give null, and so
    // do rows of zero width.
    for (const auto& row : skinLayout)
        if ((row.kind == SkinElement::Button || row.kind == SkinElement::TrackPad || row.kind == SkinElement::StepKey) && row.w != 0
            && row.contains (framePoint.x, framePoint.y))
            return &row;
    return nullptr;
}

juce::Rectangle<float> SkinEditor::pageLedBounds (int led)
{
    const auto* e = findElement ("pageLed" + juce::String (led + 1));
    // An LED number outside 0..2, or a layout lacking the element, gives an empty rectangle, which
    // contains no point.
    if (led < 0 || led > 2 || e == nullptr)
        return {};
    const auto* next = led < 2 ? findElement ("pageLed" + juce::String (led + 2)) : findElement ("pageBtn");
    // The area runs right to 6 units before the next LED, or 8 before the page button for the last
    // one. Each area starts 4 units left of its LED, so neighbours stay 2 units apart: with LEDs
    // at x 100 and 130 the first covers 96 to 124 and the second starts at 126.
    const float right = next == nullptr ? (float) (e->x + e->w) : (float) next->x - (led < 2 ? 6.0f : 8.0f);
    const float left = (float) e->x - 4.0f, top = (float) e->y - 5.0f;
    return { left, top, juce::jmax (0.0f, right - left), (float) (e->y + e->h + 6) - top };
}

int SkinEditor::pageLedAt (juce::Point<float> framePoint) const
{
    for (int led = 0; led < 3; ++led)
        if (pageLedBounds (led).contains (framePoint))
            return led;
    return -1;
}

juce::Rectangle<int> SkinEditor::displayBounds() const
{
    const auto* e = findElement ("display");
    if (e == nullptr)
        return {};
    const float s = geometry.panelScale;
    const auto ox = (float) geometry.panelOrigin.x, oy = (float) geometry.panelOrigin.y;
    // Both edges are rounded and the size is taken from their difference. Rounding the width by
    // itself could leave the right or bottom edge one pixel away from where the scaled panel puts
    // it.
    const int x0 = juce::roundToInt (ox + s * (float) e->x), y0 = juce::roundToInt (oy + s * (float) e->y);
    const int x1 = juce::roundToInt (ox + s * (float) (e->x + e->w)), y1 = juce::roundToInt (oy + s * (float) (e->y + e->h));
    return { x0, y0, x1 - x0, y1 - y0 };
}

bool SkinEditor::isOnDisplay (juce::Point<float> framePoint)
{
    const auto* display = findElement ("display");
    return display != nullptr && display->contains (framePoint.x, framePoint.y);
}

bool SkinEditor::anyPageOpen() const noexcept
{
    // The SONG page is not counted, so callers that care about it test songPageOpen as well.
    return machinePageOpen || tempoPageOpen || masterFxPageOpen || lfoPageOpen;
}

//==============================================================================
// The press dispatcher

void SkinEditor::mouseDown (const juce::MouseEvent& event)
{
    // dispatchPress returns early from many branches, so the full repaint sits here, where it
    // follows whichever branch ran.
    dispatchPress (event);
    repaintAll();
}

void SkinEditor::dispatchPress (const juce::MouseEvent& event)
{
    auto& p = processor;
    const auto point = toFramePoint (event.position);
    const bool right = event.mods.isPopupMenu();
    const bool left = !right;
    const auto screenPosition = event.getScreenPosition();

    // 1. Press highlight.
    if (const auto* pressable = pressableElementAt (point))
    {
        // The highlight is set before any branch can return, so a pressed button lights up even
        // when a page, a menu or MIDI learn takes the press. releasePress clears it.
        pressedElement = pressable->name;
        repaintElementNamed (pressedElement);
    }

    // 2. The screens of the MACHINE, TEMPO and master-FX pages.
    if (left && !p.midiLearnMode && (machinePageOpen || tempoPageOpen || masterFxPageOpen) && pressScreenPage (event))
        return;

    // 3. MIDI learn: the press names what learns.
    if (p.midiLearnMode && left && !syntheticPress)
    {
        int knob = screenKnobAt (point);
        // A knob can be named by its picture on the screen or by its physical "data" element.
        // Element names count from 1 and knobs from 0, so "data3" becomes knob 2.
        if (knob < 0)
            if (const auto* e = hitElement (point.x, point.y); e != nullptr && juce::String (e->name).startsWith ("data"))
                knob = juce::String (e->name).getTrailingIntValue() - 1;
        if (knob >= 0 && knob < 8)
        {
            // Knob learning and control learning exclude each other here: the control target is
            // dropped before the knob is stored.
            p.learnTarget.store (-1);
            p.knobLearn.store (knob);
            showStatus (letterOf (knob) + " TURN CC", commandFrames);
            return;
        }
        juce::String caption;
        const auto name = controlNameAt (point, caption);
        if (name.isNotEmpty())
        {
            p.startMidiLearn (name, caption);
            showStatus ("LEARN " + caption, commandFrames);
        }
        // While learning, a left press never reaches its normal action, even where nothing
        // learnable lies under the pointer. Synthetic presses skip this whole block and act as
        // usual.
        return;
    }

    // 4. The SONG page's cells.
    if (songPageOpen && pressSongPage (event))
        return;

    // 5. Right click on a learnable control: its control menu.
    rightClickControl.clear();
    if (right && !functionLatched && !songPageOpen)
    {
        juce::String caption;
        const auto name = controlNameAt (point, caption);
        // These controls do not open the control menu here. Bar controls, step keys and pads have
        // a clipboard or note-learn meaning on right click, and RELOAD has its own menu, so they
        // fall through to the later steps with their name kept in rightClickControl.
        if (name.isEmpty() || name == "reloadBtn" || name == "barBtn" || name.startsWith ("barLed") || name.startsWith ("step")
            || padOfName (name) >= 0)
        {
            rightClickControl = name;
        }
        else
        {
            ouvrirMenuMidi (name, screenPosition);
            return;
        }
    }

    // 6. Right click: the RELOAD menu, or the press menu of the target.
    if (right && !functionLatched)
    {
        if (const auto* e = hitElement (point.x, point.y); e != nullptr && juce::String (e->name) == "reloadBtn")
        {
            ouvrirMenuReload (screenPosition);
            return;
        }
        VeldoAudioProcessor::ClipKind kind {};
        int index = 0, track = -1;
        // Reached only while Function is not latched. With Function latched, a right click passes
        // the menus by and goes on to the knob and element steps.
        if (clipTargetAt (point, kind, index, track))
        {
            // The track under the pointer is selected before its menu opens. Targets that name no
            // track leave -1 here and keep the current selection.
            if (track >= 0)
                p.selectedTrack.store (juce::jmin (track, 15));
            ouvrirMenuPresse (kind, index, screenPosition);
            return;
        }
    }

    // 7. The bar LEDs pick a step page.
    if (left && !p.bankPickOn.load() && !anyPageOpen())
        if (const auto* e = elementAt (point); e != nullptr && juce::String (e->name).startsWith ("barLed"))
        {
            pressElement (*e, event, true);
            return;
        }

    // 8. The page LEDs (their click areas reach to the next LED).
    if (left && !anyPageOpen())
        if (const int led = pageLedAt (point); led >= 0)
            if (const auto* e = findElement ("pageLed" + juce::String (led + 1)))
            {
                pressElement (*e, event, true);
                return;
            }

    // 9. A knob picture on the screen.
    if (!anyPageOpen())
        if (const int knob = screenKnobAt (point); knob >= 0)
        {
            if (right)
            {
                // Opening the knob menu uses up a latched Function, as pressRow does for the
                // physical knobs.
                functionLatched = false;
                ouvrirMenuPotard (knob);
            }
            else
            {
                // A null element tells pressKnob that the press came from the picture on the
                // screen; pressRow passes the physical element instead.
                pressKnob (knob, nullptr, event);
            }
            return;
        }

    // 10. The BPM figure, the wave and the machine name on the screen.
    if (left && !anyPageOpen())
    {
        if (screenTempoArea.contains (point))
        {
            // The press only arms the drag and records its start height; the tempo is not changed
            // here. The return keeps the press from also reaching an element under the figure.
            ctrlHeld = event.mods.isCommandDown();
            tempoDrag = true;
            dragStartY = dragLastY = event.y;
            return;
        }
        if (!songPageOpen && !muteModeOn)
        {
            const bool onDisplay = isOnDisplay (point);
            if (screenMachineArea.contains (point))
            {
                showMachineChooser (selectedTrackIndex(), screenPosition);
                return;
            }
            // While the wave is shown, a press on the display brings the knobs back. The machine
            // name area is tested first, so a press there opens the chooser instead.
            if (!showKnobs && onDisplay && samplerWaveInfo().valid)
            {
                showKnobs = true;
                showStatus ("SHOW KNOBS", commandFrames);
                return;
            }
        }
    }

    // 11. The rest needs an element.
    if (const auto* element = hitElement (point.x, point.y))
        pressElement (*element, event, true);
}

void SkinEditor::pressElement (const SkinElement& element, const juce::MouseEvent& event, bool down)
{
    // A call with down false is handled as a complete release, and the element passed in is then
    // ignored.
    if (!down)
    {
        releasePress (event);
        return;
    }
    if (element.kind == SkinElement::Button || element.kind == SkinElement::TrackPad || element.kind == SkinElement::StepKey)
    {
        // dispatchPress has already set this for real presses; setting it again gives the same
        // highlight to callers that enter here directly.
        pressedElement = element.name;
        repaintElementNamed (pressedElement);
    }
    pressRow (element, event);
    repaintAll();
}

void SkinEditor::pressRow (const SkinElement& element, const juce::MouseEvent& event)
{
    auto& p = processor;
    const bool right = event.mods.isPopupMenu();
    const bool left = !right;
    const juce::String name (element.name);

    // The LEDs a press reaches: bar LEDs pick a step page, page LEDs a view.
    if (name.startsWith ("barLed"))
    {
        // Bar LEDs do nothing while a bank is being picked or a page is open. The test is repeated
        // from dispatchPress because an LED can also arrive here through the general element step.
        if (left && !p.bankPickOn.load() && !anyPageOpen())
            showStatus (p.selectPage (name.getTrailingIntValue() - 1), commandFrames);
        return;
    }
    if (name.startsWith ("pageLed"))
    {
        if (left && !anyPageOpen())
            toggleDisplayView (name.getTrailingIntValue() - 1);
        return;
    }
    // The bar and page LEDs were handled above, so the remaining LEDs and the display have no
    // press action.
    if (element.kind == SkinElement::Led || element.kind == SkinElement::Display)
        return;

    // 12. EXIT.
    if (name == "exitBtn")
    {
        // EXIT is tested before the song and page handlers, so no open page can claim it.
        pressExit();
        return;
    }

    // 13. The SONG page's clipboard and row mutes.
    if (songClipboardCommand (name))
        return;
    // This handler takes the key number as printed in the name, from 1, while pressStepKey further
    // down takes it from 0.
    if (element.kind == SkinElement::StepKey && pressSongStepKey (name.getTrailingIntValue()))
        return;

    // 14. ENTER and the arrows go to an open page.
    if ((anyPageOpen() || songPageOpen) && isArrowOrEnter (name))
    {
        if (name == "enterBtn")
            pressEnter();
        else
            pressArrow (name);
        return;
    }

    // The track a press names: a pad always, a step key in MUTE mode.
    int namedTrack = -1;
    // A pad position is not a track number; trackIndexByName translates it. Outside MUTE mode a
    // step key leaves namedTrack at -1, so it goes on to the step handling.
    if (const int pad = padOfName (name); pad >= 0)
        namedTrack = trackIndexByName (pad);
    else if (muteModeOn && element.kind == SkinElement::StepKey)
        if (const int key = name.getTrailingIntValue(); key >= 1 && key <= 16)
            namedTrack = key - 1;

    // 15. Shift: prepared mutes.
    if (left && event.mods.isShiftDown() && namedTrack >= 0)
    {
        // Each Shift press flips one bit, so pressing the same track twice takes it out again.
        // Tracks 0 and 3 give 1 + 8 = 9 and a count of 2. Only the prepared mask changes here; the
        // tracks keep their current mute state.
        preparedMutes ^= (std::uint16_t) (1u << namedTrack);
        const int count = juce::countNumberOfBits ((juce::uint32) preparedMutes);
        showStatus (count == 0 ? juce::String ("MUTES: NONE PREPARED") : "MUTES: " + juce::String (count) + " -- RELEASE SHIFT", commandFrames);
        return;
    }

    // 16. MUTE mode: step keys and pads mute tracks.
    if (muteModeOn && namedTrack >= 0)
    {
        // The mouse button is not tested, so a right click mutes as well. This has to come before
        // the pad and step handlers, which would select a track or edit a step.
        p.toggleTrackMute (namedTrack);
        showStatus (juce::String (veldo::trackDef (namedTrack).code) + (isTrackMuted (namedTrack) ? " MUTED" : " ON"), commandFrames);
        return;
    }

    // 17. Track pads.
    if (pressTrackPad (name, event))
        return;

    // 18. Step keys.
    if (name.startsWith ("step"))
    {
        if (left)
            pressStepKey (name.getTrailingIntValue() - 1, event);
        return;
    }

    // 19. Knobs.
    if (name.startsWith ("data") || name == "level" || name == "master")
    {
        // "level" and "master" carry no number and pass -1. For them a right click does nothing at
        // this point, since the knob menu needs an index of 0 or more.
        const int knob = name.startsWith ("data") ? name.getTrailingIntValue() - 1 : -1;
        if (right && knob >= 0)
        {
            functionLatched = false;
            ouvrirMenuPotard (knob);
        }
        else if (left)
        {
            pressKnob (knob, &element, event);
        }
        return;
    }

    // 20. The pattern bank buttons.
    if (name.length() == 4 && name.startsWith ("pat"))
    {
        // The fourth character is the bank letter, so "patC" gives bank 2.
        const int bank = (int) (name[3] - 'A');
        pickPatternBank (p, bank);
        showStatus (bankPickText (bank), commandFrames);
        return;
    }

    // 21. The buttons.
    pressPanelButton (name, event);
}

//==============================================================================
// The buttons

void SkinEditor::pressPanelButton (const juce::String& name, const juce::MouseEvent& event)
{
    auto& p = processor;
    // Function is read once on entry. Branches clear functionLatched before doing their work, so
    // they must test this copy to know how the press began.
    const bool f = functionLatched;
    const int track = selectedTrackIndex();
    const auto trackNumber = juce::String (track + 1);
    auto status = [this] (const juce::String& text)
    { showStatus (text, commandFrames); };

    // The buttons that open and close the screen's pages (SAMPLE closes
    // them and goes on to its own action).
    if (name != "globalBtn" && pressPageButton (name, f))
        return;

    if (name == "pageBtn")
    {
        p.synthPage.store ((p.synthPage.load() + 1) % 4);
    }
    else if (name == "familyBtn")
    {
        // A plain press switches step locks on or off. With Function it reloads the last kit, and
        // a missing file and a failed load both end in the same message.
        if (!f)
        {
            p.setExtendedMode (!p.extendedMode.load());
            status (p.extendedMode.load() ? "LOCKS ON: STEP LOCKS ACTIVE" : "LOCKS OFF: STEP LOCKS IGNORED");
            return;
        }
        functionLatched = false;
        const auto kit = p.lastKitFile;
        if (kit.existsAsFile() && p.loadPresetFile (kit, 0))
            status ("KIT RELOADED: " + kit.getFileNameWithoutExtension());
        else
            status ("NO SAVED KIT TO RELOAD");
    }
    else if (name == "barBtn")
    {
        if (p.bankPickOn.load())
        {
            const int bank = juce::jlimit (0, 7, p.bankIndex.load());
            // The step to the next bank stays within its group of four: bank 2 goes to 3, 3 wraps
            // to 0, and 7 wraps to 4. Outside bank pick the same button cycles the four step
            // pages.
            p.bankIndex.store ((bank / 4) * 4 + (bank % 4 + 1) % 4);
        }
        else
        {
            p.shownPage.store ((p.shownPage.load() + 1) % 4);
        }
    }
    else if (name == "tempoBtn")
    {
        functionLatched = false;
        tapTempo();
    }
    else if (name == "play")
    {
        // With Function, PLAY clears, STOP pastes and REC copies. All three take their target from
        // clipKindForTransportCopy and clipIndexForTransportCopy, so they act on the same item as
        // long as the editor's state does not change between presses.
        if (f)
        {
            functionLatched = false;
            status (p.clearItem (clipKindForTransportCopy(), clipIndexForTransportCopy()));
        }
        else if (const auto text = p.setPlaying (true); text.isNotEmpty())
        {
            status (text);
        }
    }
    else if (name == "stop")
    {
        // The early return keeps a paste from stopping playback.
        if (f)
        {
            functionLatched = false;
            status (p.pasteFromClipboard (clipKindForTransportCopy(), clipIndexForTransportCopy()));
            return;
        }
        p.setPlaying (false);
        // Stopping also disarms recording, so the next start does not record until REC is pressed
        // again.
        p.recordArmed.store (false);
        if (p.currentSong.on && !p.songPlaying)
            status ("SONG AT ROW " + juce::String (p.songCursor.row + 1).paddedLeft ('0', 2));
        else
            status ("STOP");
    }
    else if (name == "rec")
    {
        if (f)
        {
            functionLatched = false;
            status (p.copyToClipboard (clipKindForTransportCopy(), clipIndexForTransportCopy()));
        }
        else if (!p.sequencer.isRunning())
        {
            // While the sequencer is stopped, REC switches between grid editing and live play and
            // disarms recording. While it runs, REC arms or disarms live recording and leaves
            // gridEdit alone.
            p.gridEdit.store (!p.gridEdit.load());
            p.recordArmed.store (false);
            status (p.gridEdit.load() ? "GRID EDIT" : "LIVE PLAY");
        }
        else
        {
            p.recordArmed.store (!p.recordArmed.load());
            status (p.recordArmed.load() ? "LIVE REC ON" : "LIVE REC OFF");
        }
    }
    else if (name == "rndSoundBtn" || name == "rndFxBtn" || name == "rndStepBtn")
    {
        const bool clear = p.clearInsteadOfRandom.load();
        const bool sound = name == "rndSoundBtn", fx = name == "rndFxBtn";
        // With steps held, SOUND and FX act on the locks of those steps instead of the whole
        // track. Function overrides this and goes to all tracks, and the STEP button has no such
        // case.
        if (!f && (sound || fx) && (heldStep >= 0 || countHeldSteps() > 0))
        {
            // Held keys become a 64-bit set of pattern steps, so a key that maps to step 18 sets
            // bit 18. The test against 64 also keeps the shift within the width of the type. Other
            // keys in heldStepMask count only while multiHold is on.
            std::uint64_t mask = 0;
            for (int key = 0; key < 16; ++key)
                if (key == heldStep || (multiHold && (heldStepMask & (1u << key)) != 0))
                    if (const int s = p.stepIndexOnPage (key); s < 64)
                        mask |= (std::uint64_t) 1 << s;
            status (p.randomiseLocks (track, mask, fx, clear));
            return;
        }
        // One function serves both the selected track and the loop over all tracks, so the clear
        // and random choices cannot differ between them.
        auto apply = [&] (int t)
        {
            if (sound)
                clear ? p.resetTrackSound (t) : p.randomiseTrackSound (t);
            else if (fx)
                clear ? p.resetTrackFx (t) : p.randomiseTrackFx (t);
            else
                clear ? p.clearTrackSteps (t) : p.randomiseTrackSteps (t);
        };
        juce::String text = juce::String (clear ? "CLEAR " : "RANDOM ") + (sound ? "SOUND" : (fx ? "FX" : "STEP"));
        if (f)
        {
            functionLatched = false;
            for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
                apply (t);
            text += ", ALL TRACKS";
        }
        else
        {
            apply (track);
        }
        status (text);
    }
    else if (name == "reloadBtn")
    {
        if (!f)
        {
            reloadPreset();
            return;
        }
        functionLatched = false;
        p.learnTarget.store (-1);
        p.reloadLearn.store (3);
        status ("RELOAD: PLAY A NOTE OR PRESS A KEY");
    }
    else if (name == "sampleBtn")
    {
        if (f)
        {
            functionLatched = false;
            choisirSamplePiste (track);
            return;
        }
        // SAMPLE shares the path of the first page LED: it returns to the first synth page, or
        // switches between wave and knobs when already there.
        toggleDisplayView (0);
    }
    else if (name == "soloBtn")
    {
        if (f)
        {
            functionLatched = false;
            p.soloMask.exchange (0u);
            status ("SOLO OFF");
            return;
        }
        const auto bit = 1u << track;
        // fetch_xor returns the mask as it was before the flip, so a zero bit there means the
        // track is soloed now. For track 2 the bit is 4; an old mask of 0 gives "on", an old mask
        // of 4 gives "off".
        const bool now = (p.soloMask.fetch_xor (bit) & bit) == 0;
        status ((now ? "SOLO TRACK " : "SOLO OFF TRACK ") + trackNumber);
    }
    else if (name == "keyBtn")
    {
        p.keyMode.store (!p.keyMode.load());
        // The count restarts on every switch, so keys held across the change are not carried into
        // the new mode.
        keyModeKeysDown = 0;
        status (p.keyMode.load() ? "KEY MODE: PLAY TRACK " + trackNumber + " (C = ROOT)" : juce::String ("KEY MODE OFF"));
    }
    else if (name == "fillBtn")
    {
        p.sequencer.setFill (true);
        // fillHeld records that this press started the fill. releasePress ends it from that flag,
        // so the fill stops even if the pointer has left the button.
        fillHeld = true;
        status ("FILL");
    }
    else if (name == "enterBtn")
    {
        pressEnter();
    }
    else if (name == "leftBtn" || name == "rightBtn" || name == "upBtn" || name == "downBtn")
    {
        pressArrow (name);
    }
    else if (name == "functionBtn")
    {
        functionLatched = !functionLatched;
        resyncMachineList();
    }
    else if (name == "muteBtn" || name == "accentBtn" || name == "swingBtn" || name == "slideBtn")
    {
        // Without Function the four buttons pick a bank by position, 0 to 3; with Function the
        // same position chooses the mode to switch.
        const int k = name == "muteBtn" ? 0 : (name == "accentBtn" ? 1 : (name == "swingBtn" ? 2 : 3));
        if (!f)
        {
            pickBank (k);
            return;
        }
        functionLatched = false;
        if (k == 0)
        {
            muteModeOn = !muteModeOn;
            status (muteModeOn ? "MUTE: STEPS AND TRACKS MUTE -- EXIT CLOSES" : "MUTE CLOSED");
        }
        else if (k == 1)
        {
            accentMode = !accentMode;
            // Accent, swing and slide editing exclude one another: each branch flips its own flag
            // and clears the other two. MUTE mode is separate and leaves them alone.
            swingMode = slideMode = false;
        }
        else if (k == 2)
        {
            accentMode = false;
            swingMode = !swingMode;
            slideMode = false;
        }
        else
        {
            accentMode = false;
            slideMode = !slideMode;
            swingMode = false;
        }
    }
    else if (name == "lfoBtn")
    {
        p.setLfoMode (!p.lfoMode.load());
        status (p.lfoMode.load() ? "LFOS ACTIVE FOR THIS STATE" : "LFOS INACTIVE");
    }
    else if (name == "globalBtn")
    {
        if (f)
        {
            functionLatched = false;
            p.setFxMode (!p.fxMode.load());
            status (p.fxMode.load() ? "MASTER FX ACTIVE" : "MASTER FX INACTIVE");
            return;
        }
        // The song state is flipped before the page handler runs, so pressPageButton and the
        // status text both see the new mode. This is why the shared page call at the top leaves
        // this button out.
        p.setSongMode (!p.currentSong.on);
        pressPageButton (name, false);
        status (p.currentSong.on ? "SONG MODE -- FUNCTION+KIT: EDIT SONG" : "PATTERN MODE");
    }
    else if (name == "altBtn")
    {
        if (f)
        {
            p.learnTarget.store (-1);
            p.padBaseLearn.store (true);
            status ("PADS: HIT PAD 1, IT WILL SET ALL SIXTEEN");
            return;
        }
        cyclePadsMode();
    }
    else if (name == "bankBtn")
    {
        // Only the half that pickBank adds to its button number changes here; the stored bank
        // index stays as it is.
        bankHalf = bankHalf == 0 ? 1 : 0;
        status (juce::String (bankHalf == 1 ? "BANK E TO H" : "BANK A TO D") + " -- THE CURRENT PATTERN DOES NOT CHANGE");
    }
    juce::ignoreUnused (event);
}

void SkinEditor::cyclePadsMode()
{
    auto& p = processor;
    // The cycle is idle, then steps, then patterns, then idle again. padSelectsPattern has a
    // meaning only while padMode is on, so it is cleared on entering and on leaving.
    if (!p.padMode.load())
    {
        p.padMode.store (true);
        p.padSelectsPattern.store (false);
    }
    else if (!p.padSelectsPattern.load())
    {
        p.padSelectsPattern.store (true);
    }
    else
    {
        p.padMode.store (false);
        p.padSelectsPattern.store (false);
    }

    if (!p.padMode.load())
    {
        showStatus ("PADS IDLE: NOTES TRIGGER", commandFrames);
        return;
    }
    const int base = p.padBase.load();
    // A learned base covers sixteen notes in a row: base 36 reads as notes 36 to 51. A negative
    // base means no note has been learned yet.
    const auto prefix = base >= 0 ? "NOTES " + juce::String (base) + " TO " + juce::String (base + 15) + " -> "
                                  : juce::String ("NOTHING LEARNED (FUNCTION + ALT) -- ");
    showStatus (prefix + (p.padSelectsPattern.load() ? "THE 16 PATTERNS" : "THE 16 STEPS"), commandFrames);
}

void SkinEditor::tapTempo()
{
    const double now = (double) millisecondCounter();
    // A pause of more than 3 seconds since the last tap starts a new series. The count must be
    // above 0 before the index is formed, because with no taps it would be negative.
    if (tapCount > 0 && now - tapTimes[(size_t) ((tapCount - 1) % 4)] > 3000.0)
        tapCount = 0;
    tapTimes[(size_t) (tapCount % 4)] = now;
    ++tapCount;

    if (tapCount < 2)
    {
        showStatus ("TAP...", commandFrames);
        return;
    }
    // The four slots form a ring, and tapCount already includes this tap. Up to four taps the
    // oldest is in slot 0; at the fifth, slot 0 has been overwritten and the oldest is in slot 1,
    // since (5 - 4) % 4 = 1.
    const double oldest = tapTimes[(size_t) (tapCount <= 4 ? 0 : (tapCount - 4) % 4)];
    const double span = juce::jmax (1.0, now - oldest);
    const int intervals = juce::jmin (tapCount - 1, 3);
    // At most four taps count, which is three intervals. Two taps 500 ms apart give 1 * 60000 /
    // 500 = 120 BPM; four taps over 1500 ms give the same. The span is kept at 1 ms or more to
    // avoid dividing by zero.
    const double bpm = intervals * 60000.0 / span;
    // A result outside 20..300 leaves the tempo parameter alone, though the status still shows the
    // figure. The parameter takes a normalised value, hence the conversion.
    if (bpm >= 20.0 && bpm <= 300.0)
        if (auto* param = processor.parameterTree.getParameter ("seq_bpm"))
            setParameterWithGesture (param, param->convertTo0to1 ((float) bpm));
    showStatus ("TAP " + juce::String (bpm, 1), commandFrames);
}

void SkinEditor::reloadPreset()
{
    // The bar's RELOAD, texts and all.
    topBar.reloadPreset();
}

//==============================================================================
// Track pads, mutes and banks

bool SkinEditor::pressTrackPad (const juce::String& name, const juce::MouseEvent& event)
{
    const int pad = padOfName (name);
    const int t = pad >= 0 ? trackIndexByName (pad) : -1;
    // False means the name is not a pad, or its position has no track, and pressRow then tries its
    // later steps.
    if (t < 0)
        return false;

    auto& p = processor;
    if (event.mods.isPopupMenu())
    {
        p.selectedTrack.store (juce::jmin (t, 15));
        p.learnTarget.store (-1);
        // A right click waits for a note for this track. The control target is dropped first, as
        // in the other learn branches.
        p.trackNoteLearn.store (t);
        functionLatched = false;
        showStatus ("SLOT " + juce::String (t + 1) + " : PLAY A NOTE", commandFrames);
    }
    else if (functionLatched)
    {
        functionLatched = false;
        p.toggleTrackMute (t);
        showStatus (juce::String (veldo::trackDef (t).code) + (isTrackMuted (t) ? " MUTED" : " ON"), commandFrames);
    }
    else
    {
        // The first press on a pad only selects its track; a press on the pad already selected
        // also asks for it to play, by setting its bit in padPlayMask.
        if (p.selectedTrack.load() == t)
            p.padPlayMask.fetch_or (1u << t);
        p.selectedTrack.store (t);
    }

    // The selection may have moved, so the open machine page has to line its cursor up with the
    // new track.
    if (machinePageOpen)
        syncMachineCursor();
    return true;
}

void SkinEditor::pickPatternBank (VeldoAudioProcessor& p, int bank)
{
    bank = juce::jlimit (0, 7, bank);
    // Picking the bank that is already being picked closes the pick; any other bank switches to it
    // and keeps the pick open.
    if (p.bankPickOn.load() && p.bankIndex.load() == bank)
    {
        p.bankPickOn.store (false);
        return;
    }
    // The bank is stored before the flag, so code that sees the pick switched on also finds the
    // new bank.
    p.bankIndex.store (bank);
    p.bankPickOn.store (true);
}

void SkinEditor::pickBank (int k)
{
    // bankHalf adds 4 to the button number: button 2 gives bank 2 (C) in the lower half and bank 6
    // (G) in the upper.
    const int bank = juce::jlimit (0, 7, k + 4 * bankHalf);
    pickPatternBank (processor, bank);
    showStatus (bankPickText (bank), 60);
}

//==============================================================================
// Clipboard targets

VeldoAudioProcessor::ClipKind SkinEditor::clipKindForTransportCopy() const
{
    using Kind = VeldoAudioProcessor::ClipKind;
    // The tests run in order of precedence: a held step first, then the machine page, grid editing
    // and the synth page. clipIndexForTransportCopy follows the same order, and a change to one
    // needs the same change in the other or the index will belong to another kind.
    if (heldStep >= 0)
        return processor.bankPickOn.load() ? Kind::pattern : Kind::step;
    if (machinePageOpen)
        return Kind::sound;
    if (processor.gridEdit.load())
        return Kind::track;
    return processor.synthPage.load() != 0 ? Kind::synthPage : Kind::pattern;
}

int SkinEditor::clipIndexForTransportCopy() const
{
    const int track = selectedTrackIndex();
    if (heldStep >= 0)
        return processor.bankPickOn.load() ? juce::jlimit (0, 7, processor.bankIndex.load()) * 16 + heldStep : processor.stepIndexOnPage (heldStep);
    // Sound, track and synth page targets are indexed by track, patterns by bank * 16 + key.
    // Holding key 5 in bank 2 gives pattern 37. With no held step, a pattern target passes -1.
    if (machinePageOpen || processor.gridEdit.load())
        return track;
    return processor.synthPage.load() != 0 ? track : -1;
}

bool SkinEditor::clipTargetAt (juce::Point<float> framePoint, VeldoAudioProcessor::ClipKind& kind, int& index, int& track) const
{
    using Kind = VeldoAudioProcessor::ClipKind;
    track = -1;
    // Knobs and open pages are not clipboard targets. On a false result track is -1, while kind
    // and index keep the caller's values, so callers must test the result first.
    if (anyPageOpen() || songPageOpen || muteModeOn || screenKnobAt (framePoint) >= 0)
        return false;
    if (const auto* hit = hitElement (framePoint.x, framePoint.y); hit != nullptr && juce::String (hit->name).startsWith ("data"))
        return false;

    const auto* element = elementAt (framePoint);
    if (element == nullptr)
        return false;
    const juce::String name (element->name);

    if (const int pad = padOfName (name); pad >= 0)
    {
        const int t = trackIndexByName (pad);
        if (t < 0)
            return false;
        kind = Kind::track;
        index = track = t;
        return true;
    }
    if (name.startsWith ("barLed"))
    {
        kind = Kind::page;
        index = name.getTrailingIntValue() - 1;
        return true;
    }
    if (name == "barBtn")
    {
        kind = Kind::page;
        index = processor.shownPage.load();
        return true;
    }
    if (name.startsWith ("step"))
    {
        const int n = name.getTrailingIntValue();
        if (processor.bankPickOn.load())
        {
            kind = Kind::pattern;
            // Step names count from 1 and patterns from 0, hence the - 1: "step5" in bank 2 gives
            // 5 + 32 - 1 = 36.
            index = n + juce::jlimit (0, 7, processor.bankIndex.load()) * 16 - 1;
        }
        else
        {
            kind = Kind::step;
            index = processor.stepIndexOnPage (n - 1);
        }
        return true;
    }
    return false;
}

bool SkinEditor::copyPasteUnderPointer (juce::juce_wchar command, juce::Point<float> framePoint)
{
    VeldoAudioProcessor::ClipKind kind {};
    int index = 0, track = -1;
    // The target is found by the same function as for the right-click menu, so the keyboard
    // commands and the menu agree on what lies under the pointer.
    if (!clipTargetAt (framePoint, kind, index, track))
    {
        showStatus ("POINT AT A STEP, A PAGE LED, A TRACK CELL OR A PATTERN KEY", commandFrames);
        return false;
    }
    if (track >= 0)
        processor.selectedTrack.store (juce::jmin (track, 15));

    juce::String text;
    juce::Colour colour;
    if (command == 'c')
    {
        text = processor.copyToClipboard (kind, index);
        colour = juce::Colour (0xfffd4633u);
    }
    else if (command == 'v')
    {
        text = processor.pasteFromClipboard (kind, index);
        colour = juce::Colour (0xff3fd06au);
    }
    else
    {
        // Any command other than 'c' or 'v' clears the item, so callers must pass only characters
        // meant as clipboard commands.
        text = processor.clearItem (kind, index);
        colour = juce::Colour (0xffffffffu);
    }
    showStatus (text, commandFrames);

    if (const auto* element = elementAt (framePoint))
    {
        flashElement = element->name;
        flashColour = colour;
        flashFrames = 10;
        repaintElementNamed (flashElement);
    }
    return true;
}

//==============================================================================
// Page LEDs and the screen's views

void SkinEditor::toggleDisplayView (int led)
{
    auto& p = processor;
    if (led == 0)
    {
        // The first LED switches between knobs and wave only when its page is already showing and
        // there is a valid wave. From another page it just returns to page 0 and leaves showKnobs
        // as it was.
        if (p.synthPage.load() == 0 && samplerWaveInfo().valid)
        {
            showKnobs = !showKnobs;
            showStatus (showKnobs ? "SHOW KNOBS" : "SHOW WAVE", 30);
        }
        else
        {
            p.synthPage.store (0);
            showStatus ("PAGE SYNT", 30);
        }
    }
    else if (led == 1)
    {
        // Four synth pages share three LEDs: the second alternates between pages 1 and 2, entering
        // at 1 from elsewhere, and the third goes to page 3.
        const bool toFx2 = p.synthPage.load() == 1;
        p.synthPage.store (toFx2 ? 2 : 1);
        showStatus (toFx2 ? "PAGE FX2" : "PAGE TFX", 30);
    }
    else if (led == 2)
    {
        p.synthPage.store (3);
        showStatus ("PAGE ROUT", 30);
    }
}

void SkinEditor::selectMachineByWheel (int direction)
{
    const int track = selectedTrackIndex();
    const auto list = veldo::machinesForTrackCategory (veldo::trackCategoryOfTrack (track));
    const int n = (int) list.size();
    if (n == 0 || direction == 0)
        return;
    const int current = processor.trackMachine[(size_t) track].load();
    // This start value matters only if the current machine is not in the track's list: a step up
    // then lands on the first entry and a step down on the last.
    int position = direction > 0 ? -1 : 0;
    for (int i = 0; i < n; ++i)
        if (list[(size_t) i] == current)
            position = i;
    // Adding n before the second remainder keeps the index positive when stepping down from 0.
    // With n = 5, position 0 and direction -1 this gives (-1 + 5) % 5 = 4.
    const int machine = list[(size_t) ((((position + direction) % n) + n) % n)];
    processor.setTrackMachine (track, machine);
    showStatus ("MACHINE: " + juce::String (veldo::machineDef (machine).code) + "  " + veldo::machineKindName (machine), commandFrames);
}

//==============================================================================
// EXIT, ENTER and the arrows

bool SkinEditor::pressExit()
{
    // While the project manager is showing, EXIT, ENTER and the arrows change nothing and return
    // false, so the caller can tell that the press was not used.
    if (projectManagerVisible)
        return false;
    auto& p = processor;
    // This runs before the page flags are cleared, because it depends on machinePageOpen still
    // being true.
    if (machinePageOpen)
        syncMachineCursor();
    songPageOpen = scalePageOpen = tempoPageOpen = machinePageOpen = false;
    masterFxPageOpen = false;
    p.masterFxPage.exchange (-1);
    lfoPageOpen = false;
    p.globalPageShown.exchange (false);
    muteModeOn = false;
    p.bankPickOn.store (false);
    // Leaving also cancels a track note or knob that is waiting to be learned, so a later MIDI
    // event is not taken for it.
    p.trackNoteLearn.store (-1);
    p.knobLearn.store (-1);
    multiHold = false;
    // All three hold fields are reset together; a mask or held step left behind would still steer
    // the arrows and the clipboard target.
    heldStepMask = 0;
    heldStep = -1;
    functionLatched = accentMode = swingMode = slideMode = false;
    // EXIT ends in grid editing whatever the mode was before, which matches the status it shows.
    p.gridEdit.store (true);
    showStatus ("STEPS " + juce::String (veldo::trackDef (selectedTrackIndex()).code), 40);
    return true;
}

bool SkinEditor::pressEnter()
{
    if (projectManagerVisible)
        return false;
    if (navigateOpenPage ("enterBtn"))
        return true;
    // With no page to take ENTER, it asks for the selected track to play, through the same mask
    // that a second press on its pad uses.
    processor.padPlayMask.fetch_or (1u << selectedTrackIndex());
    return true;
}

bool SkinEditor::pressArrow (const juce::String& buttonName)
{
    if (projectManagerVisible)
        return false;
    const bool horizontal = buttonName == "leftBtn" || buttonName == "rightBtn";
    const bool vertical = buttonName == "upBtn" || buttonName == "downBtn";
    if (!horizontal && !vertical)
        return false;
    // An open page has first claim on the arrows. The cases after this run from the most specific
    // to the plainest, so held steps come before Function, and Function before plain moves.
    if (navigateOpenPage (buttonName))
        return true;

    auto& p = processor;
    const int track = selectedTrackIndex();
    const bool grid = p.gridEdit.load();
    const bool rightward = buttonName == "rightBtn", up = buttonName == "upBtn";

    if (grid && heldStep >= 0 && horizontal)
    {
        // Left and right move the timing of held steps by 1, or by 6 with Function latched.
        // Function and left give -6.
        const int delta = (functionLatched ? 6 : 1) * (rightward ? 1 : -1);
        juce::String heldText;
        for (int key = 0; key < 16; ++key)
        {
            // The loop covers the held key and, in a multiple hold, the other keys in the mask.
            // Each step moves from its own current value, so offsets between the steps are kept
            // unless setStepAttribute limits them.
            if (key != heldStep && !(multiHold && (heldStepMask & (1u << key)) != 0))
                continue;
            const int s = p.stepIndexOnPage (key);
            if (s >= 64)
                continue;
            const int micro = p.patternBank[(size_t) p.currentPatternIndex()].tracks[(size_t) track].steps[(size_t) s].micro;
            const auto text = p.setStepAttribute (track, s, veldo::StepAttribute::micro, micro + delta);
            // Only the text of the main held key is shown, although every held step was changed.
            if (key == heldStep)
                heldText = text;
        }
        // The nudge used the hold: its release toggles nothing.
        holdEdited = true;
        functionLatched = false;
        showStatus (heldText, commandFrames);
        return true;
    }
    // Reached only with no step held in grid mode: Function with left or right shifts the whole
    // track by one step and uses up the latch.
    if (functionLatched && grid && horizontal)
    {
        functionLatched = false;
        showStatus (p.shiftTrack (track, rightward ? 1 : -1), commandFrames);
        return true;
    }
    if (functionLatched && p.recordArmed.load() && grid && heldStep < 0 && !multiHold && vertical)
    {
        // Holding Shift keeps Function latched, so several transpositions can follow one another
        // without pressing it again.
        if (!isShiftHeld())
            functionLatched = false;
        juce::String message;
        p.transposeNotes (track, up ? 1 : -1, &message);
        showStatus (message, commandFrames);
        return true;
    }
    if (horizontal)
    {
        // Adding 15 instead of subtracting 1 keeps the value positive before the remainder: track
        // 0 goes left to 15, and track 15 goes right to 0.
        p.selectedTrack.store ((track + (rightward ? 1 : 15)) % 16);
        return true;
    }
    p.editPattern (-1, [track, up] (veldo::Pattern& pattern)
        {
        auto& t = pattern.tracks[(size_t) track];
        // Plain up and down change the track length by one step and stop at 1 and 64. The edit
        // starts from the clamped length, so a stored value out of range is brought back first.
        t.length = (std::uint32_t) juce::jlimit (1, 64, veldo::clampedLength (t) + (up ? 1 : -1)); });
    return true;
}

//==============================================================================
// Release and hover

void SkinEditor::mouseUp (const juce::MouseEvent& event)
{
    releasePress (event);
}

void SkinEditor::releasePress (const juce::MouseEvent& event)
{
    // The release that ends the retrig-time switch does nothing else, but
    // the knob it came with lets go too.
    if (processor.rtimShown.load())
    {
        // Clearing the flag makes the next release an ordinary one. The knob state is reset by
        // hand because this path returns before releaseStepsAndKnobs.
        processor.rtimShown.exchange (false);
        pressedKnob = nullptr;
        knobDragIndex = -1;
        allTracksGesture = false;
        repaintAll();
        return;
    }

    endScreenDrag();
    if (fillHeld)
    {
        processor.sequencer.setFill (false);
        fillHeld = false;
    }
    if (pressedElement.isNotEmpty())
    {
        // The repaint needs the element's name, so it comes before the name is cleared.
        repaintElementNamed (pressedElement);
        pressedElement.clear();
    }

    // Step toggles and knob releases are settled last, after the drag, the fill and the highlight
    // have ended.
    releaseStepsAndKnobs (event);
    repaintAll();
}

void SkinEditor::mouseMove (const juce::MouseEvent& event)
{
    const auto* element = pressableElementAt (toFramePoint (event.position));
    const juce::String name = element != nullptr ? juce::String (element->name) : juce::String();
    // Moves within the same element stop here, so repaints happen only when the pointer crosses an
    // edge. Both the old and the new element are then redrawn, to remove one highlight and show
    // the other.
    if (name == hoverElement)
        return;
    repaintElementNamed (hoverElement);
    repaintElementNamed (name);
    hoverElement = name;
}

void SkinEditor::mouseExit (const juce::MouseEvent&)
{
    // No further move event arrives once the pointer has left, so the last highlight has to be
    // removed here.
    repaintElementNamed (hoverElement);
    hoverElement.clear();
}

} // namespace veldo::ui::perso
