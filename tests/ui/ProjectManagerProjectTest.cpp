// The PROJECT page: saving, renaming and loading presets whole or in part,
// the pattern and track cells, and sounds auditioned, kept and restored on
// the selected track.

#include "ProjectManagerTestSupport.h"

#include "model/SoundFile.h"

namespace
{
using namespace veldo::test;

// Checks the PROJECT tab against the processor's patterns, machines and current preset file, and
// against files in the user and sounds folders. The audition tests follow one cycle: selecting a
// sound row writes the track's own sound to a backup file, puts the new sound on the track and
// schedules a delayed hit. Closing, choosing another track or source, or destroying the editor
// restores the track and deletes the backup, while LOAD PATCH deletes the backup and leaves the
// new sound in place. The helpers find rows by content, so the tests don't depend on list order.
class ProjectPageTest : public ProjectManagerTest
{
protected:
    void SetUp() override
    {
        ProjectManagerTest::SetUp();
        openManager();
        showManager();
    }

    /** Selects the preset row of the file named name (without extension). */
    void selectPreset (const juce::String& name)
    {
        auto& m = manager();
        // Tests write files behind the manager's back, so the folder is read again and the list
        // rebuilt before the search; otherwise a new file might have no row yet.
        m.forceFolderRead();
        m.syncPresetList();
        for (int row = 0; row < m.presetFiles.size(); ++row)
            if (m.presetFiles[row].getFileNameWithoutExtension() == name)
            {
                m.presetList.selectRow (row);
                m.syncNameEditor();
                return;
            }
        // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with
        // whatever was selected before.
        ADD_FAILURE() << "no preset " << name;
    }

    /** The first FACTORY row whose machine differs from the track's. */
    int factoryRowOtherThan (int machine)
    {
        auto& m = manager();
        // The returned row is an index into shownSounds, so it holds only while FACTORY stays the
        // shown source.
        m.setSoundSource (ProjectManager::sourceFactory);
        // A row with the same machine would make the later restore checks pass even if nothing had
        // been restored.
        for (int row = 0; row < m.shownSounds.size(); ++row)
            if (m.shownSounds.getReference (row).machine != machine)
                return row;
        ADD_FAILURE() << "no other factory sound";
        return 0;
    }

    // Reads the name from the live editor's manager, so it must not be called after closeEditor; a
    // test that needs the file later keeps a copy.
    juce::File backupFile() const
    {
        return VeldoAudioProcessor::soundsFolder().getChildFile (editor->projectManager->auditionBackupName() + ".vosound");
    }

    int machineOn (int track) const { return processor->trackMachine[(size_t) track].load(); }
};

TEST_F (ProjectPageTest, SavesNewAndExistingPresetsWithTheirTexts)
{
    auto& m = manager();
    // With no current preset file, SAVE makes a dated one. The second click finds that file
    // current and writes to it again.
    clickButton ("save");
    EXPECT_TRUE (m.statusText.startsWith ("SAVED AS NEW FILE: kit_")) << m.statusText;
    const auto first = processor->currentPresetFile;
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (m.selectedPresetFile(), first);

    clickButton ("save");
    EXPECT_EQ (m.statusText, "SAVED: " + first.getFileNameWithoutExtension());

    // SAVE AS with a blank name makes another dated file.
    m.nameEditor.setText ("   ", false);
    clickButton ("saveAs");
    EXPECT_TRUE (m.statusText.startsWith ("SAVED AS NEW FILE: kit_")) << m.statusText;
    EXPECT_NE (processor->currentPresetFile, first);

    m.nameEditor.setText ("  Other ", false);
    clickButton ("saveAs");
    EXPECT_EQ (m.statusText, "SAVED AS NEW FILE: Other");
    EXPECT_EQ (m.nameEditor.getText(), "Other");
    m.nameEditor.setText ("Groove", false);
    clickButton ("saveAs");
    EXPECT_EQ (m.statusText, "SAVED AS NEW FILE: Groove");
    EXPECT_EQ (m.selectedPresetFile().getFileName(), "Groove.xml");

    // Groove is the current preset here, so Other belongs to a different file and must not be
    // overwritten.
    m.nameEditor.setText ("Other", false);
    EXPECT_FALSE (m.savePresetAs());
    EXPECT_EQ (m.statusText, "NAME ALREADY USED");
    // Dots alone are refused as an empty name, unlike the blank field above, which got a dated
    // name.
    m.nameEditor.setText ("...", false);
    EXPECT_FALSE (m.savePresetAs());
    EXPECT_EQ (m.statusText, "NAME IS EMPTY");

    // The summary follows the preset: 16 tracks, patterns used.
    processor->patternBank[3].tracks[2].steps[0].on = 1;
    // The step was switched on in memory after the last save, so a count of 1 shows that the
    // summary reads the live patterns and not the file.
    const auto summary = m.summariseState();
    EXPECT_EQ (summary.presetFile.getFileName(), "Groove.xml");
    EXPECT_EQ (summary.patternsUsed, 1);
    EXPECT_EQ (summary.tracks, 16);
}

TEST_F (ProjectPageTest, RenamesTheSelectedPreset)
{
    auto& m = manager();
    EXPECT_FALSE (m.renamePreset());
    EXPECT_EQ (m.statusText, "NO FILE SELECTED");

    int result = -1;
    // These saves go through the processor, so the manager's list has not seen them until
    // selectPreset reads the folder. Groove is saved last and is therefore the current file when
    // the rename below moves it.
    processor->savePresetUnderName ("Other", &result);
    processor->savePresetUnderName ("Groove", &result);
    selectPreset ("Groove");
    EXPECT_EQ (m.nameEditor.getText(), "Groove");

    // Keeping the same name counts as success, although a file of that name exists: the selected
    // file is not a clash with itself.
    EXPECT_TRUE (m.renamePreset());
    EXPECT_EQ (m.statusText, "NAME UNCHANGED: Groove");

    m.nameEditor.setText ("Beat", false);
    clickButton ("rename");
    EXPECT_EQ (m.statusText, "RENAMED: Groove -> Beat");
    EXPECT_EQ (m.selectedPresetFile().getFileName(), "Beat.xml");
    EXPECT_EQ (processor->currentPresetFile.getFileName(), "Beat.xml");

    // Return in the name field renames too.
    m.nameEditor.setText ("Other", false);
    // Calls the field's handler directly, without a key event. The refused rename also puts the
    // old name back in the field.
    m.nameEditor.onReturnKey();
    EXPECT_EQ (m.statusText, "NAME ALREADY USED");
    EXPECT_EQ (m.nameEditor.getText(), "Beat");
    EXPECT_TRUE (VeldoAudioProcessor::userFolder().getChildFile ("Beat.xml").existsAsFile());
}

TEST_F (ProjectPageTest, LoadsPresetsWholeOrInPart)
{
    auto& m = manager();
    EXPECT_FALSE (m.loadPresetScope (veldo::kPresetLoadWhole));
    EXPECT_EQ (m.statusText, "CHOOSE A PRESET IN THE LIST FIRST");

    // Two marker steps tell file and memory apart: the preset is saved with step 2 on, then memory
    // is changed to step 9 on and step 2 off. Step 9 surviving means the patterns were left alone;
    // step 2 returning means they came from the file.
    processor->patternBank[0].tracks[0].steps[2].on = 1;
    int result = -1;
    processor->savePresetUnderName ("Beat", &result);
    processor->patternBank[0].tracks[0].steps[2].on = 0;
    processor->patternBank[0].tracks[0].steps[9].on = 1;

    selectPreset ("Beat");
    clickButton ("loadKit");
    EXPECT_EQ (m.statusText, "LOADED KIT ONLY: Beat  -- THE REST IS UNTOUCHED");
    EXPECT_TRUE (processor->patternBank[0].tracks[0].steps[9].on) << "a kit load keeps the patterns";

    clickButton ("loadPat");
    EXPECT_EQ (m.statusText, "LOADED PATTERNS ONLY: Beat  -- THE REST IS UNTOUCHED");
    EXPECT_TRUE (processor->patternBank[0].tracks[0].steps[2].on);
    EXPECT_FALSE (processor->patternBank[0].tracks[0].steps[9].on);

    clickButton ("loadAll");
    EXPECT_EQ (m.statusText, "LOADED ALL: Beat");

    VeldoAudioProcessor::userFolder().createDirectory();
    // The file is listed because of its extension alone; the bad content is noticed only when it
    // is loaded.
    VeldoAudioProcessor::userFolder().getChildFile ("junk.xml").replaceWithText ("not a preset");
    selectPreset ("junk");
    EXPECT_FALSE (m.loadPresetScope (veldo::kPresetLoadKit));
    EXPECT_EQ (m.statusText, "UNREADABLE FILE: junk.xml");
}

TEST_F (ProjectPageTest, PatternAndTrackCellsShowAndSelect)
{
    auto& m = manager();
    // The first eight patterns carry letters and later ones their number counted from 1: index 7
    // is H, index 8 is 9 and index 16 is 17.
    EXPECT_EQ (m.patternCellText (0), "A  --");
    EXPECT_EQ (m.patternCellText (7), "H  --");
    EXPECT_EQ (m.patternCellText (8), "9  --");
    processor->patternBank[8].tracks[1].steps[0].on = 1;
    processor->patternBank[8].tracks[1].steps[3].on = 1;
    processor->patternBank[8].tracks[1].steps[40].on = 1; // beyond the length of 16
    // Steps 0 and 3 lie within the 16 steps played and step 40 does not, so three steps set give 2
    // hits.
    EXPECT_EQ (m.patternCellText (8), "9  2 HITS");
    EXPECT_TRUE (m.trackCellText (0).startsWith ("BD   ")) << m.trackCellText (0);

    // Another bank shows its own 16 patterns, by number.
    processor->bankIndex.store (1);
    // The cell areas are worked out in resized, so it has to run after the bank changes. Bank 1
    // covers patterns 16 to 31, and cells of other banks get an empty area.
    m.resized();
    EXPECT_TRUE (m.patternCellAreas[0].isEmpty());
    EXPECT_FALSE (m.patternCellAreas[16].isEmpty());
    EXPECT_EQ (m.patternCellText (16), "17  --");
    clickAt (m.patternCellAreas[17].getCentre());
    EXPECT_EQ (processor->currentPattern, 17);

    clickAt (m.trackCellAreas[5].getCentre());
    EXPECT_EQ (processor->selectedTrack.load(), 5);
}

TEST_F (ProjectPageTest, AuditionsOnTheSelectedTrackAndRestoresOnClose)
{
    auto& m = manager();
    const int original = machineOn (0);
    const int row = factoryRowOtherThan (original);
    const int auditioned = m.shownSounds.getReference (row).machine;

    m.soundList.selectRow (row); // a selection auditions
    EXPECT_TRUE (m.auditionActive);
    EXPECT_TRUE (m.statusText.startsWith ("LISTEN: ")) << m.statusText;
    EXPECT_TRUE (m.statusText.endsWith ("  --  LOAD PATCH KEEPS IT"));
    EXPECT_EQ (machineOn (0), auditioned);
    EXPECT_TRUE (backupFile().existsAsFile());
    EXPECT_EQ (m.auditionBackup, backupFile());

    // The track is hit about 160 ms later, never at once.
    ASSERT_EQ (delayed.size(), 1u);
    EXPECT_EQ (delayed[0].delay, 160);
    // Bit n of the mask stands for track n, so 1u tests track 0.
    EXPECT_EQ (processor->padPreviewMask.load() & 1u, 0u);
    runDelayed (160);
    EXPECT_EQ (processor->padPreviewMask.load() & 1u, 1u);
    EXPECT_EQ (processor->padPlayMask.load(), 0u) << "an audition is never recorded";

    // A second sound on the same track keeps the first backup.
    const auto backupBefore = backupFile().loadFileAsString();
    // Moves to row + 1, which starts a second audition. The backup must still hold the sound from
    // before the first one, or closing would restore the first auditioned sound instead of the
    // original.
    m.moveSelection (1);
    EXPECT_EQ (m.soundList.getSelectedRow(), row + 1);
    EXPECT_EQ (backupFile().loadFileAsString(), backupBefore);

    // The backup never shows in MY SOUNDS.
    m.forceFolderRead();
    m.syncPresetList();
    for (const auto& entry : m.mySounds)
        EXPECT_FALSE (entry.title.startsWith (veldo::kAuditionSoundName)) << entry.title;

    clickButton ("close");
    EXPECT_FALSE (m.auditionActive);
    EXPECT_EQ (machineOn (0), original);
    EXPECT_FALSE (backupFile().exists());
    // The wildcard also catches backups left under another instance's name.
    EXPECT_TRUE (VeldoAudioProcessor::soundsFolder().findChildFiles (juce::File::findFiles, false, "_audition_avant*").isEmpty());

    // PLAY hits the selected track at once.
    processor->padPreviewMask.store (0);
    processor->selectedTrack.store (4);
    m.open();
    clickButton ("playSon");
    EXPECT_EQ (processor->padPreviewMask.load(), 1u << 4);
}

TEST_F (ProjectPageTest, LoadPatchDuringAnAuditionKeepsThePatch)
{
    auto& m = manager();
    const int original = machineOn (0);
    const int row = factoryRowOtherThan (original);
    const int auditioned = m.shownSounds.getReference (row).machine;
    m.soundList.selectRow (row);
    ASSERT_TRUE (m.auditionActive);

    clickButton ("loadSound");
    EXPECT_EQ (m.statusText, "PATCH KEPT ON TRACK 1");
    EXPECT_FALSE (m.auditionActive);
    EXPECT_FALSE (backupFile().exists());
    // Closing normally restores the track, so this shows that LOAD PATCH really ended the audition
    // and left nothing to undo.
    m.close();
    EXPECT_EQ (machineOn (0), auditioned);

    // Without an audition LOAD PATCH loads the selected entry; without one
    // it asks for one.
    m.open();
    // Changing the source leaves no row selected, which gives loadPatch nothing to load.
    m.setSoundSource (ProjectManager::sourceMySounds);
    EXPECT_FALSE (m.loadPatch());
    EXPECT_EQ (m.statusText, "CHOOSE A PATCH IN THE LIST FIRST");
}

TEST_F (ProjectPageTest, AnotherTrackOrSourceEndsTheAuditionFirst)
{
    auto& m = manager();
    const int original = machineOn (0);
    const int row = factoryRowOtherThan (original);
    m.soundList.selectRow (row);
    ASSERT_TRUE (m.auditionActive);

    clickAt (m.trackCellAreas[2].getCentre());
    EXPECT_EQ (processor->selectedTrack.load(), 2);
    EXPECT_FALSE (m.auditionActive);
    EXPECT_EQ (machineOn (0), original);

    // Picks a row other than the earlier one, so the selection changes whether or not the list
    // kept its old row.
    m.soundList.selectRow (row == 0 ? 1 : 0);
    EXPECT_EQ (m.auditionTrack, 2);
    m.setSoundSource (ProjectManager::sourceMySounds);
    EXPECT_FALSE (m.auditionActive);
    EXPECT_FALSE (backupFile().exists());
}

TEST_F (ProjectPageTest, DestroyingTheEditorEndsTheAudition)
{
    auto& m = manager();
    const int original = machineOn (0);
    m.soundList.selectRow (factoryRowOtherThan (original));
    ASSERT_TRUE (m.auditionActive);
    // Copied before closeEditor, because backupFile reads its name through the editor.
    const auto backup = backupFile();
    ASSERT_TRUE (backup.existsAsFile());

    closeEditor();
    EXPECT_EQ (machineOn (0), original);
    EXPECT_FALSE (backup.exists());
    // The delayed hit finds the overlay gone and does nothing.
    runDelayed (1000);
    EXPECT_EQ (processor->padPreviewMask.load(), 0u);
}

TEST_F (ProjectPageTest, TwoInstancesAuditioningAtOnceKeepTheirOwnBackups)
{
    auto& m = manager();
    auto other = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    other->setServiceThreadEnabled (false);
    // A bare manager on its own processor, with no editor, stands for a second plugin instance in
    // the same process.
    ProjectManager second (*other);
    // Drops the second manager's delayed hits, so none is left pending.
    second.system.callAfter = [] (int, std::function<void()>) {};
    // Both write to the same sounds folder; equal names would make one instance overwrite or
    // delete the other's backup.
    ASSERT_NE (second.auditionBackupName(), m.auditionBackupName());

    const int original = machineOn (0);
    const int otherOriginal = other->trackMachine[0].load();
    const int row = factoryRowOtherThan (original);
    second.open();
    // The row was found in the first manager's FACTORY list, so the second must show the same
    // source for that index to mean the same sound.
    second.setSoundSource (ProjectManager::sourceFactory);
    m.soundList.selectRow (row);
    second.soundList.selectRow (row);
    ASSERT_TRUE (m.auditionActive);
    ASSERT_TRUE (second.auditionActive);

    // Only the first manager closes, so only its track is restored; the second keeps its audition
    // until its own close.
    m.close();
    EXPECT_EQ (machineOn (0), original);
    EXPECT_TRUE (second.auditionBackup.existsAsFile()) << "the other instance's backup stays";
    second.close();
    EXPECT_EQ (other->trackMachine[0].load(), otherOriginal);
    EXPECT_FALSE (second.auditionBackup.exists());
}

TEST_F (ProjectPageTest, SavesPatchesIntoMySounds)
{
    auto& m = manager();
    m.setSoundSource (ProjectManager::sourceMySounds);
    clickButton ("saveSound");
    EXPECT_TRUE (m.statusText.startsWith ("SAVED PATCH OF TRACK 1: ")) << m.statusText;
    EXPECT_EQ (m.mySounds.size(), 1);
    EXPECT_EQ (m.soundList.getSelectedRow(), 0);
    // Selecting the saved sound auditions it; close puts the track back.
    m.close();
    m.open();

    // An entry with its own sound goes into MY SOUNDS as it is.
    m.setSoundSource (ProjectManager::sourceFactory);
    {
        // With the guard up, selecting the row does not start an audition, so savePatch sees a
        // plain selected entry. The old value returns at the end of the block.
        const juce::ScopedValueSetter<bool> guard (m.selectionGuard, true);
        m.soundList.selectRow (0);
    }
    EXPECT_TRUE (m.savePatch());
    EXPECT_TRUE (m.statusText.startsWith ("ADDED TO MY SOUNDS: ")) << m.statusText;
    // One from the track's patch saved above and one from the factory entry just added.
    EXPECT_EQ (VeldoAudioProcessor::listMySounds().size(), 2);
}

TEST_F (ProjectPageTest, SoundSourcesAndTheirTexts)
{
    auto& m = manager();
    // Nothing in MY SOUNDS nor in PRESETS: the overlay opened on FACTORY.
    EXPECT_EQ (m.soundSource, ProjectManager::sourceFactory);
    // Goes away and back, so that the status text comes from a real change of source.
    m.setSoundSource (ProjectManager::sourceMySounds);
    m.setSoundSource (ProjectManager::sourceFactory);
    EXPECT_EQ (m.statusText, "SOUNDS: FACTORY -- ONE PER MACHINE");
    EXPECT_EQ (m.shownSounds.size(), veldo::machineCount());

    VeldoAudioProcessor::userFolder().createDirectory();
    // Two unreadable presets must be counted in the status line without stopping the rest from
    // being listed.
    VeldoAudioProcessor::userFolder().getChildFile ("bad1.xml").replaceWithText ("x");
    VeldoAudioProcessor::userFolder().getChildFile ("bad2.xml").replaceWithText ("y");
    m.forceFolderRead();
    m.syncPresetList();
    m.setSoundSource (ProjectManager::sourcePresets);
    EXPECT_TRUE (m.statusText.startsWith ("SOUNDS: PRESETS -- ")) << m.statusText;
    EXPECT_TRUE (m.statusText.endsWith (", 2 PRESET(S) SKIPPED")) << m.statusText;

    m.toggleSoundSort();
    EXPECT_EQ (m.statusText, "PRESETS SOUNDS: BY MACHINE");
    m.setSoundSource (ProjectManager::sourceMySounds);
    EXPECT_EQ (m.statusText, "SOUNDS: MY SOUNDS");
    // The sort is already by machine from the toggle above and must stay so here.
    m.toggleSoundSort();
    EXPECT_TRUE (m.soundsByMachine) << "BY PRESET does nothing outside PRESETS";
}

} // namespace
