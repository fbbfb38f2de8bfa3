// The panel's context menus read as tables (items in order, result ids,
// enabled states, ticks, key texts) and what their choices do: the control
// menu with its MIDI and KEY learn sections, the data-knob menu, the RELOAD
// menu, the key (tonic) menu, and the sample file chooser.

#include "MenuWalk.h"
#include "PanelTestSupport.h"

#include "engine/SampleFileFixtures.h"
#include "machines/MachineCatalogue.h"

namespace
{

using namespace veldo::test;

// A line that a menu level should hold. For a header, just the text and the header flag are
// compared, so its last two values have no effect.
struct Expected
{
    juce::String text;
    int id; // 0 for a header
    bool enabled;
    bool ticked;
};

void expectLines (const juce::PopupMenu& menu, const std::vector<Expected>& expected)
{
    const auto lines = menuLines (menu);
    // Stops before the loop can index past the shorter list, and prints the real menu. A separator
    // counts as a line too, so an unexpected one fails here. ASSERT leaves this helper alone; the
    // calling test carries on.
    ASSERT_EQ (lines.size(), expected.size()) << menuTexts (menu).joinIntoString (" | ");
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // Names the expected line in each failure message, since the checks themselves run in a
        // shared loop.
        SCOPED_TRACE (expected[i].text);
        EXPECT_EQ (lines[i].text, expected[i].text);
        EXPECT_EQ (lines[i].header, expected[i].id == 0);
        if (expected[i].id != 0)
        {
            EXPECT_EQ (lines[i].id, expected[i].id);
            EXPECT_EQ (lines[i].enabled, expected[i].enabled);
            EXPECT_EQ (lines[i].ticked, expected[i].ticked);
        }
    }
}

/** Fires result id at the menu shown last, as a choice would. */
void choose (FakeSystem& fake, int id)
{
    ASSERT_FALSE (fake.menus.empty());
    // The entry is taken out of the list before its callback runs, because a choice can open
    // another menu: 797 opens the tonic menu. Popping afterwards would remove that new menu
    // instead.
    auto shown = std::move (fake.menus.back());
    fake.menus.pop_back();
    shown.result (id);
}

} // namespace

TEST_F (PanelTest, ControlMenuOfTheKeyButtonOffersTheTonicThenMidiThenKeyLearning)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // With a key assigned, the menu names it and enables Forget key; no MIDI binding exists, so
    // Forget MIDI stays disabled.
    p.setShortcut ("keyBtn", 'K');

    e.ouvrirMenuMidi ("keyBtn", { 300, 200 });
    ASSERT_EQ (fake.menus.size(), 1u);
    // The first KEY heads the control's own section and is its caption; the second heads the
    // keyboard learning section.
    expectLines (fake.menus.back().menu, {
                                             { "KEY", 0, true, false },
                                             { "Key (tonic)...", 797, true, false },
                                             { "MIDI", 0, true, false },
                                             { "Learn MIDI", 700, true, false },
                                             { "Forget MIDI", 701, false, false },
                                             { "MIDI learn mode (map one control after another)", 702, true, false },
                                             { "KEY", 0, true, false },
                                             { "Learn key", 795, true, false },
                                             { "Forget key (K)", 796, true, false },
                                         });

    choose (fake, 796);
    // 0 stands for no key assigned.
    EXPECT_EQ (p.shortcutKeyFor ("keyBtn"), 0);
    // The status is the caption KEY followed by "KEY OFF", hence the doubled word.
    EXPECT_EQ (e.statusText, "KEY KEY OFF");
    EXPECT_EQ (e.statusFrames, 45);

    e.ouvrirMenuMidi ("keyBtn", { 300, 200 });
    // The pointer leads into the menu kept by the fake system. choose() removes that menu, so
    // everything about the item has to be read before it.
    const auto* forget = menuItemWithId (fake.menus.back().menu, 796);
    ASSERT_NE (forget, nullptr);
    EXPECT_EQ (forget->text, "Forget key");
    EXPECT_FALSE (forget->isEnabled);
    choose (fake, 795);
    // Choosing Learn key just arms the learning: the command and its caption wait for the next
    // key, and the prompt stays for 120 frames instead of 45.
    EXPECT_EQ (p.pendingKeyCommand, "keyBtn");
    EXPECT_EQ (p.pendingKeyCaption, "KEY");
    EXPECT_EQ (e.statusText, "KEY KEY?");
    EXPECT_EQ (e.statusFrames, 120);

    // A dismissed menu changes nothing.
    e.ouvrirMenuMidi ("keyBtn", { 300, 200 });
    e.showStatus ("BEFORE", 45);
    // JUCE reports 0 when a popup menu is closed without a choice, which is why no item may use
    // that id.
    choose (fake, 0);
    EXPECT_EQ (e.statusText, "BEFORE");
}

TEST_F (PanelTest, ControlMenuOfAKnobHoldsOnlyTheMidiSectionAndItsChoicesLearnAndForget)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    e.ouvrirMenuMidi ("level", { 10, 10 });
    const auto texts = menuTexts (fake.menus.back().menu);
    // The whole level is compared, so a KEY section would show up here as extra lines.
    EXPECT_EQ (texts, juce::StringArray ({ "LEVEL", "MIDI", "Learn MIDI", "Forget MIDI", "MIDI learn mode (map one control after another)" }));
    choose (fake, 700);
    EXPECT_EQ (p.getMidiLearnTarget(), "level");
    EXPECT_EQ (e.statusText, "LEARN LEVEL");

    // A bound control names its binding and forgets it.
    p.cancelMidiLearn();
    // The table is indexed by note number and holds the index of the control, so this binds note
    // 60 to the level knob without any MIDI input.
    p.noteCommand[60].store (p.controlIndex ("level"));
    e.ouvrirMenuMidi ("level", { 10, 10 });
    const auto* forget = menuItemWithId (fake.menus.back().menu, 701);
    ASSERT_NE (forget, nullptr);
    EXPECT_EQ (forget->text, "Forget MIDI (NOTE 60)");
    EXPECT_TRUE (forget->isEnabled);
    choose (fake, 701);
    EXPECT_TRUE (p.midiLearnLabel ("level").isEmpty());
    EXPECT_EQ (e.statusText, "LEVEL MIDI OFF");

    // The learn mode item is ticked while the mode is on.
    e.ouvrirMenuMidi ("level", { 10, 10 });
    // The same id switches the mode on and off; the second choice further down has to undo this
    // one.
    choose (fake, 702);
    EXPECT_TRUE (p.midiLearnMode);
    EXPECT_EQ (e.statusText, "MIDI LEARN");
    e.ouvrirMenuMidi ("level", { 10, 10 });
    EXPECT_TRUE (menuItemWithId (fake.menus.back().menu, 702)->isTicked);
    choose (fake, 702);
    EXPECT_FALSE (p.midiLearnMode);
    EXPECT_EQ (e.statusText, "LEARN OFF");

    // Top-bar commands and names without a button row get no KEY section.
    for (const juce::String control : { "bar:fill", "pageLed2", "slot1" })
    {
        e.ouvrirMenuMidi (control, { 10, 10 });
        // The Learn key item stands for the whole KEY section. The menus are left open, which does
        // no harm because each check reads the last one.
        EXPECT_EQ (menuItemWithId (fake.menus.back().menu, 795), nullptr) << control;
    }
}

TEST_F (PanelTest, KnobMenuNamesItsCcAndHeldStepAndItsChoicesAct)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // Menu texts contain this label, so it is read from the processor instead of being written out
    // for one particular machine.
    const auto label = p.getKnobLabel (0);
    ASSERT_TRUE (label.isNotEmpty());

    e.ouvrirMenuPotard (0);
    {
        // The reference is valid while the menu stays in the fake's list, so it is confined to
        // this block, which ends before choose() removes the entry.
        const auto& menu = fake.menus.back().menu;
        const auto lines = menuLines (menu);
        ASSERT_FALSE (lines.empty());
        EXPECT_TRUE (lines[0].header);
        EXPECT_EQ (lines[0].text, "KNOB A  " + label);
        const auto* forget = menuItemWithId (menu, 4);
        ASSERT_NE (forget, nullptr);
        EXPECT_EQ (forget->text, "Forget MIDI CC");
        EXPECT_FALSE (forget->isEnabled);
        const auto* clearStep = menuItemWithId (menu, 2);
        ASSERT_NE (clearStep, nullptr);
        EXPECT_EQ (clearStep->text, "Clear lock on this step");
        EXPECT_FALSE (clearStep->isEnabled);
        // The bytes are the UTF-8 form of the symbols ⇧ and ⌫, shown beside the item as its key
        // text.
        EXPECT_EQ (clearStep->shortcutKeyDescription, juce::String (juce::CharPointer_UTF8 ("\xe2\x87\xa7\xe2\x8c\xab")));
        EXPECT_EQ (menuItemWithId (menu, 3)->text, "Clear locks of this knob (" + label + ", track 1)");
        EXPECT_EQ (menuItemWithId (menu, 6)->text, "Clear pattern lock (" + label + ", A01, track 1)");
        EXPECT_FALSE (menuItemWithId (menu, 6)->isEnabled); // the pattern has no value of its own
    }
    // Dismisses the menu, which takes it off the list without changing any setting.
    choose (fake, 0);

    p.setKnobCc (0, 74);
    // Steps count from 0, so the menu shows this one as S3. Holding it is what enables the item
    // for clearing a lock on the step.
    e.heldStep = 2;
    e.ouvrirMenuPotard (0);
    {
        const auto& menu = fake.menus.back().menu;
        EXPECT_EQ (menuItemWithId (menu, 4)->text, "Forget MIDI CC (CC 74)");
        EXPECT_TRUE (menuItemWithId (menu, 4)->isEnabled);
        EXPECT_EQ (menuItemWithId (menu, 2)->text, "Clear lock on this step (" + label + ", S3)");
        EXPECT_TRUE (menuItemWithId (menu, 2)->isEnabled);
    }
    choose (fake, 4);
    // -1 means that no controller is bound; 0 could not serve for that, being a valid controller
    // number.
    EXPECT_EQ (p.knobCc[0].load(), -1);
    EXPECT_EQ (e.statusText, "A MIDI OFF");

    e.ouvrirMenuPotard (0);
    choose (fake, 1);
    // Here 0 is the index of knob A, which now waits for a controller, and not a sign that
    // learning is off.
    EXPECT_EQ (p.knobLearn.load(), 0);
    EXPECT_EQ (p.learnTarget.load(), -1);
    EXPECT_EQ (e.statusText, "A : TURN A CC");

    // Without a held step, and beyond the list.
    e.heldStep = -1;
    EXPECT_EQ (e.handleKnobMenuResult (0, 1), "HOLD A STEP FIRST");
    e.showStatus ("BEFORE", 45);
    e.ouvrirMenuPotard (0);
    // No item has id 9, so the handler must leave the status line as it was.
    choose (fake, 9);
    EXPECT_EQ (e.statusText, "BEFORE");
}

TEST_F (PanelTest, ReloadMenuShowsItsAssignmentAndScope)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    e.ouvrirMenuReload ({ 5, 5 });
    // With nothing assigned, Clear assignment is disabled, and the first scope is ticked by
    // default. Ids 1 and 5 belong to no item.
    expectLines (fake.menus.back().menu, {
                                             { "RELOAD -- NOT ASSIGNED", 0, true, false },
                                             { "Learn MIDI note...", 2, true, false },
                                             { "Learn key...", 3, true, false },
                                             { "Clear assignment", 4, false, false },
                                             { "RELOADS", 0, true, false },
                                             { "Sounds + patterns", 6, true, true },
                                             { "Kit only", 7, true, false },
                                             { "Patterns only", 8, true, false },
                                         });
    choose (fake, 7);
    // Id 7 is the second of the three scopes, which start at id 6, so it stores 7 - 6 = 1.
    EXPECT_EQ (p.reloadScope, 1);
    EXPECT_EQ (e.statusText, "RELOAD: KIT ONLY");

    p.reloadNote.store (40);
    e.ouvrirMenuReload ({ 5, 5 });
    {
        // Lines are picked by position and headers count: 0 is the title, 3 Clear assignment, 5
        // Sounds + patterns and 6 Kit only.
        const auto lines = menuLines (fake.menus.back().menu);
        EXPECT_EQ (lines[0].text, "RELOAD -- NOTE 40");
        EXPECT_TRUE (lines[3].enabled);
        EXPECT_FALSE (lines[5].ticked);
        EXPECT_TRUE (lines[6].ticked);
    }
    choose (fake, 0);

    p.setReloadKey ('R');
    e.ouvrirMenuReload ({ 5, 5 });
    // A note and a key can be assigned together; the title joins them with a plus sign.
    EXPECT_EQ (menuLines (fake.menus.back().menu)[0].text, "RELOAD -- NOTE 40 + KEY R");
    choose (fake, 4);
    // Clearing removes both assignments at once. The note uses -1 for none, since 0 is a valid
    // MIDI note, while the key uses 0.
    EXPECT_EQ (p.reloadNote.load(), -1);
    EXPECT_EQ (p.reloadKey, 0);
    EXPECT_EQ (e.statusText, "RELOAD: ASSIGNMENT CLEARED");

    e.ouvrirMenuReload ({ 5, 5 });
    choose (fake, 2);
    EXPECT_EQ (p.reloadLearn.load(), 1);
    EXPECT_EQ (e.statusText, "RELOAD: PLAY A NOTE");
    e.ouvrirMenuReload ({ 5, 5 });
    choose (fake, 3);
    // 1 waits for a note and 2 for a key. The first learning was still pending, so this also shows
    // that a new choice replaces it.
    EXPECT_EQ (p.reloadLearn.load(), 2);
    EXPECT_EQ (e.statusText, "RELOAD: PRESS A KEY");

    // Headers and results beyond the list are ignored.
    e.showStatus ("BEFORE", 45);
    // The handler returns the text for the status line; an empty one means that the result was not
    // acted on.
    EXPECT_TRUE (e.handleReloadMenuResult (1).isEmpty());
    EXPECT_TRUE (e.handleReloadMenuResult (9).isEmpty());
    EXPECT_EQ (e.statusText, "BEFORE");
}

TEST_F (PanelTest, KeyMenuOpensOnlyOnTracksThatPlayNotes)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    e.ouvrirMenuGamme (true);
    // A track that plays no notes gets a message in the status line instead of a menu.
    EXPECT_TRUE (fake.menus.empty());
    EXPECT_EQ (e.statusText, "SCALE: SP TRACKS");

    p.setTrackMachine (0, veldo::machineIndexForId ("rm_play"));
    ASSERT_TRUE (p.showsNoteNames (0));
    // Keys count semitones from C, so 4 is E, and its line is expected to be ticked below.
    p.setTrackKey (0, 4);
    e.ouvrirMenuGamme (true);
    ASSERT_EQ (fake.menus.size(), 1u);
    const auto lines = menuLines (fake.menus.back().menu);
    // Twelve lines, one for each tonic and no header, so a line's position equals its key and its
    // id is 760 plus that key.
    ASSERT_EQ (lines.size(), 12u);
    EXPECT_EQ (lines[0].text, "C");
    EXPECT_EQ (lines[0].id, 760);
    EXPECT_EQ (lines[11].text, "B");
    EXPECT_TRUE (lines[4].ticked);
    choose (fake, 762);
    // 762 - 760 = 2, the key D.
    EXPECT_EQ (p.getTrackKey (0), 2);
    EXPECT_TRUE (e.statusText.isNotEmpty());

    // The control menu of the KEY button reaches it too.
    e.ouvrirMenuMidi ("keyBtn", { 1, 1 });
    choose (fake, 797);
    // The control menu was removed before its callback opened the tonic menu, so exactly one menu
    // is left, and it ticks the key chosen earlier.
    ASSERT_EQ (fake.menus.size(), 1u);
    EXPECT_TRUE (menuItemWithId (fake.menus.back().menu, 762)->isTicked);
}

TEST_F (PanelTest, SampleChosenThroughTheChooserLoadsWithItsStatus)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    const auto file = home.getChildFile ("kick.wav");
    writeTone (file, 220.0);

    e.choisirSamplePiste (2);
    ASSERT_EQ (fake.fileRequests.size(), 1u);
    const auto& request = fake.fileRequests.back().request;
    // Tracks count from 0 in the code and from 1 in the title.
    EXPECT_EQ (request.title, "Sample for track 3");
    EXPECT_EQ (request.patterns, "*.wav;*.aif;*.aiff;*.flac");
    const auto samples = VeldoAudioProcessor::samplesFolder();
    // The starting folder depends on the machine running the test: the samples folder if it
    // exists, otherwise the user's music folder.
    EXPECT_EQ (request.folder, samples.isDirectory() ? samples : juce::File::getSpecialLocation (juce::File::userMusicDirectory));

    ASSERT_TRUE (fake.chooseFile (file));
    EXPECT_EQ (p.trackSampleFile (2), file);
    EXPECT_NE (p.trackSampleData (2), nullptr);
    EXPECT_TRUE (p.trackUsesSampleMachine (2));
    // Checked separately because the comparison below would also hold if both texts were empty.
    EXPECT_TRUE (e.statusText.isNotEmpty());
    EXPECT_EQ (e.statusText, p.sampleStatus);
    EXPECT_EQ (e.statusFrames, 60);

    // Cancelled, or a file that is not there: nothing changes.
    e.showStatus ("BEFORE", 45);
    e.choisirSamplePiste (3);
    // An empty juce::File is how a cancelled chooser answers.
    ASSERT_TRUE (fake.chooseFile (juce::File()));
    e.choisirSamplePiste (3);
    ASSERT_TRUE (fake.chooseFile (home.getChildFile ("gone.wav")));
    EXPECT_EQ (p.trackSampleFile (3), juce::File());
    EXPECT_EQ (e.statusText, "BEFORE");

    // The editor gone, the answer does nothing.
    e.choisirSamplePiste (4);
    // The request is still open when the editor goes away, so its answer arrives with no editor to
    // act on it. The processor lives on and can be asked whether the track stayed empty.
    closeEditor();
    ASSERT_TRUE (fake.chooseFile (file));
    EXPECT_EQ (p.trackSampleFile (4), juce::File());
}
