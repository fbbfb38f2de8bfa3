// What the processor keeps for the panel: the bank, grid and random switches,
// the lights' starting step, the last kit file and the last MIDI auto-link.

#include "ProcessorTestRig.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{

using veldo::test::TempHomeTest;

class ProcessorPanelState : public TempHomeTest
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

} // namespace

TEST_F (ProcessorPanelState, StartsWithNoBankPickNoGridNoLightsAndNoKit)
{
    auto p = veldo::test::makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (p->bankIndex.load(), 0);
    EXPECT_FALSE (p->bankPickOn.load());
    EXPECT_FALSE (p->gridEdit.load());
    EXPECT_FALSE (p->clearInsteadOfRandom.load());
    EXPECT_EQ (p->lastKitFile, juce::File());
    EXPECT_TRUE (p->midiLinkMessage.isEmpty());
    for (const auto& step : p->ledStep)
        EXPECT_EQ (step.load(), -1);
}

TEST_F (ProcessorPanelState, TheLastKitFileFollowsSavesAndLoads)
{
    auto p = veldo::test::makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    const auto saved = p->savePresetAsNewFile();
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (p->lastKitFile, saved);

    int result = -1;
    const auto named = p->savePresetUnderName ("Second", &result);
    ASSERT_EQ (result, 0);
    EXPECT_EQ (p->lastKitFile, named);

    // Loading whole or as a kit makes the file the last one; loading only its
    // patterns or a failed load does not.
    ASSERT_TRUE (p->loadPresetFile (saved, 1));
    EXPECT_EQ (p->lastKitFile, saved);
    ASSERT_TRUE (p->loadPresetFile (named, 2));
    EXPECT_EQ (p->lastKitFile, saved);
    ASSERT_TRUE (p->loadPresetFile (named, 0));
    EXPECT_EQ (p->lastKitFile, named);
    EXPECT_FALSE (p->loadPresetFile (home.getChildFile ("missing.xml"), 0));
    EXPECT_EQ (p->lastKitFile, named);
}

TEST_F (ProcessorPanelState, TheLastMidiAutoLinkIsKeptBesideItsReadout)
{
    auto p = veldo::test::makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    p->knobCc[0].store (40);
    p->linkMidiDevicesToProfiles ({ "LPD8 MIDI 1" });
    EXPECT_EQ (p->midiLinkMessage, "MIDI: LPD8 MIDI 1 > YOUR OWN LINKS KEPT -- LOAD A PROFILE BY HAND");
    EXPECT_EQ (p->midiLinkMessage, p->knobReadout.text);

    p->knobCc[0].store (-1);
    p->midiProfileName = "MPK218 (knobs CC 70-77)";
    p->linkMidiDevicesToProfiles ({});
    p->linkMidiDevicesToProfiles ({ "LPD8 MIDI 1" });
    EXPECT_EQ (p->midiLinkMessage, "MIDI: LPD8 MIDI 1 > LPD8 (knobs CC 1-8)");
    EXPECT_EQ (p->midiLinkMessage, p->knobReadout.text);
}
