// The preset library through the processor: saving, loading, names, the
// current preset through renames, favourites and the recycle bin, stepping,
// a fresh preset, and the frozen takes of saved presets.

#include "ProcessorTestRig.h"

#include "model/TextFiles.h"
#include "model/UserFolder.h"
#include "support/TempHome.h"

using namespace veldo;
using namespace veldo::test;

namespace
{
class ProcessorLibraryTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        processor = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
        user = VeldoAudioProcessor::userFolder();
    }

    void TearDown() override
    {
        processor.reset();
        TempHomeTest::TearDown();
    }

    float value (const juce::String& id) const { return processor->parameterTree.getParameter (id)->convertFrom0to1 (processor->parameterTree.getParameter (id)->getValue()); }
    void set (const juce::String& id, float v) { setParam (*processor, id, v); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<VeldoAudioProcessor> processor;
    juce::File user;
};
} // namespace

TEST_F (ProcessorLibraryTest, SavingAndLoadingFollowTheCurrentPreset)
{
    auto& p = *processor;
    set ("seq_bpm", 133.0f);

    int result = -1;
    const auto kit = p.savePresetUnderName ("..My Kit.XML", &result);
    EXPECT_EQ (result, 0);
    EXPECT_EQ (kit, user.getChildFile ("My Kit.xml"));
    EXPECT_EQ (p.currentPresetFile, kit);
    EXPECT_EQ (p.getProgramName (0), "My Kit"); // the one program carries the preset's name
    EXPECT_FALSE (p.presetModified);
    EXPECT_EQ (user.getChildFile (".dernier").loadFileAsString(), kit.getFullPathName());
    ASSERT_NE (readPresetDocument (kit), nullptr);

    // Saving again keeps the old content in ".versions".
    set ("seq_bpm", 90.0f);
    EXPECT_EQ (p.savePreset(), kit);
    EXPECT_EQ (presetVersions (kit).size(), 1);

    // A name used by another preset is refused and that preset stays.
    const auto other = user.getChildFile ("Other.xml");
    ASSERT_TRUE (other.replaceWithText ("<VELDO/>"));
    EXPECT_EQ (p.savePresetUnderName ("Other", &result), juce::File());
    EXPECT_EQ (result, 2);
    EXPECT_EQ (other.loadFileAsString(), "<VELDO/>");
    EXPECT_EQ (p.savePresetUnderName (" .. ", &result), juce::File());
    EXPECT_EQ (result, 1);

    // Loading brings the saved tempo back.
    set ("seq_bpm", 150.0f);
    ASSERT_TRUE (p.loadPresetFile (kit, kPresetLoadWhole));
    EXPECT_FLOAT_EQ (value ("seq_bpm"), 90.0f);
    EXPECT_EQ (p.currentPresetFile, kit);

    // Saves as new kit files never replace one another, even within a second.
    p.currentPresetFile = juce::File();
    const auto first = p.savePreset();
    const auto second = p.savePresetAsNewFile();
    ASSERT_TRUE (first.existsAsFile());
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.getFileName().startsWith ("kit_"));
}

TEST_F (ProcessorLibraryTest, ANameDifferingOnlyInCaseIsAnotherPresetOnThisVolume)
{
    auto& p = *processor;
    int result = -1;
    const auto current = p.savePresetUnderName ("Kit", &result);
    ASSERT_EQ (result, 0);
    const auto lower = user.getChildFile ("kit.xml");
    ASSERT_TRUE (lower.replaceWithText ("<VELDO/>"));

    EXPECT_EQ (p.savePresetUnderName ("kit", &result), juce::File());
    EXPECT_EQ (result, 2);
    EXPECT_EQ (lower.loadFileAsString(), "<VELDO/>");
    EXPECT_EQ (p.currentPresetFile, current);
}

TEST_F (ProcessorLibraryTest, RenameFavouriteAndTrashCarryTheCurrentPreset)
{
    auto& p = *processor;
    int result = -1;
    const auto kit = p.savePresetUnderName ("Kick", &result);
    ASSERT_EQ (result, 0);

    EXPECT_EQ (p.renamePresetFile (kit, "KICK", &result), user.getChildFile ("KICK.xml"));
    EXPECT_EQ (result, 0);
    const auto renamed = user.getChildFile ("KICK.xml");
    EXPECT_EQ (p.currentPresetFile, renamed);
    EXPECT_FALSE (kit.exists());

    EXPECT_TRUE (p.toggleFavouritePreset (renamed));
    EXPECT_TRUE (p.currentIsFavourite);
    EXPECT_TRUE (VeldoAudioProcessor::isFavouritePreset (renamed));

    // Tidy keeps the favourite; the trash is made on this fresh account.
    const auto plain = user.getChildFile ("Plain.xml");
    ASSERT_TRUE (plain.replaceWithText ("<VELDO/>"));
    const auto tidy = VeldoAudioProcessor::nonFavouritePresets (VeldoAudioProcessor::presetFiles());
    EXPECT_EQ (tidy, juce::Array<juce::File> ({ plain }));
    EXPECT_EQ (p.movePresetsToTrash (tidy), 1);
    EXPECT_TRUE (trashFolder().getChildFile ("files/Plain.xml").existsAsFile());

    EXPECT_TRUE (p.movePresetToTrash (renamed));
    EXPECT_EQ (p.currentPresetFile, juce::File());
    EXPECT_FALSE (p.currentIsFavourite);
    EXPECT_FALSE (p.movePresetToTrash (renamed));
}

TEST_F (ProcessorLibraryTest, SteppingAndAFreshPreset)
{
    auto& p = *processor;
    set ("seq_bpm", 100.0f);
    for (const char* name : { "A", "B", "C" })
    {
        int result = -1;
        set (trackParamIdLevel (0), name[0] == 'A' ? -10.0f : (name[0] == 'B' ? -20.0f : -30.0f));
        ASSERT_NE (p.savePresetUnderName (name, &result), juce::File()) << name;
    }

    const auto list = VeldoAudioProcessor::presetFiles();
    ASSERT_EQ (list.size(), 3);
    bool wrapped = false;
    EXPECT_TRUE (p.stepPresetInList (kPresetLoadWhole, -1, list, &wrapped));
    EXPECT_TRUE (wrapped);
    EXPECT_EQ (p.currentPresetFile, list[2]);
    EXPECT_NEAR (value (trackParamIdLevel (0)), -30.0f, 0.01f);
    EXPECT_EQ (p.presetStepPositions[0].load(), 2);
    EXPECT_EQ (p.presetStepPositions[1].load(), 2);

    EXPECT_FALSE (p.stepPresetInList (kPresetLoadWhole, 1, {}, &wrapped));
    EXPECT_FALSE (wrapped);

    // A fresh preset keeps the tempo, empties the patterns and names no file;
    // ".dernier" still names the preset loaded before.
    set ("seq_bpm", 141.0f);
    p.patternBank[0].tracks[0].steps[3].on = 1;
    ASSERT_TRUE (p.newPreset());
    EXPECT_FLOAT_EQ (value ("seq_bpm"), 141.0f);
    EXPECT_EQ (p.patternBank[0].tracks[0].steps[3].on, 0);
    EXPECT_EQ (p.currentPresetFile, juce::File());
    EXPECT_FALSE (p.presetModified);
    EXPECT_EQ (user.getChildFile (".dernier").loadFileAsString(), list[2].getFullPathName());
}

TEST_F (ProcessorLibraryTest, FrozenTakesNeverOverwriteATakeAnotherPresetNames)
{
    auto& p = *processor;
    const auto take = p.takesFolder().getChildFile ("TAKE-03-1.wav");
    ASSERT_TRUE (writeUtf8FileWhole (take, "first take"));
    p.trackSlots[2].file = take;

    int result = -1;
    const auto kit = p.savePresetUnderName ("Kit", &result);
    ASSERT_EQ (result, 0);
    const auto frozen = user.getChildFile ("Samples/Takes/Kit/TAKE-03.wav");
    EXPECT_EQ (frozen.loadFileAsString(), "first take");
    EXPECT_EQ (p.trackSlots[2].file, frozen);
    EXPECT_TRUE (kit.loadFileAsString().contains (frozen.getFullPathName()));
    EXPECT_TRUE (take.existsAsFile()) << "the instance's take stays";

    // Saving the same preset with a new take replaces its own frozen copy.
    ASSERT_TRUE (writeUtf8FileWhole (take, "second take"));
    p.trackSlots[2].file = take;
    ASSERT_EQ (p.savePreset(), kit);
    EXPECT_EQ (frozen.loadFileAsString(), "second take");

    // Once Kit is renamed, its takes belong to Drums: a new Kit freezes into
    // a folder of its own.
    ASSERT_NE (p.renamePresetFile (kit, "Drums", &result), juce::File());
    ASSERT_TRUE (writeUtf8FileWhole (take, "third take"));
    p.trackSlots[2].file = take;
    p.currentPresetFile = juce::File();
    ASSERT_NE (p.savePresetUnderName ("Kit", &result), juce::File());
    EXPECT_EQ (frozen.loadFileAsString(), "second take");
    EXPECT_EQ (user.getChildFile ("Samples/Takes/Kit (2)/TAKE-03.wav").loadFileAsString(), "third take");

    // A track whose sample is no take of this instance is left alone.
    const auto other = user.getChildFile ("Samples/kick.wav");
    ASSERT_TRUE (writeUtf8FileWhole (other, "kick"));
    p.trackSlots[2].file = other;
    ASSERT_NE (p.savePreset(), juce::File());
    EXPECT_EQ (p.trackSlots[2].file, other);
}
