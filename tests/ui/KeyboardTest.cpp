// The computer keyboard: KEY-mode notes through the keyboard-note ring, the
// octave keys, the track keys, Shift as FUNCTION, the fixed keys (EXIT,
// Space, Escape, Ctrl+L, song rows) and the RELOAD key learn.

#include "PanelTestSupport.h"

#include "ui/perso/TrackDef.h"

using veldo::test::PanelTest;
using veldo::ui::perso::SkinEditor;

namespace
{

juce::KeyPress letter (char c, juce::ModifierKeys mods = {})
{
    return juce::KeyPress (c, mods, (juce::juce_wchar) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c));
}

} // namespace

class KeyboardTest : public PanelTest
{
protected:
    /** Presses and releases a key. */
    bool tap (const juce::KeyPress& key)
    {
        const bool used = veldo::test::pressKey (*editor, fake, key);
        veldo::test::releaseKey (*editor, fake, key);
        return used;
    }

    std::uint32_t written() const { return processor->keyboardRingWrite.load(); }
    std::uint32_t lastWord() const { return processor->keyboardRing[(written() - 1) % VeldoAudioProcessor::keyboardRingSize].load(); }
    int lastNote() const { return (int) (lastWord() >> 8); }
};

TEST_F (KeyboardTest, KeyModeNotesAndOctaves)
{
    auto& e = openEditor();
    auto& p = *processor;
    p.keyMode.store (true);

    // Q is the C of octave 0 (velocity 100), Z the C sharp, M the E above.
    tap (letter ('Q'));
    EXPECT_EQ (written(), 1u);
    EXPECT_EQ (lastWord(), 60u * 256u + 100u);
    for (const auto& [key, note] : { std::pair { 'Z', 61 }, std::pair { 'M', 76 }, std::pair { 'P', 75 }, std::pair { 'L', 74 } })
    {
        tap (letter (key));
        EXPECT_EQ (lastNote(), note) << key;
    }
    EXPECT_EQ (written(), 5u); // nothing is sent when a key goes up

    // X twice: octave +2, Q plays 84; a third X stays at +2 with the same text.
    tap (letter ('X'));
    tap (letter ('X'));
    EXPECT_EQ (e.statusText, "KEY MODE: OCTAVE +2");
    tap (letter ('Q'));
    EXPECT_EQ (lastNote(), 84);
    e.statusText = {};
    tap (letter ('X'));
    EXPECT_EQ (e.keyModeOctave, 2);
    EXPECT_EQ (e.statusText, "KEY MODE: OCTAVE +2");
    // W at -2 stays at -2.
    for (int i = 0; i < 5; ++i)
        tap (letter ('W'));
    EXPECT_EQ (e.keyModeOctave, -2);
    EXPECT_EQ (e.statusText, "KEY MODE: OCTAVE -2");
    tap (letter ('Q'));
    EXPECT_EQ (lastNote(), 36);
    tap (letter ('X'));
    tap (letter ('X'));
    EXPECT_EQ (e.statusText, "KEY MODE: OCTAVE +0");

    // Holding Q and pressing S plays S alone; letting both go forgets the note.
    const auto before = written();
    veldo::test::pressKey (e, fake, letter ('Q'));
    EXPECT_EQ (e.keyModeLastNote, 60);
    veldo::test::pressKey (e, fake, letter ('S'));
    EXPECT_EQ (written(), before + 2);
    EXPECT_EQ (lastNote(), 62);
    EXPECT_EQ (e.keyModeLastNote, 62);
    veldo::test::releaseKey (e, fake, letter ('S'));
    EXPECT_EQ (e.keyModeLastNote, 62); // Q is still down
    veldo::test::releaseKey (e, fake, letter ('Q'));
    EXPECT_EQ (e.keyModeLastNote, -1);
    EXPECT_EQ (written(), before + 2);

    // Track keys do nothing in KEY mode.
    EXPECT_EQ (p.selectedTrack.load(), 0);
    EXPECT_EQ (p.padPlayMask.load(), 0u);
}

TEST_F (KeyboardTest, FullRingDropsTheThirtyThirdUnreadNote)
{
    openEditor();
    auto& p = *processor;
    p.keyMode.store (true);
    for (int i = 0; i < 33; ++i)
        tap (letter ('D'));
    EXPECT_EQ (written(), 32u);
    EXPECT_EQ (p.keyboardRing[0].load(), 64u * 256u + 100u);

    // Once the audio side read one word, the next note goes in.
    p.keyboardRingRead.store (1);
    tap (letter ('F'));
    EXPECT_EQ (written(), 33u);
    EXPECT_EQ (p.keyboardRing[0].load(), 65u * 256u + 100u);
}

TEST_F (KeyboardTest, TrackKeysSelectThenPlay)
{
    auto& e = openEditor();
    auto& p = *processor;
    const int sdKey = p.trackKeys[1];
    ASSERT_EQ (sdKey, 'S');

    // The first press selects, a press on the selected track plays it.
    tap (juce::KeyPress (sdKey));
    EXPECT_EQ (p.selectedTrack.load(), 1);
    EXPECT_EQ (p.padPlayMask.load(), 0u);
    tap (juce::KeyPress (sdKey));
    EXPECT_EQ (p.padPlayMask.load(), 1u << 1);

    // Keys of tracks 3 and 5 in one event: track 3 only, and the held key of
    // track 5 does not act later.
    p.padPlayMask.store (0);
    fake.keysDown.insert (p.trackKeys[2]);
    fake.keysDown.insert (p.trackKeys[4]);
    EXPECT_TRUE (e.keyStateChanged (true));
    EXPECT_EQ (p.selectedTrack.load(), 2);
    EXPECT_FALSE (e.keyStateChanged (true));
    EXPECT_EQ (p.selectedTrack.load(), 2);
    fake.keysDown.clear();
    EXPECT_FALSE (e.keyStateChanged (false));

    // MUTE mode: every newly pressed track key toggles its track's mute.
    e.muteModeOn = true;
    fake.keysDown.insert (p.trackKeys[0]);
    fake.keysDown.insert (p.trackKeys[3]);
    EXPECT_TRUE (e.keyStateChanged (true));
    EXPECT_EQ (p.parameterTree.getRawParameterValue ("s1_mute")->load(), 1.0f);
    EXPECT_EQ (p.parameterTree.getRawParameterValue ("s4_mute")->load(), 1.0f);
    EXPECT_EQ (e.statusText, juce::String (veldo::trackDef (3).code) + " MUTED");
    fake.keysDown.clear();
    e.keyStateChanged (false);
    tap (juce::KeyPress (p.trackKeys[3]));
    EXPECT_EQ (e.statusText, juce::String (veldo::trackDef (3).code) + " ON");
    EXPECT_EQ (p.selectedTrack.load(), 2);
}

TEST_F (KeyboardTest, SpacePlaysOnlyInTheStandaloneProgram)
{
    makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    openEditor();
    EXPECT_FALSE (tap (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (processor->sequencer.isPlaying());

    makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    openEditor();
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (processor->sequencer.isPlaying());
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (processor->sequencer.isPlaying());
}

TEST_F (KeyboardTest, DeleteIsExitAndFunctionDeleteIsNot)
{
    auto& e = openEditor();
    const juce::KeyPress del (juce::KeyPress::deleteKey);

    e.machinePageOpen = e.tempoPageOpen = true;
    EXPECT_TRUE (tap (del));
    EXPECT_FALSE (e.machinePageOpen || e.tempoPageOpen);
    EXPECT_EQ (e.statusText, "STEPS BD");

    // With Shift (or FUNCTION) the pages stay: the locks under the pointer go instead.
    e.tempoPageOpen = true;
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (e.tempoPageOpen);
    e.functionLatched = true;
    EXPECT_TRUE (tap (del));
    EXPECT_TRUE (e.tempoPageOpen);
    EXPECT_FALSE (e.functionLatched);

    // Ctrl+Delete is not EXIT (away from the SONG page it goes on to the top bar).
    EXPECT_FALSE (tap (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (e.tempoPageOpen);

    // With the project manager over the panel Delete does not close pages.
    e.projectManagerVisible = true;
    EXPECT_FALSE (tap (del));
    EXPECT_TRUE (e.tempoPageOpen);
}

TEST_F (KeyboardTest, ArrowsEnterAndSongRowKeysReachTheOpenPage)
{
    auto& e = openEditor();
    auto& p = *processor;
    veldo::test::setParam (p, "seq_bpm", 120.0f);
    e.tempoPageOpen = true;
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_NEAR (p.parameterTree.getRawParameterValue ("seq_bpm")->load(), 131.0f, 0.011f);
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (e.tempoPageOpen);

    // Ctrl+Return inserts below the cursor row (above with Shift); Ctrl+Backspace removes it.
    p.currentSong.rowCount = 3;
    for (int r = 0; r < 3; ++r)
        p.currentSong.rows[r].pattern = (uint16_t) r;
    e.songPageOpen = true;
    e.songCursorRow = 1;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::returnKey, ctrl, 0)));
    EXPECT_EQ (p.currentSong.rowCount, 4);
    EXPECT_EQ (e.songCursorRow, 2);
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::returnKey, ctrl | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (p.currentSong.rowCount, 5);
    EXPECT_EQ (e.songCursorRow, 2);
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::backspaceKey, ctrl, 0)));
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::deleteKey, ctrl, 0)));
    EXPECT_EQ (p.currentSong.rowCount, 3);
    EXPECT_TRUE (e.songPageOpen);
}

TEST_F (KeyboardTest, ReloadKeyLearnNeverBindsEscape)
{
    auto& e = openEditor();
    auto& p = *processor;

    // Armed for a key (bit value 2): the next key becomes the RELOAD key.
    p.reloadLearn.store (3);
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_EQ (p.reloadKey, juce::KeyPress::F5Key);
    EXPECT_EQ (p.reloadLearn.load(), 0);
    EXPECT_EQ (e.statusText, "RELOAD = KEY F5");

    // Escape cancels the learn and keeps the old key.
    p.reloadLearn.store (2);
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (p.reloadLearn.load(), 0);
    EXPECT_EQ (p.reloadKey, juce::KeyPress::F5Key);

    // A note learn alone (bit value 1) leaves keys alone.
    p.reloadLearn.store (1);
    EXPECT_FALSE (tap (juce::KeyPress (juce::KeyPress::F6Key)));
    EXPECT_EQ (p.reloadKey, juce::KeyPress::F5Key);
    EXPECT_EQ (p.reloadLearn.load(), 1);
    p.reloadLearn.store (0);

    // The learned key reloads: without a preset it says so.
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_EQ (e.statusText, "NOTHING TO RELOAD -- NO PRESET LOADED OR SAVED YET");
}

TEST_F (KeyboardTest, LearnModeEscapeAndHeldSteps)
{
    auto& e = openEditor();
    auto& p = *processor;
    EXPECT_TRUE (tap (letter ('L', juce::ModifierKeys::ctrlModifier)));
    EXPECT_TRUE (p.midiLearnMode);
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (p.midiLearnMode);

    // Escape lets go of a multi-hold of steps.
    e.multiHold = true;
    e.heldStepMask = 0x0011;
    e.heldStep = 4;
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.multiHold);
    EXPECT_EQ (e.heldStepMask, 0);
    EXPECT_EQ (e.heldStep, -1);
    EXPECT_EQ (e.statusText, "STEP RELEASED");
    EXPECT_FALSE (tap (juce::KeyPress (juce::KeyPress::escapeKey)));

    // With the overlay shown Escape closes it.
    e.projectManagerVisible = true;
    EXPECT_TRUE (tap (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.projectManagerVisible);
}

TEST_F (KeyboardTest, LearnedShortcutsAndCtrl)
{
    openEditor();
    auto& p = *processor;
    p.setShortcut ("tempoBtn", 'B');
    ASSERT_EQ (p.shortcutCommandFor ('B'), "tempoBtn");
    EXPECT_TRUE (tap (letter ('B')));
    // With Ctrl no shortcut is looked up: Ctrl+B is nothing of the panel's.
    EXPECT_FALSE (tap (letter ('B', juce::ModifierKeys::ctrlModifier)));
    // Nor while a control waits for a learned key: the key is learned instead.
    p.pendingKeyCommand = "playBtn";
    EXPECT_TRUE (tap (letter ('B')));
    EXPECT_EQ (p.shortcutCommandFor ('B'), "playBtn");
    EXPECT_TRUE (p.pendingKeyCommand.isEmpty());
}

TEST_F (KeyboardTest, ShiftIsAHeldFunctionAndFocusLossClearsIt)
{
    auto& e = openEditor();
    auto& p = *processor;
    e.modifierKeysChanged (juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (e.shiftHeld);
    EXPECT_TRUE (e.functionLatched);

    // Letting Shift go clears FUNCTION and applies the prepared mutes.
    e.preparedMutes = 0x0003;
    e.modifierKeysChanged ({});
    EXPECT_FALSE (e.functionLatched);
    EXPECT_EQ (e.preparedMutes, 0);
    EXPECT_EQ (p.parameterTree.getRawParameterValue ("s2_mute")->load(), 1.0f);
    EXPECT_EQ (e.statusText, "MUTES: 2 TRACKS SWITCHED");

    // The MACHINE list follows Shift, keeping its machine under the cursor.
    e.machinePageOpen = true;
    e.syncMachineCursor();
    const int machine = e.machineChoice;
    e.modifierKeysChanged (juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (e.machineListForPage()[(size_t) e.machineCursor], machine);

    e.modifierKeysChanged (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (e.ctrlHeld);
    e.accentMode = true;
    e.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (e.shiftHeld || e.ctrlHeld || e.functionLatched || e.accentMode);
}
