// Pressing the bar's commands by name, by learned keys and by MIDI, holding
// FILL, the bar's own keys, and the learn menu of its buttons.

#include "TopBarTestSupport.h"

namespace
{

using namespace veldo::test;

constexpr int keyP = 'P';
constexpr int keyW = 'W';

struct MenuItem
{
    juce::String text;
    bool enabled = false;
    bool ticked = false;
};

std::map<int, MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::map<int, MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID != 0)
            items[it.getItem().itemID] = { it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked };
    return items;
}

void rightClick (juce::Component& c)
{
    click (c, c.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);
}

} // namespace

TEST_F (TopBarTest, PressingByNameClicksVisibleEnabledCommandsWithAShortHeldLook)
{
    auto& b = openBar (false);
    auto& p = *processor;

    EXPECT_TRUE (b.presser ("bar:all"));
    EXPECT_TRUE (p.allTracksMode.load());
    EXPECT_TRUE ((bool) b.all.getProperties()["tenu"]);
    pumpMessages (100);
    EXPECT_TRUE ((bool) b.all.getProperties()["tenu"]);
    pumpMessages (150);
    EXPECT_FALSE ((bool) b.all.getProperties()["tenu"]);

    // Hidden, disabled and unknown commands are not pressed.
    p.wholeTrackView.store (true);
    EXPECT_FALSE (b.presser ("bar:steps"));
    EXPECT_NE (b.statusText, "RND STEPS, TRACK 1");
    ASSERT_FALSE (b.undoBtn.isEnabled());
    EXPECT_FALSE (b.presser ("bar:undo"));
    EXPECT_FALSE (b.presser ("bar:ALL"));
    EXPECT_FALSE (b.presser ("bar:fill")); // hidden: held only through pressFill

    // FILL is held by name even while hidden, until the release.
    EXPECT_FALSE (b.pressFill ("bar:all", true));
    EXPECT_TRUE (b.pressFill ("bar:fill", true));
    EXPECT_TRUE (p.sequencer.isFillOn());
    EXPECT_TRUE ((bool) b.fill.getProperties()["tenu"]);
    EXPECT_EQ (editor->statusText, "FILL");
    EXPECT_TRUE (b.pressFill ("fill", false));
    EXPECT_FALSE (p.sequencer.isFillOn());
    EXPECT_FALSE ((bool) b.fill.getProperties()["tenu"]);

    // A pending release finds its button gone and does nothing.
    b.presser ("bar:all");
    closeEditor();
    pumpMessages (250);
}

TEST_F (TopBarTest, ALearnedKeyPressesOnceWhileHeldAndEachHeldKeysReleaseIsSeen)
{
    auto& b = openBar (false);
    auto& p = *processor;
    p.shortcuts["bar:all"] = keyP;
    p.shortcuts["bar:fill"] = keyW;

    // Three auto-repeats of a held key: one press.
    fake.keysDown.insert (keyP);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (b.handleKey (juce::KeyPress (keyP)));
    EXPECT_TRUE (p.allTracksMode.load());
    fake.keysDown.clear();
    b.releaseHeldKey();
    EXPECT_TRUE (b.heldKeys.empty());
    EXPECT_TRUE (b.handleKey (juce::KeyPress (keyP)));
    EXPECT_FALSE (p.allTracksMode.load());
    b.releaseHeldKey();

    // FILL's key held, a second learned key pressed, FILL's key released
    // first: FILL ends all the same.
    fake.keysDown.insert (keyW);
    EXPECT_TRUE (b.handleKey (juce::KeyPress (keyW)));
    EXPECT_TRUE (p.sequencer.isFillOn());
    fake.keysDown.insert (keyP);
    EXPECT_TRUE (b.handleKey (juce::KeyPress (keyP)));
    fake.keysDown.erase (keyW);
    b.releaseHeldKey();
    EXPECT_FALSE (p.sequencer.isFillOn());
    EXPECT_EQ (b.heldKeys, (std::set<int> { keyP }));

    // The editor's refresh sees a release the key events missed.
    fake.keysDown.clear();
    tick();
    EXPECT_TRUE (b.heldKeys.empty());

    // Panel controls bound to keys go to the panel, pressed and released.
    std::vector<std::pair<juce::String, bool>> panelPresses;
    b.pressPanelControl = [&panelPresses] (const juce::String& name, bool down)
    { panelPresses.emplace_back (name, down); };
    p.shortcuts["playBtn"] = 'M';
    fake.keysDown.insert ('M');
    EXPECT_TRUE (b.handleKey (juce::KeyPress ('M')));
    EXPECT_TRUE (b.handleKey (juce::KeyPress ('M')));
    fake.keysDown.clear();
    b.releaseHeldKey();
    EXPECT_EQ (panelPresses, (std::vector<std::pair<juce::String, bool>> { { "playBtn", true }, { "playBtn", false } }));
}

TEST_F (TopBarTest, TheBarsOwnKeys)
{
    auto& b = openBar (false);
    auto& p = *processor;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;

    EXPECT_TRUE (b.handleKey (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_EQ (b.statusText, "UNDONE"); // also with nothing to undo
    EXPECT_TRUE (b.handleKey (juce::KeyPress ('Z', ctrl | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (b.statusText, "REDONE");
    EXPECT_FALSE (b.handleKey (juce::KeyPress ('x', ctrl, 0)));
    EXPECT_FALSE (b.handleKey (juce::KeyPress ('x')));
    EXPECT_TRUE (b.handleKey (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (b.statusText, "NO PRESETS");
    EXPECT_FALSE (b.handleKey (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));

    // A pending key learn: Escape cancels and is not learned; a key is learned.
    p.pendingKeyCommand = "bar:all";
    p.pendingKeyCaption = "ALL";
    EXPECT_TRUE (b.handleKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (b.statusText, "KEY LEARN CANCELLED");
    EXPECT_TRUE (p.pendingKeyCommand.isEmpty());
    EXPECT_EQ (p.shortcutKeyFor ("bar:all"), 0);

    p.pendingKeyCommand = "bar:all";
    p.pendingKeyCaption = "ALL";
    EXPECT_TRUE (b.handleKey (juce::KeyPress (keyP)));
    EXPECT_EQ (p.shortcutKeyFor ("bar:all"), keyP);
    EXPECT_EQ (editor->statusText, "ALL: KEY P");
    EXPECT_FALSE (p.allTracksMode.load()); // learning is not pressing
}

TEST_F (TopBarTest, TheLearnMenuBindsAndForgetsMidiAndKeysWithoutRunningTheCommand)
{
    auto& b = openBar (false);
    auto& p = *processor;

    rightClick (b.all);
    ASSERT_EQ (fake.menus.size(), 1u);
    EXPECT_FALSE (p.allTracksMode.load());
    EXPECT_FALSE (b.all.pressConsumed); // the release ended the swallowed press
    auto items = itemsOf (fake.menus.back().menu);
    ASSERT_EQ (items.size(), 5u);
    EXPECT_EQ (items[700].text, "Learn MIDI");
    EXPECT_EQ (items[701].text, "Forget MIDI");
    EXPECT_FALSE (items[701].enabled);
    EXPECT_EQ (items[702].text, "MIDI learn mode (map one control after another)");
    EXPECT_FALSE (items[702].ticked);
    EXPECT_EQ (items[710].text, "Learn key");
    EXPECT_EQ (items[711].text, "Forget key");
    EXPECT_FALSE (items[711].enabled);

    // Learn key, then a key.
    ASSERT_TRUE (fake.chooseMenuItem ("Learn key"));
    EXPECT_EQ (p.pendingKeyCommand, "bar:all");
    EXPECT_EQ (p.pendingKeyCaption, "ALL");
    EXPECT_EQ (editor->statusText, "LEARN ALL: PRESS A KEY (ESC CANCELS)");
    b.handleKey (juce::KeyPress (keyP));

    rightClick (b.all);
    items = itemsOf (fake.menus.back().menu);
    EXPECT_EQ (items[711].text, "Forget key (P)");
    EXPECT_TRUE (items[711].enabled);
    ASSERT_TRUE (fake.chooseMenuItem ("Forget key (P)"));
    EXPECT_EQ (p.shortcutKeyFor ("bar:all"), 0);
    EXPECT_EQ (b.statusText, "ALL: KEY FORGOTTEN");

    // Learn MIDI arms the learn for the command's control name.
    rightClick (b.limit);
    ASSERT_TRUE (fake.chooseMenuItem ("Learn MIDI"));
    EXPECT_EQ (p.getMidiLearnTarget(), "bar:limit");
    EXPECT_EQ (b.statusText, "LEARN LIMIT: PLAY A NOTE OR MOVE A CC");
    p.cancelMidiLearn();

    // Learn mode: a left click arms the learn instead of running the command.
    rightClick (b.rnd);
    ASSERT_TRUE (fake.chooseMenuItem ("MIDI learn mode (map one control after another)"));
    EXPECT_TRUE (p.midiLearnMode);
    EXPECT_EQ (b.statusText, "MIDI LEARN MODE: CLICK A CONTROL, THEN PLAY IT (ESC LEAVES)");
    click (b.rnd, { 10.0f, 10.0f });
    EXPECT_FALSE (p.clearInsteadOfRandom.load());
    EXPECT_EQ (p.getMidiLearnTarget(), "bar:rnd");
    EXPECT_EQ (b.statusText, "LEARN RND/CLR: PLAY A NOTE OR MOVE A CC");
    rightClick (b.rnd);
    EXPECT_TRUE (itemsOf (fake.menus.back().menu)[702].ticked);
    ASSERT_TRUE (fake.chooseMenuItem ("MIDI learn mode (map one control after another)"));
    EXPECT_FALSE (p.midiLearnMode);
    EXPECT_EQ (b.statusText, "MIDI LEARN MODE OFF");

    // Dismissed, or answered after the bar is gone: nothing.
    rightClick (b.all);
    fake.dismissMenu();
    EXPECT_FALSE (p.allTracksMode.load());
    rightClick (b.all);
    closeEditor();
    fake.chooseMenuItem ("Learn key");
    EXPECT_TRUE (p.pendingKeyCommand.isEmpty());
}

TEST_F (TopBarTest, AConsumedPressNeverClicksAndItsDragIsIgnored)
{
    auto& b = openBar (false);
    b.all.rightClickHandler = [] (const juce::MouseEvent&)
    { return true; };
    drag (b.all, { 5.0f, 5.0f }, { 10.0f, 10.0f });
    EXPECT_FALSE (processor->allTracksMode.load());
    EXPECT_FALSE (b.all.pressConsumed);

    b.all.rightClickHandler = nullptr;
    click (b.all, { 10.0f, 10.0f });
    EXPECT_TRUE (processor->allTracksMode.load());
}
