// The SAMPLES page: the track rows' texts (machine, sample, length, rate,
// takes), loading by the chooser and by drops, CLEAR and REVEAL, the bank
// view, and that a sample given to an auditioning track ends the audition.

#include "ProjectManagerTestSupport.h"

#include "engine/SampleFileFixtures.h"

namespace
{
using namespace veldo::test;

// Checks the SAMPLES tab with WAV files generated into the samples folder, given to tracks or bank
// slots by drops or by the chooser. Set-up replaces the file chooser and the reveal call with
// recorders before the overlay is shown, so no system window opens. A recorded chooser request
// keeps its callback, and the test answers it when it likes, even after the editor is gone.
// Results are read from the row texts, the status line and the processor's sample files.
class SamplesPageTest : public ProjectManagerTest
{
protected:
    void SetUp() override
    {
        ProjectManagerTest::SetUp();
        auto& m = openManager();
        // Nothing is loaded at this point: the request waits until a test calls the stored
        // function with a file.
        m.system.chooseFile = [this] (const ProjectManager::FileRequest& request, std::function<void (const juce::File&)> result)
        { requests.push_back ({ request, std::move (result) }); };
        m.system.reveal = [this] (const juce::File& file)
        { revealed.add (file); };
        showManager();
        m.selectTab (ProjectManager::samplesTab);
    }

    juce::File wav (const juce::String& name, double rate = 48000.0)
    {
        const auto file = VeldoAudioProcessor::samplesFolder().getChildFile (name);
        // A quarter of the rate in frames lasts 0.25 s at either rate used: 12000 frames at 48000
        // Hz, 11025 at 44100 Hz.
        writeWav (file, sineWave ((int) rate / 4, 440.0, rate, 0.5f), rate);
        return file;
    }

    // Tracks count from 0 here but from 1 in the texts, so index 2 appears as track 3.
    juce::Point<int> rowCentre (int track) { return manager().trackRowAreas[(size_t) track].getCentre(); }

    std::vector<std::pair<ProjectManager::FileRequest, std::function<void (const juce::File&)>>> requests;
    juce::Array<juce::File> revealed;
};

TEST_F (SamplesPageTest, RowsShowRatesLengthsAndMachines)
{
    auto& m = manager();
    const auto a = wav ("kick48.wav", 48000.0), b = wav ("snare441.wav", 44100.0);
    m.filesDropped ({ a.getFullPathName() }, rowCentre (0).x, rowCentre (0).y);
    EXPECT_TRUE (m.statusText.isNotEmpty());
    m.filesDropped ({ b.getFullPathName() }, rowCentre (1).x, rowCentre (1).y);

    auto texts = m.trackSampleTexts (0);
    EXPECT_EQ (texts[0], "kick48");
    EXPECT_EQ (texts[1], "0.25 s");
    EXPECT_EQ (texts[2], "48k");
    texts = m.trackSampleTexts (1);
    EXPECT_EQ (texts[2], "44.1k");
    // A drop also selects the track it lands on, here the last one used.
    EXPECT_EQ (processor->selectedTrack.load(), 1);

    // A track on a machine that plays no sample.
    EXPECT_EQ (m.trackSampleTexts (5)[0], "not a ROM machine");
    EXPECT_EQ (m.trackSampleTexts (5)[1], "");
    // The recorder names its source and destination.
    processor->setTrackMachine (6, machineIndex ("rm_rec"));
    EXPECT_TRUE (m.trackSampleTexts (6)[0].startsWith ("recorder: ")) << m.trackSampleTexts (6)[0];

    // Rates are shown in thousands with one decimal, dropped when whole: 22050 is 22.05 and rounds
    // to 22.1k, while 96000 gives 96k.
    EXPECT_EQ (ProjectManager::rateText (22050.0), "22.1k");
    EXPECT_EQ (ProjectManager::rateText (96000.0), "96k");
    writeSnapshot (snapshotOf (*editor), "project-manager-samples.png");
}

TEST_F (SamplesPageTest, DropsUseTheFirstAudioFileOnTheRowUnderThePoint)
{
    auto& m = manager();
    const auto text = VeldoAudioProcessor::samplesFolder().getChildFile ("notes.txt");
    text.replaceWithText ("x");
    const auto first = wav ("first.wav"), second = wav ("second.wav");

    // One audio file among the dragged ones is enough to accept the drag.
    EXPECT_TRUE (m.isInterestedInFileDrag ({ text.getFullPathName(), first.getFullPathName() }));
    EXPECT_FALSE (m.isInterestedInFileDrag ({ text.getFullPathName() }));

    // Between the table and the detail panel: no row.
    const auto gap = juce::Point<int> (m.samplesTableArea.getRight() + 8, rowCentre (3).y);
    m.filesDropped ({ first.getFullPathName() }, gap.x, gap.y);
    EXPECT_EQ (m.statusText, "DROP THE FILE ON A TRACK ROW");
    EXPECT_EQ (processor->trackSampleFile (3), juce::File());

    // The text file comes first and is skipped; of the two audio files the earlier one wins.
    m.filesDropped ({ text.getFullPathName(), first.getFullPathName(), second.getFullPathName() }, rowCentre (3).x, rowCentre (3).y);
    EXPECT_EQ (processor->trackSampleFile (3), first);
    EXPECT_EQ (processor->selectedTrack.load(), 3);

    // Only text: nothing happens, nothing is said.
    m.setStatus ({});
    m.filesDropped ({ text.getFullPathName() }, rowCentre (4).x, rowCentre (4).y);
    EXPECT_TRUE (m.statusText.isEmpty());

    // On another tab the overlay wants no drop (the panel takes it).
    m.selectTab (ProjectManager::projectTab);
    EXPECT_FALSE (m.isInterestedInFileDrag ({ first.getFullPathName() }));
}

TEST_F (SamplesPageTest, ChooserClearAndReveal)
{
    auto& m = manager();
    clickAt (rowCentre (2));
    EXPECT_EQ (processor->selectedTrack.load(), 2);

    clickButton ("smpReveal");
    EXPECT_EQ (m.statusText, "TRACK 3: NO FILE TO SHOW");

    clickButton ("loadSample");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].first.title, "WAV for track 3");
    EXPECT_EQ (requests[0].first.patterns, "*.wav;*.aif;*.aiff;*.flac");
    const auto file = wav ("hat.wav");
    // Answers the chooser as a user would, which is what loads the sample into track index 2.
    requests[0].second (file);
    EXPECT_EQ (processor->trackSampleFile (2), file);
    EXPECT_EQ (m.statusText, processor->sampleStatus);

    clickButton ("smpReveal");
    EXPECT_EQ (m.statusText, "REVEALED: hat.wav");
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], file);

    clickButton ("clearSample");
    EXPECT_EQ (m.statusText, "TRACK 3: NO SAMPLE");
    EXPECT_EQ (processor->trackSampleFile (2), juce::File());

    // A chooser that answers after the overlay is gone does nothing.
    clickButton ("loadSample");
    // The callback is taken out before the editor closes and called afterwards, so it must notice
    // that the overlay no longer exists. The track was cleared above, so an empty sample file
    // means the late answer loaded nothing.
    auto late = std::move (requests.back().second);
    closeEditor();
    late (file);
    EXPECT_EQ (processor->trackSampleFile (2), juce::File());
}

TEST_F (SamplesPageTest, TakesStepAndShowTheirPlace)
{
    auto& m = manager();
    for (int n = 1; n <= 3; ++n)
        writeWav (processor->takesFolder().getChildFile ("TAKE-01-" + juce::String (n) + ".wav"), sineWave (4800, 220.0, 48000.0, 0.5f));
    ASSERT_EQ (processor->takeFilesForTrack (0).size(), 3);
    // No take is in use yet, so the cell gives the count only; once one is loaded it shows its
    // place between arrows.
    EXPECT_EQ (m.trackSampleTexts (0)[3], "3 takes");

    // With no take in use, a step forward lands on the last one, 3 of 3, and smpPrev then goes to
    // 2 of 3.
    EXPECT_TRUE (m.stepTake (1));
    EXPECT_TRUE (m.statusText.startsWith ("TRACK 01: ")) << m.statusText;
    EXPECT_EQ (m.trackSampleTexts (0)[3], "< 3/3 >");
    clickButton ("smpPrev");
    EXPECT_EQ (m.trackSampleTexts (0)[3], "< 2/3 >");

    clickButton ("smpBank");
    EXPECT_TRUE (m.bankView);
    EXPECT_EQ (m.findButton ("smpBank")->label, "TRACKS");
    // The bank view has no track to step for, so the call is refused with a hint.
    EXPECT_FALSE (m.stepTake (1));
    EXPECT_EQ (m.statusText, "TAKES BELONG TO TRACKS: PRESS TRACKS");
    writeSnapshot (snapshotOf (*editor), "project-manager-bank.png");
    clickButton ("smpBank");
    EXPECT_EQ (m.findButton ("smpBank")->label, "BANK");
}

TEST_F (SamplesPageTest, TheBankViewLoadsDropsAndClearsSlots)
{
    auto& m = manager();
    clickButton ("smpBank");
    const auto file = wav ("tom.wav");
    const auto slot = m.bankRowAreas[30].getCentre();
    m.filesDropped ({ file.getFullPathName() }, slot.x, slot.y);
    EXPECT_EQ (m.selectedBankSlot, 30);
    EXPECT_EQ (processor->bankSampleFile (30), file);
    EXPECT_TRUE (m.statusText.startsWith ("BANK 31: tom")) << m.statusText;

    // The detail panel lies outside the bank rows, so the drop has no slot to go to, even though
    // slot 30 is still selected.
    m.filesDropped ({ file.getFullPathName() }, m.samplesDetailArea.getCentreX(), m.samplesDetailArea.getCentreY());
    EXPECT_EQ (m.statusText, "DROP THE FILE ON A BANK ROW");

    clickAt (m.bankRowAreas[2].getCentre());
    EXPECT_EQ (m.selectedBankSlot, 2);
    clickButton ("loadSample");
    ASSERT_FALSE (requests.empty());
    EXPECT_EQ (requests.back().first.title, "WAV for bank slot 3");
    // The chooser request for slot 2 was never answered, so the slot is still empty and there is
    // nothing to reveal.
    clickButton ("smpReveal");
    EXPECT_EQ (m.statusText, "BANK 3: NO FILE TO SHOW");
    clickAt (m.bankRowAreas[30].getCentre());
    clickButton ("clearSample");
    EXPECT_EQ (m.statusText, "BANK 31: EMPTY");
}

TEST_F (SamplesPageTest, ASampleGivenToTheAuditioningTrackEndsTheAuditionFirst)
{
    auto& m = manager();
    m.selectTab (ProjectManager::projectTab);
    m.setSoundSource (ProjectManager::sourceMySounds);
    m.setSoundSource (ProjectManager::sourceFactory);
    int row = 0;
    // The bound is tested before the row is read. The loop looks for a sound whose machine differs
    // from the one on track 0.
    while (row < m.shownSounds.size() && m.shownSounds.getReference (row).machine == processor->trackMachine[0].load())
        ++row;
    m.soundList.selectRow (row);
    ASSERT_TRUE (m.auditionActive);

    m.selectTab (ProjectManager::samplesTab);
    const auto file = wav ("keep.wav");
    // The audition has to end before the sample is set; if its backup were still pending, the
    // close below would put the old sound back over the new sample.
    m.filesDropped ({ file.getFullPathName() }, rowCentre (0).x, rowCentre (0).y);
    EXPECT_FALSE (m.auditionActive);
    m.close();
    EXPECT_EQ (processor->trackSampleFile (0), file) << "closing does not undo the new sample";
    // The dropped sample leaves the track on the rm_play machine, and closing keeps it there.
    EXPECT_EQ (processor->trackMachine[0].load(), machineIndex ("rm_play"));
}

} // namespace
