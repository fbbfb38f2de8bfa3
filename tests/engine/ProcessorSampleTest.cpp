// The processor's track and bank sample slots: loading with its texts, the
// fallback on failure, sharing, the state's "samples" and "bank" parts, and
// the hand-over of the samples to newly built voices.

#include "SampleFileFixtures.h"
#include "support/TempHome.h"

#include <chrono>
#include <thread>

using namespace veldo;
using namespace veldo::test;

namespace
{

// Each test starts with a prepared rig, so blocks can be rendered at once. Changes go in through
// p(), and service passes run only where a test calls for them, which lets a test look at a
// rebuild request before and after it is served.
class ProcessorSamples : public ProcessorRigTest
{
protected:
    // The base part runs first because the rig is used straight after it.
    void SetUp() override
    {
        ProcessorRigTest::SetUp();
        rig->prepare();
        folder = VeldoAudioProcessor::samplesFolder();
    }

    /** Lets the track's new pair in and the previous hit fade away. */
    void settle()
    {
        // The order matters: the service pass builds the requested pair, and the long render then
        // gives the blocks in which it can take over and the last hit can die away. Tests also
        // call this after a measurement, so that one hit's tone is not measured again in the next.
        p().serviceMachinesNow();
        rig->render (48000);
    }

    // Files below this folder get a "rel" entry in the state beside their full path, and a lost
    // file is searched for here by its name.
    juce::File folder;
};

juce::ValueTree samplesPart (VeldoAudioProcessor& p)
{
    // The result is an invalid tree when the state has no such part, so callers check isValid()
    // where that can happen.
    return p.parameterTree.state.getChildWithName ("samples");
}

} // namespace

//==============================================================================
TEST_F (ProcessorSamples, TrackSampleLoadsWithItsTextAndFailuresKeepTheFileButPlayTheFallback)
{
    // The note in the name matches the root note expected below: C3 is 48 when 60 is called C4.
    const auto kick = folder.getChildFile ("Kick C3.wav");
    writeTone (kick, 1000.0);

    // 16 and -1 lie just outside the track indices 0..15. Both are refused before any text is
    // written, so the status is still empty afterwards.
    EXPECT_FALSE (p().assignTrackSample (16, kick, true));
    EXPECT_FALSE (p().assignTrackSample (-1, kick, true));
    EXPECT_TRUE (p().sampleStatus.isEmpty());

    ASSERT_TRUE (p().assignTrackSample (2, kick, true));
    // Texts count tracks from 1, so index 2 reads as TRACK 3.
    EXPECT_EQ (p().sampleStatus, "TRACK 3: Kick C3  0.50 s");
    ASSERT_NE (p().trackSampleData (2), nullptr);
    EXPECT_EQ (p().trackSampleData (2)->rootNote, 48);
    EXPECT_EQ (p().trackSampleFile (2), kick);
    EXPECT_EQ (p().trackMachine[2].load(), machineIndex ("rm_play")) << "switched to the sample player";
    setSamplerParams (*rig, 2);
    EXPECT_EQ (p().trackSampleStatus (2), "Kick C3");
    settle();
    // Both frequencies are measured: the sample's tone has to be there and the fallback's blip has
    // to be absent, so a voice that mixed the two would fail.
    EXPECT_GT (hitMagnitude (*rig, 2, 1000.0), heard);
    EXPECT_LT (hitMagnitude (*rig, 2, blipHz), unheard);
    settle();

    // A missing file: the text names it and the track; the slot keeps its
    // file (shown as missing) and the voice plays its fallback blip.
    EXPECT_FALSE (p().assignTrackSample (2, folder.getChildFile ("gone.wav"), true));
    EXPECT_EQ (p().sampleStatus, "MISSING FILE gone.wav (TRACK 3 PLAYS ITS FALLBACK)");
    EXPECT_EQ (p().trackSampleFile (2), kick);
    // kick.wav itself is still on disk. MISSING describes a slot that has a file but no loaded
    // data, which is the state a failed load leaves behind.
    EXPECT_EQ (p().trackSampleData (2), nullptr);
    EXPECT_EQ (p().trackSampleStatus (2), "MISSING");
    // The request is what brings the change to the voices. Until a service pass has built a new
    // pair, the track would go on playing the old sample.
    EXPECT_TRUE (p().rebuildPair[2].load());
    settle();
    EXPECT_GT (hitMagnitude (*rig, 2, blipHz), heard);
    EXPECT_LT (hitMagnitude (*rig, 2, 1000.0), unheard);

    const auto garbage = folder.getChildFile ("noise.wav");
    // This file exists but holds plain text, so the load gets past the missing-file case and fails
    // at decoding, which has its own text.
    ASSERT_TRUE (garbage.replaceWithText ("not a sound"));
    EXPECT_FALSE (p().assignTrackSample (2, garbage, false));
    EXPECT_EQ (p().sampleStatus, "UNREADABLE noise.wav (TRACK 3 PLAYS ITS FALLBACK)");

    // Clearing drops the file as well, which is why the slot now says NO SAMPLE and not MISSING.
    p().clearTrackSample (2);
    EXPECT_EQ (p().sampleStatus, "TRACK 3: NO SAMPLE");
    EXPECT_EQ (p().trackSampleFile (2), juce::File());
    EXPECT_EQ (p().trackSampleStatus (2), "NO SAMPLE");

    // Without the switch a track keeps its machine and shows no sample text.
    const int before = p().trackMachine[5].load();
    // If the track already had a sample player, the empty text expected below would prove nothing
    // about tracks without one.
    ASSERT_FALSE (isSamplePlayerMachine (before));
    ASSERT_TRUE (p().assignTrackSample (5, kick, false));
    EXPECT_EQ (p().trackMachine[5].load(), before);
    EXPECT_EQ (p().trackSampleStatus (5), "");
}

TEST_F (ProcessorSamples, TracksShareOneDecodedSampleUntilTheFileChanges)
{
    const auto loop = folder.getChildFile ("loop.wav");
    writeTone (loop, 500.0);
    ASSERT_TRUE (p().assignTrackSample (0, loop, false));
    ASSERT_TRUE (p().assignTrackSample (1, loop, false));
    // These compare pointers, not contents: both tracks hold the same decoded sample, and the
    // lookup by file returns that one too.
    EXPECT_EQ (p().trackSampleData (0), p().trackSampleData (1));
    EXPECT_EQ (p().findLoadedSample (loop), p().trackSampleData (0));

    // The bank shares it too.
    ASSERT_TRUE (p().assignBankSample (0, loop));
    EXPECT_EQ (p().bankSampleData (0), p().trackSampleData (0));

    // A rewritten file is read again.
    writeWav (loop, sineWave (4800, 500.0, 48000.0, 0.5f));
    // The rewrite may come so soon after the first write that both get the same time stamp. Moving
    // the time five seconds ahead makes the change visible for certain.
    ASSERT_TRUE (loop.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));
    // The old data is still held by the slots, yet the lookup no longer offers it, because it does
    // not match the file on disk any more.
    EXPECT_EQ (p().findLoadedSample (loop), nullptr);
    ASSERT_TRUE (p().assignTrackSample (2, loop, false));
    // The new length tells the fresh data from the old: 4800 samples at 48000 Hz are 0.10 s, the
    // time shown in the status.
    EXPECT_EQ (p().trackSampleData (2)->samples.size(), 4800u);
    EXPECT_EQ (p().sampleStatus, "TRACK 3: loop  0.10 s");
}

TEST_F (ProcessorSamples, BankSlotsLoadClearAndFeedTheBankPlayer)
{
    const auto tone = folder.getChildFile ("Bells/tone.wav");
    writeTone (tone, 1000.0);
    constexpr int bankTrack = 1;
    p().setTrackMachine (bankTrack, machineIndex ("rm_bank"));
    setSamplerParams (*rig, bankTrack);
    // This pass serves the request left by the machine change, so the flag checked further down
    // can only come from the bank assignment.
    p().serviceMachinesNow();

    // The bank has slots 0..47, so 48 is the first index refused.
    EXPECT_FALSE (p().assignBankSample (48, tone));
    ASSERT_TRUE (p().assignBankSample (6, tone));
    EXPECT_EQ (p().sampleStatus, "BANK 07: tone  0.50 s");
    EXPECT_TRUE (p().rebuildPair[bankTrack].load()) << "bank players receive the bank again";
    // Track 0 was not made a bank player, so a change in the bank asks for no rebuild there.
    EXPECT_FALSE (p().rebuildPair[0].load());

    EXPECT_FALSE (p().assignBankSample (6, folder.getChildFile ("lost.wav")));
    EXPECT_EQ (p().sampleStatus, "MISSING FILE lost.wav (BANK 7)");
    // Here the bank differs from a track slot: a failed track load drops the loaded data, while a
    // bank slot keeps both its file and its data.
    EXPECT_EQ (p().bankSampleFile (6), tone) << "a failure leaves the slot as it was";
    EXPECT_NE (p().bankSampleData (6), nullptr);

    p().clearBankSample (4);
    EXPECT_EQ (p().sampleStatus, "BANK 05: EMPTY");

    // "slot" (p4) picks the bank slot: 0 is slot 01, 1 is slot 48.
    const struct
    {
        // The parameter runs from 0 to 1 over 47 steps, so 6/47 gives 6, which the text shows as
        // 07.
        float p4;
        int slot;
        const char* status;
    } cases[] = {
        { 0.0f, 0, "01 EMPTY" },
        { 4.0f / 47.0f, 4, "05 EMPTY" },
        { 6.0f / 47.0f, 6, "07 tone" },
        { 1.0f, 47, "48 EMPTY" },
    };
    for (const auto& c : cases)
    {
        rig->trackParam (bankTrack, "p4", c.p4);
        EXPECT_EQ (p().bankSlotForTrack (bankTrack), c.slot) << c.p4;
        EXPECT_EQ (p().trackSampleStatus (bankTrack), c.status) << c.p4;
    }
    // A track whose machine does not play the bank has no bank slot, reported as -1.
    EXPECT_EQ (p().bankSlotForTrack (0), -1);

    rig->trackParam (bankTrack, "p4", 6.0f / 47.0f);
    // For a bank player the sample comes from the slot that p4 selects, not from the track's own
    // slot.
    EXPECT_EQ (p().sampleForTrack (bankTrack), p().bankSampleData (6));
    settle();
    EXPECT_GT (hitMagnitude (*rig, bankTrack, 1000.0), heard);
    // The hit has to fade before the slot is cleared, and the pass after the clearing then builds
    // a pair without the sample. The last hit therefore contains nothing but the fallback.
    settle();
    p().clearBankSample (6);
    settle();
    EXPECT_GT (hitMagnitude (*rig, bankTrack, blipHz), heard);
}

//==============================================================================
TEST_F (ProcessorSamples, StateNamesEveryFileWithRelativePathsInsideTheSampleFolder)
{
    // With nothing loaded, the part still lists all sixteen tracks with empty names. A restore
    // relies on such entries to empty slots that hold a file.
    p().writeTrackSamplesToState();
    auto samples = samplesPart (p());
    ASSERT_TRUE (samples.isValid());
    EXPECT_EQ (samples.getNumProperties(), 16) << "file0..file15, no rel";
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ (samples.getProperty ("file" + juce::String (t)).toString(), "") << t;
    EXPECT_FALSE (p().parameterTree.state.getChildWithName ("bank").isValid());

    const auto kick = folder.getChildFile ("Drums/kick.wav");
    const auto snare = home.getChildFile ("elsewhere/snare.wav");
    writeTone (kick, 1000.0);
    writeTone (snare, 700.0);
    // Each assignment updates the state by itself; the write function is not called again in this
    // test.
    ASSERT_TRUE (p().assignTrackSample (1, kick, false));
    ASSERT_TRUE (p().assignTrackSample (4, snare, false));
    ASSERT_TRUE (p().assignBankSample (2, kick));

    // The part is fetched afresh, so the checks hold whether a write changes the old child or
    // replaces it.
    samples = samplesPart (p());
    // The relative path uses the platform's own separator, so the expected text is put together
    // the same way.
    const auto rel = "Drums" + juce::File::getSeparatorString() + "kick.wav";
    EXPECT_EQ (samples.getProperty ("file1").toString(), kick.getFullPathName());
    EXPECT_EQ (samples.getProperty ("rel1").toString(), rel);
    EXPECT_EQ (samples.getProperty ("file4").toString(), snare.getFullPathName());
    EXPECT_FALSE (samples.hasProperty ("rel4"));

    auto bank = p().parameterTree.state.getChildWithName ("bank");
    ASSERT_TRUE (bank.isValid());
    // Unlike the track part, the bank part lists only used slots: one file inside the sample
    // folder gives one "file" and one "rel" property.
    EXPECT_EQ (bank.getNumProperties(), 2);
    EXPECT_EQ (bank.getProperty ("file2").toString(), kick.getFullPathName());
    EXPECT_EQ (bank.getProperty ("rel2").toString(), rel);

    // A track moved out of the folder loses its rel; an empty bank its part.
    ASSERT_TRUE (p().assignTrackSample (1, snare, false));
    EXPECT_FALSE (samplesPart (p()).hasProperty ("rel1"));
    p().clearBankSample (2);
    EXPECT_FALSE (p().parameterTree.state.getChildWithName ("bank").isValid());
}

TEST_F (ProcessorSamples, RestoringFindsFilesByPathRelativePathOrNameAndKeepsMissingOnes)
{
    const auto kick = folder.getChildFile ("Drums/kick.wav");
    const auto hat = folder.getChildFile ("hat.wav");
    writeTone (kick, 1000.0);
    writeTone (hat, 2000.0);
    const auto rel = "Drums" + juce::File::getSeparatorString() + "kick.wav";
    // The full path does not exist here, so a slot can only be filled through the relative path or
    // the file name.
    const juce::String otherComputer = "/home/someone/Music/Talvex Audio/VELDO/Samples/Drums/kick.wav";

    // Plays the part of a loaded document: it rewrites the "samples" part by hand and then has the
    // processor read it. Tracks not listed get an empty name, and an empty third value leaves out
    // "rel".
    const auto restore = [this] (std::initializer_list<std::tuple<int, juce::String, juce::String>> refs)
    {
        auto samples = p().parameterTree.state.getOrCreateChildWithName ("samples", nullptr);
        // Without this, a "rel" from an earlier call would remain and could find a file that the
        // case means to be lost.
        samples.removeAllProperties (nullptr);
        for (int t = 0; t < 16; ++t)
            samples.setProperty ("file" + juce::String (t), "", nullptr);
        for (const auto& [t, path, r] : refs)
        {
            samples.setProperty ("file" + juce::String (t), path, nullptr);
            if (r.isNotEmpty())
                samples.setProperty ("rel" + juce::String (t), r, nullptr);
        }
        // A marker text shows whether the read reported anything; it survives only if no status
        // was written.
        p().sampleStatus = "untouched";
        p().readTrackSamplesFromState();
    };

    // Another account: the full path is gone, the relative path is here.
    restore ({ { 1, otherComputer, rel }, { 3, hat.getFullPathName(), "hat.wav" } });
    EXPECT_EQ (p().trackSampleFile (1), kick);
    EXPECT_EQ (p().trackSampleFile (3), hat);
    ASSERT_NE (p().trackSampleData (1), nullptr);
    EXPECT_NE (p().sampleStatus, "untouched");
    EXPECT_EQ (samplesPart (p()).getProperty ("file1").toString(), kick.getFullPathName()) << "the state follows the slots";

    // The same files again: nothing is read and nothing rebuilt.
    p().serviceMachinesNow();
    // The service pass before this has served the first restore's requests, so a flag set later
    // would come from the second one. The same pointer afterwards shows that the file was not
    // decoded again.
    const auto kept = p().trackSampleData (1);
    restore ({ { 1, kick.getFullPathName(), rel }, { 3, hat.getFullPathName(), "hat.wav" } });
    EXPECT_EQ (p().sampleStatus, "untouched");
    EXPECT_EQ (p().trackSampleData (1), kept);
    EXPECT_FALSE (p().rebuildPair[1].load());

    // The file moved inside the sample folder: found by name, reported once
    // for every track concerned; a reference found nowhere stays as missing.
    const auto moved = folder.getChildFile ("Old/kick.wav");
    // The target folder has to exist before the move. Once the file is there, the old relative
    // path fails too, which leaves the search by name.
    ASSERT_TRUE (moved.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (kick.moveFileTo (moved));
    const juce::String nowhere = "/nowhere/ride.wav";
    restore ({ { 1, otherComputer, rel }, { 6, otherComputer, "" }, { 9, nowhere, "" } });
    // Indices 1 and 6 read as tracks 2 and 7. Index 9 was not found, so it is not in the list.
    EXPECT_EQ (p().sampleStatus, "FOUND BY NAME IN SAMPLES: TRACK 2 7");
    EXPECT_EQ (p().trackSampleFile (1), moved);
    EXPECT_EQ (p().trackSampleFile (6), moved);
    EXPECT_EQ (p().trackSampleFile (9), juce::File (nowhere));
    EXPECT_EQ (p().trackSampleData (9), nullptr);
    EXPECT_EQ (samplesPart (p()).getProperty ("file9").toString(), nowhere) << "the next save keeps the reference";

    // An empty reference empties a slot that had a file.
    EXPECT_EQ (p().trackSampleFile (3), juce::File());
}

TEST_F (ProcessorSamples, BankIsRestoredFromItsPartWithoutStatusText)
{
    const auto tone = folder.getChildFile ("tone.wav");
    writeTone (tone, 1000.0);
    auto bank = p().parameterTree.state.getOrCreateChildWithName ("bank", nullptr);
    // The full path leads nowhere, so slot 0 depends on its "rel", while slot 5 has none and stays
    // missing.
    bank.setProperty ("file0", "/elsewhere/Samples/tone.wav", nullptr);
    bank.setProperty ("rel0", "tone.wav", nullptr);
    bank.setProperty ("file5", "/nowhere/gone.wav", nullptr);

    constexpr int bankTrack = 2;
    p().setTrackMachine (bankTrack, machineIndex ("rm_bank"));
    // Serves the request from the machine change, so the flag seen after the read belongs to the
    // bank.
    p().serviceMachinesNow();
    p().sampleStatus = "untouched";

    p().readBankFromState();
    EXPECT_EQ (p().bankSampleFile (0), tone);
    EXPECT_NE (p().bankSampleData (0), nullptr);
    EXPECT_EQ (p().bankSampleFile (5), juce::File ("/nowhere/gone.wav"));
    EXPECT_EQ (p().bankSampleData (5), nullptr);
    EXPECT_EQ (p().sampleStatus, "untouched");
    EXPECT_TRUE (p().rebuildPair[bankTrack].load());

    rig->trackParam (bankTrack, "p4", 5.0f / 47.0f);
    // Slot 5 keeps its file name without data and therefore says MISSING, where an unused slot
    // would say EMPTY.
    EXPECT_EQ (p().trackSampleStatus (bankTrack), "06 MISSING");

    // Read again unchanged: the loaded slot keeps its data.
    const auto kept = p().bankSampleData (0);
    p().readBankFromState();
    EXPECT_EQ (p().bankSampleData (0), kept);

    // Without the part every slot empties.
    p().parameterTree.state.removeChild (bank, nullptr);
    p().readBankFromState();
    EXPECT_EQ (p().bankSampleFile (0), juce::File());
    EXPECT_EQ (p().bankSampleFile (5), juce::File());
}

//==============================================================================
TEST (ProcessorSampleHandOver, SamplesReachVoicesBuiltOnTheServiceThreadWhileTheSlotsChange)
{
    // Here the pairs are built on the real service thread, not by calls from the test, so building
    // and slot changes can overlap.
    ProcessorRig rig (48000.0, 256, ServiceWork::serviceThread);
    auto& p = *rig.processor;
    const auto low = VeldoAudioProcessor::samplesFolder().getChildFile ("low.wav");
    const auto high = VeldoAudioProcessor::samplesFolder().getChildFile ("high.wav");
    writeTone (low, 500.0);
    writeTone (high, 1000.0);

    p.setTrackMachine (0, machineIndex ("rm_play"));
    p.setTrackMachine (1, machineIndex ("rm_wave"));
    p.setTrackMachine (2, machineIndex ("rm_bank"));
    for (const int track : { 0, 1, 2 })
        setSamplerParams (rig, track);
    rig.prepare();
    // Without the thread nobody would serve the requests, and the wait below would run to its
    // deadline.
    ASSERT_TRUE (p.isServiceThreadRunning());

    // The service thread rebuilds the players while the slots keep changing
    // and blocks keep running: every hand-over copies a consistent slot.
    for (int i = 0; i < 20; ++i)
    {
        // Even rounds use low and odd rounds high, so the last round, 19, leaves high in the
        // slots.
        const auto& file = (i % 2) == 0 ? low : high;
        ASSERT_TRUE (p.assignTrackSample (0, file, false));
        ASSERT_TRUE (p.assignTrackSample (1, file, false));
        ASSERT_TRUE (p.assignBankSample (0, file));
        // Notes 36 to 38 hit tracks 0 to 2 in turn, so voices are sounding while their samples are
        // exchanged.
        rig.render (256, { { 0, noteOn (36 + (i % 3), 100) } });
    }

    // The wait goes on rendering so that finished pairs can be taken over. The ten-second limit
    // turns a request that is never served into a failed assertion instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while ((p.rebuildPair[0].load() || p.rebuildPair[1].load() || p.rebuildPair[2].load()) && std::chrono::steady_clock::now() < deadline)
    {
        rig.render (256);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_FALSE (p.rebuildPair[0].load() || p.rebuildPair[1].load() || p.rebuildPair[2].load());
    rig.render (48000);

    // The last assignment (high) is what the sample player and the bank player play.
    for (const int track : { 0, 2 })
    {
        // The note comes at sample 256 and is heard after the latency. The window of 2400 samples
        // is 50 ms, which holds 25 whole periods of 500 Hz and 50 of 1000 Hz, so one tone hardly
        // shows up in the other's measurement.
        const int start = 256 + p.getLatencySamples();
        const auto out = rig.render (start + 2400 + 256, { { 256, noteOn (36 + track, 127) } });
        EXPECT_GT (magnitudeAt (out[0], rig.sampleRate, 1000.0, start, start + 2400), heard) << track;
        EXPECT_LT (magnitudeAt (out[0], rig.sampleRate, 500.0, start, start + 2400), unheard) << track;
        rig.render (48000);
    }
}

TEST (ProcessorSampleHandOver, ASampleChangedWhileAPairIsConfiguredIsHandedOverByTheNextPass)
{
    // Guards the rebuild request against being cleared after a build that
    // copied the slot before the change.
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.prepare();
    rig.render (256);

    // As assignTrackSample does on the message thread during the first build.
    int builds = 0;
    // Only builds of track 0 are counted, since the second condition is not evaluated for other
    // tracks. The request is raised again during the first of them and not later, or the passes
    // would never come to rest.
    const auto changeDuringBuild = [&p, &builds] (int track, MachinePair&)
    {
        if (track == 0 && builds++ == 0)
            p.rebuildPair[0].store (true);
    };
    p.voiceEngine.setConfigureCallback (changeDuringBuild);
    p.rebuildPair[0].store (true);
    p.serviceMachinesNow();
    EXPECT_EQ (builds, 1);
    // The flag survives because the pass clears the request before it builds. Cleared afterwards,
    // the request made during the build would be lost and the voice would keep the older sample.
    EXPECT_TRUE (p.rebuildPair[0].load());

    // A block runs between the two passes, giving the audio side the chance to take the first
    // pair.
    rig.render (256);
    p.serviceMachinesNow();
    EXPECT_EQ (builds, 2);
    EXPECT_FALSE (p.rebuildPair[0].load());
}

TEST_F (ProcessorSamples, TheHostStateBlockCarriesTheTrackAndBankSamples)
{
    const auto kick = folder.getChildFile ("Drums/kick.wav");
    writeTone (kick, 1000.0);
    ASSERT_TRUE (p().assignTrackSample (3, kick, true));
    ASSERT_TRUE (p().assignBankSample (9, kick));
    juce::MemoryBlock block;
    p().getStateInformation (block);

    ProcessorRig other;
    other.prepare();
    other.processor->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (other.processor->trackSampleFile (3), kick);
    ASSERT_NE (other.processor->trackSampleData (3), nullptr);
    // Contents are compared here, since two processors need not share one decoded sample.
    EXPECT_EQ (other.processor->trackSampleData (3)->samples, p().trackSampleData (3)->samples);
    EXPECT_EQ (other.processor->bankSampleFile (9), kick);
    EXPECT_NE (other.processor->bankSampleData (9), nullptr);
    // The name also shows that the machine was restored: a track without a sample player would
    // give an empty text.
    EXPECT_EQ (other.processor->trackSampleStatus (3), "kick");
}
