// Sound files on the processor: saving a track's sound, applying it to
// another track (through the clipboard, between undo points), the refusals
// that change nothing, and the three sources of the sound list.

#include "SampleFileFixtures.h"
#include "model/SoundFile.h"
#include "model/UserFolder.h"
#include "support/TempHome.h"

using namespace veldo;
using namespace veldo::test;

namespace
{

// Exercises sound files through the processor's own calls, on real files in the test's own
// folders. The fixture's helpers shape a track, read its sound back as a plain list of numbers and
// put hand-written sound or preset files where the processor looks for them. The tests save or
// plant a file, load it onto a track, then compare the status text, the ok flag and the track's
// values. The tracks, the clipboard and the undo history belong to one processor that a whole test
// shares, so what an earlier step left on a track is still there for the next.
class ProcessorSounds : public ProcessorRigTest
{
protected:
    float value (const juce::String& id) { return p().parameterTree.getParameter (id)->getValue(); }

    /** The 28 normalised values of a track's sound, p1..p8 first. */
    std::vector<float> soundOf (int track)
    {
        std::vector<float> values;
        for (int k = 0; k < 8; ++k)
            values.push_back (value (trackParamIdP (track, k)));
        // The suffixes follow the eight p values in table order, so a setting sits at 8 plus its
        // soundSettingIndex. The partial sound test relies on that to pick out the cutoff.
        for (const auto* suffix : soundParamSuffixes)
            values.push_back (value (trackParamIdPrefix (track) + suffix));
        return values;
    }

    /** Gives the track a machine and 28 values away from their defaults. */
    void shapeSound (int track, const char* machine)
    {
        // The machine goes first, so that the values written below are the last to reach the
        // track, whatever applying a machine sets.
        p().applyTrackMachine (track, machineIndex (machine));
        // Slot 0 gets 0.05, slot 1 gets 0.15 and slot 7 gets 0.75. With no two alike, swapped
        // slots would show in a comparison.
        for (int k = 0; k < 8; ++k)
            p().setParameterNormalised (trackParamIdP (track, k), 0.05f + 0.1f * (float) k);
        // Settings alternate between 1.0 and 0.37, so neighbours differ and a shift by one place
        // would show.
        for (int s = 0; s < kSoundSettingCount; ++s)
            p().setParameterNormalised (trackParamIdPrefix (track) + soundParamSuffixes[(size_t) s], s % 2 == 0 ? 1.0f : 0.37f);
    }

    juce::File writeSound (const juce::String& name, const juce::String& text)
    {
        const auto file = VeldoAudioProcessor::soundsFolder().getChildFile (name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        // An existing file of the same name is overwritten, so a test may plant the same name
        // twice.
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::File writePreset (const juce::String& name, const juce::String& body)
    {
        // Presets go under the user folder itself, while writeSound uses the sounds folder.
        const auto file = VeldoAudioProcessor::userFolder().getChildFile (name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (body));
        return file;
    }
};

} // namespace

TEST_F (ProcessorSounds, ASavedSoundLoadsBackOntoAnotherTrackWithAllItsSettings)
{
    shapeSound (2, "fm_kick");
    // The expected values are read back rather than taken from shapeSound, so a parameter that
    // snaps to a step is compared with what it really held.
    const auto saved = soundOf (2);
    const auto file = p().saveTrackSound (2, "My: Kick");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), VeldoAudioProcessor::soundsFolder());
    EXPECT_EQ (file.getFileName(), "My Kick.vosound") << "the name made a legal file name";

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_FALSE (text.contains ("sample=")) << "no sample for a machine that plays none";

    // Starts as the opposite of the expected result, so the check below proves that the load wrote
    // the flag.
    bool ok = false;
    const auto code = machineCode (machineIndex ("fm_kick"));
    // Tracks count from 0 in calls and from 1 in the text: index 9 reads as TRACK 10. The 28
    // settings are the 8 p values and the 20 suffixed ones.
    EXPECT_EQ (p().loadSoundFile (file, 9, &ok), code + " LOADED ON TRACK 10  (28 SETTINGS)");
    EXPECT_TRUE (ok);
    EXPECT_EQ (p().trackMachine[9].load(), machineIndex ("fm_kick"));
    const auto loaded = soundOf (9);
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_FLOAT_EQ (loaded[i], saved[i]) << i;

    EXPECT_EQ (p().saveTrackSound (2, "My: Kick"), file) << "a save replaces a file of its name";
    // Tracks run from 0 to 15, so 16 is the first index refused, and the refusal is an empty File.
    EXPECT_EQ (p().saveTrackSound (16, "x"), juce::File());
}

TEST_F (ProcessorSounds, AnUnnamedSoundIsNamedByItsCodeAndTheTime)
{
    p().applyTrackMachine (0, machineIndex ("an_kick"));
    const auto name = p().saveTrackSound (0, {}).getFileNameWithoutExtension();
    // Only the length of the example counts, not its date: 6 characters of code and underscore, 10
    // of date, 1 underscore and 6 of time make 23.
    ASSERT_EQ (name.length(), juce::String ("AN-BD_2024-05-17_093005").length()) << name;
    EXPECT_TRUE (name.startsWith ("AN-BD_20"));
    // Index 6 is the first character after "AN-BD_". The ten characters of the date then fill 6 to
    // 15, which puts the second underscore at 16.
    EXPECT_TRUE (name.substring (6).containsOnly ("0123456789-_"));
    EXPECT_EQ (name.substring (16, 17), "_");
}

TEST_F (ProcessorSounds, ASamplePlayerKeepsItsSampleWithAPathInsideSamples)
{
    // The subfolder matters: the relative path must keep "Drums" and the platform's separator, not
    // just the file name.
    const auto inside = VeldoAudioProcessor::samplesFolder().getChildFile ("Drums/kick.wav");
    writeTone (inside, 200.0);
    p().applyTrackMachine (1, machineIndex ("rm_play"));
    ASSERT_TRUE (p().assignTrackSample (1, inside, false));

    const auto file = p().saveTrackSound (1, "sampled");
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("sample"), inside.getFullPathName());
    EXPECT_EQ (xml->getStringAttribute ("samplerel"), "Drums" + juce::File::getSeparatorString() + "kick.wav");

    bool ok = false;
    EXPECT_EQ (p().loadSoundFile (file, 6, &ok), "SP-PLAY LOADED ON TRACK 7  (28 SETTINGS)");
    EXPECT_EQ (p().trackSampleData (6), p().trackSampleData (1)) << "the loaded sample is shared";

    // A file outside the samples folder has no relative form to store, so the saved sound carries
    // the full path alone.
    const auto outside = home.getChildFile ("elsewhere/snare.wav");
    writeTone (outside, 300.0);
    ASSERT_TRUE (p().assignTrackSample (1, outside, false));
    const auto other = juce::parseXML (p().saveTrackSound (1, "outside"));
    EXPECT_EQ (other->getStringAttribute ("sample"), outside.getFullPathName());
    EXPECT_FALSE (other->hasAttribute ("samplerel"));

    // Deleted after the save, so the sound file still names a sample that is gone when it is
    // loaded.
    ASSERT_TRUE (outside.deleteFile());
    EXPECT_EQ (p().loadSoundFile (VeldoAudioProcessor::soundsFolder().getChildFile ("outside.vosound"), 6, &ok),
        "SP-PLAY LOADED ON TRACK 7  (28 SETTINGS)  -- MISSING FILE snare.wav");
    EXPECT_TRUE (ok) << "the sound applies without its sample";
    // Track 6 held the kick from the earlier load. The null shows that the old sample does not
    // stay behind, while the path of the missing one is remembered.
    EXPECT_EQ (p().trackSampleData (6), nullptr);
    EXPECT_EQ (p().trackSampleFile (6), outside);
}

TEST_F (ProcessorSounds, ABadSoundIsRefusedAndChangesNothing)
{
    shapeSound (4, "an_kick");
    // Applying a sound passes through the clipboard, so a step copy placed here reveals a refusal
    // that came too late.
    p().copyToClipboard (ClipKind::step, 3);
    const auto hash = p().computeStateHash();
    const int undoPoints = p().history.size();

    // Each row fails for a different reason. The NaN row puts a good p1 before the bad cutoff, so
    // a reader that applied values as it went would change the track. The lower-case row shows
    // that the tag name is case-sensitive.
    const struct
    {
        const char* name;
        const char* text;
        const char* status;
    } cases[] = {
        { "v2.vosound", R"(<VELDO_SOUND version="2" machine="an_kick"><param id="p1" v="0.5"/></VELDO_SOUND>)", "SOUND FILE VERSION 2 -- NOT READABLE" },
        { "alien.vosound", R"(<VELDO_SOUND version="1" machine="zz_alien"><param id="p1" v="0.5"/></VELDO_SOUND>)", "UNKNOWN MACHINE 'zz_alien' -- NOTHING LOADED" },
        { "nan.vosound", R"(<VELDO_SOUND version="1" machine="an_kick"><param id="p1" v="0.5"/><param id="cutoff" v="NaN"/></VELDO_SOUND>)", "BAD VALUE FOR 'cutoff' -- NOTHING LOADED" },
        { "climb.vosound", R"(<VELDO_SOUND version="1" machine="rm_play" samplerel="../../../.ssh/id.wav"/>)", "BAD SAMPLE PATH -- NOTHING LOADED" },
        { "case.vosound", R"(<veldo_sound version="1" machine="an_kick"/>)", "NOT A SOUND FILE: case.vosound" },
        { "junk.vosound", "not xml at all", "NOT A SOUND FILE: junk.vosound" },
    };
    for (const auto& c : cases)
    {
        // Starts true, so a refusal has to clear it.
        bool ok = true;
        EXPECT_EQ (p().loadSoundFile (writeSound (c.name, c.text), 4, &ok), c.status);
        EXPECT_FALSE (ok) << c.name;
    }

    bool ok = true;
    EXPECT_EQ (p().loadSoundFile (home.getChildFile ("missing.vosound"), 4, &ok), "NOT A SOUND FILE: missing.vosound");
    // The sound itself is good here; the track index 16 is what gets refused.
    EXPECT_EQ (p().loadSoundFile (writeSound ("fine.vosound", R"(<VELDO_SOUND version="1" machine="an_kick"/>)"), 16, &ok), "INVALID TRACK");
    // The comment alone holds kMaxSoundFileBytes characters, so the tags around it push the file
    // over the limit. It is otherwise well formed, which leaves its size as the reason for the
    // refusal.
    const auto big = writeSound ("big.vosound", "<VELDO_SOUND version=\"1\" machine=\"an_kick\"><!--" + juce::String::repeatedString ("x", (int) kMaxSoundFileBytes) + "--></VELDO_SOUND>");
    EXPECT_EQ (p().loadSoundFile (big, 4, &ok), "NOT A SOUND FILE: big.vosound");

    // Compared once at the end, so it covers the table and the three refusals after it.
    EXPECT_EQ (p().computeStateHash(), hash);
    EXPECT_EQ (p().history.size(), undoPoints);
    EXPECT_EQ (p().clipboard.kind, ClipKind::step);
}

TEST_F (ProcessorSounds, APartialSoundSetsOnlyWhatItCarriesAndOneUndoTakesItBack)
{
    shapeSound (3, "an_kick");
    const auto before = soundOf (3);
    p().copyToClipboard (ClipKind::track, 5);
    // The history is emptied and given one point, so the count of 2 further down means that the
    // load added exactly one.
    p().history.clear();
    p().pushHistorySnapshot();

    // "future" is an id the reader does not know: it is skipped, not refused, and stays out of the
    // count of 2 settings.
    const auto sound = juce::parseXML (R"(<VELDO_SOUND version="1" machine="an_snare"><param id="p1" v="0.9"/>
        <param id="cutoff" v="0.125"/><param id="future" v="3"/></VELDO_SOUND>)");
    bool ok = false;
    EXPECT_EQ (p().applySoundXml (*sound, 3, &ok), machineCode (machineIndex ("an_snare")) + " LOADED ON TRACK 4  (2 SETTINGS)");
    EXPECT_EQ (p().trackMachine[3].load(), machineIndex ("an_snare"));

    auto after = soundOf (3);
    EXPECT_FLOAT_EQ (after[0], 0.9f);
    EXPECT_NEAR (after[8 + (size_t) soundSettingIndex ("cutoff")], 0.125f, 1.0e-4f) << "on the range's nearest step";
    // Putting the two changed values back lets one exact comparison cover the other 26, even
    // though the machine changed too.
    after[0] = before[0];
    after[8 + (size_t) soundSettingIndex ("cutoff")] = before[8 + (size_t) soundSettingIndex ("cutoff")];
    EXPECT_EQ (after, before) << "the other 26 values stay";

    EXPECT_EQ (p().clipboard.kind, ClipKind::track) << "the user's clipboard is put back";
    EXPECT_EQ (p().history.size(), 2);
    p().undo();
    EXPECT_EQ (p().trackMachine[3].load(), machineIndex ("an_kick"));
    EXPECT_EQ (soundOf (3), before);
}

TEST_F (ProcessorSounds, MySoundsAndMachineDefaultsAreListed)
{
    EXPECT_TRUE (VeldoAudioProcessor::listMySounds().isEmpty());
    p().applyTrackMachine (0, machineIndex ("an_kick"));
    const auto mine = p().saveTrackSound (0, "Deep");
    // It has the right extension and lies in the right folder, yet the list below must still hold
    // a single entry.
    writeSound ("_audition_avant.vosound", "x");
    const auto listed = VeldoAudioProcessor::listMySounds();
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0].title, "Deep");
    // An entry from the folder carries no machine number and no parsed sound; the file stands for
    // both.
    EXPECT_EQ (listed[0].machine, -1);
    EXPECT_EQ (listed[0].sound, nullptr);
    EXPECT_EQ (VeldoAudioProcessor::addSoundToMySounds (listed[0]), mine) << "a file entry is already one";

    const auto factory = p().listFactorySounds();
    ASSERT_EQ (factory.size(), kMachineCount);
    for (int m = 0; m < kMachineCount; ++m)
    {
        const auto& entry = factory[m];
        EXPECT_EQ (entry.kind, 2);
        // The list is in machine order, which is what allows factory[snare] to be used as a lookup
        // below.
        EXPECT_EQ (entry.machine, m);
        EXPECT_EQ (entry.title, machineCode (m));
        EXPECT_EQ (entry.family, (int) machineDef (m).family);
        ASSERT_NE (entry.sound, nullptr);
        EXPECT_EQ (entry.sound->getNumChildElements(), 28);
    }
    // Both ends are checked: the first index past the table and the one before it give null.
    EXPECT_EQ (p().defaultSoundForMachine (kMachineCount), nullptr);
    EXPECT_EQ (p().defaultSoundForMachine (-1), nullptr);

    bool ok = false;
    const int snare = machineIndex ("an_snare");
    EXPECT_EQ (p().loadSoundEntry (factory[snare], 7, &ok), machineCode (snare) + " LOADED ON TRACK 8  (28 SETTINGS)");
    EXPECT_FLOAT_EQ (value (trackParamIdP (7, 0)), machineDef (snare).info.params[0].defaultValue);
    EXPECT_FLOAT_EQ (value (trackParamIdCutoff (7)), 1.0f) << "the cutoff default is the top of its range";
}

TEST_F (ProcessorSounds, PresetTracksAreListedUnlessUntouchedAndUnplayed)
{
    // Kit: track 1 has a moved p1, track 4 plays a step, the rest are defaults.
    writePreset ("Kit.xml", R"(<VELDO><PARAM id="s1_p1" value="0.99"/>
        <patterns><pat i="0"><trk i="3"><st i="0"/></trk></pat></patterns></VELDO>)");
    writePreset ("Fav.xml", R"(<VELDO><mapping favori="1"/><PARAM id="s2_machine_ext" value="200"/>
        <PARAM id="s3_cutoff" value="1000"/></VELDO>)");
    // The root is not VELDO, so the preset is skipped with a warning and the other two are still
    // listed.
    writePreset ("broken.xml", "<KIT/>");

    juce::StringArray warnings;
    const auto entries = p().listPresetSounds (&warnings);
    EXPECT_EQ (warnings, juce::StringArray ("SOUNDS: preset skipped, unreadable: broken.xml"));

    juce::StringArray titles;
    for (const auto& entry : entries)
        titles.add (entry.title);
    // JUCE expects plain ASCII from a bare char pointer, so the escaped bytes are marked as UTF-8.
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const auto code0 = machineCode (0);
    // Parameter ids count tracks from 1 and trk from 0: s3_cutoff gives HT, i="3" gives MT.
    // Neither preset names a machine for its listed tracks, so they show machine 0.
    EXPECT_EQ (titles.joinIntoString ("|"), "Fav" + dot + "HT" + dot + code0 + "|Kit" + dot + "BD" + dot + code0 + "|Kit" + dot + "MT" + dot + code0)
        << "favourites first; an unknown machine gives no entry";
    ASSERT_EQ (entries.size(), 3);

    const auto& kitBd = entries[1];
    EXPECT_EQ (kitBd.kind, 1);
    EXPECT_EQ (kitBd.presetName, "Kit");
    EXPECT_EQ (kitBd.trackName, "BD");
    EXPECT_EQ (kitBd.machine, 0);
    EXPECT_EQ (kitBd.file.getFileName(), "Kit.xml");

    bool ok = false;
    p().loadSoundEntry (kitBd, 5, &ok);
    EXPECT_TRUE (ok);
    EXPECT_FLOAT_EQ (value (trackParamIdP (5, 0)), 0.99f);
    p().loadSoundEntry (entries[0], 6, &ok);
    // The preset stores 1000 in the parameter's own unit while value() is normalised, so it is
    // converted back before comparing. The tolerance allows for rounding on the way.
    EXPECT_NEAR (p().parameterTree.getParameter (trackParamIdCutoff (6))->convertFrom0to1 (value (trackParamIdCutoff (6))), 1000.0f, 0.5f)
        << "a preset's unit value becomes its position on the range";

    // Unlike saveTrackSound, adding an entry does not replace a file of its name: the second call
    // takes the next free name, ending in " 2".
    const auto first = VeldoAudioProcessor::addSoundToMySounds (kitBd);
    const auto second = VeldoAudioProcessor::addSoundToMySounds (kitBd);
    EXPECT_EQ (first.getFileName(), "Kit - BD - " + code0 + ".vosound");
    EXPECT_EQ (second.getFileName(), "Kit - BD - " + code0 + " 2.vosound");
    EXPECT_EQ (VeldoAudioProcessor::listMySounds().size(), 2);
}
