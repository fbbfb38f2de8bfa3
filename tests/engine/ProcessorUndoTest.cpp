// Change tracking and undo through the processor's own timer ticks: when an
// undo point is taken, how many are kept, what undo and redo restore and
// keep, and the modified flag.

#include "ProcessorTestRig.h"

#include "support/TempHome.h"

#include <functional>
#include <string>
#include <vector>

using namespace veldo;
using namespace veldo::test;

namespace
{

class ProcessorUndo : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        p = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
        p->setServiceThreadEnabled (false);
    }

    void TearDown() override
    {
        p.reset();
        TempHomeTest::TearDown();
    }

    /** n ticks of the 25 ms timer. */
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            p->timerCallback();
    }

    void setCutoff (float hz) { setParam (*p, trackParamIdCutoff (0), hz); }

    float cutoff() const
    {
        auto* param = p->parameterTree.getParameter (trackParamIdCutoff (0));
        return param->convertFrom0to1 (param->getValue());
    }

    /** An edit, then 17 ticks: its undo point is taken. */
    void editAndSettle (float hz)
    {
        setCutoff (hz);
        tick (17);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<VeldoAudioProcessor> p;
};

} // namespace

TEST_F (ProcessorUndo, OneUndoPointSixteenQuietTicksAfterTheLastOfARunOfEdits)
{
    ASSERT_EQ (p->history.size(), 1); // the constructor's point
    tick (40);
    EXPECT_EQ (p->history.size(), 1); // nothing changed, nothing recorded

    // Two edits 300 ms (12 ticks) apart: one point, 400 ms after the second.
    setCutoff (500.0f);
    tick (12);
    setCutoff (700.0f);
    tick (16); // the tick that sees the change, then 15 quiet ones
    EXPECT_EQ (p->history.size(), 1);
    tick (1);
    EXPECT_EQ (p->history.size(), 2);
    tick (50);
    EXPECT_EQ (p->history.size(), 2);

    // A pattern edit counts like a parameter.
    p->patternBank[0].tracks[4].steps[2].on = 1;
    tick (17);
    EXPECT_EQ (p->history.size(), 3);
}

TEST_F (ProcessorUndo, AnEditUndoneByHandWithinTheQuietTimeLeavesNoPoint)
{
    const float before = cutoff();
    setCutoff (900.0f);
    tick (5);
    EXPECT_TRUE (p->presetModified);
    setCutoff (before);
    tick (40);
    EXPECT_EQ (p->history.size(), 1);
    EXPECT_FALSE (p->presetModified);
}

TEST_F (ProcessorUndo, EditingAnotherPatternDoesNotChangeTheHash)
{
    const auto hash = p->computeStateHash();
    p->patternBank[9].tracks[0].steps[0].on = 1;
    EXPECT_EQ (p->computeStateHash(), hash);
    p->currentPattern = 9;
    EXPECT_NE (p->computeStateHash(), hash);
}

TEST_F (ProcessorUndo, EditsOfAnotherPatternMarkModifiedAndMakeAnUndoPoint)
{
    // A01 (current) has a step; each command below writes into A06 only.
    p->patternBank[0].tracks[2].steps[7].on = 1;
    tick (17);
    const int points = p->history.size();
    p->savedStateHash = p->currentStateHash; // as if just saved
    p->presetModified = false;

    const auto a06 = [&]
    { return p->patternBank[5].tracks[2].steps[7].on != 0; };

    struct Case
    {
        const char* name;
        std::function<void()> edit;
        bool a06After;
    };
    const std::vector<Case> cases {
        { "paste", [&]
            { p->copyToClipboard (ClipKind::pattern, 0);
              p->pasteFromClipboard (ClipKind::pattern, 5); },
            true },
        { "clear", [&]
            { p->clearItem (ClipKind::pattern, 5); },
            false },
        { "duplicate", [&]
            { p->duplicateItem (ClipKind::pattern, 4); },
            true },
    };

    int expected = points;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (std::string (c.name) == "duplicate")
            p->patternBank[4].tracks[2].steps[7].on = 1; // A05 is what A06 becomes
        const bool before = a06();
        c.edit();
        ASSERT_EQ (a06(), c.a06After);
        tick (17);
        EXPECT_TRUE (p->presetModified);
        EXPECT_EQ (p->history.size(), ++expected);

        // The point undoes the edit of the other pattern.
        p->undo();
        EXPECT_EQ (a06(), before);
        p->redo();
        EXPECT_EQ (a06(), c.a06After);
        p->presetModified = false;
    }
}

TEST_F (ProcessorUndo, UndoAndRedoWalkTheHistoryAndANewEditEndsTheRedoRoad)
{
    const float original = cutoff();
    editAndSettle (500.0f);
    editAndSettle (800.0f);
    ASSERT_EQ (p->history.size(), 3);

    p->undo();
    EXPECT_FLOAT_EQ (cutoff(), 500.0f);
    tick (40); // the restored state is no new point
    EXPECT_EQ (p->history.size(), 3);
    p->undo();
    EXPECT_FLOAT_EQ (cutoff(), original);
    p->undo(); // at the oldest: nothing
    EXPECT_FLOAT_EQ (cutoff(), original);
    p->redo();
    EXPECT_FLOAT_EQ (cutoff(), 500.0f);

    editAndSettle (650.0f);
    EXPECT_EQ (p->history.size(), 3);
    p->redo();
    EXPECT_FLOAT_EQ (cutoff(), 650.0f);
    p->undo();
    EXPECT_FLOAT_EQ (cutoff(), 500.0f);
}

TEST_F (ProcessorUndo, SixtyFourPointsAreKept)
{
    for (int i = 0; i < 70; ++i)
    {
        setCutoff (100.0f + 10.0f * (float) i);
        p->pushHistorySnapshot();
    }
    EXPECT_EQ (p->history.size(), 64);

    for (int i = 0; i < 63; ++i)
        p->undo();
    // 71 points were taken (the constructor's and 70), the oldest 7 dropped.
    EXPECT_FLOAT_EQ (cutoff(), 100.0f + 10.0f * 6.0f);
    p->undo();
    EXPECT_FLOAT_EQ (cutoff(), 160.0f);
}

TEST_F (ProcessorUndo, UndoKeepsPatternModeLinkSongModeAndBindings)
{
    const float original = cutoff();
    editAndSettle (500.0f);

    p->patternChangeMode.store (1);
    p->patternLinkEnabled.store (true);
    p->setSongMode (true);
    p->controlNames.add ("undo-test-control");
    p->noteCommand[5].store (p->controlNames.size() - 1);
    p->shortcuts["undo-test-control"] = 65;
    p->voiceEngine.setTrackNote (3, 77);

    p->undo();
    EXPECT_FLOAT_EQ (cutoff(), original);
    EXPECT_EQ (p->patternChangeMode.load(), 1);
    EXPECT_TRUE (p->patternLinkEnabled.load());
    EXPECT_TRUE (p->currentSong.on);
    EXPECT_EQ (p->noteCommand[5].load(), p->controlNames.size() - 1);
    EXPECT_EQ (p->shortcuts.at ("undo-test-control"), 65);
    // The track notes are project content and go back.
    EXPECT_EQ (p->voiceEngine.getTrackNote (3), 39);
}

TEST_F (ProcessorUndo, ModifiedFlagFollowsTheLoadedPreset)
{
    EXPECT_FALSE (p->presetModified);

    // Loading a preset whole leaves the flag clear.
    juce::MemoryBlock block;
    setCutoff (1500.0f);
    p->getStateInformation (block);
    const auto preset = home.getChildFile ("Music").getChildFile ("Talvex Audio").getChildFile ("VELDO").getChildFile ("Bright.xml");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    ASSERT_TRUE (preset.replaceWithText (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->toString()));
    setCutoff (300.0f);
    tick (2);
    EXPECT_TRUE (p->presetModified);

    ASSERT_TRUE (p->loadPresetFile (preset, kPresetLoadWhole));
    EXPECT_FLOAT_EQ (cutoff(), 1500.0f);
    EXPECT_EQ (p->currentPresetFile, preset);
    tick (2);
    EXPECT_FALSE (p->presetModified);

    // One knob sets it; the exact value back clears it at the next tick.
    setCutoff (1400.0f);
    tick();
    EXPECT_TRUE (p->presetModified);
    setCutoff (1500.0f);
    tick();
    EXPECT_FALSE (p->presetModified);

    // Host automation of any parameter counts.
    setParam (*p, "mfx_rev_dec", 7.0f);
    tick();
    EXPECT_TRUE (p->presetModified);
}
