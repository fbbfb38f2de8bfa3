/*
 * These tests drive the complete 16-track engine with probe machines that log their triggers and
 * renders, so that both the sound and the calls behind it can be checked. Typically the rig
 * installs a pair of voices on a track, sets parameters, and renders a list of hits given as
 * sample position and track, with separate track outputs on request. A machine change passes
 * through pending, current, fading and retired, and needs the adopt and free calls in between.
 * Most tests run on one thread; one hands machines over between two threads while audio renders.
 */
#include "VoiceEngineTestRig.h"

#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace veldo;
using namespace veldo::test;

namespace
{
constexpr ProbeMachine::Options sine { ProbeKind::sine };
} // namespace

//==============================================================================
TEST (VoiceEngine, SecondMachineChangeWaitsUntilTheFirstHasCompleted)
{
    EngineRig rig;
    auto& engine = rig.engine;
    auto& track = engine.getTrack (3);
    // Read after the rig exists, so the final count shows just what this test added: two probes,
    // one per voice of the current pair.
    const int before = liveProbes.load();

    // Silent track: the old pair goes straight to the retired slot.
    ASSERT_TRUE (engine.setTrackPair (3, makeProbePair (sine)));
    EXPECT_TRUE (track.hasPendingPair());
    EXPECT_FALSE (engine.setTrackMachine (3, 1)) << "refused while a pair is pending";
    // Adopting makes the pending pair current and moves the old one out. The track takes no
    // further change until freeRetiredPairs has emptied the retired slot.
    engine.adoptPendingPairs();
    EXPECT_TRUE (track.hasRetiredPair());
    EXPECT_FALSE (track.hasFadingPair());
    EXPECT_EQ (track.getMachineIndex(), machineIndexForId ("ut_sine"));
    EXPECT_FALSE (engine.setTrackMachine (3, 1)) << "refused while a pair is retired";
    engine.freeRetiredPairs();
    EXPECT_TRUE (track.canAcceptPair());

    // Sounding track: the old sound fades over 1 ms while the new pair starts silent.
    rig.set (3, "p1", probePitchFor (1000.0f));
    // Two seconds of sound, so that the voice is still ringing when the next pair arrives after
    // 1024 samples.
    rig.set (3, "p2", probeLengthFor (2.0f));
    rig.run (1024, 256, { { 0, 3 } });
    ASSERT_TRUE (engine.setTrackPair (3, makeProbePair (sine)));
    engine.adoptPendingPairs();
    EXPECT_TRUE (track.hasFadingPair());
    // The refused pair has to be destroyed as well, or the live count at the end would be two too
    // high.
    EXPECT_FALSE (engine.setTrackPair (3, makeProbePair (sine))) << "refused while a pair fades";

    const auto r = rig.run (512, 256);
    const int latency = engine.getLatencySamples();
    EXPECT_GT (peak (r.left, 0, latency + 20), 0.05f);
    // The old sound still inside the chain comes out for one latency before the fade shows, so the
    // latency is subtracted. What remains should be about 48 samples; the margin covers a tail
    // that drops below the threshold a little early or late.
    const int lastSound = lastAbove (r.left, 1.0e-3f);
    EXPECT_NEAR (lastSound - latency, 48, 12) << "a 1 ms fade at 48 kHz";
    EXPECT_FALSE (track.hasFadingPair());
    // The end of the fade, reached while rendering, only retires the old pair. It still takes the
    // free call to release it and open the track again.
    EXPECT_TRUE (track.hasRetiredPair());
    engine.freeRetiredPairs();
    EXPECT_TRUE (track.canAcceptPair());
    EXPECT_EQ (liveProbes.load(), before + 2) << "only the current pair lives";
}

TEST (VoiceEngine, MachineChangesWhileRenderingLeakNothing)
{
    {
        // The inner scope destroys the rig before the live probes are counted, so pairs that are
        // still current, pending or retired at the end must be freed by the engine itself.
        EngineRig rig (48000.0, 64);
        auto& engine = rig.engine;
        for (int t = 0; t < 4; ++t)
            rig.install (t, sine, 300.0f + 200.0f * (float) t, 0.05f);

        std::atomic<bool> stop { false };
        std::atomic<int> published { 0 };
        std::atomic<int> blocks { 0 };
        const int utSine = machineIndexForId ("ut_sine");
        const int utImp = machineIndexForId ("ut_imp");

        std::thread service ([&]
            {
            std::mt19937 random (7);
            while (!stop.load())
            {
                // Comes first because a track with a retired pair refuses the next one; without it
                // the hand-over would stall after one change per track.
                engine.freeRetiredPairs();
                const int t = (int) (random() % 4);
                // Mixes ready-made probe pairs with changes by machine index, so both ways of
                // publishing meet the running audio. A refusal is normal here and is simply not
                // counted.
                const bool ok = random() % 2 == 0 ? engine.setTrackPair (t, makeProbePair ({ ProbeKind::sine, &rig.log, random() % 2 == 0 }))
                                                  : engine.setTrackMachine (t, random() % 2 == 0 ? utSine : utImp);
                if (ok)
                    ++published;
                std::this_thread::yield();
            } });

        std::thread audio ([&]
            {
            std::vector<float> left (64), right (64), sendA (64), sendB (64);
            std::mt19937 random (11);
            bool finite = true;
            for (int b = 0; b < 4000; ++b)
            {
                std::fill (left.begin(), left.end(), 0.0f);
                std::fill (right.begin(), right.end(), 0.0f);
                // Adoption happens on the rendering thread between blocks, so a track's current
                // pair does not change in the middle of renderBlock.
                engine.adoptPendingPairs();
                // Frequent hits keep tracks sounding, which makes many changes go through the fade
                // instead of straight to the retired slot. The jump every 97 blocks falls at
                // varying distances from the hits.
                if (b % 3 == 0)
                    engine.triggerTrack ((int) (random() % 4), 0.9f, nullptr, 0, nullptr);
                if (b % 97 == 0)
                    engine.onTransportJump();
                RenderTargets targets;
                targets.pairs[0] = { left.data(), right.data() };
                engine.renderBlock (targets, sendA.data(), sendB.data(), 64);
                finite = finite && allFinite (left) && allFinite (right);
                ++blocks;
            }
            EXPECT_TRUE (finite); });

        // The audio thread ends by itself after its 4000 blocks, while the service thread loops
        // until stop is set. Joining the service thread first would wait forever.
        audio.join();
        stop = true;
        service.join();
        EXPECT_EQ (blocks.load(), 4000);
        // Without this the test could pass with nearly all changes refused.
        EXPECT_GT (published.load(), 50) << "the hand-over kept running";
        EXPECT_EQ (rig.log.overruns.load(), 0);
    }
    EXPECT_EQ (liveProbes.load(), 0) << "every pair was freed";
}

//==============================================================================
TEST (VoiceEngine, NoteTriggersOnlyTheTracksWithThatNote)
{
    EngineRig rig;
    auto& engine = rig.engine;

    struct NoteCase
    {
        // The note after clamping to 0..127, so 200 is stored as 127 and -5 as 0.
        int track, note, stored;
    };
    for (const auto& c : { NoteCase { 2, 200, 127 }, NoteCase { 2, -5, 0 }, NoteCase { 2, 64, 64 } })
    {
        engine.setTrackNote (c.track, c.note);
        EXPECT_EQ (engine.getTrackNote (c.track), c.stored) << c.note;
    }
    engine.setTrackNote (16, 70);
    EXPECT_EQ (engine.trackForNote (70), -1) << "track 16 does not exist";
    // The loop above left track 2 on note 64. 38 fits the default layout again, where track 0 has
    // note 36 and track 15 has 51, so the next hit should reach one track.
    engine.setTrackNote (2, 38);
    EXPECT_EQ (engine.trackForNote (36), 0);
    EXPECT_EQ (engine.trackForNote (51), 15);

    std::array<ProbeMachine*, 16> first {};
    std::array<ProbeMachine*, 16> second {};
    std::array<ProbeLog, 16> logs;
    for (int t = 0; t < 16; ++t)
        rig.install (t, { ProbeKind::sine, &logs[(size_t) t] }, 1000.0f, 0.5f, &first[(size_t) t], &second[(size_t) t]);

    engine.noteOn (38, 1.0f, nullptr);
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ (logs[(size_t) t].triggers.load(), t == 2 ? 1 : 0) << "track " << t;

    // One note shared by three tracks triggers all three, in track order.
    ProbeLog shared;
    // Set up out of order on purpose: if the triggers followed the order of assignment instead of
    // the track number, the stamps below would show 9 before 1.
    for (int t : { 9, 1, 5 })
    {
        engine.setTrackNote (t, 60);
        rig.install (t, { ProbeKind::sine, &shared }, 1000.0f, 0.5f, &first[(size_t) t], &second[(size_t) t]);
    }
    engine.noteOn (60, 1.0f, nullptr);
    EXPECT_EQ (shared.triggers.load(), 3);
    // One hit reaches one voice of the pair, so the larger stamp is that of the latest hit on the
    // track.
    auto stampOf = [&] (int t)
    { return std::max (first[(size_t) t]->stamp, second[(size_t) t]->stamp); };
    EXPECT_LT (stampOf (1), stampOf (5));
    EXPECT_LT (stampOf (5), stampOf (9));
}

TEST (VoiceEngine, PlayedNoteTransposesThePitchOfThatHitOnly)
{
    EngineRig rig;
    ProbeMachine *first = nullptr, *second = nullptr;
    rig.install (0, sine, 1000.0f, 0.5f, &first, &second);
    // Reads the pitch the most recently hit voice was triggered with, as frequency. Nothing needs
    // to be rendered, because the probe keeps the parameters of its trigger.
    auto lastPitch = [&]
    { return probeHz ((first->stamp > second->stamp ? first : second)->lastTriggerParams[0]); };

    struct PitchCase
    {
        float semitones, hz;
    };
    // The factor is 2^(semitones / 12): 12 doubles 1000 Hz, -12 halves it and 7 gives 1.4983 times
    // as much.
    for (const auto& c : { PitchCase { 12.0f, 2000.0f }, PitchCase { -12.0f, 500.0f }, PitchCase { 7.0f, 1498.3f }, PitchCase { 0.0f, 1000.0f } })
    {
        rig.engine.triggerTrackManual (0, 1.0f, c.semitones, nullptr);
        EXPECT_NEAR (lastPitch(), c.hz, 0.5f) << c.semitones;
        rig.engine.triggerTrack (0, 1.0f, nullptr, 0, nullptr);
        EXPECT_NEAR (lastPitch(), 1000.0f, 0.5f) << "the next hit plays untransposed";
    }

    // With a pattern, the track's override is the base that is transposed.
    Pattern pattern;
    constructPatternTracks (pattern.tracks.data(), kPatternTrackCount);
    // Bit 0 of the mask enables override value 0, the pitch. Its 300 Hz replaces the track's 1000
    // Hz before the octave is added, hence 600 and not 2000.
    pattern.tracks[0].overrideMask = 1u;
    pattern.tracks[0].overrideValues[0] = probePitchFor (300.0f);
    rig.engine.triggerTrackManual (0, 1.0f, 12.0f, &pattern);
    EXPECT_NEAR (lastPitch(), 600.0f, 0.5f);
}

TEST (VoiceEngine, TransportStopFadesOnlySustainingVoices)
{
    EngineRig rig;
    // The two tracks differ only in the third option, which marks the voice as sustaining.
    rig.install (0, { ProbeKind::sine, nullptr, true }, 800.0f, 2.0f);
    rig.install (1, { ProbeKind::sine, nullptr, false }, 800.0f, 2.0f);
    rig.run (2048, 256, { { 0, 0 }, { 0, 1 } });
    rig.engine.onTransportJump();
    const auto r = rig.run (2048, 256, {}, true);
    // The window starts at sample 200 to leave the 48-sample fade and the latency behind.
    EXPECT_LT (magnitudeAt (r.trackLeft[0], 48000.0, 800.0, 200, 2048), 1.0e-4) << "the sustaining voice fades out in 1 ms";
    EXPECT_GT (magnitudeAt (r.trackLeft[1], 48000.0, 800.0, 200, 2048), 0.1) << "the other rings on";
}

TEST (VoiceEngine, TakeRequestComesFromTheCurrentVoiceOnce)
{
    EngineRig rig;
    ProbeMachine *first = nullptr, *second = nullptr;
    rig.install (2, sine, 1000.0f, 0.5f, &first, &second);
    rig.engine.triggerTrack (2, 1.0f, nullptr, 0, nullptr);
    auto* current = first->stamp > second->stamp ? first : second;
    auto* other = current == first ? second : first;
    // Offers a take on the voice that was not hit, to show that the track does not search both of
    // them.
    other->takePending = true;

    RecordRequest request;
    EXPECT_FALSE (rig.engine.getTrack (2).takeRecording (request)) << "only the voice that was just triggered is asked";
    current->takePending = true;
    EXPECT_TRUE (rig.engine.getTrack (2).takeRecording (request));
    EXPECT_EQ (request.lengthSeconds, 1.5);
    // The first successful call consumed the request, so one take is not reported twice.
    EXPECT_FALSE (rig.engine.getTrack (2).takeRecording (request));
}

TEST (VoiceEngine, ChokeGroupsSilenceEachOtherOnly)
{
    EngineRig rig;
    // Tracks 0 and 1 share group 2, track 2 is in group 1, tracks 3 and 4 in none.
    const std::array<float, 5> groups { 2, 2, 1, 0, 0 };
    for (int t = 0; t < 5; ++t)
    {
        rig.install (t, sine, 500.0f + 100.0f * (float) t, 2.0f);
        rig.set (t, "choke", groups[(size_t) t]);
    }

    struct ChokeCase
    {
        std::vector<int> sounding; // hit at 0
        int trigger; // hit at 2048
        std::array<bool, 5> soundsAfter;
    };
    // Track 1 choking track 0 and the reverse show that it works both ways. In the last two cases
    // track 1 is silent simply because it was not hit: track 2 is alone in its group, and track 3
    // must leave track 4 alone, since 0 means no group and not a shared one.
    for (const auto& c : { ChokeCase { { 0, 2, 3, 4 }, 1, { false, true, true, true, true } },
             ChokeCase { { 1, 2, 3, 4 }, 0, { true, false, true, true, true } },
             ChokeCase { { 0, 2, 3, 4 }, 2, { true, false, true, true, true } },
             ChokeCase { { 0, 2, 3, 4 }, 3, { true, false, true, true, true } } })
    {
        std::vector<Hit> hits;
        for (int t : c.sounding)
            hits.push_back ({ 0, t });
        hits.push_back ({ 2048, c.trigger });
        const auto r = rig.run (4096, 256, hits, true);
        for (int t = 0; t < 5; ++t)
        {
            // Looks from 1024 samples after the trigger, when a choked voice has had time to fade,
            // while the two-second probes that were spared are still loud.
            const float late = peak (r.trackLeft[(size_t) t], 3072, 4096);
            EXPECT_EQ (late > 0.05f, c.soundsAfter[(size_t) t]) << "trigger " << c.trigger << ", track " << t;
        }
        // The rig is shared by the cases, and the long sounds would otherwise ring into the next
        // one.
        rig.engine.resetAll();
    }
}

TEST (VoiceEngine, TracksPlayThroughTheirOutputOrMain)
{
    EngineRig rig;
    rig.auxMask = (1u << 2) | (1u << 7); // aux 3 and aux 8 present
    struct RouteCase
    {
        float out;
        int expectedAux; // 0 main, else aux number
    };
    // Output 5 is not in the mask and falls back to main. 12 is limited to 8, which is present,
    // and -2 to 0, which is main.
    for (const auto& c : { RouteCase { 0, 0 }, RouteCase { 3, 3 }, RouteCase { 5, 0 }, RouteCase { 12, 8 }, RouteCase { -2, 0 } })
    {
        rig.install (0, sine, 1000.0f, 0.1f);
        rig.set (0, "out", c.out);
        const auto r = rig.run (2048, 256, { { 0, 0 } });
        EXPECT_EQ (peak (r.left) > 0.1f, c.expectedAux == 0) << "out " << c.out;
        // Aux n sits at index n - 1, as its bit does in the mask. Checking both for each case also
        // catches a sound that reaches two outputs.
        for (int a : { 3, 8 })
            EXPECT_EQ (peak (r.auxLeft[(size_t) a - 1]) > 0.1f, c.expectedAux == a) << "out " << c.out << ", aux " << a;
        rig.engine.resetAll();
    }
}

TEST (VoiceEngine, MuteAndSoloRampTheLevelToZero)
{
    struct MuteCase
    {
        const char* name;
        bool mute0;
        uint32_t solo;
        bool hear0, hear1;
    };
    // Solo is a bit mask by track: 1u << 1 leaves only track 1 audible, 3u leaves both. Any bit
    // set silences the tracks without one.
    for (const auto& c : { MuteCase { "none", false, 0, true, true },
             MuteCase { "mute 0", true, 0, false, true },
             MuteCase { "solo 1", false, 1u << 1, false, true },
             MuteCase { "solo 0 and 1", false, 3u, true, true } })
    {
        EngineRig rig;
        rig.install (0, sine, 700.0f, 1.0f);
        rig.install (1, sine, 900.0f, 1.0f);
        // Both tracks must already be sounding when the mute or solo changes, otherwise there
        // would be no ramp to observe.
        rig.run (4096, 256, { { 0, 0 }, { 0, 1 } }, true);

        rig.set (0, "mute", c.mute0 ? 1.0f : 0.0f);
        rig.soloMask = c.solo;
        const auto r = rig.run (4096, 256, {}, true);
        EXPECT_EQ (peak (r.trackLeft[0], 2048) > 0.05f, c.hear0) << c.name;
        EXPECT_EQ (peak (r.trackLeft[1], 2048) > 0.05f, c.hear1) << c.name;
        if (!c.hear0)
        {
            EXPECT_GT (peak (r.trackLeft[0], 0, 200), 0.05f) << c.name << ": the level ramps down over 20 ms";
            // The ramp takes 960 samples at 48 kHz, so from 1200 on, with the latency included,
            // the output has to be exactly zero and not just quiet.
            EXPECT_EQ (peak (r.trackLeft[0], 1200), 0.0f) << c.name;
            EXPECT_TRUE (rig.engine.getTrack (0).isActive()) << c.name << ": the machine keeps running";
        }
    }
}

//==============================================================================
TEST (VoiceEngine, RetrigsRepeatTheHitOneIntervalApart)
{
    struct RetrigCase
    {
        float rtrg, rtim;
        double bpm;
        std::vector<int> spacing; // onsets after the first
    };
    // A step is 6000 samples at 120 BPM and 8000 at 90 BPM; time 8 is one step and time 5 half of
    // one. A zero in either the count or the time turns repeats off and leaves the first hit
    // alone.
    for (const auto& c : { RetrigCase { 3, 5, 120.0, { 3000, 6000, 9000 } },
             RetrigCase { 2, 8, 120.0, { 6000, 12000 } },
             RetrigCase { 2, 8, 90.0, { 8000, 16000 } },
             RetrigCase { 3, 0, 120.0, {} },
             RetrigCase { 0, 5, 120.0, {} } })
    {
        // The first repeat of the first case is due at sample 3500, inside a block for both sizes,
        // so a repeat rounded to a block edge would fail the exact spacing.
        for (int block : { 64, 1000 })
        {
            EngineRig rig;
            // A 2 ms burst is 96 samples, far shorter than the smallest interval, so consecutive
            // hits stay apart for the onset search.
            rig.install (0, sine, 2000.0f, 0.002f);
            rig.set (0, "rtrg", c.rtrg);
            rig.set (0, "rtim", c.rtim);
            rig.engine.setTempo (c.bpm);
            const auto r = rig.run (24000, block, { { 500, 0 } });
            const auto onsets = burstOnsets (r.left, 0.05f, 500);
            ASSERT_EQ (onsets.size(), c.spacing.size() + 1) << "rtrg " << c.rtrg << " rtim " << c.rtim << " block " << block;
            // Distances from the first onset cancel the latency, which shifts all of them alike.
            for (size_t i = 0; i < c.spacing.size(); ++i)
                EXPECT_EQ (onsets[i + 1] - onsets[0], c.spacing[i]) << "rtrg " << c.rtrg << " block " << block;
        }
    }
}

TEST (VoiceEngine, EndlessRetrigsRunUntilTheTransportStops)
{
    EngineRig rig;
    rig.install (0, sine, 2000.0f, 0.002f);
    rig.set (0, "rtrg", 17.0f);
    rig.set (0, "rtim", 8.0f); // one step: 6000 samples at 120 BPM
    // Hits at 0, 6000, 12000, 18000 and 24000 fit into 27000 samples, which makes five; the sixth
    // would come at 30000.
    auto r = rig.run (27000, 256, { { 0, 0 } });
    EXPECT_EQ (burstOnsets (r.left, 0.05f, 500).size(), 5u);

    rig.engine.onTransportJump();
    // Long enough for several more repeats if the transport jump had not ended them.
    r = rig.run (30000, 256);
    EXPECT_TRUE (burstOnsets (r.left, 0.05f, 500).empty());
}

//==============================================================================
TEST (VoiceEngine, LockChangesTheSoundOfItsStepOnly)
{
    Step plain;
    Step locked;
    setStepLock (locked, LockParam::cutoff, 0.15f); // about 30 Hz: dark
    PatternTrack overridden;
    constructPatternTracks (&overridden, 1);
    // One bit per lockable parameter, 64 bits wide; the value at the same index holds the
    // normalised setting.
    overridden.overrideMask = 1ull << lockParamIndex (LockParam::cutoff);
    overridden.overrideValues[(size_t) lockParamIndex (LockParam::cutoff)] = 0.15f;

    struct LockCase
    {
        const char* name;
        const Step* step;
        const PatternTrack* overrides;
    };
    auto render = [] (const Step* middle, const PatternTrack* overrides)
    {
        EngineRig rig;
        rig.install (0, sine, 2000.0f, 0.08f);
        // Three hits 12000 samples apart, with the lock or override on the middle one. The 80 ms
        // sound lasts 3840 samples, so each has ended before the next begins and every window
        // holds one hit.
        return rig.run (36000, 256, { { 0, 0, 1.0f, nullptr }, { 12000, 0, 1.0f, middle, 0, overrides }, { 24000, 0, 1.0f, nullptr } }).left;
    };
    const auto reference = render (&plain, nullptr);
    for (const auto& c : { LockCase { "step lock", &locked, nullptr }, LockCase { "pattern override", &plain, &overridden } })
    {
        const auto x = render (c.step, c.overrides);
        EXPECT_NEAR (rms (x, 0, 12000), rms (reference, 0, 12000), 1.0e-6f) << c.name;
        EXPECT_LT (rms (x, 12000, 24000), 0.1f * rms (reference, 12000, 24000)) << c.name;
        EXPECT_NEAR (rms (x, 24000, 36000), rms (reference, 24000, 36000), 1.0e-5f) << c.name;
        // A 2 kHz sine repeats after 24 samples, and a stride of 7 visits all 24 phases without
        // comparing every sample.
        for (int i = 24000; i < 36000; i += 7)
            ASSERT_NEAR (x[(size_t) i], reference[(size_t) i], 1.0e-5f) << c.name << " at " << i;
    }
}

TEST (VoiceEngine, NormalisedLockReadsThroughTheSkewedRange)
{
    EngineRig rig;
    rig.install (0, sine);
    Step step;
    setStepLock (step, LockParam::cutoff, 0.5f);
    setStepLock (step, LockParam::ftype, 0.5f);
    rig.engine.triggerTrack (0, 1.0f, &step, 0, nullptr);

    auto& track = rig.engine.getTrack (0);
    const auto& refs = track.getParamRefs();
    // The skewed range raises the position to the fourth power: 0.5^4 = 0.0625, so the middle of
    // the range is 1268.75 Hz and not about 10 kHz.
    EXPECT_NEAR (track.trackParamValue (lockParamIndex (LockParam::cutoff), refs.cutoff), 20.0f + 19980.0f * 0.0625f, 0.01f);
    EXPECT_EQ (track.trackParamValue (lockParamIndex (LockParam::ftype), refs.ftype), 1.0f) << "choice 1 of 0..2";
    EXPECT_EQ (track.trackParamValue (lockParamIndex (LockParam::res), refs.res), 0.707f) << "unlocked: the parameter";
}

TEST (VoiceEngine, SlideMovesLockedValuesLinearlyBlockByBlock)
{
    EngineRig rig;
    rig.install (0, sine);
    const auto& cutoff = rig.range (0, "cutoff");
    Step from, to;
    setStepLock (from, LockParam::cutoff, cutoff.convertTo0to1 (200.0f));
    setStepLock (to, LockParam::cutoff, cutoff.convertTo0to1 (2000.0f));

    auto& track = rig.engine.getTrack (0);
    auto value = [&]
    { return track.trackParamValue (lockParamIndex (LockParam::cutoff), track.getParamRefs().cutoff); };
    // Gives the track a locked value of 200 Hz to start from; the slide of the next hit runs from
    // there to its own lock over 1000 samples.
    rig.run (256, 256, { { 0, 0, 1.0f, &from } });
    rig.engine.triggerTrack (0, 1.0f, &to, 1000, nullptr);
    // Each pass reads the value and then renders a quarter of the slide: 200 + 1800 * 250 / 1000 =
    // 650. The steps are equal in Hz, not in the normalised value, and the repeated 2000 shows
    // that the slide stops at its target.
    for (const float expected : { 200.0f, 650.0f, 1100.0f, 1550.0f, 2000.0f, 2000.0f })
    {
        EXPECT_NEAR (value(), expected, 0.05f);
        rig.run (250, 250);
    }
}

//==============================================================================
TEST (VoiceEngine, LfoDepthZeroIsTheIdentity)
{
    auto render = [] (float depth, bool lfoMode, float dest)
    {
        EngineRig rig;
        rig.lfoMode = lfoMode;
        for (int t = 0; t < 3; ++t)
        {
            rig.install (t, sine, 400.0f + 300.0f * (float) t, 0.3f);
            rig.set (t, "cutoff", 3000.0f);
        }
        rig.set (0, "lfop", dest);
        rig.set (0, "lfot", 17.0f); // all tracks
        rig.set (0, "lfos", 110.0f);
        rig.set (0, "lfod", depth);
        return rig.run (12000, 256, { { 0, 0 }, { 0, 1 }, { 100, 2 } }, true);
    };
    // The first case below renders the same settings again, which also proves that two runs give
    // identical samples, a condition for the exact comparisons that follow.
    const auto reference = render (0.0f, true, 0.0f);
    struct LfoCase
    {
        const char* name;
        float depth;
        bool mode;
        float dest;
        bool identity;
    };
    for (const auto& c : { LfoCase { "VOL depth 0", 0, true, 0, true },
             LfoCase { "cutoff depth 0", 0, true, 2, true },
             LfoCase { "SYN A depth 0", 0, true, 24, true },
             LfoCase { "LFO switch off", 127, false, 0, true },
             LfoCase { "VOL depth 127", 127, true, 0, false },
             LfoCase { "cutoff depth 127", 127, true, 2, false } })
    {
        const auto r = render (c.depth, c.mode, c.dest);
        for (int t = 0; t < 3; ++t)
        {
            // Exact equality on purpose: at depth 0, or with the switch off, the modulation path
            // may not alter even the last bit of any track.
            const bool same = r.trackLeft[(size_t) t] == reference.trackLeft[(size_t) t];
            EXPECT_EQ (same, c.identity) << c.name << ", track " << t;
        }
    }
}

TEST (VoiceEngine, VolumeLfoOnAllTracksModulatesEverySample)
{
    EngineRig rig;
    for (int t = 0; t < 3; ++t)
        rig.install (t, sine, 500.0f, 1.0f);
    rig.set (0, "lfop", 0.0f);
    rig.set (0, "lfot", 17.0f);
    rig.set (0, "lfos", 127.0f); // 20 Hz
    rig.set (0, "lfod", 127.0f);
    rig.set (0, "lfo1", 2.0f); // SQR
    const auto r = rig.run (24000, 256, { { 0, 0 }, { 0, 1 }, { 0, 2 } }, true);
    // The LFO belongs to track 0, so the check looks at the other two tracks, which it reaches
    // through the "all tracks" target.
    for (int t = 1; t < 3; ++t)
    {
        // A full-depth square at 20 Hz: 25 ms loud, 25 ms silent.
        float lowest = 1.0f, highest = 0.0f;
        // One half of the square lasts 1200 samples, five windows of 240, so some windows fall
        // entirely into the silent half whatever the phase. The sounds themselves last longer than
        // the render.
        for (int w = 4800; w + 240 <= 24000; w += 240)
        {
            const float p = peak (r.trackLeft[(size_t) t], w, w + 240);
            lowest = std::min (lowest, p);
            highest = std::max (highest, p);
        }
        EXPECT_GT (highest, 0.2f) << "track " << t;
        EXPECT_LT (lowest, 0.01f) << "track " << t;
    }
}

//==============================================================================
TEST (VoiceEngine, InputMachineHearsThePreviousTrackOnlyThroughItself)
{
    EngineRig rig;
    ProbeLog insertLog;
    rig.install (15, sine, 1000.0f, 0.1f);
    // A full delay send on the source shows that its send is taken away together with its output.
    rig.set (15, "del", 100.0f);
    rig.install (0, { ProbeKind::passThrough, &insertLog, false, true });
    rig.set (0, "p1", 0.5f); // the insert's gain

    const auto r = rig.run (8192, 256, { { 0, 15 } }, true);
    EXPECT_EQ (peak (r.trackLeft[15]), 0.0f) << "track 15 reaches no output";
    EXPECT_EQ (peak (r.delaySend), 0.0f) << "nor its send";
    // The probe's peak of 0.5, times the insert gain of 0.5, times sqrt(0.5) for the centre pan:
    // about 0.177. Track 0 takes track 15 as its predecessor, so the order wraps around.
    EXPECT_NEAR (peak (r.trackLeft[0]), 0.5f * 0.5f * std::sqrt (0.5f), 0.02f) << "heard through the insert at half gain";
    EXPECT_EQ (insertLog.triggers.load(), 1) << "the insert follows its source's trigger";
}

TEST (VoiceEngine, RingOfInputMachinesRendersEveryTrackOncePerSegment)
{
    EngineRig rig;
    std::array<ProbeLog, 16> logs;
    std::array<ProbeMachine*, 16> voices {};
    // With an input machine on all 16 tracks, each one waits for the track before it and there is
    // no natural place to start. The render counts show that the engine breaks the ring without
    // skipping or repeating a track.
    for (int t = 0; t < 16; ++t)
        rig.install (t, { ProbeKind::passThrough, &logs[(size_t) t] }, 1000.0f, 0.5f, &voices[(size_t) t]);
    const auto r = rig.run (1024, 256);
    // 1024 samples in blocks of 256 make four segments, and both voices render in each although no
    // hit was played.
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ (logs[(size_t) t].renders.load(), 2 * 4) << "track " << t << ": both voices, four segments";
    EXPECT_TRUE (allFinite (r.left));
}

//==============================================================================
TEST (VoiceEngine, BlockSizeDoesNotChangeTheSound)
{
    // Long blocks fault-guard: a block longer than the engine was prepared for
    // must never write past a buffer and must sound like smaller blocks.
    struct BlockCase
    {
        int prepared, block;
    };
    Step locked;
    setStepLock (locked, LockParam::cutoff, 0.3f);
    setStepLock (locked, LockParam::pan, 0.1f);

    // The three tracks together use retrigs, envelope, modulation, filter, reducers, both sends
    // and an aux output, so state carried over block edges is exercised widely. Hits such as 777
    // and 9001 fall inside a block for all sizes tested.
    auto render = [&] (const BlockCase& c, ProbeLog& log)
    {
        EngineRig rig (48000.0, c.prepared);
        rig.auxMask = 1u;
        rig.install (0, { ProbeKind::sine, &log }, 1500.0f, 0.05f);
        rig.set (0, "rtrg", 3.0f);
        rig.set (0, "rtim", 3.0f);
        rig.set (0, "envp", 80.0f);
        rig.set (0, "envt", 1.0f);
        rig.set (0, "envd", 40.0f);
        rig.install (1, { ProbeKind::twoSines, &log }, 1000.0f, 0.2f);
        rig.set (1, "drive", 12.0f);
        rig.set (1, "amd", 60.0f);
        rig.set (1, "amf", 30.0f);
        rig.set (1, "out", 1.0f);
        rig.set (1, "del", 50.0f);
        rig.install (2, { ProbeKind::sine, &log }, 300.0f, 0.3f);
        rig.set (2, "srr", 30.0f);
        rig.set (2, "bit", 40.0f);
        rig.set (2, "trns", 50.0f);
        rig.set (2, "eqg", 9.0f);
        rig.set (2, "fltw", 40.0f);
        rig.set (2, "fltp", 1.0f);
        rig.set (2, "pan", -1.0f);
        rig.set (2, "rev", 30.0f);
        return rig.run (20000, c.block, { { 100, 0 }, { 777, 1 }, { 5000, 2, 0.7f, &locked }, { 9001, 0, 0.5f }, { 13000, 1 } });
    };

    ProbeLog referenceLog;
    const auto reference = render ({ 256, 256 }, referenceLog);
    // Comparing silence with silence would pass, so the reference has to be audible on main and on
    // aux first.
    ASSERT_GT (peak (reference.left), 0.05f);
    ASSERT_GT (peak (reference.auxLeft[0]), 0.05f);
    // The last two cases exceed the prepared length. 1000 samples with 32 prepared do not divide
    // evenly: 31 full pieces and a rest of 8.
    for (const auto& c : { BlockCase { 32, 32 }, BlockCase { 4096, 4096 }, BlockCase { 256, 4096 }, BlockCase { 32, 1000 } })
    {
        ProbeLog log;
        const auto r = render (c, log);
        EXPECT_EQ (log.overruns.load(), 0) << c.prepared << "/" << c.block;
        // Four times the prepared length is the most a probe may be asked for at once: 128 samples
        // when 32 were prepared, even if the block has 1000.
        EXPECT_LE (log.largestRender.load(), 4 * c.prepared) << c.prepared << "/" << c.block;
        const std::pair<const std::vector<float>*, const std::vector<float>*> channels[] {
            { &r.left, &reference.left }, { &r.right, &reference.right }, { &r.auxLeft[0], &reference.auxLeft[0] }, { &r.delaySend, &reference.delaySend }, { &r.reverbSend, &reference.reverbSend }
        };
        for (const auto& [x, y] : channels)
        {
            float worst = 0.0f;
            for (size_t i = 0; i < x->size(); ++i)
                worst = std::max (worst, std::abs ((*x)[i] - (*y)[i]));
            EXPECT_LT (worst, 1.0e-5f) << c.prepared << "/" << c.block;
        }
    }
}

TEST (VoiceEngine, ReportedLatencyEqualsTheMeasuredImpulseDelay)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        EngineRig rig (rate, 512);
        rig.install (4, { ProbeKind::impulse });
        rig.set (4, "pan", -1.0f);
        // The filter stays in the path, but a high-pass this low leaves the sharp peak alone, and
        // the peak is what gets located.
        rig.set (4, "ftype", 2.0f); // a 20 Hz high-pass keeps the impulse's peak where it is
        rig.set (4, "cutoff", 20.0f);
        const auto r = rig.run (2048, 512, { { 300, 4 } });
        int loudest = 0;
        // The strict comparison keeps the first of equal peaks. Its position minus the hit at 300
        // is the measured delay.
        for (int i = 0; i < (int) r.left.size(); ++i)
            if (std::abs (r.left[(size_t) i]) > std::abs (r.left[(size_t) loudest]))
                loudest = i;
        EXPECT_GT (rig.engine.getLatencySamples(), 0);
        EXPECT_EQ (loudest - 300, rig.engine.getLatencySamples()) << rate;
        // All tracks have to report the same latency, with or without a probe installed, or hits
        // placed on the same sample would come out shifted against each other.
        for (int t = 1; t < 16; ++t)
            EXPECT_EQ (rig.engine.getTrack (t).getLatencySamples(), rig.engine.getLatencySamples());
    }
}
