// The project behind the processor: the edit path every pattern command goes
// through (what it counts and what it leaves alone), and the state document
// written from the project when a save asks for it rather than kept up to
// date in the live tree after each edit.

#include "ProcessorTestRig.h"

#include "support/TempHome.h"

#include <functional>
#include <vector>

using namespace veldo;
using namespace veldo::test;

namespace
{

// Gives each test a fresh processor with its service thread off, so work that thread would do
// doesn't run beside the test's own calls. One test makes edits through the processor, checks that
// the XML of the live parameter tree stays the same, then saves to a memory block and loads it
// into a second processor to find the edits there. The other walks a table of edits in order on
// one processor and compares the project's edit count before and after each row. The rows share
// state, so their order matters.
class ProcessorProject : public TempHomeTest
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
        // The reverse of SetUp: the processor goes first, so it never outlives what the base class
        // set up for it.
        p.reset();
        TempHomeTest::TearDown();
    }

    // Declared before p, so it is constructed first and destroyed last, which keeps JUCE
    // initialised for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<VeldoAudioProcessor> p;
};

} // namespace

//==============================================================================
TEST_F (ProcessorProject, EditsReachTheSavedDocumentWithoutRewritingTheLiveTree)
{
    const auto liveBefore = p->parameterTree.state.toXmlString();

    p->setTrackSpeed (3, (int) TrackSpeed::half);
    p->setStepAttribute (3, 9, StepAttribute::probability, 40);
    // Copied after both edits, so pattern 12 must come back from the save with the same values as
    // pattern 0.
    p->copyToClipboard (ClipKind::pattern, 0);
    p->pasteFromClipboard (ClipKind::pattern, 12);
    EXPECT_EQ (p->parameterTree.state.toXmlString(), liveBefore) << "no edit writes the tree";

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    EXPECT_EQ (p->parameterTree.state.toXmlString(), liveBefore) << "nor does a save";

    auto q = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    q->setServiceThreadEnabled (false);
    q->setStateInformation (saved.getData(), (int) saved.getSize());
    for (const int pattern : { 0, 12 })
    {
        SCOPED_TRACE (pattern);
        const auto& track = q->patternBank[(size_t) pattern].tracks[3];
        EXPECT_EQ (track.speed, TrackSpeed::half);
        // Nothing but setStepAttribute touched step 9, so setting its probability must also have
        // left the step on.
        EXPECT_NE (track.steps[9].on, 0);
        EXPECT_EQ (track.steps[9].probability, 40);
    }
}

TEST_F (ProcessorProject, TheEditPathCountsEveryChangeAndNoRefusal)
{
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        int counted;
    };
    const int cutoff = lockParamIndex (LockParam::cutoff);
    const std::vector<Case> cases {
        { "speed", [&]
            { p->setTrackSpeed (0, (int) TrackSpeed::twice); },
            1 },
        { "lock", [&]
            { EXPECT_EQ (p->setStepLock (0, 2, cutoff, 0.3f), 0); },
            1 },
        { "clear that lock", [&]
            { p->clearLocks (ClipKind::track, 0); },
            1 },
        { "no lock left to clear", [&]
            { EXPECT_EQ (p->clearLocks (ClipKind::track, 0), "NO LOCKS ON T1"); },
            0 },
        { "no override to clear", [&]
            { EXPECT_FALSE (p->clearPatternTrackValue (0, cutoff)); },
            0 },
        { "override", [&]
            { EXPECT_TRUE (p->setPatternTrackValue (0, cutoff, 0.5f)); },
            1 },
        { "paste into another pattern", [&]
            { p->copyToClipboard (ClipKind::track, 0);
              p->copyToClipboard (ClipKind::pattern, 0);
              // Copying counts nothing: two copies and one paste add 1 in total.
              p->pasteFromClipboard (ClipKind::pattern, 40); },
            1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = p->project.editCount;
        c.edit();
        EXPECT_EQ (p->project.editCount - before, (uint64_t) c.counted);
        EXPECT_EQ (p->projectEditCount, p->project.editCount) << "one count, under both names";
    }
    // The override from the row before travelled with the pasted pattern. The mask holds one bit
    // per parameter index, so exactly the cutoff bit is expected.
    EXPECT_EQ (p->patternBank[40].tracks[0].overrideMask, uint64_t { 1 } << cutoff);
}
