/*
 * Renders short synthetic signals (impulses, tones, constants and seeded noise) through the master
 * effects unit and compares the output with numbers worked out from the settings. Most tests fill
 * a Signals with input, adjust a MasterFxParams and let Rig feed both to a freshly prepared unit
 * block by block; the result then stands in the left and right vectors that also held the main
 * input. Because the unit keeps its state between blocks and between runs, a test that needs a
 * clean start builds a new Rig. Small helpers turn a rendered buffer into a decay time, a
 * brightness or a decibel figure. The parameter tree and the echo time calculation are tested
 * directly, without rendering.
 */
#include "engine/MasterFx.h"

#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace veldo;
using namespace veldo::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/** Just enough of a processor to own a parameter tree. */
class TreeOwner : public juce::AudioProcessor
{
public:
    using AudioProcessor::processBlock;
    void prepareToPlay (double, int) override { }
    void releaseResources() override { }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    const juce::String getName() const override { return "tree owner"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override { }
    void getStateInformation (juce::MemoryBlock&) override { }
    void setStateInformation (const void*, int) override { }
};

/** The four inputs of one render; left and right receive the result. */
struct Signals
{
    // The vectors start at zero, so a signal that a test does not fill is silence. All four share
    // one length, which lets Rig::run take its sample count from left alone.
    explicit Signals (int n) : echo ((size_t) n), room ((size_t) n), left ((size_t) n), right ((size_t) n) { }
    // The unit works in place on left and right: what a test puts there is the main input, and it
    // is overwritten by the output. A test that needs the input afterwards has to copy it before
    // the run.
    std::vector<float> echo, room, left, right;
};

/** A prepared unit driven block by block as the processor drives it:
    setParams, setEchoDelay, process. */
struct Rig
{
    /** Called before each block with its first sample; may change the values. */
    using Change = std::function<void (int sample, MasterFxParams& p, int& delay)>;

    // The unit is prepared once, here. Later runs on the same Rig continue with whatever still
    // rings in it.
    explicit Rig (double sampleRate = kRate) : rate (sampleRate) { fx.prepare (sampleRate); }

    // Parameters and delay are taken by value. A change made by the callback therefore lasts for
    // the remaining blocks of this run but does not reach the caller's copies. The callback sees
    // block starts only, so a test that waits for an exact sample must choose a multiple of the
    // block size.
    void run (Signals& s, MasterFxParams p, int delay, int block = 256, const Change& change = {})
    {
        const int n = (int) s.left.size();
        for (int pos = 0; pos < n; pos += block)
        {
            // The last block may be shorter: 40000 samples in blocks of 256 end with one of 64.
            const int len = std::min (block, n - pos);
            if (change)
                change (pos, p, delay);
            fx.setParams (p);
            fx.setEchoDelay (delay);
            fx.process (s.echo.data() + pos, s.room.data() + pos, s.left.data() + pos, s.right.data() + pos, len);
        }
    }

    double rate;
    MasterFx fx;
};

std::vector<float> sine (int n, double hz, float amplitude, double rate = kRate)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return x;
}

double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** Reverberation time from Schroeder's backward-integrated energy decay: the
    -5 to -25 dB fall (T20), times three. */
double reverbTime (const std::vector<float>& x, double rate)
{
    // Element i will hold the energy from sample i to the end. Summing from the back makes this
    // curve fall steadily even where the signal itself swings up and down, so each level is
    // crossed once.
    std::vector<double> energy (x.size());
    double acc = 0.0;
    for (size_t i = x.size(); i-- > 0;)
    {
        acc += (double) x[i] * x[i];
        energy[i] = acc;
    }
    // Here acc is the energy of the whole signal, so the curve starts at 0 dB. The value -1 marks
    // a level that was not reached.
    int t5 = -1, t25 = -1;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        // For a silent signal this is 0 divided by 0; both comparisons are then false and the
        // function returns 0.
        const double db = 10.0 * std::log10 (energy[i] / acc);
        if (t5 < 0 && db <= -5.0)
            t5 = (int) i;
        if (db <= -25.0)
        {
            t25 = (int) i;
            break;
        }
    }
    // A 20 dB fall is a third of the 60 dB that define the reverberation time. With 1.6 s at 48
    // kHz the fall takes 25600 samples, and 3 * 25600 / 48000 gives 1.6 again.
    return t5 < 0 || t25 < 0 ? 0.0 : 3.0 * (t25 - t5) / rate;
}

/** Mean squared first difference over mean square: rises with the share of high frequencies. */
double brightness (const std::vector<float>& x, int begin, int end)
{
    // Dividing by the signal's own energy makes the result independent of its level, so a quiet
    // tail can be compared with a loud one. The range must contain some signal, or the division is
    // 0 by 0.
    double diff = 0.0, sum = 0.0;
    for (int i = begin + 1; i < end; ++i)
    {
        const double d = (double) x[(size_t) i] - x[(size_t) i - 1];
        diff += d * d;
        sum += (double) x[(size_t) i] * x[(size_t) i];
    }
    return diff / sum;
}

// With both effect levels at zero, left and right carry just the main signal through the EQ and
// the compressor, so measurements there are not disturbed by echo or room.
MasterFxParams dry()
{
    MasterFxParams p;
    p.delLev = 0.0f;
    p.revLev = 0.0f;
    return p;
}
} // namespace

//==============================================================================
TEST (MasterFx, TreeValuesReachTheirFieldsAndBadValuesFallBack)
{
    // JUCE needs its message system running for the parameter tree. Locals are destroyed in
    // reverse order, so the initialiser, the array and the owner all outlive the tree declared
    // after them.
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::array<std::atomic<int>, kParamTrackCount> trackMachine {};
    TreeOwner owner;
    juce::AudioProcessorValueTreeState tree { owner, nullptr, "VELDO", createParameterLayout (trackMachine) };

    struct Field
    {
        const char* id;
        // A pointer to member lets one loop check every float field. The ping-pong switch is a
        // bool and does not fit, so it is checked separately below.
        float MasterFxParams::*member;
    };
    const std::vector<Field> fields {
        { "mfx_del_time", &MasterFxParams::delTime },
        { "mfx_del_mod", &MasterFxParams::delMod },
        { "mfx_del_mfrq", &MasterFxParams::delMfrq },
        { "mfx_del_fb", &MasterFxParams::delFb },
        { "mfx_del_hp", &MasterFxParams::delHp },
        { "mfx_del_lp", &MasterFxParams::delLp },
        { "mfx_del_lev", &MasterFxParams::delLev },
        { "mfx_rev_dvol", &MasterFxParams::revDvol },
        { "mfx_rev_pre", &MasterFxParams::revPre },
        { "mfx_rev_dec", &MasterFxParams::revDec },
        { "mfx_rev_damp", &MasterFxParams::revDamp },
        { "mfx_rev_hp", &MasterFxParams::revHp },
        { "mfx_rev_lp", &MasterFxParams::revLp },
        { "mfx_rev_gate", &MasterFxParams::revGate },
        { "mfx_rev_lev", &MasterFxParams::revLev },
        { "mfx_eq_lf", &MasterFxParams::eqLf },
        { "mfx_eq_lg", &MasterFxParams::eqLg },
        { "mfx_eq_hf", &MasterFxParams::eqHf },
        { "mfx_eq_hg", &MasterFxParams::eqHg },
        { "mfx_eq_pf", &MasterFxParams::eqPf },
        { "mfx_eq_pg", &MasterFxParams::eqPg },
        { "mfx_eq_pq", &MasterFxParams::eqPq },
        { "mfx_cmp_atk", &MasterFxParams::cmpAtk },
        { "mfx_cmp_rel", &MasterFxParams::cmpRel },
        { "mfx_cmp_thr", &MasterFxParams::cmpThr },
        { "mfx_cmp_ratio", &MasterFxParams::cmpRatio },
        { "mfx_cmp_knee", &MasterFxParams::cmpKnee },
        { "mfx_cmp_hp", &MasterFxParams::cmpHp },
        { "mfx_cmp_out", &MasterFxParams::cmpOut },
        { "mfx_cmp_mix", &MasterFxParams::cmpMix },
    };
    const MasterFxRawValues raw = masterFxRawValues (tree);
    for (const auto* r : raw)
        ASSERT_NE (r, nullptr);

    // A fresh tree reads as the fallbacks (they are the parameter defaults,
    // up to the rounding of skewed ranges).
    MasterFxParams read;
    // The struct already starts with the defaults, so without this wrong value the comparison
    // would pass even if nothing had been read.
    read.delTime = -1.0f;
    readMasterFxValues (raw, read);
    const MasterFxParams defaults;
    for (const auto& f : fields)
        EXPECT_FLOAT_EQ (read.*f.member, defaults.*f.member) << f.id;

    // Each parameter, moved on its own, lands in its own field.
    for (const auto& f : fields)
    {
        auto* param = tree.getParameter (f.id);
        ASSERT_NE (param, nullptr) << f.id;
        // The position 0.37 is normalised. The expected value comes from the parameter's own
        // conversion, so skew and steps of its range are included and the comparison can be exact.
        param->setValueNotifyingHost (0.37f);
        const float expected = param->convertFrom0to1 (0.37f);
        readMasterFxValues (raw, read);
        EXPECT_EQ (read.*f.member, expected) << f.id;
        // Parameters with equal ranges would hold equal values if they stayed moved, and a field
        // read from the wrong slot could then go unnoticed.
        param->setValueNotifyingHost (param->getDefaultValue());
    }
    tree.getParameter ("mfx_del_pp")->setValueNotifyingHost (1.0f);
    readMasterFxValues (raw, read);
    EXPECT_TRUE (read.delPp);

    // Missing parameters and values that are not numbers give the fallbacks.
    readMasterFxValues (MasterFxRawValues {}, read);
    for (const auto& f : fields)
        EXPECT_EQ (read.*f.member, defaults.*f.member) << f.id << " without a parameter";
    // The flag was true after the read before this one, so false shows that the fallback is
    // written rather than the old value kept.
    EXPECT_FALSE (read.delPp);

    // The raw values are pointers, so a test can supply its own atomics in place of a tree. Even
    // slots get NaN and odd ones minus infinity.
    std::array<std::atomic<float>, kMasterFxParamCount> own {};
    MasterFxRawValues ownRaw {};
    for (size_t i = 0; i < own.size(); ++i)
    {
        own[i] = i % 2 == 0 ? kNaN : -kInf;
        ownRaw[i] = &own[i];
    }
    readMasterFxValues (ownRaw, read);
    for (const auto& f : fields)
        EXPECT_EQ (read.*f.member, defaults.*f.member) << f.id << " not finite";

    // Slot 6 is the one that feeds the ping-pong flag, which turns on from 0.5. The index depends
    // on the order of the raw values and has to follow if that order changes.
    own[6] = 0.49f;
    readMasterFxValues (ownRaw, read);
    EXPECT_FALSE (read.delPp);
    own[6] = 0.5f;
    readMasterFxValues (ownRaw, read);
    EXPECT_TRUE (read.delPp);
}

TEST (MasterFx, EchoDelayFollowsTheTempoInThirtySecondNotes)
{
    // One step lasts 60 / bpm / 8 seconds. At 120 BPM that is 0.0625 s or 3000 samples at 48 kHz,
    // so four steps give 12000. A time of 4.5 rounds up to five steps, hence 15000. A time that is
    // not a number counts as one step, and a tempo that is not a number as 20 BPM, where four
    // steps take 1.5 s or 72000 samples.
    struct Case
    {
        float time;
        double bpm, rate;
        int samples;
    };
    for (const auto& c : {
             Case { 4.0f, 120.0, 48000.0, 12000 }, // an eighth note
             Case { 8.0f, 120.0, 44100.0, 22050 },
             Case { 4.4f, 120.0, 48000.0, 12000 }, // rounded to whole steps
             Case { 4.5f, 120.0, 48000.0, 15000 },
             Case { 0.2f, 120.0, 48000.0, 3000 }, // at least one step
             Case { kNaN, 120.0, 48000.0, 3000 },
             Case { 99.0f, 240.0, 48000.0, 96000 }, // at most 64 steps
             Case { 64.0f, 20.0, 48000.0, 192000 }, // 6 s, held at 4 s
             Case { 4.0f, 5.0, 48000.0, 72000 }, // tempo of at least 20 BPM
             Case { 4.0f, std::nan (""), 48000.0, 72000 },
             Case { 1.0f, 1.0e9, 48000.0, 1 }, // never below one sample
         })
        EXPECT_EQ (echoDelaySamples (c.time, c.bpm, c.rate), c.samples) << c.time << " at " << c.bpm << " BPM";
}

TEST (MasterFx, EchoRepeatsDecayByTheFeedbackAndPingPongAlternatesSides)
{
    // One impulse into the echo send; repeats every 12000 samples at 70 % level
    // and 38 % feedback. The filters shape only what is fed back.
    struct Case
    {
        const char* name;
        bool pingPong;
        float hp, lp;
    };
    // Four steps at 120 BPM, 12000 samples.
    const int delay = echoDelaySamples (4.0f, 120.0, kRate);
    for (const auto& c : { Case { "stereo", false, 20.0f, 20000.0f }, Case { "ping-pong", true, 20.0f, 20000.0f }, Case { "filtered", false, 300.0f, 1500.0f } })
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        // Long enough for the repeats at 12000, 24000 and 36000 but not for a fourth at 48000, so
        // the silence check at the end has just three samples to clear.
        Signals s (40000);
        s.echo[0] = 1.0f;
        // Only the ping-pong switch and the filters are set here. The expected levels rest on the
        // default echo level, feedback and modulation, so changing one of those defaults changes
        // these results.
        MasterFxParams p;
        p.delPp = c.pingPong;
        p.delHp = c.hp;
        p.delLp = c.lp;
        rig.run (s, p, delay);

        const bool filtered = c.hp != 20.0f;
        const float first = 0.7f, second = 0.7f * 0.38f, third = 0.7f * 0.38f * 0.38f;
        // The first repeat has not been through the feedback path, so it has the same level in the
        // filtered case. In ping-pong mode it sounds on the left, the second on the right and the
        // third on the left again.
        EXPECT_FLOAT_EQ (s.left[(size_t) delay], first);
        EXPECT_EQ (s.right[(size_t) delay], c.pingPong ? 0.0f : first);
        if (filtered)
        {
            // The filters spread the single sample over many, so no exact value is expected. The
            // check is that the peak has clearly dropped while some signal is left.
            EXPECT_LT (peak (s.left, 2 * delay, 3 * delay), 0.5f * second) << "the repeats are smeared by the filters";
            EXPECT_GT (rms (s.left, 2 * delay, 3 * delay), 0.0f);
            continue;
        }
        EXPECT_FLOAT_EQ (s.right[(size_t) (2 * delay)], second);
        EXPECT_EQ (s.left[(size_t) (2 * delay)], c.pingPong ? 0.0f : second);
        EXPECT_FLOAT_EQ (s.left[(size_t) (3 * delay)], third);
        EXPECT_EQ (s.right[(size_t) (3 * delay)], c.pingPong ? 0.0f : third);

        // Nothing but the repeats: at 20 Hz and 20 kHz the one-poles are bypassed
        // exactly, and the room is silent without input.
        for (auto* ch : { &s.left, &s.right })
            for (int k = 1; k <= 3; ++k)
                (*ch)[(size_t) (k * delay)] = 0.0f;
        EXPECT_EQ (peak (s.left), 0.0f);
        EXPECT_EQ (peak (s.right), 0.0f);
    }
}

TEST (MasterFx, EchoTimeChangesCrossFadeInsteadOfJumping)
{
    // A steady 200 Hz tone into the echo alone; at sample 24064 the delay
    // goes from 12000 to 9000 samples, 12.5 periods: the two taps are in
    // opposite phase, so a jump would step by up to twice the tone's level.
    constexpr int change = 24064;
    Rig rig;
    Signals s (48000);
    s.echo = sine (48000, 200.0, 0.5f);
    MasterFxParams p = dry();
    // Full level and no feedback make the left output one plain delayed copy of the tone, which
    // can be compared with the input sample by sample.
    p.delLev = 100.0f;
    p.delFb = 0.0f;
    rig.run (s, p, 12000, 256, [] (int sample, MasterFxParams&, int& delay)
        {
            if (sample >= change)
                delay = 9000; });

    // Largest difference between neighbouring samples, the measure of a click.
    const auto largestStep = [&] (int begin, int end)
    {
        float largest = 0.0f;
        for (int i = begin + 1; i < end; ++i)
            largest = std::max (largest, std::abs (s.left[(size_t) i] - s.left[(size_t) i - 1]));
        return largest;
    };
    // The range starts after the echo's onset at 12000. The tone has a period of 240 samples, so
    // its steepest step is about 0.5 * 2 pi / 240 = 0.013.
    const float steady = largestStep (13000, change);
    // What a hard switch would do at this sample: the new tap is near the tone's lowest point and
    // the old one near its highest, a difference of about 0.996. If the change position or the
    // delays are altered, this guard shows whether the case still proves anything.
    const float jump = std::abs (s.echo[(size_t) (change - 9000)] - s.echo[(size_t) (change - 1 - 12000)]);
    EXPECT_GT (jump, 0.4f) << "the case would click with a jump";
    EXPECT_LT (largestStep (change - 256, change + 4800), 1.1f * steady) << "no step larger than the tone's own";

    // The fade takes 30 ms; then the echo is the tone 9000 samples late.
    for (int i = change + 1440; i < 48000; i += 97)
        EXPECT_NEAR (s.left[(size_t) i], s.echo[(size_t) (i - 9000)], 1.0e-6f) << i;
    // The last sample before the change still comes wholly from the old delay.
    EXPECT_NEAR (s.left[(size_t) change - 1], s.echo[(size_t) (change - 1 - 12000)], 1.0e-6f);
}

TEST (MasterFx, EchoModulationSwingsTheTwoTapsInOpposition)
{
    // 100 % depth is 8 ms (384 samples); at 1 Hz the sine peaks a quarter
    // second in, just when the first repeat is read.
    Rig rig;
    // The second repeat would come near sample 24000, so the buffer holds the first one only.
    Signals s (16000);
    s.echo[0] = 1.0f;
    MasterFxParams p;
    p.delMod = 100.0f;
    p.delMfrq = 1.0f;
    rig.run (s, p, 12000);

    // Centre of gravity of the magnitudes and their sum. The repeat is read between samples and so
    // spreads over neighbours; the weighted mean recovers its position to a fraction of a sample,
    // where a search for the peak would give a whole number.
    auto centre = [] (const std::vector<float>& x, int begin, int end)
    {
        double m = 0.0, w = 0.0;
        for (int i = begin; i < end; ++i)
        {
            m += std::abs (x[(size_t) i]) * i;
            w += std::abs (x[(size_t) i]);
        }
        return std::make_pair (m / w, w);
    };
    const auto [leftAt, leftSum] = centre (s.left, 11000, 13000);
    const auto [rightAt, rightSum] = centre (s.right, 11000, 13000);
    // Slightly less than 384, because the left tap meets the impulse about 384 samples after the
    // sine's peak at 12000. That is 2.9 degrees further on, where the swing is 384 * cos (2.9
    // degrees) = 383.5. The right tap meets it as far ahead of the peak, with the same loss.
    EXPECT_NEAR (leftAt, 12000.0 + 383.5, 2.0);
    EXPECT_NEAR (rightAt, 12000.0 - 383.5, 2.0);
    EXPECT_NEAR (leftSum, 0.7, 0.01) << "interpolation keeps the repeat's weight";
    EXPECT_NEAR (rightSum, 0.7, 0.01);
}

TEST (MasterFx, RoomDecaysInItsDecayTimeAndDampingDarkensTheTail)
{
    for (const float decay : { 0.5f, 1.6f, 4.0f })
    {
        SCOPED_TRACE (decay);
        Rig rig;
        // Twice the decay time leaves the tail about 120 dB down at the end, so cutting it off
        // there hardly affects the backward sum.
        Signals s ((int) ((2.0 * decay + 0.5) * kRate));
        s.room[0] = 1.0f;
        MasterFxParams p;
        p.revDec = decay;
        // Damping takes highs away faster than lows, and a single decay time would no longer
        // describe the tail.
        p.revDamp = 0.0f;
        rig.run (s, p, 12000);
        EXPECT_NEAR (reverbTime (s.left, kRate), decay, 0.12 * decay);
        EXPECT_NEAR (reverbTime (s.right, kRate), decay, 0.12 * decay);
        EXPECT_NE (s.left, s.right) << "the sides differ";
    }

    double bright[2] {};
    for (const int k : { 0, 1 })
    {
        // A new unit for each setting, so the bright tail of the first render cannot leak into the
        // second.
        Rig rig;
        Signals s (48000);
        s.room[0] = 1.0f;
        MasterFxParams p;
        p.revDamp = k == 0 ? 0.0f : 90.0f;
        rig.run (s, p, 12000);
        // From 0.3 s to 0.6 s, well after the first reflections, where the damping has acted on
        // many passes.
        bright[k] = brightness (s.left, 14400, 28800);
    }
    EXPECT_LT (bright[1], 0.3 * bright[0]) << "a damped tail loses its highs";
}

TEST (MasterFx, RoomInputArrivesAfterTheFirstCombWithPreDelayAndEcho)
{
    const int firstComb = MasterFx::combLength (0, 0, kRate) - 1; // 1424 samples
    // The second argument selects the side. The two sides have their own comb lengths, so the
    // right output starts at a different sample from the left.
    const int firstCombRight = MasterFx::combLength (0, 1, kRate) - 1;
    struct Case
    {
        const char* name;
        bool echoInput;
        float echoToRoom, preDelay;
        int onset; // -1: the room stays silent
    };
    for (const auto& c : {
             Case { "room send", false, 0.0f, 0.0f, firstComb },
             Case { "pre-delay 50 ms", false, 0.0f, 50.0f, firstComb + 2400 },
             Case { "echo into room", true, 100.0f, 0.0f, 12000 + firstComb },
             Case { "echo kept out", true, 0.0f, 0.0f, -1 },
         })
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        // One repeat at 12000 plus the first comb fits in here; the next repeat at 24000 does not.
        Signals s (20000);
        (c.echoInput ? s.echo : s.room)[0] = 1.0f;
        MasterFxParams p;
        // With the echo's own level at zero, the first sound on the output must come from the
        // room. The echo case also shows that the feed from echo to room does not depend on this
        // level.
        p.delLev = 0.0f;
        p.revDvol = c.echoToRoom;
        p.revPre = c.preDelay;
        rig.run (s, p, 12000);
        EXPECT_EQ (firstOnset (s.left, 1.0e-9f), c.onset);
        if (c.onset >= 0)
        {
            EXPECT_EQ (firstOnset (s.right, 1.0e-9f), c.onset - firstComb + firstCombRight);
        }
    }
}

TEST (MasterFx, GateSilencesTheRoomAfterItsLengthAndReopensAtOnce)
{
    // A 10 ms burst at 0.002 ends at sample 480; its envelope falls below 0.001
    // 1386 samples later, and the 100 ms (4800-sample) count ends at 6665.
    constexpr int closes = 480 + 1386 + 4800 - 1;
    constexpr int reopens = 48000;
    // Both renders get the same two bursts and differ in the gate time alone, where 0 leaves the
    // gate open. The ungated render serves as the reference.
    auto render = [] (float gateMs)
    {
        Rig rig;
        Signals s (60000);
        for (int i = 0; i < 480; ++i)
            s.room[(size_t) i] = s.room[(size_t) (reopens + i)] = 0.002f;
        MasterFxParams p;
        p.revGate = gateMs;
        rig.run (s, p, 12000);
        return s.left;
    };
    const auto open = render (0.0f);
    const auto gated = render (100.0f);
    // Both levels are taken over the same range, so the room's natural decay cancels out and the
    // ratio shows the gate's gain. The ungated tail must still sound in the range for the ratio to
    // mean anything.
    auto ratio = [&] (int begin, int end)
    {
        return rms (gated, begin, end) / rms (open, begin, end);
    };

    // The comparison is exact and stops 20 samples before the computed closing point.
    EXPECT_TRUE (std::equal (open.begin(), open.begin() + closes - 20, gated.begin())) << "untouched while the gate is open";
    EXPECT_GT (ratio (closes + 200, closes + 300), 0.5f) << "closes with a ramp, not a cut";
    EXPECT_LT (ratio (closes + 200, closes + 300), 0.7f);
    EXPECT_LT (ratio (closes + 3500, closes + 5000), 0.002f);
    EXPECT_LT (ratio (reopens - 4000, reopens), 0.001f) << "stays shut in silence";
    EXPECT_GT (ratio (reopens + 2400, reopens + 4800), 0.98f) << "new input reopens it";
}

TEST (MasterFx, SilentSendsAndNeutralSettingsLeaveTheMainPairUntouched)
{
    struct Case
    {
        const char* name;
        std::function<void (MasterFxParams&)> set;
    };
    const std::vector<Case> cases {
        { "defaults", [] (MasterFxParams&) {} },
        { "ratio 1 with no gain, whatever the threshold", [] (MasterFxParams& p)
            {
                // At a ratio of 1 the level above the threshold is not reduced, so the noise
                // passes unchanged although most of it lies far above -48 dB.
                p.cmpThr = -48.0f;
                p.cmpKnee = 12.0f;
            } },
        { "EQ gains of 0 at any frequency", [] (MasterFxParams& p)
            {
                p.eqLf = 500.0f;
                p.eqHf = 2000.0f;
                p.eqPf = 300.0f;
                p.eqPq = 8.0f;
                p.eqPg = 0.04f; // snaps to 0.0 dB
                p.eqLg = -0.04f;
            } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        Signals s (8192);
        // A fixed seed gives every case and every run of the test the same noise.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            s.left[i] = noise (random);
            s.right[i] = noise (random);
        }
        // Copied first, since the render overwrites both channels.
        const auto left = s.left, right = s.right;
        MasterFxParams p;
        c.set (p);
        rig.run (s, p, 12000);
        // Exact equality is intended: a stage that only comes close to unity gain, or adds a tiny
        // residue, fails.
        EXPECT_EQ (s.left, left);
        EXPECT_EQ (s.right, right);
    }
}

TEST (MasterFx, EqBandsLiftAndCutTheirFrequencies)
{
    struct Case
    {
        const char* name;
        std::function<void (MasterFxParams&)> set;
        double hz, expectedDb, toleranceDb;
    };
    auto lowShelf = [] (MasterFxParams& p)
    {
        p.eqLf = 100.0f;
        p.eqLg = 12.0f;
    };
    auto highShelf = [] (MasterFxParams& p)
    {
        p.eqHf = 8000.0f;
        p.eqHg = -9.0f;
    };
    auto peakBand = [] (MasterFxParams& p)
    {
        p.eqPf = 1000.0f;
        p.eqPg = 6.0f;
        p.eqPq = 2.0f;
    };
    // A shelf has half its decibel gain at its set frequency: 6 of 12 dB and -4.5 of -9 dB. The
    // tolerance is widest for 20 kHz, which lies little more than an octave above the high shelf's
    // frequency, so the full cut is not quite reached.
    const std::vector<Case> cases {
        { "low shelf, below", lowShelf, 10.0, 12.0, 0.3 },
        { "low shelf, at its frequency", lowShelf, 100.0, 6.0, 0.1 },
        { "low shelf, above", lowShelf, 5000.0, 0.0, 0.1 },
        { "high shelf, above", highShelf, 20000.0, -9.0, 0.5 },
        { "high shelf, at its frequency", highShelf, 8000.0, -4.5, 0.1 },
        { "high shelf, below", highShelf, 200.0, 0.0, 0.1 },
        { "peak, at its frequency", peakBand, 1000.0, 6.0, 0.05 },
        { "peak, an octave away at Q 2", peakBand, 2000.0, 0.63, 0.05 }, // the analog prototype's 0.634 dB
        { "peak, far away", peakBand, 100.0, 0.0, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        // The first half second lets the filters settle. The remaining 48000 samples are one
        // second, which holds a whole number of periods for each tone in the table.
        Signals s (72000);
        s.left = s.right = sine (72000, c.hz, 0.25f);
        MasterFxParams p = dry();
        c.set (p);
        rig.run (s, p, 12000);
        for (const auto* ch : { &s.left, &s.right })
            EXPECT_NEAR (toDb (magnitudeAt (*ch, kRate, c.hz, 24000, 72000) / 0.25), c.expectedDb, c.toleranceDb);
    }
}

TEST (MasterFx, EqBandIsRedesignedWhenTheRateChanges)
{
    // Regression: a band left at the same settings kept the coefficients of
    // the previous rate and moved an octave up after a change to 96 kHz.
    MasterFx fx;
    MasterFxParams p = dry();
    p.eqPf = 1000.0f;
    p.eqPg = 12.0f;
    // The order is the point of the test: the band is designed at 48 kHz, the rate changes, and
    // the same settings then arrive again. Rig prepares only once, so the unit is driven by hand.
    fx.prepare (48000.0);
    fx.setParams (p);
    fx.prepare (96000.0);

    Signals s (144000);
    s.left = s.right = sine (144000, 1000.0, 0.1f, 96000.0);
    // 480 divides 144000 evenly, so no short last block is needed. The echo is silent here and its
    // delay is not set.
    for (int pos = 0; pos < 144000; pos += 480)
    {
        fx.setParams (p);
        fx.process (s.echo.data() + pos, s.room.data() + pos, s.left.data() + pos, s.right.data() + pos, 480);
    }
    EXPECT_NEAR (toDb (magnitudeAt (s.left, 96000.0, 1000.0, 48000, 144000) / 0.1), 12.0, 0.1);
}

TEST (MasterFx, CompressorFollowsItsStaticCurve)
{
    // A steady 0.5 (-6.02 dBFS) on both sides; gain read once the envelope settled.
    struct Case
    {
        const char* name;
        float threshold, ratio, knee, outDb, mix;
        double gain;
    };
    const double in = toDb (0.5); // -6.0206
    // The factor is 1 - 1/4. The input lies 13.98 dB above the threshold, so the gain is -10.48 dB
    // or 0.299; mixed half and half with the dry signal it becomes 0.5 * 0.299 + 0.5 = 0.65.
    const double fourToOne = -(in + 20.0) * 0.75; // reduction above -20 dB at 4:1
    // The knee case has a knee from -12 to 0 dB around its threshold of -6. The input is 5.98 dB
    // into it, so the reduction is 0.5 * 5.98 * 5.98 / 24 = 0.74 dB, a gain of about 0.918. The
    // factor 0.5 is 1 - 1/2 from the ratio, and 24 is twice the knee width.
    for (const auto& c : {
             Case { "4:1 above the threshold", -20.0f, 4.0f, 0.0f, 0.0f, 100.0f, std::pow (10.0, fourToOne / 20.0) },
             Case { "with makeup gain", -20.0f, 4.0f, 0.0f, 6.0f, 100.0f, std::pow (10.0, (fourToOne + 6.0) / 20.0) },
             Case { "half mixed", -20.0f, 4.0f, 0.0f, 0.0f, 50.0f, 0.5 * std::pow (10.0, fourToOne / 20.0) + 0.5 },
             Case { "below the threshold", 0.0f, 20.0f, 0.0f, 0.0f, 100.0f, 1.0 },
             Case { "inside the knee", -6.0f, 2.0f, 12.0f, 0.0f, 100.0f, std::pow (10.0, -0.5 * std::pow (in + 6.0 + 6.0, 2.0) / 24.0 / 20.0) },
             Case { "ratio 1 is makeup only", -48.0f, 1.0f, 0.0f, 6.0f, 100.0f, std::pow (10.0, 6.0 / 20.0) },
         })
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        Signals s (24000);
        // A constant has no ripple, so the settled gain can be read from the last sample. This
        // needs the default side-chain filter setting to let a constant through; otherwise nothing
        // would be reduced.
        std::fill (s.left.begin(), s.left.end(), 0.5f);
        std::fill (s.right.begin(), s.right.end(), 0.5f);
        MasterFxParams p = dry();
        p.cmpThr = c.threshold;
        p.cmpRatio = c.ratio;
        p.cmpKnee = c.knee;
        p.cmpOut = c.outDb;
        p.cmpMix = c.mix;
        rig.run (s, p, 12000);
        EXPECT_NEAR (s.left.back() / 0.5, c.gain, 1.0e-3 * c.gain);
        EXPECT_EQ (s.left.back(), s.right.back());
    }
}

TEST (MasterFx, CompressorAttackAndReleaseSetHowFastTheGainMoves)
{
    // 0.01 with a 0.5 step from 0.1 s to 0.6 s; -20 dB at 10:1, 10 ms attack,
    // 200 ms release.
    Rig rig;
    Signals s (96000);
    for (int i = 0; i < 96000; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = i >= 4800 && i < 28800 ? 0.5f : 0.01f;
    const auto in = s.left;
    MasterFxParams p = dry();
    p.cmpThr = -20.0f;
    // The quiet level of 0.01 is -40 dB and stays below the threshold, so its gain is 1. The step
    // is 13.98 dB above it, and at 10:1 the gain settles at -12.6 dB or 0.235, which the limits
    // below leave room for.
    p.cmpRatio = 10.0f;
    p.cmpAtk = 10.0f;
    p.cmpRel = 200.0f;
    rig.run (s, p, 12000);
    // The main pair is the only signal here, so output over input is the compressor's gain. The
    // quiet parts are 0.01 and not zero, which keeps the division valid.
    auto gainAt = [&] (int i)
    {
        return s.left[(size_t) i] / in[(size_t) i];
    };
    EXPECT_GT (gainAt (4800 + 24), 0.99f) << "0.5 ms into the step the attack has barely begun";
    EXPECT_LT (gainAt (4800 + 2400), 0.3f) << "after five attack times the step is held down";
    EXPECT_LT (gainAt (28800 + 960), 0.4f) << "20 ms after the drop the release still holds";
    EXPECT_GT (gainAt (95999), 0.99f) << "released";
}

TEST (MasterFx, SideChainHighPassKeepsLowsFromDrivingTheCompressor)
{
    auto outputRms = [] (float sideChainHz, double toneHz = 50.0)
    {
        Rig rig;
        Signals s (48000);
        s.left = s.right = sine (48000, toneHz, 0.5f);
        MasterFxParams p = dry();
        p.cmpThr = -30.0f;
        p.cmpRatio = 8.0f;
        p.cmpAtk = 1.0f;
        p.cmpRel = 50.0f;
        // The filter acts on the level detection and not on the sound: with it the 50 Hz tone must
        // come out louder, whereas a filter in the main path would make it quieter.
        p.cmpHp = sideChainHz;
        rig.run (s, p, 12000);
        return rms (s.left, 24000, 48000);
    };
    EXPECT_GT (toDb (outputRms (500.0f) / outputRms (20.0f)), 6.0);

    // The filter runs before the rectifier: a 5 kHz tone, far above it, is
    // compressed about as much with it as without it.
    EXPECT_NEAR (toDb (outputRms (500.0f, 5000.0) / outputRms (20.0f, 5000.0)), 0.0, 1.0);
}

TEST (MasterFx, LevelChangesRampOverTwentyMilliseconds)
{
    // Steady signals, one value changed at sample 9600: the output glides
    // linearly over 960 samples from the old level to the new one.
    struct Case
    {
        const char* name;
        std::function<void (Signals&)> feed;
        std::function<void (MasterFxParams&)> before, after;
        float from, to;
    };
    const std::vector<Case> cases {
        { "echo level", [] (Signals& s)
            { std::fill (s.echo.begin(), s.echo.end(), 1.0f); },
            [] (MasterFxParams& p)
            {
                // With feedback a constant input would pile up from repeat to repeat and never sit
                // at the plain 0.7.
                p.delFb = 0.0f;
                p.revLev = 0.0f;
            },
            [] (MasterFxParams& p)
            { p.delLev = 0.0f; },
            0.7f, 0.0f },
        { "compressor output gain", [] (Signals& s)
            {
                std::fill (s.left.begin(), s.left.end(), 0.25f);
                std::fill (s.right.begin(), s.right.end(), 0.25f); },
            [] (MasterFxParams& p)
            { p.cmpOut = 6.0f; },
            [] (MasterFxParams& p)
            { p.cmpOut = 12.0f; },
            0.25f * std::pow (10.0f, 0.3f), 0.25f * std::pow (10.0f, 0.6f) },
    };
    // A multiple of the block size 480, so one callback sees exactly this sample. It is also far
    // beyond the 1200-sample delay, so the echo is steady by then.
    constexpr int change = 9600;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        Signals s (14400);
        c.feed (s);
        MasterFxParams p;
        c.before (p);
        rig.run (s, p, 1200, 480, [&] (int sample, MasterFxParams& q, int&)
            {
                if (sample == change)
                    c.after (q); });
        EXPECT_NEAR (s.left[change - 1], c.from, 1.0e-4f);
        // Half of the 960 steps are done. The mean of the two levels distinguishes a linear glide
        // from one in decibels: for the compressor case the mean is 0.747, while a decibel glide
        // would stand at about 0.705.
        EXPECT_NEAR (s.left[change + 479], 0.5f * (c.from + c.to), 2.0e-3f);
        EXPECT_NEAR (s.left[change + 960], c.to, 1.0e-4f);
        float largestStep = 0.0f;
        for (int i = change; i < change + 960; ++i)
            largestStep = std::max (largestStep, std::abs (s.left[(size_t) i] - s.left[(size_t) i - 1]));
        // An even glide moves by the total difference over 960 per sample. Half as much again is
        // allowed, which still rules out a jump at a block boundary.
        EXPECT_LT (largestStep, 1.5f * std::abs (c.to - c.from) / 960.0f);
    }
}

TEST (MasterFx, AnyValuesAndDelaysStayInsideTheBuffersAndFinite)
{
    // Values far outside their ranges, not numbers, and echo delays that jump
    // between nothing and far past the line while it rings.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto wild = [&] (float lo, float hi)
    {
        // One draw in twenty gives NaN and another one in twenty an infinity of either sign.
        const float u = unit (random);
        if (u < 0.05f)
            return kNaN;
        if (u < 0.1f)
            return u < 0.075f ? kInf : -kInf;
        // The rest spread evenly over three times the range, centred on it: limits of 0 and 100
        // give -100 to 200, so about a third of them are valid settings.
        const float span = hi - lo;
        return lo - span + 3.0f * span * unit (random);
    };
    for (const double rate : { 8000.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // One unit goes through all 400 blocks of a rate, so each new set of values meets lines
        // and filters still ringing from the last.
        MasterFx fx;
        fx.prepare (rate);
        std::vector<float> echo (1024), room (1024), left (1024), right (1024);
        for (int block = 0; block < 400; ++block)
        {
            MasterFxParams p;
            p.delTime = wild (1, 64);
            p.delMod = wild (0, 100);
            p.delMfrq = wild (0.05f, 20);
            p.delFb = wild (0, 95);
            p.delHp = wild (20, 2000);
            p.delLp = wild (500, 20000);
            p.delPp = unit (random) < 0.5f;
            p.delLev = wild (0, 100);
            p.revDvol = wild (0, 100);
            p.revPre = wild (0, 200);
            p.revDec = wild (0.3f, 8);
            p.revDamp = wild (0, 95);
            p.revHp = wild (20, 2000);
            p.revLp = wild (500, 20000);
            p.revGate = wild (0, 2000);
            p.revLev = wild (0, 100);
            p.eqLf = wild (20, 1000);
            p.eqLg = wild (-15, 15);
            p.eqHf = wild (1000, 20000);
            p.eqHg = wild (-15, 15);
            p.eqPf = wild (100, 10000);
            p.eqPg = wild (-15, 15);
            p.eqPq = wild (0.3f, 10);
            p.cmpAtk = wild (0.1f, 100);
            p.cmpRel = wild (10, 1000);
            p.cmpThr = wild (-48, 0);
            p.cmpRatio = wild (1, 20);
            p.cmpKnee = wild (0, 24);
            p.cmpHp = wild (20, 2000);
            p.cmpOut = wild (0, 24);
            p.cmpMix = wild (0, 100);
            const int delays[] = { -7, 0, 1, 2, (int) (4.2 * rate), std::numeric_limits<int>::max(), (int) (unit (random) * 4.0f * (float) rate) };
            // At least 1 and at most 1024 samples, even if the distribution returns its upper end,
            // so the blocks fit the buffers.
            const int n = 1 + (int) (unit (random) * 1023.0f);
            for (int i = 0; i < n; ++i)
            {
                echo[(size_t) i] = 2.0f * unit (random) - 1.0f;
                room[(size_t) i] = 2.0f * unit (random) - 1.0f;
                left[(size_t) i] = 0.5f * unit (random);
                right[(size_t) i] = -0.5f * unit (random);
            }
            fx.setParams (p);
            // The factor just below 7 keeps the index within the seven entries even for a draw of
            // exactly 1.
            fx.setEchoDelay (delays[(size_t) (unit (random) * 6.999f)]);
            fx.process (echo.data(), room.data(), left.data(), right.data(), n);
            ASSERT_TRUE (allFinite (left)) << "block " << block;
            ASSERT_TRUE (allFinite (right)) << "block " << block;
        }
    }
}

TEST (MasterFx, TailsEndInExactSilenceAndResetClearsEverything)
{
    // Every path busy: modulated ping-pong echo with filtered repeats into a
    // pre-delayed, filtered room, all EQ bands and the compressor.
    MasterFxParams p;
    p.delMod = 50.0f;
    p.delPp = true;
    p.delHp = 200.0f;
    p.delLp = 3000.0f;
    p.revDvol = 50.0f;
    p.revPre = 20.0f;
    p.revHp = 100.0f;
    p.revLp = 5000.0f;
    p.eqLg = 6.0f;
    p.eqHg = -6.0f;
    p.eqPg = 6.0f;
    p.cmpThr = -30.0f;
    p.cmpRatio = 4.0f;
    p.cmpHp = 100.0f;

    Rig rig;
    Signals hit (24000);
    hit.echo[0] = hit.room[0] = hit.left[0] = hit.right[0] = 1.0f;
    rig.run (hit, p, 6000);
    // Makes sure there was a sound at all, since a silent unit would pass the checks for silence.
    ASSERT_GT (rms (hit.left), 0.0f);
    Signals quiet (1024);
    for (int second = 0; second < 12; ++second)
    {
        // New zeroed buffers each second: the unit works in place, so reusing the old ones would
        // feed its output back as input.
        Signals more ((int) kRate);
        rig.run (more, p, 6000);
    }
    rig.run (quiet, p, 6000);
    // Twelve seconds of silence have passed. The comparison is with exact zero, so feedback paths
    // have to reach zero and not merely become inaudible.
    EXPECT_EQ (peak (quiet.left), 0.0f) << "no denormal residue rings forever";
    EXPECT_EQ (peak (quiet.right), 0.0f);

    Signals again (24000);
    again.echo[0] = again.room[0] = 1.0f;
    rig.run (again, p, 6000);
    // The echo and the room are still ringing here, and the unit is not prepared again.
    rig.fx.reset();
    // Four echo delays long, so anything left in the echo line would come out within this render.
    Signals after (24000);
    rig.run (after, p, 6000);
    EXPECT_EQ (peak (after.left), 0.0f);
    EXPECT_EQ (peak (after.right), 0.0f);
}
