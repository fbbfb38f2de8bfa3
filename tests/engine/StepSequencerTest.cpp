/*
 * Drives the step sequencer block by block under fake clocks and checks the sample, step, velocity
 * and track of what comes out. A Rig feeds each block's clock to the sequencer, reads its event
 * list straight after the call and appends plain Hit values, which the tests compare with times
 * worked out by hand. Patterns are handed over as copies: setPatternNow and queuePattern leave
 * them waiting, and a later processBlock takes them, so a test has to run a block before it looks
 * for the effect. Most expected times assume 120 BPM at 48 kHz, where a step is 6000 samples. The
 * last test drops the Rig and runs audio, service and publishing threads against one sequencer.
 */
#include "FakePlayHead.h"

#include "engine/StepSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace veldo;
using veldo::test::FakePlayHead;

namespace
{
constexpr double kRate = 48000.0;
// Four steps to a beat: 60 / 120 / 4 = 0.125 s, times 48000 is 6000.
constexpr int64_t kStep = 6000; // samples per step at 120 BPM and 48 kHz

/** One event of a run, placed on the run's own sample count and on the
    sequencer's step position. */
struct Hit
{
    // Counted from the creation of the Rig, not from the start of the transport, so a test that
    // starts late subtracts its own start sample.
    int64_t sample;
    // In steps, fraction included; after a host jump it follows the host, while sample just counts
    // on.
    double position;
    int track;
    int step;
    float velocity;
    // Slide length in samples, 0 for a step without slide.
    int slide;
};

// Selects what Rig::block hands to the sequencer as its play head, and with it whose tempo and
// position count.
enum class Clock
{
    own, // no play head: the sequencer's own transport
    host, // the host plays and gives position and tempo
    hostTimeOnly, // a play head that gives nothing but the host clock
    noPosition // a play head that has no position to give
};

const char* clockName (Clock c)
{
    switch (c)
    {
        case Clock::own:
            return "own";
        case Clock::host:
            return "host";
        case Clock::hostTimeOnly:
            return "host time only";
        case Clock::noPosition:
            return "no position";
    }
    // Reached only by a value outside the enumerators; it gives the function a return on every
    // path.
    return "";
}

/** A sequencer driven block by block from a fake play head, collecting every
    event of the run. */
struct Rig
{
    // The block size given to prepare is also the largest that runFor and runToStep pass on, so a
    // test picks its block size here and not later.
    explicit Rig (Clock c = Clock::own, int size = 512)
        : clock (c), blockSize (size)
    {
        seq.prepare (kRate, blockSize);
    }

    StepSequencer seq;
    FakePlayHead head;
    Clock clock;
    int blockSize;
    // The first two go to processBlock as the own settings, where swing 50 means straight; hostBpm
    // reaches the sequencer only under Clock::host.
    double bpm = 120.0, swing = 50.0, hostBpm = 120.0;
    bool enabled = true;
    // In steps. A test makes the host jump by overwriting it between two blocks.
    double hostSteps = 0.0; // host position of the next block
    // Nanoseconds. The large base keeps a time before sample 0 positive: 1.5 s early is still
    // 998.5 s. A scheduled start of 0 reads as none, so real times have to stay clear of it.
    int64_t hostTimeBase = 1'000'000'000'000;
    int64_t sample = 0;
    // Grows over the whole run; tests clear it to look at what follows a certain moment.
    std::vector<Hit> hits;

    // Both calls come before the first block, so that block finds the pattern and the running
    // transport together and step 0 lands on its first sample. The true flag makes the pattern
    // current whatever index played before.
    void start (const Pattern& pattern, int index = 0, const SongRowOverrides* overrides = nullptr)
    {
        seq.setPatternNow (makePatternCopy (pattern), index, true, overrides);
        seq.setPlaying (true);
    }

    // While the transport runs, the pattern waits for the end of the playing one; when stopped,
    // the next block takes it.
    void queue (const Pattern& pattern, int index, const SongRowOverrides* overrides = nullptr)
    {
        seq.queuePattern (makePatternCopy (pattern), index, overrides);
    }

    // Host clock in nanoseconds at run sample s: sample 480 lies 480 * 1e9 / 48000 = 10,000,000
    // ns, or 10 ms, after the base.
    int64_t hostTimeAt (int64_t s) const { return hostTimeBase + (int64_t) std::llround ((double) s * 1.0e9 / kRate); }

    // Processes n samples, files the events as hits and moves the fake clocks on. Returns the
    // event count, for tests that also want to read seq.events() themselves.
    int block (int n)
    {
        juce::AudioPlayHead* playHead = &head;
        switch (clock)
        {
            case Clock::own:
                playHead = nullptr;
                break;
            case Clock::host:
                // The play head takes quarter notes, hence the division: step 6 is quarter note
                // 1.5.
                head.set (true, hostSteps / 4.0, hostBpm, (uint64_t) hostTimeAt (sample));
                break;
            case Clock::hostTimeOnly:
                head.set (false, juce::nullopt, juce::nullopt, (uint64_t) hostTimeAt (sample));
                break;
            case Clock::noPosition:
                head.giveNothing();
                break;
        }

        const int count = seq.processBlock (playHead, n, enabled, bpm, swing);
        // Steps per sample at the tempo the block really used, host or song tempo included: 120 /
        // 60 * 4 / 48000 = 1 / 6000.
        const double s = seq.getTempo() / 60.0 * 4.0 / kRate;
        // The sequencer reports its position at the end of the block, so the start is found by
        // going back n samples. That makes it right for the first block after a host jump too,
        // where the previous end would be wrong.
        const double blockStart = seq.getPosition() - n * s;
        for (int i = 0; i < count; ++i)
        {
            const auto& e = seq.events()[i];
            // Copies values only. The step and overrides pointers of an event are left out, as the
            // hit list outlives the block they belong to.
            hits.push_back ({ sample + e.sampleOffset, blockStart + e.sampleOffset * s, e.track, e.stepIndex, e.velocity, e.slideSamples });
        }
        sample += n;
        // Moves on after the call, because the host reports where a block begins: 512 samples at
        // 120 BPM add 0.0853 steps.
        if (clock == Clock::host)
            hostSteps += n * hostBpm / 60.0 * 4.0 / kRate;
        return count;
    }

    // Shortens the last block so that the total is exact: 96000 samples in blocks of 7 are 13714
    // full blocks and one of 2.
    void runFor (int64_t samples)
    {
        while (samples > 0)
        {
            const int n = (int) std::min<int64_t> (samples, blockSize);
            block (n);
            samples -= n;
        }
    }

    /** Runs whole blocks until the position reaches step. */
    void runToStep (double step)
    {
        // Overshoots by less than one block: with 512 samples, step 5 (sample 30000) is passed
        // after 59 blocks, at 5.035. The guard ends the loop when the position never gets there,
        // for example with a stopped transport.
        for (int guard = 0; guard < 1'000'000 && seq.getPosition() < step; ++guard)
            block (blockSize);
    }

    // Keeps the order in which the events came.
    std::vector<Hit> hitsOf (int track) const
    {
        std::vector<Hit> out;
        for (const auto& h : hits)
            if (h.track == track)
                out.push_back (h);
        return out;
    }
};

std::vector<int64_t> samplesOf (const std::vector<Hit>& hits)
{
    std::vector<int64_t> out;
    for (const auto& h : hits)
        out.push_back (h.sample);
    return out;
}

// Switches steps on and leaves the others as they are, so calls add up.
void setOn (PatternTrack& track, std::initializer_list<int> steps)
{
    for (int i : steps)
        track.steps[(size_t) i].on = 1;
}

// Covers the whole step array, also beyond the track's length, so a length set before or after
// makes no difference.
void setAllOn (PatternTrack& track)
{
    for (auto& step : track.steps)
        step.on = 1;
}

// Holds for 120 BPM only. Fractions and negative parts are fine: -1 + 23/24 + 0.5 = 0.4583 steps
// gives 2750.
int64_t samplesAt (double steps)
{
    return (int64_t) std::llround (steps * (double) kStep);
}
} // namespace

//==============================================================================
// Timing

TEST (StepSequencer, StepsLandOnTheirSampleAtAnyBlockSizeSpeedAndClock)
{
    struct Case
    {
        Clock clock;
        TrackSpeed speed;
        int blockSize;
        double hostBpm;
        // 6000 divided by the speed factor and scaled by 120 / tempo: three quarters speed gives
        // 8000, a host at 400 BPM gives 1800.
        double spacing; // samples between steps
    };
    // The block sizes are chosen so that steps fall on, before and inside block boundaries. The
    // speed code 9 is not a known one and has to play at normal speed.
    const Case cases[] {
        { Clock::own, TrackSpeed::normal, 512, 120.0, 6000.0 },
        { Clock::own, TrackSpeed::normal, 1000, 120.0, 6000.0 },
        { Clock::own, TrackSpeed::normal, 7, 120.0, 6000.0 },
        { Clock::own, TrackSpeed::twice, 512, 120.0, 3000.0 },
        { Clock::own, TrackSpeed::half, 333, 120.0, 12000.0 },
        { Clock::own, TrackSpeed::threeQuarters, 512, 120.0, 8000.0 },
        { Clock::own, TrackSpeed::threeHalves, 512, 120.0, 4000.0 },
        { Clock::own, TrackSpeed::quarter, 4096, 120.0, 24000.0 },
        { Clock::own, (TrackSpeed) 9, 512, 120.0, 6000.0 },
        { Clock::noPosition, TrackSpeed::normal, 512, 120.0, 6000.0 },
        { Clock::host, TrackSpeed::normal, 512, 120.0, 6000.0 },
        { Clock::host, TrackSpeed::normal, 480, 400.0, 1800.0 }, // a host tempo is not clamped
        { Clock::host, TrackSpeed::twice, 1024, 60.0, 6000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (clockName (c.clock)) + " speed " + std::to_string ((int) c.speed) + " block " + std::to_string (c.blockSize) + " host bpm " + std::to_string (c.hostBpm));
        Rig rig (c.clock, c.blockSize);
        rig.hostBpm = c.hostBpm;
        // Were the own 90 BPM used by mistake, steps would lie 8000 samples apart instead of 6000.
        if (c.clock == Clock::host)
            rig.bpm = 90.0; // the host's tempo wins over the own one

        Pattern p;
        p.tracks[3].length = 64;
        p.tracks[3].speed = c.speed;
        setAllOn (p.tracks[3]);
        rig.start (p);
        rig.runFor (96000);

        const auto hits = rig.hitsOf (3);
        // No other track may have sounded.
        ASSERT_EQ (hits.size(), rig.hits.size());
        // Counts the steps that begin before sample 96000. Spacing 8000 gives 12, the last at
        // 88000, as one at 96000 is already outside; spacing 1800 gives 53.33, so 54. The small
        // subtraction keeps a quotient that is a hair above a whole number from being rounded up
        // to one hit too many.
        const auto expectedCount = (size_t) std::ceil (96000.0 / c.spacing - 1e-9);
        ASSERT_EQ (hits.size(), expectedCount);
        for (size_t k = 0; k < hits.size(); ++k)
        {
            EXPECT_EQ (hits[k].sample, (int64_t) std::llround ((double) k * c.spacing)) << "step " << k;
            EXPECT_EQ (hits[k].step, (int) (k % 64));
        }
    }
}

// The delay is (swing - 50) / 100 of a track step, with swing held between 50 and 75: 66 gives
// 0.16 * 6000 = 960 samples, and at double speed 0.16 * 3000 = 480.
TEST (StepSequencer, SwingDelaysOddTrackStepsUpToAQuarterStep)
{
    struct Case
    {
        double swing;
        TrackSpeed speed;
        double spacing, delay; // samples
    };
    const Case cases[] {
        { 50.0, TrackSpeed::normal, 6000.0, 0.0 },
        { 20.0, TrackSpeed::normal, 6000.0, 0.0 },
        { 66.0, TrackSpeed::normal, 6000.0, 960.0 }, // 0.16 steps
        { 75.0, TrackSpeed::normal, 6000.0, 1500.0 },
        { 90.0, TrackSpeed::normal, 6000.0, 1500.0 }, // acts as 75
        { 66.0, TrackSpeed::twice, 3000.0, 480.0 }, // in track steps
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("swing " + std::to_string (c.swing) + " speed " + std::to_string ((int) c.speed));
        Rig rig;
        rig.swing = c.swing;
        Pattern p;
        p.tracks[0].speed = c.speed;
        setAllOn (p.tracks[0]);
        rig.start (p);
        rig.runFor (48000);

        const auto hits = rig.hits;
        // Swing moves hits but loses none: at 75 the last of the eight falls on 7 * 6000 + 1500 =
        // 43500, inside the 48000 samples.
        ASSERT_EQ (hits.size(), (size_t) std::llround (48000.0 / c.spacing));
        for (size_t k = 0; k < hits.size(); ++k)
            EXPECT_EQ (hits[k].sample, (int64_t) std::llround ((double) k * c.spacing + (k % 2 == 1 ? c.delay : 0.0))) << "step " << k;
    }
}

// Repeats divide the track step, not the pattern step: three at double speed are 3000 / 3 = 1000
// samples apart, eight at half speed 12000 / 8 = 1500. Counts of 0 and 1 both play once.
TEST (StepSequencer, RatchetsSplitTheStepAndFadeEachRepeat)
{
    struct Case
    {
        int ratchet;
        TrackSpeed speed;
        // Hits expected, after the ratchet value has been held to 1 to 8.
        int count;
        double spacing; // samples
    };
    const Case cases[] {
        { 4, TrackSpeed::normal, 4, 1500.0 },
        { 0, TrackSpeed::normal, 1, 0.0 },
        { 1, TrackSpeed::normal, 1, 0.0 },
        { 12, TrackSpeed::normal, 8, 750.0 }, // above 8 plays as 8
        { 3, TrackSpeed::twice, 3, 1000.0 },
        { 8, TrackSpeed::half, 8, 1500.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ratchet " + std::to_string (c.ratchet) + " speed " + std::to_string ((int) c.speed));
        Rig rig (Clock::own, 256);
        Pattern p;
        p.tracks[5].speed = c.speed;
        p.tracks[5].steps[0].on = 1;
        p.tracks[5].steps[0].velocity = 0.8f;
        p.tracks[5].steps[0].ratchet = (uint8_t) c.ratchet;
        rig.start (p);
        // At normal and double speed further track steps pass in this time too, but they are off,
        // so every hit belongs to step 0.
        rig.runFor (kStep * 2); // one track step at any of these speeds

        ASSERT_EQ ((int) rig.hits.size(), c.count);
        float expected = 0.8f;
        // The fade compounds: each repeat is 0.85 of the one before it, not of the first.
        for (int j = 0; j < c.count; ++j, expected *= 0.85f)
        {
            EXPECT_EQ (rig.hits[(size_t) j].sample, (int64_t) std::llround (j * c.spacing));
            EXPECT_NEAR (rig.hits[(size_t) j].velocity, expected, 1e-5f);
            EXPECT_EQ (rig.hits[(size_t) j].step, 0);
        }
    }

    // The figures of a four-fold ratchet: v, 0.85 v, 0.7225 v, 0.614125 v.
    Rig rig;
    Pattern p;
    // In this short form the first three values are on, velocity and micro timing, and the last is
    // the ratchet count.
    p.tracks[0].steps[0] = Step { 1, 1.0f, 0, 100, 0, 0, 0, 4 };
    rig.start (p);
    // Covers all four repeats, at 0, 1500, 3000 and 4500.
    rig.runFor (kStep);
    ASSERT_EQ (rig.hits.size(), 4u);
    const float figures[] { 1.0f, 0.85f, 0.7225f, 0.614125f };
    for (size_t j = 0; j < 4; ++j)
        EXPECT_NEAR (rig.hits[j].velocity, figures[j], 1e-6f);
}

// An accent multiplies the velocity by 1.35: 0.5 becomes 0.675, while 0.8 would be 1.08 and stops
// at 1. At quarter speed and 20 BPM a track step is 4 * 36000 = 144000 samples, so the slide is
// cut to the 48000 of one second.
TEST (StepSequencer, AccentRaisesVelocityAndSlideLastsOneTrackStep)
{
    struct Case
    {
        float velocity;
        bool accent, slide;
        TrackSpeed speed;
        double bpm;
        float expectedVelocity;
        int expectedSlide;
    };
    const Case cases[] {
        { 0.5f, true, false, TrackSpeed::normal, 120.0, 0.675f, 0 },
        { 0.8f, true, false, TrackSpeed::normal, 120.0, 1.0f, 0 }, // capped at 1
        { 0.5f, false, true, TrackSpeed::normal, 120.0, 0.5f, 6000 },
        { 0.5f, false, true, TrackSpeed::twice, 120.0, 0.5f, 3000 },
        { 0.5f, false, true, TrackSpeed::quarter, 20.0, 0.5f, 48000 }, // at most one second
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("velocity " + std::to_string (c.velocity) + " speed " + std::to_string ((int) c.speed) + " bpm " + std::to_string (c.bpm));
        Rig rig;
        rig.bpm = c.bpm;
        Pattern p;
        auto& step = p.tracks[2].steps[0];
        p.tracks[2].speed = c.speed;
        step.on = 1;
        step.velocity = c.velocity;
        step.accent = c.accent ? 1 : 0;
        step.slide = c.slide ? 1 : 0;
        rig.start (p);
        // One block is enough, since step 0 falls on its first sample, and it leaves that block's
        // event list in place for the pointer checks below.
        rig.block (512);
        ASSERT_EQ (rig.hits.size(), 1u);
        EXPECT_NEAR (rig.hits[0].velocity, c.expectedVelocity, 1e-6f);
        EXPECT_EQ (rig.hits[0].slide, c.expectedSlide);

        // The event points at the step and the pattern track of the copy that plays.
        const auto& e = rig.seq.events()[0];
        // Compares addresses, not contents: an event pointing into the test's own pattern p would
        // have equal values but fail here.
        EXPECT_EQ (e.step, &rig.seq.playingPattern().tracks[2].steps[0]);
        EXPECT_EQ (e.overrides, &rig.seq.playingPattern().tracks[2]);
    }
}

// Micro timing counts in 24ths of a step, so 23 is almost a whole step late and the second repeat
// of step 15 falls into the next pass.
TEST (StepSequencer, MicroTimingCarriesEarlyAndLateHitsAcrossThePatternEnd)
{
    // 6000 puts block boundaries right on the steps, 4801 lets them drift across the steps, and 64
    // puts many blocks between a step and its displaced hit.
    for (int blockSize : { 64, 512, 4801, 6000 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        Rig rig (Clock::own, blockSize);
        Pattern p;
        auto& track = p.tracks[0];
        // In the first pass this hit would be at -0.5 and is lost; the later passes sound it at
        // 15.5 and 31.5, before the pass it belongs to begins.
        track.steps[0] = Step { 1, 0.8f, -12 }; // half a step early
        track.steps[15] = Step { 1, 0.8f, 23, 100, 0, 0, 0, 2 }; // late, its repeat past the end
        rig.start (p);
        // Two passes and one more step, so that the second pass's last repeat at 32.458 is still
        // inside the run.
        rig.runFor (samplesAt (33.0));

        // The first pass's step 0 would sound before the start: it does not.
        // The repeat of step 15 from before the start rings into the first pass.
        const std::vector<int64_t> expected {
            samplesAt (-1.0 + 23.0 / 24.0 + 0.5),
            samplesAt (15.5),
            samplesAt (15.0 + 23.0 / 24.0),
            samplesAt (15.0 + 23.0 / 24.0 + 0.5),
            samplesAt (31.5),
            samplesAt (31.0 + 23.0 / 24.0),
            samplesAt (31.0 + 23.0 / 24.0 + 0.5),
        };
        std::vector<int64_t> got = samplesOf (rig.hits);
        // Only the times matter here, not the order in which the steps delivered them.
        std::sort (got.begin(), got.end());
        EXPECT_EQ (got, expected);
    }
}

// The eight repeats run from 1 + 23/24 + 0.25 = 2.208 to 3.083 steps. To find the last ones, a
// block that starts after step 3 still has to look back at step 1.
TEST (StepSequencer, LateRatchetRunKeepsItsLastHitsAtEveryBlockBoundary)
{
    // Regression: with the counters looked at reaching only one step behind
    // the block, a block starting just past a late, swung run of ratchets lost
    // its last repeats (here the block at step 3.05 lost the hit at 3.083).
    for (int blockSize : { 6100, 512, 64, 18300 })
    {
        // 6100 and 18300 both put a boundary at sample 18300, step 3.05, just before the last
        // repeat at sample 18500.
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        Rig rig (Clock::own, blockSize);
        // The largest swing delay, a quarter step, added to almost the largest micro timing: the
        // latest a hit can start.
        rig.swing = 75.0;
        Pattern p;
        p.tracks[0].steps[1] = Step { 1, 0.8f, 23, 100, 0, 0, 0, 8 };
        rig.start (p);
        rig.runFor (samplesAt (4.0));

        ASSERT_EQ (rig.hits.size(), 8u);
        for (size_t j = 0; j < 8; ++j)
            EXPECT_EQ (rig.hits[j].sample, samplesAt (1.0 + 23.0 / 24.0 + 0.25 + (double) j / 8.0)) << "repeat " << j;
    }
}

//==============================================================================
// Directions

TEST (StepSequencer, DirectionsOrderTheSteps)
{
    struct Case
    {
        // The direction code is a plain int so that the table can hold an unknown one.
        int direction, length, track;
        // Counters below 0 matter because a running track also looks at steps from before its
        // start, for late hits that ring in.
        int64_t firstCounter;
        std::vector<int> steps;
    };
    // Ping-pong plays its end steps once per turn, so four steps make a cycle of six: 0 1 2 3 2 1.
    // Counter -2 is place 4 of that cycle, step 2. With one step the cycle of 2 * 1 - 2 would be
    // empty, so that length needs its own row.
    const std::vector<Case> cases {
        { 0, 4, 0, 0, { 0, 1, 2, 3, 0, 1 } },
        { 0, 4, 0, -2, { 2, 3, 0, 1 } },
        { 1, 4, 0, 0, { 3, 2, 1, 0, 3, 2 } },
        { 1, 4, 0, -1, { 0, 3, 2 } },
        { 2, 4, 0, 0, { 0, 1, 2, 3, 2, 1, 0, 1, 2, 3 } },
        { 2, 4, 0, -2, { 2, 1, 0, 1 } },
        { 2, 1, 0, 0, { 0, 0, 0 } },
        { 2, 2, 0, 0, { 0, 1, 0, 1 } },
        { 7, 4, 0, 0, { 0, 1, 2, 3 } }, // unknown codes play forward
        { 0, 0, 0, 0, { 0, 0 } }, // a length below 1 counts as 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("direction " + std::to_string (c.direction) + " length " + std::to_string (c.length) + " from " + std::to_string (c.firstCounter));
        std::vector<int> got;
        for (size_t i = 0; i < c.steps.size(); ++i)
            got.push_back (StepSequencer::directionIndex (c.direction, c.firstCounter + (int64_t) i, c.length, c.track));
        EXPECT_EQ (got, c.steps);
    }

    // RND: within the track, the same on every call, different per track, and
    // every step comes up.
    for (int length : { 1, 3, 4, 16, 64 })
    {
        // Collects the steps drawn, to show that none is left out.
        std::set<int> seen;
        std::vector<int> track0, track1;
        // 4160 draws, from below zero on, give each of 64 steps about 65 chances to come up.
        for (int64_t n = -64; n < 4096; ++n)
        {
            const int a = StepSequencer::directionIndex (3, n, length, 0);
            ASSERT_GE (a, 0);
            ASSERT_LT (a, length);
            // The index has to depend on its arguments alone; with hidden generator state a
            // repeated call would differ.
            ASSERT_EQ (a, StepSequencer::directionIndex (3, n, length, 0));
            seen.insert (a);
            track0.push_back (a);
            track1.push_back (StepSequencer::directionIndex (3, n, length, 1));
        }
        EXPECT_EQ ((int) seen.size(), length);
        // A one-step track can only ever play step 0, so two tracks cannot differ there.
        if (length > 1)
        {
            EXPECT_NE (track0, track1);
        }
    }

    // The same order comes out of a playing track.
    Rig rig;
    Pattern p;
    p.tracks[1].length = 4;
    p.tracks[1].direction = TrackDirection::pingPong;
    setAllOn (p.tracks[1]);
    p.tracks[2].length = 4;
    p.tracks[2].direction = TrackDirection::reverse;
    setAllOn (p.tracks[2]);
    rig.start (p);
    // Eight steps take ping-pong past its turning point at counter 6 and reverse through two full
    // passes.
    rig.runFor (samplesAt (8.0));
    std::vector<int> ping, reverse;
    for (const auto& h : rig.hitsOf (1))
        ping.push_back (h.step);
    for (const auto& h : rig.hitsOf (2))
        reverse.push_back (h.step);
    EXPECT_EQ (ping, (std::vector<int> { 0, 1, 2, 3, 2, 1, 0, 1 }));
    EXPECT_EQ (reverse, (std::vector<int> { 3, 2, 1, 0, 3, 2, 1, 0 }));
}

//==============================================================================
// Conditions and probability

TEST (StepSequencer, TrigConditionsFollowThePassNumberAndFill)
{
    struct Case
    {
        int condition;
        bool fill;
        std::set<int> passes; // of 0..7 in which the step plays
    };
    const std::vector<Case> cases {
        { 1, false, { 0, 2, 4, 6 } },
        { 2, false, { 1, 3, 5, 7 } },
        { 3, false, { 0, 3, 6 } },
        { 4, false, { 1, 4, 7 } },
        { 5, false, { 2, 5 } },
        { 6, false, { 0, 4 } },
        { 7, false, { 1, 5 } },
        { 8, false, { 2, 6 } },
        { 9, false, { 3, 7 } },
        { 10, true, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 10, false, {} },
        { 11, true, {} },
        { 11, false, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 14, false, { 0 } },
        { 15, false, { 1, 2, 3, 4, 5, 6, 7 } },
        { 20, false, { 0, 1, 2, 3, 4, 5, 6, 7 } }, // unknown codes read as ALWAYS
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("condition " + std::to_string (c.condition) + (c.fill ? " fill" : ""));
        Rig rig;
        // Set before the first block, so that pass 0 already sees it.
        rig.seq.setFill (c.fill);
        Pattern p;
        p.tracks[0].length = 4;
        p.tracks[0].steps[0].on = 1;
        p.tracks[0].steps[0].condition = (TrigCondition) c.condition;
        rig.start (p);
        // Eight passes of the four-step track, although the pattern itself goes round only twice.
        rig.runFor (samplesAt (32.0));

        // A pass is the hit's sample divided by 24000, rounded down: a hit at 72000 belongs to
        // pass 3. Step 0 has no micro timing, so it sits exactly on the pass start and cannot slip
        // into the pass before.
        std::set<int> passes;
        for (const auto& h : rig.hits)
            passes.insert ((int) (h.sample / samplesAt (4.0)));
        EXPECT_EQ (passes, c.passes);
    }
}

// A PRE step plays when the last stored condition of its track was met, a NOT PRE step when it was
// not. Here both follow step 0, which is met in passes 0 and 3 of six.
TEST (StepSequencer, PreAndNotPreFollowTheTracksLastStoredCondition)
{
    Rig rig (Clock::own, 300);
    Pattern p;
    auto& track = p.tracks[0];
    track.length = 4;
    setOn (track, { 0, 1, 2, 3 });
    track.steps[0].condition = TrigCondition::oneOfThree;
    // This step plays in each pass. If it stored its result, step 2 would see a met condition
    // every time and would never be silent.
    track.steps[1].condition = TrigCondition::always; // stores nothing
    track.steps[2].condition = TrigCondition::pre;
    track.steps[3].condition = TrigCondition::notPre;
    // Another track's conditions do not count for this one.
    p.tracks[1].length = 4;
    // Falls in time between steps 0 and 2 of track 0 and is not met in pass 0. With one memory for
    // all tracks it would silence step 2 in that pass.
    setOn (p.tracks[1], { 1 });
    p.tracks[1].steps[1].condition = TrigCondition::twoOfTwo;
    rig.start (p);
    rig.runFor (samplesAt (24.0));

    // Indexed by step number, which the track length of 4 keeps below 4.
    std::set<int> passesOf[4];
    for (const auto& h : rig.hitsOf (0))
        passesOf[h.step].insert ((int) (h.sample / samplesAt (4.0)));
    EXPECT_EQ (passesOf[0], (std::set<int> { 0, 3 }));
    EXPECT_EQ (passesOf[1], (std::set<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (passesOf[2], (std::set<int> { 0, 3 }));
    EXPECT_EQ (passesOf[3], (std::set<int> { 1, 2, 4, 5 }));
}

TEST (StepSequencer, ProbabilityIsTheSameOnEveryRunForTheSameTrackStep)
{
    // Gives two tracks the same steps and the same probability, so any difference between them
    // comes from the draw alone.
    const auto patternWith = [] (int probability)
    {
        Pattern p;
        for (int t : { 0, 1 })
        {
            setAllOn (p.tracks[(size_t) t]);
            for (auto& step : p.tracks[(size_t) t].steps)
                step.probability = (uint8_t) probability;
        }
        return p;
    };
    // Each call builds a new sequencer, so equal results cannot come from state left by an earlier
    // run.
    const auto run = [] (const Pattern& p, int blockSize, int track)
    {
        Rig rig (Clock::own, blockSize);
        rig.start (p);
        rig.runFor (samplesAt (64.0));
        return samplesOf (rig.hitsOf (track));
    };

    // The two ends are exact: 0 lets nothing through, and 100 lets all 64 steps through.
    EXPECT_TRUE (run (patternWith (0), 512, 0).empty());
    EXPECT_EQ (run (patternWith (100), 512, 0).size(), 64u);

    const Pattern half = patternWith (50);
    const auto first = run (half, 512, 0);
    // An odd block size cuts the run elsewhere; the draws must not depend on how often or where
    // blocks begin.
    EXPECT_EQ (run (half, 777, 0), first);
    EXPECT_EQ (run (half, 512, 0), first);
    // About 32 of 64 steps are expected at 50 %; the wide bounds only rule out a draw that leans
    // heavily to one side.
    EXPECT_GT (first.size(), 16u);
    EXPECT_LT (first.size(), 48u);
    EXPECT_NE (run (half, 512, 1), first); // each track draws its own

    // Regression: the draws of two tracks differed by fixed flipped bits, so at
    // 50 % one track played exactly the steps of another, or exactly the rest.
    for (uint32_t a = 0; a < 16; ++a)
        for (uint32_t b = a + 1; b < 16; ++b)
        {
            // Independent draws agree in about 512 of 1024 cases. The limits come to 358 and 665,
            // while tracks that mirror or copy each other would give 0 or 1024.
            int agree = 0;
            for (uint32_t counter = 0; counter < 1024; ++counter)
                agree += (StepSequencer::stepRandom (a, counter) < 0.5f) == (StepSequencer::stepRandom (b, counter) < 0.5f) ? 1 : 0;
            EXPECT_GT (agree, 1024 * 35 / 100) << "tracks " << a << " and " << b;
            EXPECT_LT (agree, 1024 * 65 / 100) << "tracks " << a << " and " << b;
        }

    // The draw belongs to the absolute track step, not to the pattern's own
    // counter: the same pattern switched in at step 16 makes the same choices
    // from step 16 on as when it played from the start.
    Rig switched;
    // An empty pattern holds the first 16 steps, so the queued one comes in with its own counter
    // at 0 while the absolute step is 16.
    switched.start (Pattern {});
    switched.queue (half, 1);
    switched.runFor (samplesAt (64.0));
    std::vector<int64_t> fromSixteen;
    for (int64_t s : first)
        if (s >= samplesAt (16.0))
            fromSixteen.push_back (s);
    EXPECT_EQ (samplesOf (switched.hitsOf (0)), fromSixteen);
}

//==============================================================================
// Pattern changes

TEST (StepSequencer, QueuedPatternSwitchesAtThePatternEndWithPreRoll)
{
    for (Clock clock : { Clock::own, Clock::host })
    {
        SCOPED_TRACE (clockName (clock));
        Rig rig (clock, 512);
        Pattern a;
        setAllOn (a.tracks[0]);
        // 18 / 24 is three quarters of a step, so this hit sounds at 15.75, when the new pattern's
        // early hits have already begun.
        a.tracks[0].steps[15].micro = 18; // a late hit of the old pattern
        Pattern b;
        setOn (b.tracks[1], { 0, 4 });
        b.tracks[1].steps[0].micro = -12; // half a step early
        // A reverse track starts on its last step, three quarters early: the
        // pre-roll follows the step that plays first, not step 0.
        b.tracks[3].length = 4;
        // Counter 0 of a reversed four-step track is step 3. With micro timing -18 it sounds at 16
        // - 0.75 = 15.25, the earliest hit of the new pattern.
        b.tracks[3].direction = TrackDirection::reverse;
        setOn (b.tracks[3], { 3 });
        b.tracks[3].steps[3].micro = -18;

        rig.start (a, 0);
        rig.runToStep (5.0);
        rig.queue (b, 1);

        std::vector<std::pair<double, int>> tags; // position, pattern shown for track 0
        // Goes past step 32, so that the new pattern's second pass shows its early hits again, at
        // 31.25 and 31.5.
        while (rig.seq.getPosition() < 40.0)
        {
            rig.block (512);
            int tag = 0;
            rig.seq.trackStep (0, &tag);
            tags.emplace_back (rig.seq.getPosition(), tag);
            // Positions come in jumps of 0.085 steps, so the flag is checked over a range. The
            // range begins after 15.25, when the pre-roll is under way, and ends before the
            // switch.
            if (rig.seq.getPosition() > 15.6 && rig.seq.getPosition() < 15.9)
            {
                EXPECT_TRUE (rig.seq.isPendingStart());
            }
            if (rig.seq.getPosition() > 16.1)
            {
                EXPECT_FALSE (rig.seq.isPendingStart());
            }
        }

        // The old pattern: its grid steps before 16 and the late hit of step 15.
        std::vector<int64_t> expectedOld;
        // Step 15 is left out because its late hit is added by itself; nothing of track 0 may
        // follow after that.
        for (int k = 0; k < 15; ++k)
            expectedOld.push_back (samplesAt (k));
        expectedOld.push_back (samplesAt (15.75));
        EXPECT_EQ (samplesOf (rig.hitsOf (0)), expectedOld);

        // The new pattern: its early first step half a step before the switch.
        EXPECT_EQ (samplesOf (rig.hitsOf (1)), (std::vector<int64_t> { samplesAt (15.5), samplesAt (20.0), samplesAt (31.5), samplesAt (36.0) }));
        std::vector<int64_t> expectedReverse;
        for (double x = 15.25; x < 40.0; x += 4.0)
            expectedReverse.push_back (samplesAt (x));
        EXPECT_EQ (samplesOf (rig.hitsOf (3)), expectedReverse);

        EXPECT_EQ (rig.seq.getSwitchCount(), 1u);
        // Starting does not count as a pass.
        EXPECT_EQ (rig.seq.getPassCount(), 2u); // the switch at 16, then 32
        EXPECT_EQ (rig.seq.getCurrentIndex(), 1);
        EXPECT_DOUBLE_EQ (rig.seq.getPublishedStart(), 16.0);
        for (const auto& [pos, tag] : tags)
        {
            // Between 15.4 and 16 the display changes over from one pattern to the other, so that
            // stretch is not checked.
            if (pos < 15.4)
            {
                EXPECT_EQ (tag, 0) << "at " << pos;
            }
            if (pos >= 16.0)
            {
                EXPECT_EQ (tag, 1) << "at " << pos;
            }
        }
    }
}

// With no early hit there is no pre-roll to announce the change, yet the display still has to say
// what comes next.
TEST (StepSequencer, QueuedPatternWithoutPreRollShowsAsComingJustBeforeTheEnd)
{
    Rig rig;
    Pattern a;
    setAllOn (a.tracks[0]);
    Pattern b;
    setAllOn (b.tracks[0]);
    rig.start (a, 0);
    rig.runToStep (2.0);
    rig.queue (b, 1);
    rig.runToStep (15.6);

    int tag = 0;
    // Position 15.6 is nearest to the coming step 0. The tag -2 says that this step belongs to the
    // pattern that waits, not to index 0 or 1.
    EXPECT_EQ (rig.seq.trackStep (0, &tag), 0);
    EXPECT_EQ (tag, -2);
    // Tracks go from 0 to 15, so 16 is out of range and gives -1.
    EXPECT_EQ (rig.seq.trackStep (16, &tag), -1);

    rig.runToStep (16.2);
    EXPECT_EQ (rig.seq.trackStep (0, &tag), 0);
    // After the switch the tag is the plain index of the playing pattern.
    EXPECT_EQ (tag, 1);
}

TEST (StepSequencer, StoppedSequencerTakesAQueuedPatternAtOnceAndStartsItAtZero)
{
    Rig rig;
    Pattern a, b;
    setOn (a.tracks[0], { 0 });
    setOn (b.tracks[4], { 0, 2 });
    rig.seq.setPatternNow (makePatternCopy (a), 0, true, nullptr);
    // Takes pattern a while stopped; the switch count of 1 further down shows that this first take
    // is not counted.
    rig.block (512);
    rig.queue (b, 1);
    // No pattern end can come while the transport stands still, so waiting for one would hold the
    // pattern back for good.
    rig.block (512);
    EXPECT_EQ (rig.seq.getCurrentIndex(), 1);
    EXPECT_FALSE (rig.seq.hasQueuedPattern());
    EXPECT_EQ (rig.seq.getSwitchCount(), 1u);
    EXPECT_TRUE (rig.hits.empty());

    rig.seq.setPlaying (true);
    // 1024 samples have gone by while stopped; the pattern starts from its step 0 here and not
    // from a position that ran on.
    const int64_t startSample = rig.sample;
    rig.runFor (samplesAt (3.0));
    ASSERT_EQ (rig.hits.size(), 2u);
    EXPECT_EQ (rig.hits[0].track, 4);
    EXPECT_EQ (rig.hits[0].sample, startSample);
    EXPECT_EQ (rig.hits[1].sample, startSample + samplesAt (2.0));
}

// The flag of setPatternNow tells a change of pattern (true) from an edit (false). An edit is
// taken only while its index is the one that plays.
TEST (StepSequencer, EditedCopiesKeepTheGridAndStaleOnesAreDropped)
{
    Rig rig;
    Pattern p3, p4;
    setOn (p3.tracks[0], { 0 });
    setOn (p4.tracks[1], { 0 });
    rig.start (p3, 3);
    rig.runToStep (2.0);
    // Becomes current in the middle of the bar without restarting it: its step 0 sounds at 16, not
    // here at step 2.
    rig.seq.setPatternNow (makePatternCopy (p4), 4, true, nullptr); // the user picks pattern 4
    rig.block (512);
    ASSERT_EQ (rig.seq.getCurrentIndex(), 4);

    // An edit of pattern 3 published just before the change arrives late.
    Pattern late = p3;
    setAllOn (late.tracks[0]);
    // Index 3 with an edit flag no longer matches the playing index 4. Taking it would throw the
    // user back to the pattern just left.
    rig.seq.setPatternNow (makePatternCopy (late), 3, false, nullptr);
    rig.block (512);
    EXPECT_EQ (rig.seq.getCurrentIndex(), 4);
    // A dropped copy also has to leave the mailbox, or it would stand in the way of the next edit.
    EXPECT_FALSE (rig.seq.hasPatternWaiting());

    // An edit of pattern 4 plays on the running grid.
    Pattern edited = p4;
    setOn (edited.tracks[1], { 5 });
    rig.seq.setPatternNow (makePatternCopy (edited), 4, false, nullptr);
    rig.runToStep (17.0);

    EXPECT_EQ (samplesOf (rig.hitsOf (0)), (std::vector<int64_t> { 0 }));
    // Step 5 comes from the edit, and step 0 waits for the next pass at 16.
    EXPECT_EQ (samplesOf (rig.hitsOf (1)), (std::vector<int64_t> { samplesAt (5.0), samplesAt (16.0) }));
}

TEST (StepSequencer, AShortPatternHandsOverOnTimeAfterALongRingOut)
{
    // Regression: while the previous pattern's late hits still rang out, a
    // pattern queued after a two-step pattern could not switch in, so the
    // short pattern played extra passes.
    Rig rig;
    Pattern a;
    setOn (a.tracks[0], { 0, 14 });
    a.tracks[0].steps[14].micro = 23;
    a.tracks[0].steps[14].ratchet = 8; // counts as ringing out 2.33 steps past the end
    Pattern b;
    // The longest track sets the pattern length, so all of them have to be short for the pattern
    // to end after two steps.
    for (auto& track : b.tracks)
        track.length = 2;
    setOn (b.tracks[1], { 0 });
    Pattern c;
    setOn (c.tracks[2], { 0 });

    rig.start (a, 0);
    rig.runToStep (4.0);
    rig.queue (b, 1);
    // Just past the switch, so that c is queued while b is in its only pass and a still counts as
    // ringing out.
    rig.runToStep (16.05);
    ASSERT_EQ (rig.seq.getCurrentIndex(), 1);
    rig.queue (c, 2);
    rig.runToStep (24.0);

    EXPECT_EQ (samplesOf (rig.hitsOf (1)), (std::vector<int64_t> { samplesAt (16.0) }));
    // b runs from 16 to 18, and c has to follow right there. Its next pass would begin at 34,
    // outside the run.
    EXPECT_EQ (samplesOf (rig.hitsOf (2)), (std::vector<int64_t> { samplesAt (18.0) }));
    EXPECT_EQ (rig.hitsOf (0).size(), 1u + 8u); // step 0, and all eight repeats of step 14
    EXPECT_EQ (rig.seq.getPassCount(), 2u);
}

//==============================================================================
// Transport

TEST (StepSequencer, ScheduledStartLandsOnItsSampleOrIsDropped)
{
    struct Case
    {
        const char* name;
        // Negative values lie in the past: -500 ms is 24000 samples, or four steps, so the first
        // thing heard is step 4.
        double aheadMs;
        bool hostTime;
        int64_t firstSample;
        int firstStep;
    };
    const Case cases[] {
        { "10 ms ahead, inside the first block", 10.0, true, 480, 0 },
        { "30 ms ahead, inside the second block", 30.0, true, 1440, 0 },
        { "1.9 s ahead, near the edge of the window", 1900.0, true, 91200, 0 },
        { "3 s ahead is dropped", 3000.0, true, 0, 0 },
        { "half a second late catches up", -500.0, true, 0, 4 },
        { "1.5 s late is dropped", -1500.0, true, 0, 0 },
        { "no host clock", 10.0, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (c.hostTime ? Clock::hostTimeOnly : Clock::noPosition, 1024);
        Pattern p;
        setAllOn (p.tracks[0]);
        rig.seq.setPatternNow (makePatternCopy (p), 0, true, nullptr);
        // Given before setPlaying, so that the first playing block already knows the start time.
        // The time is on the host clock, not on the run's sample count.
        rig.seq.setScheduledStart (rig.hostTimeAt (0) + (int64_t) std::llround (c.aheadMs * 1.0e6));
        rig.seq.setPlaying (true);
        // 132000 samples, 2.75 s: long enough for the start after 1.9 s, but too short for the one
        // after 3 s, so that case would have no hits if its time were kept.
        rig.runFor (samplesAt (6.0) + 96000);

        ASSERT_FALSE (rig.hits.empty());
        // One sample of room for times rounded to nanoseconds on the way to a sample.
        EXPECT_NEAR ((double) rig.hits[0].sample, (double) c.firstSample, 1.0);
        EXPECT_EQ (rig.hits[0].step, c.firstStep);
        // The time is used up or dropped, but never kept for a later start.
        EXPECT_EQ (rig.seq.getScheduledStart(), 0);
        EXPECT_TRUE (rig.seq.isRunning());
        // A play head with nothing but a clock does not take over the transport.
        EXPECT_FALSE (rig.seq.isHostTransport());
        if (rig.hits.size() > 1)
        {
            EXPECT_NEAR ((double) (rig.hits[1].sample - rig.hits[0].sample), (double) kStep, 1.0);
        }
    }

    // A song tempo still in force from an earlier row sets the pace of the
    // start block too: step 0 stays on the scheduled sample.
    Rig rig (Clock::hostTimeOnly, 1024);
    Pattern p;
    setAllOn (p.tracks[0]);
    SongRowOverrides row;
    // Steps are 6000 * 120 / 140 = 5142.9 samples long at this tempo.
    row.bpm = 140;
    rig.start (p, 0, &row);
    rig.runFor (4096);
    rig.seq.setPlaying (false);
    // Carries no row of its own, so the 140 BPM has to survive both the stop and this change of
    // pattern.
    rig.seq.setPatternNow (makePatternCopy (p), 1, true, nullptr);
    rig.runFor (2048);
    ASSERT_DOUBLE_EQ (rig.seq.getTempoOverride(), 140.0);
    rig.hits.clear();
    const int64_t from = rig.sample;
    // 10 ms in nanoseconds, 480 samples. A start block that counted back at 120 BPM but ran at 140
    // would miss that sample.
    rig.seq.setScheduledStart (rig.hostTimeAt (from) + 10'000'000);
    rig.seq.setPlaying (true);
    rig.runFor (4096);
    ASSERT_FALSE (rig.hits.empty());
    EXPECT_NEAR ((double) (rig.hits[0].sample - from), 480.0, 1.0);
}

TEST (StepSequencer, HostJumpsMoveThePlayPositionAtOnce)
{
    struct Case
    {
        double from, to;
        int firstStep; // the step heard right at the new position
    };
    // Covers a jump back over a pattern end, one forward over two, a small one inside the pass and
    // one to the very start. Step 40 is step 8 of the third pass.
    const Case cases[] { { 20.0, 3.0, 3 }, { 6.0, 40.0, 8 }, { 9.5, 9.0, 9 }, { 30.0, 0.0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from " + std::to_string (c.from) + " to " + std::to_string (c.to));
        Rig rig (Clock::host, 512);
        Pattern p;
        setAllOn (p.tracks[0]);
        rig.start (p);
        rig.runToStep (c.from);
        const uint32_t passes = rig.seq.getPassCount();
        rig.hits.clear();
        // Takes effect with the next block, which reports the new place as its start.
        rig.hostSteps = c.to;
        // One and a half steps hold the hit at the new position and the one after it.
        rig.runFor (samplesAt (1.5));

        ASSERT_GE (rig.hits.size(), 2u);
        EXPECT_NEAR (rig.hits[0].position, c.to, 1e-6);
        EXPECT_EQ (rig.hits[0].step, c.firstStep);
        EXPECT_NEAR (rig.hits[1].position, c.to + 1.0, 1e-6);
        // From 6 to 40 the ends at 16 and 32 are skipped over; catching up on them one by one
        // would count each.
        EXPECT_LE (rig.seq.getPassCount(), passes + 1); // no burst of passes
    }
}

// The new pattern is anchored at step 16. A jump to 4 would put it at -12, so its start moves to 0
// and step 4 of the song is step 4 of the pattern.
TEST (StepSequencer, HostJumpBeforeThePatternStartReanchorsItAtZero)
{
    Rig rig (Clock::host, 512);
    Pattern a, b;
    setAllOn (a.tracks[0]);
    setAllOn (b.tracks[1]);
    rig.start (a, 0);
    rig.runToStep (5.0);
    rig.queue (b, 1);
    rig.runToStep (20.0);
    ASSERT_DOUBLE_EQ (rig.seq.getPublishedStart(), 16.0);

    rig.hits.clear();
    rig.hostSteps = 4.0;
    rig.runFor (samplesAt (2.5));

    // The earlier pattern does not come back, although it was the one that played at this position
    // before.
    EXPECT_TRUE (rig.hitsOf (0).empty());
    const auto hits = rig.hitsOf (1);
    // Steps 4, 5 and 6 begin within the 2.5 steps.
    ASSERT_EQ (hits.size(), 3u);
    EXPECT_NEAR (hits[0].position, 4.0, 1e-6);
    EXPECT_EQ (hits[0].step, 4);
    EXPECT_EQ (hits[2].step, 6);
    EXPECT_DOUBLE_EQ (rig.seq.getPublishedStart(), 0.0);
}

TEST (StepSequencer, HostValuesThatAreNotNumbersAreIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Rig rig (Clock::own, 512);
    Pattern p;
    setAllOn (p.tracks[0]);
    rig.start (p);
    rig.swing = nan;

    // The host plays but reports a position and tempo that are not numbers:
    // the own tempo and the sequencer's own count carry on.
    for (int i = 0; i < 24; ++i)
    {
        rig.head.set (true, nan, nan);
        // Calls the sequencer directly, because Rig::block would set a valid position and tempo on
        // the play head.
        const int n = rig.seq.processBlock (&rig.head, 512, true, 120.0, nan);
        for (int e = 0; e < n; ++e)
            rig.hits.push_back ({ rig.sample + rig.seq.events()[e].sampleOffset, 0.0, 0, 0, 0.0f, 0 });
        rig.sample += 512;
    }
    EXPECT_DOUBLE_EQ (rig.seq.getTempo(), 120.0);
    // The host's play state still counts, even though its numbers do not.
    EXPECT_TRUE (rig.seq.isHostTransport());
    // 24 blocks are 12288 samples, room for three steps. The second stays on 6000, so a swing that
    // is not a number delays nothing.
    EXPECT_EQ (samplesOf (rig.hits), (std::vector<int64_t> { 0, 6000, 12000 }));
}

// A row with an end code takes over at the pattern end like any queued pattern. The own transport
// stops there; a host decides for itself when to stop.
TEST (StepSequencer, SongEndStopsTheOwnTransportButNotTheHosts)
{
    for (Clock clock : { Clock::own, Clock::host })
    {
        SCOPED_TRACE (clockName (clock));
        Rig rig (clock, 512);
        Pattern a;
        setAllOn (a.tracks[0]);
        rig.start (a, 0);
        rig.runToStep (3.0);
        SongRowOverrides end;
        end.endCode = 2;
        // The end row carries an empty pattern, so under a host that plays on there is silence
        // rather than a 17th hit.
        rig.queue (Pattern {}, -1, &end);
        rig.runFor (samplesAt (17.0));
        rig.runFor (samplesAt (4.0));

        EXPECT_EQ (rig.hitsOf (0).size(), 16u);
        EXPECT_EQ (rig.seq.isPlaying(), clock == Clock::host);
        EXPECT_EQ (rig.seq.isRunning(), clock == Clock::host);
    }
}

TEST (StepSequencer, SongRowOverridesShapeThePattern)
{
    Pattern p;
    setAllOn (p.tracks[0]);
    setAllOn (p.tracks[1]);

    // Step offset: the pattern begins at its step 4; mute mask: track 1 stays silent.
    {
        Rig rig;
        SongRowOverrides row;
        row.stepOffset = 4;
        // One bit per track, bit 0 for track 0.
        row.muteMask = 1u << 1;
        rig.start (p, 0, &row);
        rig.runFor (samplesAt (2.0));
        EXPECT_TRUE (rig.hitsOf (1).empty());
        const auto hits = rig.hitsOf (0);
        ASSERT_EQ (hits.size(), 2u);
        EXPECT_EQ (hits[0].step, 4);
        // The offset picks the step that plays first; it does not delay the start.
        EXPECT_EQ (hits[0].sample, 0);
    }

    // Length: the pattern ends (and counts its passes) every 6 steps.
    {
        Rig rig;
        SongRowOverrides row;
        // Cuts the 16-step pattern short, so step 6 is step 0 again.
        row.length = 6;
        rig.start (p, 0, &row);
        rig.runToStep (7.0);
        Pattern next;
        setOn (next.tracks[2], { 0 });
        // Queued at about step 7, in the second pass of six, so the next end is at 12.
        rig.queue (next, 1);
        rig.runToStep (20.0);
        EXPECT_EQ (samplesOf (rig.hitsOf (2)), (std::vector<int64_t> { samplesAt (12.0) }));
        EXPECT_EQ (rig.hitsOf (0).size(), 12u);
        EXPECT_EQ (rig.seq.getPassCount(), 2u); // at 6, and the switch at 12
    }

    // Tempo: the row's 140 BPM runs the own transport and stays in force on a
    // row without tempo until the processor clears it.
    {
        Rig rig;
        SongRowOverrides row;
        row.bpm = 140;
        row.length = 4;
        rig.start (p, 0, &row);
        // At 140 BPM these 6000 samples are 1.17 steps, enough for two hits.
        rig.runFor (samplesAt (1.0));
        EXPECT_DOUBLE_EQ (rig.seq.getTempo(), 140.0);
        EXPECT_DOUBLE_EQ (rig.seq.getTempoOverride(), 140.0);
        const auto hits = rig.hitsOf (0);
        ASSERT_GE (hits.size(), 2u);
        EXPECT_NEAR ((double) (hits[1].sample - hits[0].sample), 6000.0 * 120.0 / 140.0, 1.0);

        rig.queue (p, 1);
        // Brings the run to 42000 samples, step 8.2, well past the row's end at step 4.
        rig.runFor (samplesAt (6.0));
        ASSERT_EQ (rig.seq.getCurrentIndex(), 1);
        EXPECT_DOUBLE_EQ (rig.seq.getTempo(), 140.0);
        // A request only; the next block carries it out.
        rig.seq.requestClearOverride();
        rig.block (512);
        EXPECT_DOUBLE_EQ (rig.seq.getTempo(), 120.0);
        // 0 stands for no song tempo in force.
        EXPECT_DOUBLE_EQ (rig.seq.getTempoOverride(), 0.0);
    }

    // A host tempo wins over the row's.
    {
        Rig rig (Clock::host);
        rig.hostBpm = 100.0;
        SongRowOverrides row;
        row.bpm = 140;
        rig.start (p, 0, &row);
        rig.runFor (samplesAt (1.0));
        EXPECT_DOUBLE_EQ (rig.seq.getTempo(), 100.0);
    }
}

// The heaviest load the tests build: 16 tracks at double speed, each step with eight repeats. At
// 300 BPM a step is 2400 samples, a track step 1200, and repeats are 150 apart.
TEST (StepSequencer, DenseBlocksStaySortedAndWithinCapacity)
{
    Rig rig (Clock::own, 512);
    rig.bpm = 300.0;
    Pattern p;
    for (int t = 0; t < kPatternTrackCount; ++t)
    {
        auto& track = p.tracks[(size_t) t];
        track.speed = TrackSpeed::twice;
        track.length = 64;
        // Spreads micro timing over -23 to 23, differently per track: step 1 of track 0 gets 7 -
        // 23 = -16. Hits of neighbouring steps then overlap and have to be sorted.
        for (int i = 0; i < kMaxPatternSteps; ++i)
            track.steps[(size_t) i] = Step { 1, 0.8f, (int8_t) ((i * 7 + t) % 47 - 23), 100, 0, 0, 0, 8 };
    }
    rig.start (p);

    // 512 samples at 300 BPM sized this list: no block may drop a hit.
    const int blocks = 2400 * 32 / 512; // 32 steps = 64 track steps, one pass
    for (int b = 0; b < blocks; ++b)
    {
        // The returned count and the list read next belong to the same block.
        const int n = rig.block (512);
        const auto* e = rig.seq.events();
        for (int i = 1; i < n; ++i)
            ASSERT_TRUE (e[i - 1].sampleOffset < e[i].sampleOffset || (e[i - 1].sampleOffset == e[i].sampleOffset && e[i - 1].track <= e[i].track));
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (e[i].sampleOffset >= 0 && e[i].sampleOffset < 512);
    }
    // Every hit whose time lies inside the run: 8 repeats of 64 steps on 16
    // tracks, less the early hits of the first steps that fall before 0 and
    // the late ones that fall after the end.
    int64_t expected = 0;
    // 150 blocks of 512 samples at 2400 per step: exactly 32.
    const double end = (double) blocks * 512.0 / 2400.0;
    for (int t = 0; t < kPatternTrackCount; ++t)
        for (int n = -2; n < 70; ++n)
            for (int j = 0; j < 8; ++j)
            {
                // Starts below 0 and goes past 63 because steps on both sides reach into the run:
                // the late hits of step -1 and the early ones of step 64. The index wraps, so -1
                // reads step 63.
                const auto& step = p.tracks[(size_t) t].steps[(size_t) ((n % 64 + 64) % 64)];
                // In pattern steps, hence the halving at double speed. Track 0 step 0 has micro
                // timing -23, so even its last repeat lies at (-0.958 + 0.875) / 2 = -0.042 and is
                // not counted.
                const double x = ((double) step.micro / 24.0 + n + j / 8.0) / 2.0;
                // The margin of 0.0001 steps is a quarter of a sample: a hit at exactly 0 counts
                // and one at exactly the end does not, whatever the rounding.
                expected += (x >= -0.0001 && x < end - 0.0001) ? 1 : 0;
            }
    EXPECT_EQ ((int64_t) rig.hits.size(), expected);
}

//==============================================================================
// Hand-over

TEST (StepSequencer, CopiesWaitForRecycleSlotsInsteadOfBeingFreedOnTheAudioThread)
{
    Rig rig;
    Pattern p;
    setAllOn (p.tracks[0]);
    rig.start (p, 0);
    rig.block (512);

    // Nothing empties the recycle slots: each copy taken hands one back (the
    // first block handed back the empty pattern of the start).
    for (int i = 0; i < StepSequencer::kRecycleSlotCount - 1; ++i)
    {
        Pattern edit = p;
        edit.tracks[0].steps[0].velocity = 0.1f * (float) (i + 1);
        rig.seq.setPatternNow (makePatternCopy (edit), 0, false, nullptr);
        // One block per edit, so that each is taken and uses a slot instead of replacing the one
        // before it in the mailbox.
        rig.block (512);
        EXPECT_FALSE (rig.seq.hasPatternWaiting());
    }
    EXPECT_EQ (rig.seq.freeSlotCount(), 0);

    // With no slot left the next copy waits in its mailbox; the old one plays on.
    Pattern last = p;
    setAllOn (last.tracks[1]);
    rig.seq.setPatternNow (makePatternCopy (last), 0, false, nullptr);
    rig.hits.clear();
    rig.runFor (samplesAt (2.0));
    EXPECT_TRUE (rig.seq.hasPatternWaiting());
    EXPECT_TRUE (rig.hitsOf (1).empty());

    // So does a queued pattern at the pattern end.
    Pattern queued;
    setAllOn (queued.tracks[2]);
    rig.queue (queued, 1);
    // Passes the end at 16, where the queued pattern would have come in; it keeps its place for a
    // later end.
    rig.runToStep (17.0);
    EXPECT_EQ (rig.seq.getCurrentIndex(), 0);

    // Once the service side frees the slots, both arrive.
    rig.seq.freeRecycled();
    EXPECT_EQ (rig.seq.freeSlotCount(), StepSequencer::kRecycleSlotCount);
    rig.block (512);
    EXPECT_FALSE (rig.seq.hasPatternWaiting());
    rig.hits.clear();
    // The edit is taken by the next block, but the queued pattern waits for the end at 32, which
    // leaves the edit's track 1 time to be heard first.
    rig.runToStep (33.0);
    EXPECT_FALSE (rig.hitsOf (1).empty());
    EXPECT_EQ (rig.seq.getCurrentIndex(), 1);
    EXPECT_FALSE (rig.hitsOf (2).empty());
}

TEST (StepSequencer, CopyOfTheCurrentPatternFollowsWhatPlays)
{
    // The velocity of one step serves as a label that tells which pattern was copied.
    const auto marked = [] (float velocity)
    {
        Pattern p;
        p.tracks[0].steps[0].velocity = velocity;
        return p;
    };
    const auto copied = [] (const StepSequencer& seq)
    {
        auto out = std::make_unique<Pattern>();
        // A value no pattern here carries, so a copy that wrote nothing cannot pass for a right
        // one.
        out->tracks[0].steps[0].velocity = -1.0f;
        seq.copyCurrentPattern (out.get());
        return out->tracks[0].steps[0].velocity;
    };

    Rig rig;
    EXPECT_FLOAT_EQ (copied (rig.seq), Step {}.velocity); // the empty pattern

    rig.seq.setPatternNow (makePatternCopy (marked (0.1f)), 3, true, nullptr);
    // A pattern waiting to be taken already counts as current, even before any block has run.
    EXPECT_FLOAT_EQ (copied (rig.seq), 0.1f); // waiting in "now"
    rig.seq.setPlaying (true);
    rig.block (512);
    EXPECT_FLOAT_EQ (copied (rig.seq), 0.1f); // playing

    rig.seq.setPatternNow (makePatternCopy (marked (0.2f)), 4, true, nullptr);
    rig.block (512);
    rig.seq.setPatternNow (makePatternCopy (marked (0.3f)), 3, false, nullptr); // stale
    // The copy reads what waits without judging it. Only the next block finds index 3 stale, drops
    // it and brings 0.2 back.
    EXPECT_FLOAT_EQ (copied (rig.seq), 0.3f);
    rig.block (512);
    EXPECT_FLOAT_EQ (copied (rig.seq), 0.2f);

    rig.queue (marked (0.4f), 5);
    // A queued pattern does not count until it has switched in.
    EXPECT_FLOAT_EQ (copied (rig.seq), 0.2f);
    rig.runToStep (17.0);
    EXPECT_EQ (rig.seq.getCurrentIndex(), 5);
    EXPECT_FLOAT_EQ (copied (rig.seq), 0.4f);

    // Many publications later the copy still follows.
    for (int i = 0; i < 20; ++i)
    {
        // Each taken edit uses a slot; without this the slots would run out and later edits would
        // stay waiting.
        rig.seq.freeRecycled();
        rig.seq.setPatternNow (makePatternCopy (marked (0.01f * (float) i)), 5, false, nullptr);
        // Replaced in every round and never reached: 20 blocks move the position by 1.7 steps from
        // about 17, far from the end at 32.
        rig.queue (marked (0.5f), 6);
        rig.block (512);
    }
    // The label of the last round, 19 * 0.01.
    EXPECT_FLOAT_EQ (copied (rig.seq), 0.19f);
}

// The main thread publishes, cancels and copies while one thread plays and another frees. The
// numbers in the velocities expose an event or a copy read from memory that is not a whole,
// published pattern.
TEST (StepSequencer, HandOverHoldsUpWithRealAudioAndServiceThreads)
{
    // Each published pattern carries its number in the velocity of its steps,
    // so every event tells which copy it came from.
    const auto numbered = [] (int number)
    {
        Pattern p;
        p.tracks[0].length = 4;
        for (auto& track : p.tracks)
            for (int i = 0; i < 4; ++i)
            {
                track.steps[(size_t) i].on = 1;
                // Number 37 becomes 0.037; multiplying by 1000 and rounding gives 37 back. No
                // accent, ratchet or slide is set, so the velocity arrives unchanged.
                track.steps[(size_t) i].velocity = (float) number / 1000.0f;
            }
        return p;
    };

    StepSequencer seq;
    seq.prepare (kRate, 64);
    // Published before the threads start, so that there is no event without a number.
    seq.setPatternNow (makePatternCopy (numbered (1)), 0, true, nullptr);
    seq.setPlaying (true);

    std::atomic<bool> stop { false };
    std::atomic<int> newestPublished { 1 };
    // Counted on the audio thread and checked after it has ended, which keeps test assertions out
    // of the loop.
    std::atomic<int> badEvents { 0 };
    std::atomic<int64_t> blocks { 0 };

    std::thread audio ([&]
        {
        while (! stop.load())
        {
            // Fast blocks at 300 BPM so that switches happen often.
            const int n = seq.processBlock (nullptr, 64, true, 300.0, 60.0);
            // Read after the block on purpose: anything the block could have taken was counted
            // before it was published, so no valid event can carry a higher number.
            const int newest = newestPublished.load();
            for (int i = 0; i < n; ++i)
            {
                const auto& e = seq.events()[i];
                const int number = (int) std::lround (e.step->velocity * 1000.0f);
                if (number < 1 || number > newest || e.overrides == nullptr || e.sampleOffset < 0 || e.sampleOffset >= 64)
                    badEvents.fetch_add (1);
            }
            blocks.fetch_add (1);
        } });
    std::thread service ([&]
        {
        while (! stop.load())
        {
            seq.freeRecycled();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        } });

    auto copy = std::make_unique<Pattern>();
    // Used by the publishing thread alone; the other threads see newestPublished.
    int number = 1;
    for (int round = 0; round < 3000; ++round)
    {
        switch (round % 4)
        {
            case 0:
                // Publishes only when the last copy has been taken and slots are left; otherwise
                // this round just goes on to the copy below.
                if (!seq.hasPatternWaiting() && seq.freeSlotCount() >= 3)
                {
                    // Raised before the hand-over. The other way round, the audio thread could
                    // play the new copy while the limit was still the old one.
                    newestPublished.store (++number);
                    // Indices and flags vary, so changes, valid edits and stale edits all occur.
                    seq.setPatternNow (makePatternCopy (numbered (number)), round % 3, round % 8 == 0, nullptr);
                }
                break;
            case 1:
            case 2:
                newestPublished.store (++number);
                // Two queue calls in a row let the second meet a pattern still waiting, and the
                // cancel after them races with the audio thread taking it.
                seq.queuePattern (makePatternCopy (numbered (number)), round % 5, nullptr);
                break;
            default:
                seq.cancelQueued();
                break;
        }
        seq.copyCurrentPattern (copy.get());
        const int copied = (int) std::lround (copy->tracks[0].steps[0].velocity * 1000.0f);
        // The range is wide because which pattern is current depends on timing; a torn or freed
        // one would show a number outside it.
        EXPECT_TRUE (copied >= 1 && copied <= number) << copied;
        if (round % 16 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    // The publishing loop may finish quickly. 2000 blocks of 64 samples are about 53 steps at 300
    // BPM, so several pattern ends go by before the stop.
    while (blocks.load() < 2000)
        std::this_thread::yield();
    stop.store (true);
    // Both threads use seq and the counters by reference, so they have to end before the results
    // are read and seq goes out of scope.
    audio.join();
    service.join();

    EXPECT_EQ (badEvents.load(), 0);
    EXPECT_GT (seq.getSwitchCount(), 0u);
    EXPECT_LE (seq.freeSlotCount(), StepSequencer::kRecycleSlotCount);
    // Whatever is left is freed by the destructor (the leak checker watches).
}
