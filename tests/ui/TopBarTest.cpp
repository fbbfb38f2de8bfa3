// The top bar's layout, its command table and what its commands do and say.

#include "TopBarTestSupport.h"

#include "engine/VeldoAudioProcessor.h"

namespace
{

using namespace veldo::test;

// One row of the expected layout. Only x and width vary between rows: the test adds y 4 and height
// 36 itself. The text names the child in a failure trace.
struct Placed
{
    const char* what;
    juce::Component* component;
    int x, width;
};

// The rows point at children of the bar passed in, so they hold only while that bar lives. The
// layout test builds them anew after each opening. FILL and the window controls have no row, since
// their place depends on how the bar is used, and are checked apart.
std::vector<Placed> placements (TopBar& b)
{
    // Positions are in the bar's own units before its transform. Neighbours in a group are mostly
    // 3 apart: PRESET < ends at 149 + 24 = 173 and its caption starts at 176. DARK ends at 1346 +
    // 66 = 1412, which leaves a margin of 6 at the plug-in's width of 1418.
    return {
        { "title", &b.titleLabel, 6, 70 },
        { "PRESET heading", &b.presetHeading, 82, 64 },
        { "PRESET <", &b.presetPrev, 149, 24 },
        { "preset caption", &b.presetCaption, 176, 100 },
        { "PRESET >", &b.presetNext, 279, 24 },
        { "SAVE", &b.saveBtn, 310, 53 },
        { "SAVE AS", &b.saveAsBtn, 366, 68 },
        { "PATTERN heading", &b.patternHeading, 447, 73 },
        { "PATTERN <", &b.patPrev, 523, 24 },
        { "pattern caption", &b.patternCaption, 550, 48 },
        { "PATTERN >", &b.patNext, 601, 24 },
        { "JUMP/SEQ", &b.seq, 632, 59 },
        { "LINK", &b.link, 694, 57 },
        { "ALL", &b.all, 754, 48 },
        { "FX", &b.fx, 805, 42 },
        { "RANDOM/CLEAR", &b.rnd, 860, 79 },
        { "PAGE/TRACK", &b.page, 942, 66 },
        { "UNDO", &b.undoBtn, 1021, 55 },
        { "REDO", &b.redoBtn, 1079, 55 },
        { "PROJECT", &b.project, 1147, 73 },
        { "LIMIT", &b.limit, 1223, 64 },
        { "DARK", &b.dark, 1346, 66 },
    };
}

} // namespace

// Both deliverables share one table of placements. The standalone bar is 126 wider, for 120 of
// window controls and again a margin of 6: 1418 + 120 + 6 = 1544.
TEST_F (TopBarTest, LaysOutItsChildrenAtTheReferenceWidthOfEachDeliverable)
{
    for (const bool inStandalone : { true, false })
    {
        SCOPED_TRACE (inStandalone ? "standalone" : "plug-in");
        auto& b = openBar (inStandalone);
        const int reference = inStandalone ? 1544 : 1418;

        // The editor's initial 1350 pixels show the bar laid out at its
        // reference width and shrunk.
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 0, reference, 44));
        // JUCE's getBounds leaves the transform out, so the bar still reports its full width. The
        // fit into 1350 pixels, a factor of about 0.95 for 1418, shows only in the transform.
        EXPECT_FALSE (b.getTransform().isIdentity());
        EXPECT_EQ (b.standalone, inStandalone);

        for (const auto& placed : placements (b))
        {
            SCOPED_TRACE (placed.what);
            EXPECT_TRUE (placed.component->isVisible());
            EXPECT_EQ (placed.component->getBounds(), juce::Rectangle<int> (placed.x, 4, placed.width, 36));
        }
        // Separators stand in the wider gaps between groups: SAVE AS ends at 434, the line is at
        // 440 and the PATTERN heading starts at 447.
        EXPECT_EQ (b.separators, (std::vector<int> { 440, 853, 1014, 1140 }));

        if (inStandalone)
        {
            EXPECT_EQ (b.windowControls.getParentComponent(), &b);
            EXPECT_EQ (b.windowControls.getBounds(), juce::Rectangle<int> (1418, 4, 120, 36));
        }
        else
        {
            // A plug-in's window belongs to its host, so the controls are not even a child of the
            // bar.
            EXPECT_EQ (b.windowControls.getParentComponent(), nullptr);
        }

        // The panel has FILL, SONG, RELOAD, the view commands and a status line.
        EXPECT_EQ (b.fill.getBounds(), juce::Rectangle<int> (-100, -100, 40, 20));
        EXPECT_FALSE (b.fill.isVisible());
        // The casts give the braced list one element type, which the loop needs because the
        // members are of different classes.
        for (juce::Component* hidden : { (juce::Component*) &b.song, (juce::Component*) &b.reload, (juce::Component*) &b.steps,
                 (juce::Component*) &b.params, (juce::Component*) &b.synth, (juce::Component*) &b.statusLabel })
            EXPECT_FALSE (hidden->isVisible()) << hidden->getName();

        // A child that wanted the focus would take the key presses away from whatever had it as
        // soon as it was clicked.
        for (auto* child : b.getChildren())
            EXPECT_FALSE (child->getWantsKeyboardFocus());
        // The bar goes with its editor, so b must not be used past here. The hooks are emptied for
        // the next pass, because openBar fills them for a standalone program but does not clear
        // them for a plug-in.
        closeEditor();
        standaloneHooks() = StandaloneHooks {};
    }
}

// This bar is built straight on the processor, with no editor around it. FILL then takes the place
// at 754 that ALL has in the panel, and ALL and FX move right by its width and gap, 48 + 3 = 51:
// to 805 and 856.
TEST_F (TopBarTest, ABarWithoutThemeOrPanelFillShowsFillAndNoDark)
{
    auto& p = makeProcessor();
    TopBar b (p);
    b.setBounds (0, 0, 1418, 44);
    EXPECT_FALSE (b.dark.isVisible());
    EXPECT_TRUE (b.fill.isVisible());
    EXPECT_EQ (b.fill.getBounds(), juce::Rectangle<int> (754, 4, 48, 36));
    EXPECT_EQ (b.all.getX(), 805);
    EXPECT_EQ (b.fx.getX(), 856);

    // The bar's own FILL is held while its button is down.
    b.fill.mouseDown (mouseEventAt (b.fill, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    // The state is read between press and release, since FILL lasts only while the button is held.
    // The button's property must follow the sequencer both ways.
    EXPECT_TRUE (p.sequencer.isFillOn());
    EXPECT_TRUE ((bool) b.fill.getProperties()["tenu"]);
    EXPECT_EQ (b.statusText, "FILL");
    b.fill.mouseUp (mouseEventAt (b.fill, { 10.0f, 10.0f }));
    EXPECT_FALSE (p.sequencer.isFillOn());
    EXPECT_FALSE ((bool) b.fill.getProperties()["tenu"]);
}

// Rows are compared by index, so the order is part of the check: a command put in the middle makes
// the rows after it fail too.
TEST_F (TopBarTest, TheCommandTableInOrderWithItsInitialTexts)
{
    auto& b = openBar (false);
    const auto rows = b.getBarCommands();
    // The columns are id, label and the button's first text. They can all differ: "rnd" is
    // labelled RND/CLR and its button starts as RANDOM.
    const std::vector<std::array<const char*, 3>> expected {
        { "presetPrev", "PRESET <", "<" },
        { "presetNext", "PRESET >", ">" },
        { "save", "SAVE", "SAVE" },
        { "saveAs", "SAVE AS", "SAVE AS" },
        { "patPrev", "PATTERN <", "<" },
        { "patNext", "PATTERN >", ">" },
        { "seq", "JUMP/SEQ", "JUMP" },
        { "song", "SONG", "SONG" },
        { "link", "LINK", "LINK" },
        { "fill", "FILL", "FILL" },
        { "all", "ALL", "ALL" },
        { "fx", "FX", "FX" },
        { "reload", "RELOAD", "RELOAD" },
        { "rnd", "RND/CLR", "RANDOM" },
        { "page", "PAGE/TRACK", "PAGE" },
        { "steps", "STEPS", "STEPS" },
        { "params", "PARAMS", "PARAMS" },
        { "synth", "SYNTH", "SYNTH" },
        { "undo", "UNDO", "UNDO" },
        { "redo", "REDO", "REDO" },
        { "project", "PROJECT", "PROJECT" },
        { "dark", "DARK", "DARK" },
        { "limit", "LIMIT", "LIMIT" },
    };
    // A mismatch has to stop the test here, because the loop uses one index for both lists.
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (expected[i][0]);
        EXPECT_EQ (rows[i].id, expected[i][0]);
        EXPECT_EQ (rows[i].label, expected[i][1]);
        EXPECT_EQ (rows[i].button->getButtonText(), expected[i][2]);
        // An id is found with or without its "bar:" prefix, and both forms must give the very
        // button in the table.
        EXPECT_EQ (b.findBarButton ("bar:" + rows[i].id), rows[i].button);
        EXPECT_EQ (b.findBarButton (rows[i].id), rows[i].button);
        EXPECT_TRUE ((bool) rows[i].button->rightClickHandler);
    }
    EXPECT_EQ (dynamic_cast<veldo::ui::BoutonMaj*> (b.findBarButton ("bar:steps")), &b.steps);

    // Names come from learn and shortcut files: exact, case-sensitive.
    for (const auto* name : { "bar:PRESETPREV", "bar:presetprev", "BAR:presetPrev", "bar:", "", "bar:save ", "bar:bar:save" })
        EXPECT_EQ (b.findBarButton (name), nullptr) << name;

    // A button without the property counts as no mode, so the sum holds only those that set it.
    // Nine rows do, LIMIT among them and UNDO not.
    int modes = 0;
    for (const auto& row : rows)
        modes += (bool) row.button->getProperties().getWithDefault ("mode", false) ? 1 : 0;
    EXPECT_EQ (modes, 9);
    EXPECT_TRUE ((bool) b.limit.getProperties()["mode"]);
    EXPECT_FALSE ((bool) b.undoBtn.getProperties().getWithDefault ("mode", false));
}

TEST_F (TopBarTest, ToggleCommandsSayWhatTheyDidAndLightFromTheProcessor)
{
    auto& b = openBar (false);
    auto& p = *processor;
    // Presses go through mouse events at the button's centre, so the command runs as it would for
    // a user.
    const auto press = [&b] (juce::Button& button)
    { click (button, button.getLocalBounds().getCentre().toFloat()); };

    struct Step
    {
        juce::Button* button;
        const char* status;
        const char* text;
        bool lit;
    };
    // The steps run in order on one bar and come in pairs, on and then off. Each toggle is thus
    // back at its start before the next button is tried.
    const Step steps[] = {
        { &b.all, "ALL TRACKS ON -- AN ENCODER NOW SETS THE SAME CONTROL ON EVERY TRACK", "ALL", true },
        { &b.all, "ALL TRACKS OFF", "ALL", false },
        { &b.rnd, "MODE CLEAR -- SOUND / FX / STEPS ERASE", "CLEAR", true },
        { &b.rnd, "MODE RANDOM -- SOUND / FX / STEPS ROLL", "RANDOM", false },
        { &b.page, "STEPS: THE WHOLE TRACK", "TRACK", true },
        { &b.page, "STEPS: THE DISPLAYED PAGE", "PAGE", false },
        { &b.seq, "PATTERN CHANGE: SEQ -- THE NEXT ONE WAITS FOR THE END OF THE PATTERN", "SEQ", true },
        { &b.seq, "PATTERN CHANGE: JUMP -- THE NEXT ONE PLAYS AT ONCE", "JUMP", false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.status);
        press (*step.button);
        EXPECT_EQ (b.statusText, step.status);
        EXPECT_EQ (step.button->getButtonText(), step.text);
        EXPECT_EQ (step.button->getToggleState(), step.lit);
    }
    EXPECT_FALSE (p.allTracksMode.load());

    // SONG mode greys JUMP/SEQ.
    p.setSongMode (true);
    // Refreshing by hand makes the bar read the processor now, without waiting for its refresh
    // interval.
    b.refresh();
    EXPECT_FALSE (b.seq.isEnabled());
    p.setSongMode (false);

    // LIMIT: exactly 0.5 counts as off.
    auto* limiter = p.parameterTree.getParameter ("master_lim");
    ASSERT_NE (limiter, nullptr);
    limiter->setValueNotifyingHost (0.5f);
    // The value must really rest at 0.5. Had the parameter snapped it to 0 or 1, the boundary
    // would go untested.
    ASSERT_FLOAT_EQ (limiter->getValue(), 0.5f);
    b.refresh();
    EXPECT_FALSE (b.limit.getToggleState());
    press (b.limit);
    // Since 0.5 counted as off, the press switches the limiter on and goes to 1, not to 0.
    EXPECT_FLOAT_EQ (limiter->getValue(), 1.0f);
    EXPECT_EQ (b.statusText, "LIMITER ON -- CEILING -0.5 dBFS");
    EXPECT_TRUE (b.limit.getToggleState());
    press (b.limit);
    EXPECT_FLOAT_EQ (limiter->getValue(), 0.0f);
    EXPECT_EQ (b.statusText, "LIMITER OFF -- THE BUS CAN CLIP");

    // DARK flips the editor's skin; the FX toggle follows the editor's page.
    const bool skin = editor->darkSkin;
    press (b.dark);
    EXPECT_NE (editor->darkSkin, skin);
    editor->masterFxPageOpen = true;
    b.refresh();
    EXPECT_TRUE (b.fx.getToggleState());
}

// There are 128 patterns in banks of 16. Index 127 is 7 * 16 + 15, the last of the eighth bank,
// hence H16; index 1 is A02.
TEST_F (TopBarTest, PatternSteppingWrapsBetweenA01AndH16)
{
    auto& b = openBar (false);
    auto& p = *processor;
    // The wrap backwards can be seen only from the first pattern.
    ASSERT_EQ (p.currentPattern, 0);
    click (b.patPrev, { 10.0f, 10.0f });
    EXPECT_EQ (p.currentPattern, 127);
    EXPECT_EQ (b.statusText, "PATTERN H16");
    EXPECT_EQ (b.patternCaption.getText(), "H16");
    click (b.patNext, { 10.0f, 10.0f });
    EXPECT_EQ (p.currentPattern, 0);
    EXPECT_EQ (b.statusText, "PATTERN A01");
    click (b.patNext, { 10.0f, 10.0f });
    EXPECT_EQ (b.patternCaption.getText(), "A02");
}

// All refreshes are called by hand, so the countdown is measured in refreshes and does not depend
// on the clock.
TEST_F (TopBarTest, TheTitleLineAndTheStatusCountdownAtEightHertz)
{
    auto& b = openBar (false);
    auto& p = *processor;
    EXPECT_EQ (b.getRefreshInterval(), 125);
    EXPECT_EQ (b.presetCaption.getText(), "--  NONE");

    p.presetModified = true;
    b.refresh();
    EXPECT_EQ (b.statusLabel.getText(), "UNTITLED *    v1.0.0");
    EXPECT_EQ (b.statusLabel.getTooltip(), TopBar::buildId());

    // 3000 ms at 125 ms a refresh: 24 refreshes counting the message's own.
    b.showStatus ("HELLO");
    // With the message's own refresh these make 23, or 2875 ms, so the text must still stand. The
    // single refresh after the checks is the 24th and clears it.
    for (int i = 0; i < 22; ++i)
        b.refresh();
    EXPECT_EQ (b.statusText, "HELLO");
    EXPECT_EQ (b.statusLabel.getText(), "HELLO");
    b.refresh();
    EXPECT_TRUE (b.statusText.isEmpty());
    EXPECT_EQ (b.statusLabel.getText(), "UNTITLED *    v1.0.0");

    // A waiting pattern speeds the refresh up for its blink.
    p.pendingPattern = 5;
    b.refresh();
    EXPECT_EQ (b.getRefreshInterval(), 33);
    // Minus one means that no pattern is waiting, and the next refresh must fall back to the slow
    // interval.
    p.pendingPattern = -1;
    b.refresh();
    EXPECT_EQ (b.getRefreshInterval(), 125);
}

TEST_F (TopBarTest, ViewCommandsActOnOneTrackOrWithShiftOrFunctionOnAll)
{
    auto& b = openBar (false);
    auto& p = *processor;
    // The track index counts from zero and the messages from one, so 2 is reported as TRACK 3.
    p.selectedTrack.store (2);
    // The panel hides this button and gives it no useful place, so the test shows and sizes it
    // before it takes the centre to click on.
    b.steps.setVisible (true);
    b.steps.setBounds (0, 0, 60, 30);
    const auto centre = b.steps.getLocalBounds().getCentre().toFloat();

    click (b.steps, centre);
    EXPECT_EQ (b.statusText, "RND PAGE 1, TRACK 3");

    // Shift: all tracks, and a latched FUNCTION stays latched.
    editor->functionLatched = true;
    click (b.steps, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (b.statusText, "RND PAGE 1, ALL TRACKS");
    EXPECT_TRUE (editor->functionLatched);

    // The latch alone: all tracks, and the latch is taken.
    p.clearInsteadOfRandom.store (true);
    // Both flags change the wording: CLEAR replaces RND, and the whole-track view turns PAGE 1
    // into STEPS.
    p.wholeTrackView.store (true);
    click (b.steps, centre);
    EXPECT_EQ (b.statusText, "CLEAR STEPS, ALL TRACKS");
    EXPECT_FALSE (editor->functionLatched);

    // The click before used up the latch, so this command is back to one track, while the clear
    // mode still holds.
    b.synth.clickNow();
    EXPECT_EQ (b.statusText, "CLEAR SYNTH, TRACK 3");
}

TEST_F (TopBarTest, TheBarsMessagesGoOnTheEditorsStatusLine)
{
    auto& b = openBar (false);
    // An unreadable preset: stepping to it fails and says so on the panel.
    const auto folder = VeldoAudioProcessor::userFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("broken.xml").replaceWithText ("not a preset"));
    b.syncPresetList();
    // The list takes the file without reading it as a preset. It must be the only entry, so that
    // the next step lands on it.
    ASSERT_EQ (b.presetList.size(), 1);

    click (b.presetNext, { 10.0f, 10.0f });
    EXPECT_EQ (b.statusText, "LOAD FAILED");
    EXPECT_EQ (editor->statusText, "LOAD FAILED");
    EXPECT_EQ (editor->statusFrames, 45);
    EXPECT_FALSE (b.statusLabel.isVisible());

    click (b.saveBtn, { 10.0f, 10.0f }); // no preset: SAVE AS, which asks for a name
    auto* dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save as");
    dialog->exitModalState (0);
    // Closing a modal dialog finishes through the message queue, which has to run before the bar
    // is clicked again.
    pumpMessages (100);
    // A disabled button would ignore the click.
    b.undoBtn.setEnabled (true);
    click (b.undoBtn, { 10.0f, 10.0f });
    EXPECT_EQ (editor->statusText, "UNDONE");
}

TEST_F (TopBarTest, DraggingTheBarMovesTheStandaloneWindowOnly)
{
    for (const bool inStandalone : { true, false })
    {
        SCOPED_TRACE (inStandalone ? "standalone" : "plug-in");
        auto& b = openBar (inStandalone);
        // A plain component plays the window, and the editor becomes its child. What the drags
        // move can then be read from its position.
        juce::Component window;
        window.setBounds (100, 100, 1350, 790);
        window.addAndMakeVisible (*editor);
        // Without the shrinking transform, one unit of a drag is one pixel of the window's
        // movement.
        b.setTransform ({});

        // Two drags of the ground, one drag event each (a window that follows
        // the pointer sees it at one place relative to itself).
        drag (b, { 1300.0f, 20.0f }, { 1340.0f, 50.0f }, 1);
        // This drag starts on the pattern caption, at 550 to 598, and the first in the empty
        // stretch between LIMIT and DARK. Together they move the window by (40, 30) and (10, 0),
        // from (100, 100) to (150, 130).
        drag (b, { 570.0f, 20.0f }, { 580.0f, 20.0f }, 1);

        // The title, headings, pattern caption and status line are ground;
        // the preset caption takes its clicks, which the bar also hears.
        for (auto* label : { &b.titleLabel, &b.presetHeading, &b.patternHeading, &b.patternCaption, &b.statusLabel })
        {
            // Each flag starts opposite to the value expected of it, so a call that wrote nothing
            // would fail the check.
            bool takesClicks = true, childrenTake = true;
            label->getInterceptsMouseClicks (takesClicks, childrenTake);
            EXPECT_FALSE (takesClicks) << label->getText();
        }
        bool captionTakes = false, captionChildren = true;
        b.presetCaption.getInterceptsMouseClicks (captionTakes, captionChildren);
        EXPECT_TRUE (captionTakes);
        EXPECT_FALSE (captionChildren);
        EXPECT_EQ (window.getPosition(), inStandalone ? juce::Point<int> (150, 130) : juce::Point<int> (100, 100));

        // The window is local to this pass while the editor belongs to the fixture, so they are
        // parted before either goes.
        window.removeChildComponent (editor.get());
        closeEditor();
        standaloneHooks() = StandaloneHooks {};
    }
}
