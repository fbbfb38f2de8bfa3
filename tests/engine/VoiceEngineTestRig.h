#pragma once

// A probe machine and a small rig for engine tests: the rig owns a real
// parameter tree (so locks go through the real ranges), a voice engine wired to
// it, and renders recorded runs the way the processor does (render up to a hit,
// trigger, render on), collecting every output into buffers of exactly the run
// length, so that a write past the end shows under the address sanitizer.

#include "engine/ParameterLayout.h"
#include "engine/VoiceEngine.h"
#include "machines/MachineCatalogue.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace veldo::test
{

/** What a probe voice plays. */
enum class ProbeKind
{
    sine, ///< a sine at "pitch" for "length", constant level (velocity x 0.5)
    twoSines, ///< 250 Hz and 4 kHz at 0.25 each, for "length"
    impulse, ///< one sample of the velocity
    passThrough ///< an insert: adds its input times "pitch" (as a gain 0..1); always active
};

/** What every probe reports, shared by the probes of a test. */
struct ProbeLog
{
    std::atomic<int> triggers { 0 };
    std::atomic<int> renders { 0 };
    std::atomic<int> largestRender { 0 }; ///< longest render asked for, in samples
    std::atomic<int> overruns { 0 }; ///< renders longer than the prepared block
    std::atomic<int> sequence { 0 }; ///< order stamp of triggers across probes
};

/** Live probe voices in the process, to show that every pair is freed. */
inline std::atomic<int> liveProbes { 0 };

/** Frequency in Hz of a normalised "pitch": 50 x 400^x. */
inline float probeHz (float x) { return 50.0f * std::pow (400.0f, x); }
inline float probePitchFor (float hz) { return std::log (hz / 50.0f) / std::log (400.0f); }
/** Length in seconds of a normalised "length": 0.001 x 4000^x. */
inline float probeLengthFor (float seconds) { return std::log (seconds / 0.001f) / std::log (4000.0f); }

class ProbeMachine final : public Machine
{
public:
    struct Options
    {
        ProbeKind kind = ProbeKind::sine;
        ProbeLog* log = nullptr;
        bool sustaining = false;
        bool follows = false;
    };

    explicit ProbeMachine (const Options& o)
        : options (o)
    {
        ++liveProbes;
        params = { probePitchFor (1000.0f), probeLengthFor (0.5f), 0.0f };
    }
    ~ProbeMachine() override { --liveProbes; }

    static MachineInfo info()
    {
        MachineInfo i;
        addParam (i, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 50.0f, 20000.0f, Curve::exponential));
        addParam (i, makeParam ("length", "Length", "LEN", 0.5f, ParamUnit::Time, 1.0f, 4000.0f, Curve::exponential));
        addParam (i, makeParam ("spare", "Spare", "SPARE", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
        return i;
    }

    void prepare (double rate, int maxBlock) override
    {
        sampleRate = rate;
        maxBlockSize = maxBlock;
        reset();
    }
    void reset() override
    {
        active = false;
        remaining = 0;
    }
    void trigger (float v) override
    {
        velocity = v;
        hz = probeHz (params[0]);
        remaining = options.kind == ProbeKind::impulse ? 1 : (int) (0.001 * std::pow (4000.0, (double) params[1]) * sampleRate);
        phase = 0.0;
        active = true;
        lastTriggerParams = params;
        if (options.log != nullptr)
        {
            ++options.log->triggers;
            stamp = ++options.log->sequence;
        }
    }
    void render (float* buffer, int n) override
    {
        if (options.log != nullptr)
        {
            ++options.log->renders;
            int seen = options.log->largestRender.load();
            while (n > seen && !options.log->largestRender.compare_exchange_weak (seen, n))
            {
            }
            if (n > maxBlockSize)
                ++options.log->overruns;
        }
        if (options.kind == ProbeKind::passThrough)
        {
            if (input != nullptr)
                for (int i = 0; i < std::min (n, inputLength); ++i)
                    buffer[i] += input[i] * params[0];
            return;
        }
        if (!active)
            return;
        const double inc = 2.0 * juce::MathConstants<double>::pi / sampleRate;
        for (int i = 0; i < n && remaining > 0; ++i, --remaining)
        {
            float s = 0.0f;
            switch (options.kind)
            {
                case ProbeKind::sine:
                    s = 0.5f * (float) std::sin (phase * hz);
                    break;
                case ProbeKind::twoSines:
                    s = 0.25f * (float) (std::sin (phase * 250.0) + std::sin (phase * 4000.0));
                    break;
                case ProbeKind::impulse:
                case ProbeKind::passThrough:
                    s = 1.0f;
                    break;
            }
            buffer[i] += velocity * s;
            phase += inc;
        }
        if (remaining <= 0)
            active = false;
    }
    bool isActive() const override { return options.kind == ProbeKind::passThrough ? sampleRate > 0.0 : active; }
    MachineInfo getInfo() const override { return info(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }
    bool needsInput() const override { return options.kind == ProbeKind::passThrough; }
    void setInput (const float* in, int n) override
    {
        input = in;
        inputLength = n;
    }
    bool followsSourceTrigger() const override { return options.follows; }
    bool isSustaining() const override { return options.sustaining && active; }
    bool takeRecording (RecordRequest& out) override
    {
        if (!takePending)
            return false;
        takePending = false;
        out.lengthSeconds = 1.5;
        return true;
    }

    bool takePending = false; ///< set by a test: the next takeRecording hands out a request
    std::array<float, 3> lastTriggerParams {};
    int stamp = 0; ///< sequence number of the last trigger

private:
    Options options;
    std::array<float, 3> params {};
    double sampleRate = 0.0, phase = 0.0;
    float hz = 1000.0f, velocity = 0.0f;
    int remaining = 0, maxBlockSize = 0, inputLength = 0;
    bool active = false;
    const float* input = nullptr;
};

/** A pair of two probes; first and second receive the raw voice pointers when given. */
inline std::unique_ptr<MachinePair> makeProbePair (const ProbeMachine::Options& options, ProbeMachine** first = nullptr, ProbeMachine** second = nullptr)
{
    auto pair = std::make_unique<MachinePair>();
    for (auto& voice : pair->voices)
        voice = std::make_unique<ProbeMachine> (options);
    pair->machineIndex = machineIndexForId ("ut_sine");
    if (first != nullptr)
        *first = static_cast<ProbeMachine*> (pair->voices[0].get());
    if (second != nullptr)
        *second = static_cast<ProbeMachine*> (pair->voices[1].get());
    return pair;
}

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

/** One hit of a recorded run. */
struct Hit
{
    int sample = 0;
    int track = 0;
    float velocity = 1.0f;
    const Step* step = nullptr;
    int slideSamples = 0;
    const PatternTrack* overrides = nullptr;
};

/** Everything one run wrote. */
struct Recording
{
    std::vector<float> left, right, delaySend, reverbSend;
    std::array<std::vector<float>, 8> auxLeft, auxRight;
    std::array<std::vector<float>, 16> trackLeft, trackRight; ///< when captured
};

class EngineRig
{
public:
    explicit EngineRig (double rate = 48000.0, int preparedBlock = 256)
    {
        for (int t = 0; t < kParamTrackCount; ++t)
        {
            auto refs = trackParamRefs (tree, t);
            refs.lfoMode = &lfoMode;
            refs.fxMode = &fxMode;
            refs.soloMask = &soloMask;
            engine.setTrackParamRefs (t, refs);
        }
        engine.prepare (rate, preparedBlock);
        sampleRate = rate;
    }

    /** Stores the real value of a track parameter (suffix as in "cutoff"). */
    void set (int track, const char* suffix, float value)
    {
        auto* raw = tree.getRawParameterValue (trackParamIdPrefix (track) + suffix);
        if (raw == nullptr)
        {
            ADD_FAILURE() << "no parameter " << suffix;
            return;
        }
        raw->store (value);
    }

    const juce::NormalisableRange<float>& range (int track, const char* suffix)
    {
        return tree.getParameter (trackParamIdPrefix (track) + suffix)->getNormalisableRange();
    }

    /** Gives track a pair of probes, adopted at once; sets p1 (pitch) and p2
        (length) of the track for a sine. */
    void install (int track, ProbeMachine::Options options, float hz = 1000.0f, float seconds = 0.5f, ProbeMachine** first = nullptr, ProbeMachine** second = nullptr)
    {
        if (options.log == nullptr)
            options.log = &log;
        set (track, "p1", options.kind == ProbeKind::passThrough ? 0.5f : probePitchFor (hz));
        set (track, "p2", probeLengthFor (seconds));
        engine.freeRetiredPairs();
        if (!engine.setTrackPair (track, makeProbePair (options, first, second)))
            ADD_FAILURE() << "track " << track << " refused its probes";
        engine.adoptPendingPairs();
        engine.freeRetiredPairs();
    }

    /** Renders numSamples in blocks of blockSize, firing hits on their samples
        (hits sorted by sample). before, when set, runs at each block start. */
    Recording run (int numSamples, int blockSize, const std::vector<Hit>& hits = {}, bool captureTracks = false, const std::function<void (int)>& before = {})
    {
        Recording r;
        for (auto* v : { &r.left, &r.right, &r.delaySend, &r.reverbSend })
            v->assign ((size_t) numSamples, 0.0f);
        for (int a = 0; a < 8; ++a)
        {
            if (((auxMask >> a) & 1u) != 0)
            {
                r.auxLeft[(size_t) a].assign ((size_t) numSamples, 0.0f);
                r.auxRight[(size_t) a].assign ((size_t) numSamples, 0.0f);
            }
        }
        if (captureTracks)
        {
            for (int t = 0; t < 16; ++t)
            {
                r.trackLeft[(size_t) t].assign ((size_t) numSamples, 0.0f);
                r.trackRight[(size_t) t].assign ((size_t) numSamples, 0.0f);
            }
        }

        size_t next = 0;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int length = std::min (blockSize, numSamples - start);
            if (before)
                before (start);
            engine.adoptPendingPairs();

            int position = 0;
            auto renderTo = [&] (int end)
            {
                if (end <= position)
                    return;
                const int at = start + position;
                RenderTargets targets;
                targets.pairs[0] = { r.left.data() + at, r.right.data() + at };
                for (int a = 0; a < 8; ++a)
                    if (((auxMask >> a) & 1u) != 0)
                        targets.pairs[(size_t) a + 1] = { r.auxLeft[(size_t) a].data() + at, r.auxRight[(size_t) a].data() + at };
                TrackOutputs outputs;
                if (captureTracks)
                    for (int t = 0; t < 16; ++t)
                        outputs[(size_t) t] = { r.trackLeft[(size_t) t].data() + at, r.trackRight[(size_t) t].data() + at };
                engine.renderBlock (targets, r.delaySend.data() + at, r.reverbSend.data() + at, end - position, captureTracks ? &outputs : nullptr);
                position = end;
            };

            while (next < hits.size() && hits[next].sample < start + length)
            {
                const auto& hit = hits[next++];
                renderTo (std::max (hit.sample - start, 0));
                engine.triggerTrack (hit.track, hit.velocity, hit.step, hit.slideSamples, hit.overrides);
            }
            renderTo (length);
        }
        return r;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::array<std::atomic<int>, kParamTrackCount> trackMachine {};
    TreeOwner owner;
    juce::AudioProcessorValueTreeState tree { owner, nullptr, "VELDO", createParameterLayout (trackMachine) };
    std::atomic<bool> lfoMode { true };
    std::atomic<bool> fxMode { true };
    std::atomic<uint32_t> soloMask { 0 };
    uint32_t auxMask = 0; ///< bit a: auxiliary output a + 1 is present
    ProbeLog log;
    VoiceEngine engine;
    double sampleRate = 48000.0;
};

/** Start samples of bursts: a sample above threshold after at least minGap quiet samples. */
inline std::vector<int> burstOnsets (const std::vector<float>& x, float threshold, int minGap)
{
    std::vector<int> onsets;
    int quiet = minGap;
    for (int i = 0; i < (int) x.size(); ++i)
    {
        if (std::abs (x[(size_t) i]) > threshold)
        {
            if (quiet >= minGap)
                onsets.push_back (i);
            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }
    return onsets;
}

} // namespace veldo::test
