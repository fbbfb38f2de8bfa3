// The harness itself: synthesised clicks, drags and wheel turns arrive where
// and as a real pointer's would.

#include "PanelTestSupport.h"

namespace
{

// Keeps each callback in arrival order, so a test can check the whole sequence once the harness
// call has returned. It copies the values it needs because the MouseEvent reference is only good
// during the callback.
struct Recorder : juce::Component
{
    struct Event
    {
        juce::String kind;
        juce::Point<float> position, downPosition;
        bool left = false, shift = false, dragged = false;
        float wheelY = 0.0f;
    };
    std::vector<Event> events;

    void record (const juce::String& kind, const juce::MouseEvent& e, float wheelY = 0.0f)
    {
        // Modifiers are read from the event itself, not from the global keyboard state, so the
        // test sees exactly what the harness put into the event.
        events.push_back ({ kind, e.position, e.mouseDownPosition, e.mods.isLeftButtonDown(), e.mods.isShiftDown(), e.mouseWasDraggedSinceMouseDown(), wheelY });
        // Positions are relative to the event's component, so the coordinates compared below only
        // mean something if that component is this one.
        EXPECT_EQ (e.eventComponent, this);
    }

    void mouseDown (const juce::MouseEvent& e) override { record ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { record ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { record ("up", e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override { record ("wheel", e, wheel.deltaY); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        // Claims the space key alone, so the two answers pressKey can pass back are both seen:
        // true for space, false for Ctrl+C.
        return key.getKeyCode() == juce::KeyPress::spaceKey;
    }
    bool keyStateChanged (bool down) override
    {
        keyChanges.push_back (down);
        // Answers false, so a true result from pressKey can't have come from this callback.
        return false;
    }
    juce::Array<juce::KeyPress> keys;
    std::vector<bool> keyChanges;
};

} // namespace

TEST (PanelTestSupport, ClicksDragsAndWheelTurnsArriveAsAPointersWould)
{
    // Declared first so that it is destroyed last: JUCE has to be running for as long as the
    // component exists.
    juce::ScopedJuceInitialiser_GUI gui;
    Recorder target;
    target.setSize (400, 300);

    veldo::test::click (target, { 20.0f, 30.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    ASSERT_EQ (target.events.size(), 2u);
    EXPECT_EQ (target.events[0].kind, "down");
    EXPECT_TRUE (target.events[0].left);
    EXPECT_TRUE (target.events[0].shift);
    EXPECT_EQ (target.events[1].kind, "up");
    EXPECT_FALSE (target.events[1].left); // the button is up in the release
    EXPECT_EQ (target.events[1].position, juce::Point<float> (20.0f, 30.0f));

    target.events.clear();
    veldo::test::drag (target, { 10.0f, 10.0f }, { 10.0f, 90.0f }, 4);
    // Four steps give one down, four drags and one up, which makes six events.
    ASSERT_EQ (target.events.size(), 6u);
    EXPECT_EQ (target.events[1].kind, "drag");
    // The steps divide the path evenly: 80 pixels over 4 steps is 20 each, so the first drag is
    // already at y = 10 + 20 = 30, not at the start point. The fourth, events[4], lands exactly on
    // the end.
    EXPECT_EQ (target.events[1].position, juce::Point<float> (10.0f, 30.0f));
    EXPECT_EQ (target.events[4].position, juce::Point<float> (10.0f, 90.0f));
    // The press position stays at the start for the whole gesture, while position moves.
    EXPECT_EQ (target.events[4].downPosition, juce::Point<float> (10.0f, 10.0f));
    EXPECT_TRUE (target.events[4].dragged);
    EXPECT_EQ (target.events[5].kind, "up");

    target.events.clear();
    veldo::test::wheel (target, { 5.0f, 6.0f }, -0.25f);
    ASSERT_EQ (target.events.size(), 1u);
    EXPECT_FLOAT_EQ (target.events[0].wheelY, -0.25f);
}

using veldo::test::PanelTest;

TEST_F (PanelTest, ElementCentresAreWhereTheFrameShowsThem)
{
    auto& e = openEditor();
    e.setSize (1688, 976); // one component pixel per frame unit below the 44-pixel bar
    const auto centre = veldo::test::centreOf (e, "play");
    const auto* play = veldo::ui::perso::SkinEditor::findElement ("play");
    // Adding the origin without multiplying by a scale is only right while panelScale is 1, which
    // the last check confirms. Another editor size would need the centre scaled first.
    EXPECT_FLOAT_EQ (centre.x, play->centreX() + (float) e.getGeometry().panelOrigin.x);
    EXPECT_FLOAT_EQ (centre.y, play->centreY() + (float) e.getGeometry().panelOrigin.y);
    EXPECT_FLOAT_EQ (e.getGeometry().panelScale, 1.0f);
}

TEST_F (PanelTest, MenusAndFileChoosersAreAnsweredThroughTheFakes)
{
    auto& e = openEditor();
    std::vector<int> results;

    juce::PopupMenu sub;
    sub.addItem (21, "PASTE STEP");
    juce::PopupMenu menu;
    menu.addItem (1, "COPY STEP");
    menu.addItem (2, "CLEAR STEP", false);
    menu.addSubMenu ("MORE", sub);

    e.launchMenu (menu, {}, [&] (int id)
        { results.push_back (id); });
    EXPECT_EQ (veldo::test::FakeSystem::menuItemId (fake.menus.back().menu, "PASTE STEP"), 21);
    // A refused choice leaves the menu waiting, so the next line can still answer the same one.
    EXPECT_FALSE (fake.chooseMenuItem ("CLEAR STEP")); // disabled
    // The item is found by its text inside the submenu, and its id 21 reaches the callback.
    EXPECT_TRUE (fake.chooseMenuItem ("PASTE STEP"));
    e.launchMenu (menu, {}, [&] (int id)
        { results.push_back (id); });
    EXPECT_TRUE (fake.dismissMenu());
    // Dismissing still runs the callback, with 0, as a JUCE menu does when nothing is picked.
    // Hence two results for two menus.
    EXPECT_EQ (results, (std::vector<int> { 21, 0 }));
    EXPECT_FALSE (fake.dismissMenu());

    juce::File chosen;
    e.launchFileChooser ({ "LOAD SAMPLE", home, "*.wav" }, [&] (const juce::File& f)
        { chosen = f; });
    // The test never creates snare.wav: the callback gets the path as given.
    EXPECT_TRUE (fake.chooseFile (home.getChildFile ("snare.wav")));
    EXPECT_EQ (chosen, home.getChildFile ("snare.wav"));
}

TEST (PanelTestSupport, KeysGoDownAndUpThroughTheFake)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Recorder target;
    veldo::test::FakeSystem fake;
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    EXPECT_TRUE (veldo::test::pressKey (target, fake, space));
    // A press leaves the key in keysDown until releaseKey takes it out, so code that polls for
    // held keys sees it down in between.
    EXPECT_EQ (fake.keysDown.count (juce::KeyPress::spaceKey), 1u);
    EXPECT_FALSE (veldo::test::pressKey (target, fake, juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 'c')));
    veldo::test::releaseKey (target, fake, space);
    EXPECT_EQ (fake.keysDown.count (juce::KeyPress::spaceKey), 0u);
    ASSERT_EQ (target.keys.size(), 2);
    EXPECT_TRUE (target.keys[1].getModifiers().isCtrlDown());
    // Two presses and one release, in that order; Ctrl+C is reported although the component didn't
    // claim it.
    EXPECT_EQ (target.keyChanges, (std::vector<bool> { true, true, false }));
}
