// The sample players: one voice class with two flags. A hit reads its
// parameters once (pitch ratio, hold and retrigger counts in samples at the
// current tempo, region fractions, bit reduction); render then walks a play
// head through the region with linear interpolation, under a hold-then-decay
// envelope. The play head is tested against the region before every read, in
// a form that a NaN head also fails, so that no rate, pitch or sample swap can
// make the voice read outside its sample.

#include "SamplePlayers.h"

#include "machines/ScaleQuantiser.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/Phase.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veldo
{
namespace
{

constexpr float kStopLevel = 1.0e-4f;
constexpr double kBlipSeconds = 0.08;
constexpr float kBlipHz = 440.0f;

constexpr int kPitch = 0, kDecay = 1, kHold = 2, kBitsOrSlot = 3, kStart = 4, kEnd = 5, kRetrig = 6, kRetrigTime = 7;

/** The top test of an infAtTop descriptor: the last step for a stepped one,
    253/254 and above for a continuous one. */
bool isAtTop (const ParamDesc& d, float x) noexcept
{
    const float c = clampUnit (x);
    return d.steps > 0 ? roundHalfAway ((double) ((float) d.steps * c)) >= d.steps
                       : c >= 253.0f / 254.0f;
}

/** Integer part of a sample count, limited to 0..INT_MAX: a very slow tempo
    makes step counts that no int holds. */
int toSampleCount (double x) noexcept
{
    constexpr double maxCount = (double) std::numeric_limits<int>::max();
    if (x >= maxCount)
        return std::numeric_limits<int>::max();
    return x > 0.0 ? (int) x : 0;
}

/** The 60 dB decay factor of the players, exp(-6.9 / n) over n samples, 0 when
    n < 1. The players keep 6.9 where the drum machines use ln(1000). */
float playerDecayFactor (double samples) noexcept
{
    return samples < 1.0 ? 0.0f : (float) std::exp (-6.9 / samples);
}

} // namespace

//==============================================================================
MachineInfo makeSamplerInfo (bool loop, bool bank)
{
    MachineInfo info;
    clearMachineInfo (info);

    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Semitones, -24.0f, 24.0f));
    // The top of the decay means no decay at all: the level holds at 1.
    addParam (info, makeParam ("decay", "Decay", "DECAY", loop ? 0.8f : 0.65f, ParamUnit::Time, 5.0f, loop ? 8000.0f : 4000.0f, Curve::exponential, 0, true));
    addParam (info, makeParam ("hold", "Hold", "HOLD", 0.0f, ParamUnit::StepCount, 0.0f, loop ? 32.0f : 16.0f, Curve::linear, 128));

    // The bank player picks its sample instead of reducing bits. The bit range
    // runs downward so that the default 0 is 16 bits, which is no reduction.
    if (bank)
        addParam (info, makeParam ("slot", "Slot", "SLOT", 0.0f, ParamUnit::Integer, 1.0f, 48.0f, Curve::linear, 47));
    else
        addParam (info, makeParam ("bits", "Bit Reduction", "BITS", 0.0f, ParamUnit::Integer, 16.0f, 2.0f));

    // The one-shot players bend their region cubically for fine control near the
    // sample's start; the looping player moves in 128 equal steps.
    const auto regionCurve = loop ? Curve::linear : Curve::cubic;
    const int32_t regionSteps = loop ? 128 : 0;
    addParam (info, makeParam ("start", "Start", "STRT", 0.0f, ParamUnit::Percent, 0.0f, 100.0f, regionCurve, regionSteps));
    addParam (info, makeParam ("end", "End", "END", 1.0f, ParamUnit::Percent, 0.0f, 100.0f, regionCurve, regionSteps));

    // Step 17 of the retrigger count is INF: retrigger for ever.
    addParam (info, makeParam ("retrig", "Retrigs", "RTRG", 0.0f, ParamUnit::Integer, 0.0f, 17.0f, Curve::linear, 17, true));
    // A step-length table pick; the range plays no part. 0.3125 picks 1/2 step.
    addParam (info, makeParam ("rtime", "Retrig Time", "RTIM", 0.3125f, ParamUnit::StepLength, 0.0f, 1.0f));

    return info;
}

MachineInfo rmPlayInfo()
{
    return makeSamplerInfo (false, false);
}

std::unique_ptr<Machine> createRmPlay()
{
    return std::make_unique<RmPlay>();
}

MachineInfo rmLoopInfo()
{
    return makeSamplerInfo (true, false);
}

std::unique_ptr<Machine> createRmLoop()
{
    return std::make_unique<RmLoop>();
}

MachineInfo rmBankInfo()
{
    return makeSamplerInfo (false, true);
}

std::unique_ptr<Machine> createRmBank()
{
    return std::make_unique<RmBank>();
}

//==============================================================================
RmBase::RmBase (bool loopFlag, bool bankFlag) noexcept
    : loop (loopFlag), bank (bankFlag), info (makeSamplerInfo (loopFlag, bankFlag))
{
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

void RmBase::setTrackSample (std::shared_ptr<SampleData> sample) noexcept
{
    // The voice may have been playing from a sample it no longer holds.
    clearVoice();
    trackSample = std::move (sample);
    currentSample = trackSample.get();
}

void RmBase::setBankSamples (const BankSamples& samples) noexcept
{
    clearVoice();
    bankSamples = samples;
    currentSample = trackSample.get();
}

void RmBase::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void RmBase::reset()
{
    clearVoice();
}

void RmBase::clearVoice() noexcept
{
    active = false;
    level = 0.0f;
    position = 0.0;
    holdCounter = 0;
    retrigsLeft = 0;
    retrigProgress = 0;
    blipPhase = 0.0f;
    blipSamplesLeft = 0;
}

void RmBase::setTempo (double bpm)
{
    if (bpm > 0.0)
        tempo = bpm;
}

void RmBase::setScale (int newScale, int newKey)
{
    scale = newScale;
    key = newKey;
}

bool RmBase::isSustaining() const
{
    if (!active)
        return false;
    if (infiniteRetrig && retrigInterval > 0)
        return true;
    return infiniteDecay && loop;
}

float RmBase::playPosition() const
{
    if (!active || currentSample == nullptr || currentSample->samples.size() < 2)
        return -1.0f;
    // Between the end of the region and the next retrigger the head rests one
    // step beyond the sample; the position shown stays within it (0 for a
    // head made NaN by a sample without a usable rate).
    const double fraction = position / (double) (currentSample->samples.size() - 1);
    return fraction > 0.0 ? (float) std::min (fraction, 1.0) : 0.0f;
}

void RmBase::trigger (float newVelocity)
{
    const auto value = [this] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    velocity = clampUnit (newVelocity);

    const float semitones = value (kPitch);
    rateRatio = std::pow (2.0f, semitones / 12.0f);

    // One sequencer step, a sixteenth note, in samples.
    const double stepSamples = sampleRate * 15.0 / tempo;
    holdSamples = holdCounter = toSampleCount ((double) value (kHold) * stepSamples + 0.5);

    infiniteDecay = isAtTop (info.params[kDecay], params[kDecay]);
    decayCoefficient = infiniteDecay ? 1.0f : playerDecayFactor ((double) value (kDecay) * 0.001 * sampleRate);

    if (bank)
    {
        const int slot = std::clamp (roundHalfAway ((double) value (kBitsOrSlot)), 1, kBankSampleCount);
        currentSample = bankSamples[(size_t) (slot - 1)].get();
        bits = 16;
        crushLevels = 0.0f;
    }
    else
    {
        currentSample = trackSample.get();
        bits = roundHalfAway ((double) value (kBitsOrSlot));
        crushLevels = bits < 16 ? std::ldexp (1.0f, bits - 1) : 0.0f;
    }

    // The root note places the sample's pitch among the scale's degrees.
    if (scale > 0)
    {
        const int root = currentSample != nullptr && currentSample->rootNote >= 0 ? currentSample->rootNote : 48;
        rateRatio = std::pow (2.0f, quantiseToScale (semitones, scale, key, root) / 12.0f);
    }

    infiniteRetrig = isAtTop (info.params[kRetrig], params[kRetrig]);
    retrigsLeft = infiniteRetrig ? 1 : roundHalfAway ((double) value (kRetrig));
    retrigInterval = toSampleCount ((double) value (kRetrigTime) * stepSamples + 0.5);
    if (retrigInterval < 1)
        retrigsLeft = 0;
    retrigProgress = 0;

    // The same shaped positions the waveform display draws its markers at.
    startFraction = paramCurvePosition (info.params[kStart], params[kStart]);
    endFraction = paramCurvePosition (info.params[kEnd], params[kEnd]);

    restart();
    active = true;
}

void RmBase::restart() noexcept
{
    level = 1.0f;
    holdCounter = holdSamples;
    if (currentSample != nullptr && !currentSample->samples.empty())
    {
        position = (double) (currentSample->samples.size() - 1) * startFraction;
        return;
    }

    blipPhase = 0.0f;
    const double blipLength = sampleRate * kBlipSeconds;
    blipSamplesLeft = toSampleCount (blipLength);
    blipCoefficient = playerDecayFactor (blipLength);
}

void RmBase::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    if (currentSample != nullptr && !currentSample->samples.empty())
        renderSample (*currentSample, buffer, numSamples);
    else
        renderBlip (buffer, numSamples);
}

void RmBase::renderSample (const SampleData& sample, float* buffer, int numSamples) noexcept
{
    const float* const data = sample.samples.data();
    const size_t length = sample.samples.size();
    const double last = (double) (length - 1);

    // The region, the direction and the source samples per output sample are
    // fixed for the block.
    const double lo = std::min (startFraction, endFraction) * last;
    const double hi = std::max (startFraction, endFraction) * last;
    const bool reverse = startFraction > endFraction;
    const double step = (sample.sampleRate / sampleRate) * (double) rateRatio;
    const double move = reverse ? -step : step;
    const bool wraps = loop && hi > lo + 1.0;
    const double wrapTo = reverse ? hi : lo;
    const double restartAt = last * startFraction;
    const float gain = velocity * 0.9f;
    const float crush = crushLevels;
    const float decay = decayCoefficient;
    const int interval = retrigInterval;

    double pos = position;
    float lvl = level;
    int hold = holdCounter;
    int left = retrigsLeft;
    int progress = retrigProgress;

    for (int i = 0; i < numSamples; ++i)
    {
        if (hold > 0)
            --hold;
        else
            lvl *= decay;

        if (left > 0 && interval > 0 && ++progress >= interval)
        {
            if (!infiniteRetrig)
                --left;
            progress = 0;
            lvl = 1.0f;
            hold = holdSamples;
            pos = restartAt;
        }

        // Written so that a NaN head counts as outside.
        if (!(pos >= lo && pos <= hi))
        {
            if (wraps)
                pos = wrapTo;
            else if (left > 0 && interval > 0)
                continue; // silent until the next retrigger
            else
            {
                clearVoice();
                return;
            }
        }

        const auto k = (size_t) pos;
        const size_t k2 = k + 1 < length ? k + 1 : k;
        float s = data[k] + (data[k2] - data[k]) * (float) (pos - (double) k);

        if (crush > 0.0f)
            s = std::round (crush * s) / crush;

        buffer[i] += gain * s * lvl;
        pos += move;

        if (lvl < kStopLevel && hold <= 0 && left <= 0)
        {
            clearVoice();
            return;
        }
    }

    // A level decaying silently towards the next retrigger must not go denormal.
    snapToZero (lvl);
    position = pos;
    level = lvl;
    holdCounter = hold;
    retrigsLeft = left;
    retrigProgress = progress;
}

void RmBase::renderBlip (float* buffer, int numSamples) noexcept
{
    const float gain = velocity * 0.5f;
    const float increment = rateRatio * kBlipHz / (float) sampleRate;
    float phase = blipPhase;
    float lvl = level;
    int left = blipSamplesLeft;

    for (int i = 0; i < numSamples; ++i)
    {
        if (left <= 0)
        {
            clearVoice();
            return;
        }
        buffer[i] += fastSin2Pi (phase) * gain * lvl;
        advancePhase (phase, increment);
        lvl *= blipCoefficient;
        --left;
    }

    blipPhase = phase;
    level = lvl;
    blipSamplesLeft = left;
}

} // namespace veldo
