// The computer keyboard as a second panel: learned shortcuts, the fixed keys
// (EXIT, ENTER, arrows, copy and paste under the pointer, RELOAD), Shift as
// FUNCTION, the sixteen track keys, and KEY mode, where two rows of letters
// play the selected track chromatically through the keyboard-note ring.

#include "ui/perso/SkinEditor.h"

#include "ui/perso/TrackDef.h"

namespace veldo::ui::perso
{

namespace
{

struct KeyModeKey
{
    int key;
    int semitones;
};

/** Q S D F G H J K L M are the white keys from C to the E an octave up, Z E
    T Y U O P the black keys. */
constexpr KeyModeKey keyModeTable[] = { { 'Q', 0 }, { 'S', 2 }, { 'D', 4 }, { 'F', 5 }, { 'G', 7 }, { 'H', 9 }, { 'J', 11 },
    { 'K', 12 }, { 'L', 14 }, { 'M', 16 }, { 'Z', 1 }, { 'E', 3 }, { 'T', 6 }, { 'Y', 8 }, { 'U', 10 }, { 'O', 13 }, { 'P', 15 } };

constexpr int octaveDownKey = 'W';
constexpr int octaveUpKey = 'X';
constexpr int keyModeVelocity = 100;

juce::juce_wchar lowerLetter (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar) key.getKeyCode();
    return juce::CharacterFunctions::toLowerCase (c);
}

} // namespace

//==============================================================================
bool SkinEditor::keyPressed (const juce::KeyPress& key)
{
    // 1. A text field keeps its keys.
    if (textFieldHasFocus())
        return false;

    auto& p = processor;
    const int code = key.getKeyCode();
    const bool ctrl = key.getModifiers().isCommandDown();
    const bool shift = key.getModifiers().isShiftDown() || isShiftHeld();
    const auto letter = lowerLetter (key);
    const bool isDelete = code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey;

    // 2. A learned shortcut.
    if (p.pendingKeyCommand.isEmpty() && !projectManagerVisible && !ctrl && p.shortcutCommandFor (code).isNotEmpty())
        return runLearnedShortcut (key);

    // 3. The project manager's lists and its sound source.
    if (projectManagerVisible && projectManager != nullptr)
    {
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        {
            projectManager->moveSelection (code == juce::KeyPress::upKey ? -1 : 1);
            return true;
        }
        if (!ctrl && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
            && projectManager->cycleSoundSource (code == juce::KeyPress::leftKey ? -1 : 1))
            return true;
    }

    // 4. MIDI learn mode.
    if ((ctrl && letter == 'l') || (code == juce::KeyPress::escapeKey && p.midiLearnMode))
    {
        toggleMidiLearnMode();
        repaintAll();
        return true;
    }

    // 5. RELOAD: the key learn (Escape cancels it, it is never bound), then the key.
    if (!ctrl)
    {
        if ((p.reloadLearn.load() & 2) != 0)
        {
            if (code == juce::KeyPress::escapeKey)
            {
                p.reloadLearn.exchange (0);
                showStatus ("RELOAD LEARN CANCELLED", 45);
            }
            else
            {
                p.setReloadKey (code);
                showStatus ("RELOAD = KEY " + key.getTextDescription().toUpperCase(), 45);
            }
            repaintAll();
            return true;
        }
        if (p.reloadKey != 0 && p.reloadKey == code)
        {
            reloadPresetFromKey();
            return true;
        }
    }

    // 6. Song rows.
    if (songPageOpen && ctrl)
    {
        if (code == juce::KeyPress::returnKey)
        {
            handleSongRowMenuResult (shift ? 600 : 601, songCursorRow);
            return true;
        }
        if (isDelete)
        {
            handleSongRowMenuResult (603, songCursorRow);
            return true;
        }
    }

    // 7. Copy, paste and clear under the pointer.
    if (ctrl && (letter == 'c' || letter == 'v' || letter == 'x'))
    {
        copyPasteUnderPointer (letter, toFramePoint (pointerPosition()));
        repaintAll();
        return true;
    }

    // 8. Delete: locks under the pointer with FUNCTION, else EXIT.
    if (isDelete && !ctrl)
    {
        if (shift || functionLatched)
        {
            functionLatched = false;
            clearLocksUnderPointer (toFramePoint (pointerPosition()));
            repaintAll();
            return true;
        }
        if (!projectManagerVisible)
        {
            pressExit();
            repaintAll();
            return true;
        }
    }

    // 9. The arrows.
    if (!ctrl)
    {
        const char* arrow = nullptr;
        if (code == juce::KeyPress::leftKey)
            arrow = "leftBtn";
        else if (code == juce::KeyPress::rightKey)
            arrow = "rightBtn";
        else if (code == juce::KeyPress::upKey)
            arrow = "upBtn";
        else if (code == juce::KeyPress::downKey)
            arrow = "downBtn";
        if (arrow != nullptr && pressArrow (arrow))
            return true;
    }

    // 10. The top bar's keys.
    if (offerKeyToTopBar (key))
        return true;

    // 11. Escape lets go of held steps, or closes the project manager.
    if (code == juce::KeyPress::escapeKey)
    {
        if (projectManagerVisible)
        {
            closeProjectManager();
            repaintAll();
            return true;
        }
        if (multiHold)
        {
            multiHold = false;
            heldStepMask = 0;
            heldStep = -1;
            showStatus ("STEP RELEASED", 40);
            repaintAll();
            return true;
        }
    }

    // 12. Space plays and stops in the standalone program; in a host it is the host's.
    if (code == juce::KeyPress::spaceKey)
    {
        if (p.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
            return false;
        const bool playing = p.currentSong.on ? p.songPlaying : p.sequencer.isPlaying();
        p.setPlaying (!playing);
        repaintAll();
        return true;
    }

    // 13. Return is ENTER.
    if (code == juce::KeyPress::returnKey)
        return pressEnter();

    return false;
}

bool SkinEditor::runLearnedShortcut (const juce::KeyPress& key)
{
    const auto command = processor.shortcutCommandFor (key.getKeyCode());
    // Top-bar commands belong to the top bar.
    if (command.startsWith ("bar:"))
        return offerKeyToTopBar (key);
    pressControlByName (command, true);
    pressControlByName (command, false);
    return true;
}

bool SkinEditor::offerKeyToTopBar (const juce::KeyPress& key)
{
    return topBar.handleKey (key);
}

void SkinEditor::reloadPresetFromKey()
{
    // The bar's RELOAD: its status comes back on the panel's line.
    topBar.reloadPreset();
    repaintAll();
}

//==============================================================================
bool SkinEditor::keyStateChanged (bool)
{
    if (textFieldHasFocus())
        return false;

    // A learned key of the bar that went up ends its hold (FILL).
    topBar.releaseHeldKey();

    auto& p = processor;
    if (p.keyMode.load())
        return keyboardNoteForKey();

    bool acted = false;
    auto& seen = muteModeOn ? muteKeysDown : trackKeysDown;
    for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
    {
        const int code = p.trackKeys[(size_t) t];
        if (code == 0)
            continue;
        const auto bit = 1u << t;
        if (!isKeyDown (code))
        {
            seen &= ~bit;
            continue;
        }
        const bool fresh = (seen & bit) == 0;
        seen |= bit;
        if (!fresh)
            continue;

        if (muteModeOn)
        {
            p.toggleTrackMute (t);
            showStatus (juce::String (veldo::trackDef (t).code) + (isTrackMuted (t) ? " MUTED" : " ON"), 45);
            acted = true;
        }
        else if (!acted)
        {
            // The first key selects its track; a key of the selected track plays it.
            if (p.selectedTrack.exchange (t) == t)
                p.padPlayMask.fetch_or (bit);
            acted = true;
        }
    }
    if (acted)
        repaintAll();
    return acted;
}

bool SkinEditor::keyboardNoteForKey()
{
    auto& p = processor;
    bool handled = false;
    std::uint32_t down = 0;
    for (size_t i = 0; i < std::size (keyModeTable); ++i)
    {
        if (!isKeyDown (keyModeTable[i].key))
            continue;
        const auto bit = 1u << i;
        down |= bit;
        if ((keyModeKeysDown & bit) != 0)
            continue;

        const int note = juce::jlimit (0, 127, 60 + keyModeTable[i].semitones + 12 * keyModeOctave);
        // The editor is the ring's only writer: the word is stored before the
        // count that publishes it. A full ring drops the note.
        const auto write = p.keyboardRingWrite.load (std::memory_order_relaxed);
        const auto read = p.keyboardRingRead.load (std::memory_order_acquire);
        if (write - read < VeldoAudioProcessor::keyboardRingSize)
        {
            p.keyboardRing[(size_t) (write % VeldoAudioProcessor::keyboardRingSize)].store ((std::uint32_t) (note * 256 + keyModeVelocity), std::memory_order_relaxed);
            p.keyboardRingWrite.store (write + 1, std::memory_order_release);
        }
        keyModeLastNote = note;
        handled = true;
    }
    keyModeKeysDown = down;
    if (down == 0)
        keyModeLastNote = -1;

    const bool octaveDown = isKeyDown (octaveDownKey), octaveUp = isKeyDown (octaveUpKey);
    const bool newDown = octaveDown && !octaveDownWasDown, newUp = octaveUp && !octaveUpWasDown;
    if (newDown || newUp)
    {
        const int change = newUp ? 1 : -1;
        keyModeOctave = juce::jlimit (-2, 2, keyModeOctave + change);
        showStatus ("KEY MODE: OCTAVE " + (keyModeOctave >= 0 ? "+" + juce::String (keyModeOctave) : juce::String (keyModeOctave)), 45);
        handled = true;
    }
    octaveDownWasDown = octaveDown;
    octaveUpWasDown = octaveUp;

    if (handled)
        repaintAll();
    return handled;
}

//==============================================================================
void SkinEditor::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (const bool ctrl = modifiers.isCommandDown(); ctrl != ctrlHeld)
    {
        ctrlHeld = ctrl;
        repaintAll();
    }
    if (const bool shift = modifiers.isShiftDown(); shift != shiftHeld)
    {
        // Shift is a held FUNCTION: releasing it clears FUNCTION however it was latched.
        shiftHeld = shift;
        functionLatched = shift;
        resyncMachineList();
        if (!shift)
            applyPreparedMutes();
        repaintAll();
    }
}

void SkinEditor::focusLost (FocusChangeType)
{
    shiftHeld = ctrlHeld = false;
    functionLatched = accentMode = swingMode = slideMode = false;
    resyncMachineList();
    repaintAll();
}

} // namespace veldo::ui::perso
