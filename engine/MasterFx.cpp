// The master-bus effects in one sample loop and two block loops.
//
// The sample loop runs the echo and the room together, because the room may
// take the echo taps as input: two delay lines with cross feedback (a
// ping-pong line when the send enters the left side only) shaped by one-pole
// filters in their feedback paths, then a Schroeder/Moorer room of four
// low-pass-damped feedback combs and two series all-passes per channel (the
// right channel's lengths stretched by 3.7 % to decorrelate the sides).
// Which of modulation, pre-delay and gate run is chosen once per block by
// template, so the loop itself has no mode branches. The EQ (cookbook
// biquads, one pass per active band) and the feed-forward compressor then
// run over the whole block in place.
//
// Delay reads always clamp the delay to the buffer before indexing, so a delay
// that shortens or lengthens while a line rings can never read outside it.
// Values written back into delay lines are snapped to zero below 1e-15 so that
// decaying tails end in exact silence instead of denormals.
#include "MasterFx.h"

#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veldo
{

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;

/** Comb and all-pass delays in ms at channel stretch 1. */
constexpr std::array<double, 4> kCombMs { 29.7, 37.1, 41.1, 43.7 };
constexpr std::array<double, 2> kAllPassMs { 5.0, 1.7 };
constexpr std::array<double, 2> kChannelStretch { 1.0, 1.037 };

/** Comb feedback exponents: 10^(-e / decay) is a 60 dB fall over decay
    seconds for a comb of e / 3 seconds (RT60 = 3 x length / -log10 g). */
constexpr std::array<double, 4> kCombDecayExponent { 0.0891, 0.1113, 0.1233, 0.1311 };

constexpr int kMinLineSize = 4;

/** v rounded to a multiple of 1 / perUnit; anything not finite becomes 0. */
float snapToStep (float v, double perUnit) noexcept
{
    if (!std::isfinite (v))
        return 0.0f;
    return (float) (std::round ((double) v * perUnit) / perUnit);
}

float clampf (float v, float lo, float hi) noexcept
{
    return std::min (std::max (v, lo), hi);
}

/** Read index d samples behind w in a line of size samples, for 0 <= d < size. */
int behind (int w, int d, int size) noexcept
{
    const int r = w - d;
    return r < 0 ? r + size : r;
}

/** A one-pole's block-constant form: out = wx x + ws state. An inactive
    filter has coefficient 0 (its state is held) and passes x exactly. */
struct OnePoleRun
{
    float a, state, wx, ws;

    explicit OnePoleRun (const OnePoleFilter& f) noexcept
        : a (f.active ? f.coefficient : 0.0f),
          state (f.state),
          wx (f.active && !f.highPass ? 0.0f : 1.0f),
          ws (f.active ? (f.highPass ? -1.0f : 1.0f) : 0.0f)
    {
    }

    float run (float x) noexcept
    {
        state += (x - state) * a;
        return wx * x + ws * state;
    }

    void storeTo (OnePoleFilter& f) const noexcept
    {
        f.state = state;
        snapToZero (f.state);
    }
};

/** Loop-local copy of one comb or all-pass. */
struct LineRun
{
    float* buffer;
    int size, delay, w;
};

template <typename Line>
LineRun lineRunOf (Line& line) noexcept
{
    const int size = (int) line.buffer.size();
    const int delay = size > 1 ? std::clamp ((int) line.length - 1, 1, size - 1) : 0;
    return { line.buffer.data(), size, delay, std::min ((int) line.writeIndex, size - 1) };
}
} // namespace

//==============================================================================
MasterFxRawValues masterFxRawValues (const juce::AudioProcessorValueTreeState& tree)
{
    MasterFxRawValues raw {};
    size_t n = 0;
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < 8; ++i)
            if (const char* id = masterFxParamId (block, i); id != nullptr && n < raw.size())
                raw[n++] = tree.getRawParameterValue (id);
    jassert (n == raw.size());
    return raw;
}

void readMasterFxValues (const MasterFxRawValues& raw, MasterFxParams& params) noexcept
{
    MasterFxParams p;
    size_t n = 0;
    auto next = [&raw, &n] (float& field)
    {
        const float v = readRaw (raw[n++], field);
        if (std::isfinite (v))
            field = v;
    };
    next (p.delTime);
    next (p.delMod);
    next (p.delMfrq);
    next (p.delFb);
    next (p.delHp);
    next (p.delLp);
    float pingPong = p.delPp ? 1.0f : 0.0f;
    next (pingPong);
    p.delPp = pingPong >= 0.5f;
    next (p.delLev);
    next (p.revDvol);
    next (p.revPre);
    next (p.revDec);
    next (p.revDamp);
    next (p.revHp);
    next (p.revLp);
    next (p.revGate);
    next (p.revLev);
    next (p.eqLf);
    next (p.eqLg);
    next (p.eqHf);
    next (p.eqHg);
    next (p.eqPf);
    next (p.eqPg);
    next (p.eqPq);
    next (p.cmpAtk);
    next (p.cmpRel);
    next (p.cmpThr);
    next (p.cmpRatio);
    next (p.cmpKnee);
    next (p.cmpHp);
    next (p.cmpOut);
    next (p.cmpMix);
    jassert (n == raw.size());
    params = p;
}

int echoDelaySamples (float delTime, double bpm, double sampleRate) noexcept
{
    const float t = std::clamp (std::isfinite (delTime) ? std::round (delTime) : 0.0f, 1.0f, 64.0f);
    const double tempo = bpm >= 20.0 ? bpm : 20.0; // also catches NaN
    const int longest = std::max ((int) (4.0 * sampleRate), 1);
    const double d = (double) t * 0.03125 * 240.0 / tempo * sampleRate;
    if (!(d < (double) longest))
        return longest;
    return std::max ((int) d, 1);
}

//==============================================================================
void computeOnePoleFilter (OnePoleFilter& f, float cutoff, bool highPass, float bypassValue) noexcept
{
    if (cutoff == bypassValue)
    {
        f.active = false;
        return;
    }
    f.active = true;
    f.highPass = highPass;
    double c = (double) cutoff;
    const double upper = 0.45 * f.sampleRate;
    if (!(c <= upper))
        c = upper;
    c = std::max (c, 5.0);
    f.coefficient = (float) (1.0 - std::exp (-kTwoPi * c / f.sampleRate));
}

void computeEqBiquad (EqBiquad& b, int kind, float frequency, float gainDb, float q) noexcept
{
    if (kind == b.cachedKind && frequency == b.cachedFrequency && gainDb == b.cachedGain && q == b.cachedQ)
        return;
    b.cachedKind = kind;
    b.cachedFrequency = frequency;
    b.cachedGain = gainDb;
    b.cachedQ = q;
    if (gainDb == 0.0f)
    {
        b.active = false;
        return;
    }
    b.active = true;

    // Audio EQ Cookbook (R. Bristow-Johnson); shelves with slope S = 1.
    double f = (double) frequency;
    const double upper = 0.45 * b.sampleRate;
    if (!(f <= upper))
        f = upper;
    f = std::max (f, 10.0);
    const double A = std::pow (10.0, (double) gainDb / 40.0);
    const double w = kTwoPi * f / b.sampleRate;
    const double cw = std::cos (w), sw = std::sin (w);
    double b0, b1, b2, a0, a1, a2;
    if (kind == EqBiquad::lowShelf || kind == EqBiquad::highShelf)
    {
        const double twoSqrtAAlpha = std::sqrt (A) * std::sqrt (2.0) * sw;
        const double sign = kind == EqBiquad::lowShelf ? 1.0 : -1.0; // the high shelf mirrors the cos terms
        b0 = A * ((A + 1.0) - sign * (A - 1.0) * cw + twoSqrtAAlpha);
        b1 = sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * cw);
        b2 = A * ((A + 1.0) - sign * (A - 1.0) * cw - twoSqrtAAlpha);
        a0 = (A + 1.0) + sign * (A - 1.0) * cw + twoSqrtAAlpha;
        a1 = -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * cw);
        a2 = (A + 1.0) + sign * (A - 1.0) * cw - twoSqrtAAlpha;
    }
    else
    {
        const double alpha = sw / (2.0 * std::max ((double) q, 0.1));
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cw;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha / A;
    }
    b.b0 = (float) (b0 / a0);
    b.b1 = (float) (b1 / a0);
    b.b2 = (float) (b2 / a0);
    b.a1 = (float) (a1 / a0);
    b.a2 = (float) (a2 / a0);
}

//==============================================================================
int MasterFx::combLength (int comb, int channel, double rate) noexcept
{
    return (int) (kChannelStretch[(size_t) (channel & 1)] * kCombMs[(size_t) std::clamp (comb, 0, 3)] * 0.001 * rate);
}

int MasterFx::allPassLength (int allPass, int channel, double rate) noexcept
{
    return (int) (kChannelStretch[(size_t) (channel & 1)] * kAllPassMs[(size_t) std::clamp (allPass, 0, 1)] * 0.001 * rate);
}

void MasterFx::prepare (double newSampleRate)
{
    jassert (newSampleRate > 0.0);
    sampleRate = newSampleRate;

    // The echo delay itself stops at 4 s; the extra 0.2 s leaves room for the
    // modulation swing. The lines keep a few samples at any rate so that every
    // clamped read stays inside them.
    const int echoSize = std::max ((int) (4.2 * sampleRate), kMinLineSize);
    echoLeft.assign ((size_t) echoSize, 0.0f);
    echoRight.assign ((size_t) echoSize, 0.0f);
    preDelayBuffer.assign ((size_t) std::max ((int) (0.25 * sampleRate), kMinLineSize), 0.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int c = 0; c < 4; ++c)
        {
            auto& comb = combs[(size_t) ch][(size_t) c];
            comb.length = combLength (c, ch, sampleRate);
            comb.buffer.assign ((size_t) std::max ((int) comb.length, 2), 0.0f);
        }
        for (int a = 0; a < 2; ++a)
        {
            auto& ap = allPasses[(size_t) ch][(size_t) a];
            ap.length = allPassLength (a, ch, sampleRate);
            ap.buffer.assign ((size_t) std::max ((int) ap.length, 2), 0.0f);
        }
    }

    for (auto* f : { &echoHpLeft, &echoHpRight, &echoLpLeft, &echoLpRight, &roomHpLeft, &roomHpRight, &roomLpLeft, &roomLpRight, &sideChainHpLeft, &sideChainHpRight })
        f->sampleRate = sampleRate;
    // The cached EQ values say nothing about the rate: designed for the old
    // rate, an unchanged band would sit at the wrong frequency.
    for (auto* b : { &lowShelfLeft, &lowShelfRight, &highShelfLeft, &highShelfRight, &peakLeft, &peakRight })
    {
        b->sampleRate = sampleRate;
        b->invalidate();
    }

    cachedRoomDecay = -1.0f;
    cachedRoomDamping = -1.0f;
    setRoom (1.6f, 0.28f);

    for (auto* r : { &feedback, &echoLevel, &roomLevel, &echoToRoom, &makeupGain, &mix })
        r->reset (sampleRate, 0.02);
    echoFadeLength = std::max ((int32_t) (0.03 * sampleRate), (int32_t) 1);

    reset();
}

void MasterFx::reset() noexcept
{
    for (auto* line : { &echoLeft, &echoRight, &preDelayBuffer })
        std::fill (line->begin(), line->end(), 0.0f);
    echoWrite = 0;
    echoFadeLeft = 0;
    echoDelaySnaps = true;
    preDelayWrite = 0;
    for (auto& channel : combs)
        for (auto& comb : channel)
        {
            std::fill (comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.writeIndex = 0;
            comb.dampState = 0.0f;
        }
    for (auto& channel : allPasses)
        for (auto& ap : channel)
        {
            std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);
            ap.writeIndex = 0;
        }
    for (auto* f : { &echoHpLeft, &echoHpRight, &echoLpLeft, &echoLpRight, &roomHpLeft, &roomHpRight, &roomLpLeft, &roomLpRight, &sideChainHpLeft, &sideChainHpRight })
        f->state = 0.0f;
    for (auto* b : { &lowShelfLeft, &lowShelfRight, &highShelfLeft, &highShelfRight, &peakLeft, &peakRight })
        b->x1 = b->x2 = b->y1 = b->y2 = 0.0f;
    modPhase = 0.0f;
    gateCounter = 0;
    gateEnvelope = 0.0f;
    gateGain = 1.0f;
    compressorEnvelope = 0.0f;
    rampsSnap = true;
}

void MasterFx::setRoom (float decay, float damping) noexcept
{
    if (decay == cachedRoomDecay && damping == cachedRoomDamping)
        return;
    cachedRoomDecay = decay;
    cachedRoomDamping = damping;
    for (int c = 0; c < 4; ++c)
    {
        const float g = clampf ((float) std::pow (10.0, -kCombDecayExponent[(size_t) c] / (double) decay), 0.0f, 0.98f);
        for (auto& channel : combs)
        {
            channel[(size_t) c].feedback = g;
            channel[(size_t) c].damping = clampf (damping, 0.0f, 0.95f);
        }
    }
}

void MasterFx::setParams (const MasterFxParams& in) noexcept
{
    MasterFxParams p;
    p.delTime = snapToStep (in.delTime, 1.0);
    p.delMod = snapToStep (in.delMod, 10.0);
    p.delMfrq = snapToStep (in.delMfrq, 100.0);
    p.delFb = snapToStep (in.delFb, 10.0);
    p.delHp = snapToStep (in.delHp, 1.0);
    p.delLp = snapToStep (in.delLp, 1.0);
    p.delPp = in.delPp;
    p.delLev = snapToStep (in.delLev, 10.0);
    p.revDvol = snapToStep (in.revDvol, 10.0);
    p.revPre = snapToStep (in.revPre, 10.0);
    p.revDec = snapToStep (in.revDec, 100.0);
    p.revDamp = snapToStep (in.revDamp, 10.0);
    p.revHp = snapToStep (in.revHp, 1.0);
    p.revLp = snapToStep (in.revLp, 1.0);
    p.revGate = snapToStep (in.revGate, 1.0);
    p.revLev = snapToStep (in.revLev, 10.0);
    p.eqLf = snapToStep (in.eqLf, 1.0);
    p.eqLg = snapToStep (in.eqLg, 10.0);
    p.eqHf = snapToStep (in.eqHf, 1.0);
    p.eqHg = snapToStep (in.eqHg, 10.0);
    p.eqPf = snapToStep (in.eqPf, 1.0);
    p.eqPg = snapToStep (in.eqPg, 10.0);
    p.eqPq = snapToStep (in.eqPq, 100.0);
    p.cmpAtk = snapToStep (in.cmpAtk, 10.0);
    p.cmpRel = snapToStep (in.cmpRel, 1.0);
    p.cmpThr = snapToStep (in.cmpThr, 10.0);
    p.cmpRatio = snapToStep (in.cmpRatio, 10.0);
    p.cmpKnee = snapToStep (in.cmpKnee, 10.0);
    p.cmpHp = snapToStep (in.cmpHp, 1.0);
    p.cmpOut = snapToStep (in.cmpOut, 10.0);
    p.cmpMix = snapToStep (in.cmpMix, 10.0);
    params = p;

    const float rate = (float) sampleRate;

    computeOnePoleFilter (echoHpLeft, p.delHp, true, 20.0f);
    computeOnePoleFilter (echoHpRight, p.delHp, true, 20.0f);
    computeOnePoleFilter (echoLpLeft, p.delLp, false, 20000.0f);
    computeOnePoleFilter (echoLpRight, p.delLp, false, 20000.0f);
    computeOnePoleFilter (roomHpLeft, p.revHp, true, 20.0f);
    computeOnePoleFilter (roomHpRight, p.revHp, true, 20.0f);
    computeOnePoleFilter (roomLpLeft, p.revLp, false, 20000.0f);
    computeOnePoleFilter (roomLpRight, p.revLp, false, 20000.0f);
    computeOnePoleFilter (sideChainHpLeft, p.cmpHp, true, 20.0f);
    computeOnePoleFilter (sideChainHpRight, p.cmpHp, true, 20.0f);

    for (auto* b : { &lowShelfLeft, &lowShelfRight })
        computeEqBiquad (*b, EqBiquad::lowShelf, p.eqLf, p.eqLg, 1.0f);
    for (auto* b : { &highShelfLeft, &highShelfRight })
        computeEqBiquad (*b, EqBiquad::highShelf, p.eqHf, p.eqHg, 1.0f);
    for (auto* b : { &peakLeft, &peakRight })
        computeEqBiquad (*b, EqBiquad::peak, p.eqPf, p.eqPg, p.eqPq);

    setRoom (clampf (p.revDec, 0.1f, 20.0f), clampf (p.revDamp, 0.0f, 95.0f) / 100.0f);

    compressorOn = !(p.cmpRatio == 1.0f && p.cmpOut == 0.0f);
    attackCoefficient = std::exp (-1.0f / (std::max (p.cmpAtk, 0.05f) * 0.001f * rate));
    releaseCoefficient = std::exp (-1.0f / (std::max (p.cmpRel, 1.0f) * 0.001f * rate));
    compressorThreshold = p.cmpThr;
    compressorSlope = 1.0f - 1.0f / std::max (p.cmpRatio, 1.0f);
    compressorKnee = std::max (p.cmpKnee, 0.0f);

    modulationOn = p.delMod > 0.0f;
    modDepth = p.delMod / 100.0f * 0.008f * rate;
    modPhaseIncrement = clampf (p.delMfrq, 0.01f, 30.0f) / rate;

    const int preDelayMax = (int) preDelayBuffer.size() - 1;
    preDelayOn = p.revPre > 0.0f;
    preDelaySamples = (int32_t) std::clamp ((double) p.revPre * 0.001 * sampleRate, 1.0, (double) std::max (preDelayMax, 1));
    gateOn = p.revGate > 0.0f;
    gateLength = (int32_t) std::clamp ((double) p.revGate * 0.001 * sampleRate, 0.0, (double) std::numeric_limits<int32_t>::max() / 2);

    const float targets[] = {
        clampf (p.delFb, 0.0f, 95.0f) / 100.0f,
        clampf (p.delLev, 0.0f, 100.0f) / 100.0f,
        clampf (p.revLev, 0.0f, 100.0f) / 100.0f,
        clampf (p.revDvol, 0.0f, 100.0f) / 100.0f,
        std::pow (10.0f, p.cmpOut / 20.0f),
        clampf (p.cmpMix, 0.0f, 100.0f) / 100.0f,
    };
    Ramp* ramps[] = { &feedback, &echoLevel, &roomLevel, &echoToRoom, &makeupGain, &mix };
    for (size_t k = 0; k < std::size (ramps); ++k)
    {
        if (rampsSnap)
            ramps[k]->setCurrentAndTargetValue (targets[k]);
        else
            ramps[k]->setTargetValue (targets[k]);
    }
    rampsSnap = false;
}

//==============================================================================
void MasterFx::process (const float* echoSend, const float* roomSend, float* left, float* right, int numSamples) noexcept
{
    jassert (!echoLeft.empty()); // prepare first
    if (numSamples <= 0 || echoLeft.empty())
        return;

    switch ((modulationOn ? 4 : 0) | (preDelayOn ? 2 : 0) | (gateOn ? 1 : 0))
    {
        case 0:
            processEffects<false, false, false> (echoSend, roomSend, left, right, numSamples);
            break;
        case 1:
            processEffects<false, false, true> (echoSend, roomSend, left, right, numSamples);
            break;
        case 2:
            processEffects<false, true, false> (echoSend, roomSend, left, right, numSamples);
            break;
        case 3:
            processEffects<false, true, true> (echoSend, roomSend, left, right, numSamples);
            break;
        case 4:
            processEffects<true, false, false> (echoSend, roomSend, left, right, numSamples);
            break;
        case 5:
            processEffects<true, false, true> (echoSend, roomSend, left, right, numSamples);
            break;
        case 6:
            processEffects<true, true, false> (echoSend, roomSend, left, right, numSamples);
            break;
        default:
            processEffects<true, true, true> (echoSend, roomSend, left, right, numSamples);
            break;
    }

    processEq (left, { &lowShelfLeft, &highShelfLeft, &peakLeft }, numSamples);
    processEq (right, { &lowShelfRight, &highShelfRight, &peakRight }, numSamples);

    if (compressorOn)
    {
        if (sideChainHpLeft.active)
            processCompressor<true> (left, right, numSamples);
        else
            processCompressor<false> (left, right, numSamples);
    }
}

template <bool modulated, bool preDelayed, bool gated>
void MasterFx::processEffects (const float* echoSend, const float* roomSend, float* left, float* right, int numSamples) noexcept
{
    // Echo lines.
    float* const lineL = echoLeft.data();
    float* const lineR = echoRight.data();
    const int echoSize = (int) echoLeft.size();
    // A new echo time cross-fades from the old taps to the new ones, so that
    // a tempo or knob move never clicks.
    if (echoDelaySnaps)
    {
        echoTapDelay = echoDelay;
        echoFadeLeft = 0;
        echoDelaySnaps = false;
    }
    else if (echoFadeLeft == 0 && echoDelay != echoTapDelay)
    {
        echoFadeFrom = echoTapDelay;
        echoTapDelay = echoDelay;
        echoFadeLeft = echoFadeLength;
    }
    const int delay = std::clamp ((int) echoTapDelay, 1, echoSize - 1);
    const int oldDelay = std::clamp ((int) echoFadeFrom, 1, echoSize - 1);
    int fadeLeft = echoFadeLeft;
    const float fadeStep = 1.0f / (float) std::max ((int) echoFadeLength, 1);
    const float maxPos = (float) (echoSize - 2);
    const bool pingPong = params.delPp;
    const float sendToRight = pingPong ? 0.0f : 1.0f;
    int w = std::clamp ((int) echoWrite, 0, echoSize - 1);
    float phase = modPhase;
    const float phaseInc = modPhaseIncrement;
    const float depth = modDepth;
    OnePoleRun hpL (echoHpLeft), hpR (echoHpRight), lpL (echoLpLeft), lpR (echoLpRight);

    // Linear interpolation pos samples behind w, pos within [1, size - 2].
    auto readAt = [&w, echoSize] (const float* line, float pos) noexcept
    {
        const int whole = (int) pos;
        const float frac = pos - (float) whole;
        const float a = line[behind (w, whole, echoSize)];
        const float b = line[behind (w, whole + 1, echoSize)];
        return a + (b - a) * frac;
    };

    // Pre-delay: the line is written even while the pre-delay is off, so that
    // switching it on never replays old input.
    float* const pre = preDelayBuffer.data();
    const int preSize = (int) preDelayBuffer.size();
    const int preDelay = std::clamp ((int) preDelaySamples, 1, preSize - 1);
    int pw = std::clamp ((int) preDelayWrite, 0, preSize - 1);

    // Room.
    std::array<LineRun, 8> comb;
    std::array<float, 8> combFb, combDamp, combState;
    std::array<LineRun, 4> ap;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int c = 0; c < 4; ++c)
        {
            auto& src = combs[(size_t) ch][(size_t) c];
            const size_t k = (size_t) (ch * 4 + c);
            comb[k] = lineRunOf (src);
            combFb[k] = src.feedback;
            combDamp[k] = src.damping;
            combState[k] = src.dampState;
        }
        for (int a = 0; a < 2; ++a)
            ap[(size_t) (ch * 2 + a)] = lineRunOf (allPasses[(size_t) ch][(size_t) a]);
    }
    std::array<OnePoleRun, 2> roomHp { OnePoleRun (roomHpLeft), OnePoleRun (roomHpRight) };
    std::array<OnePoleRun, 2> roomLp { OnePoleRun (roomLpLeft), OnePoleRun (roomLpRight) };

    // Gate.
    float gateEnv = gateEnvelope;
    float gain = gateGain;
    int32_t counter = gateCounter;
    const int32_t gateLen = gateLength;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. Echo taps: at the echo time, and while a time change fades, at
        // the old one too.
        float m = 0.0f;
        if constexpr (modulated)
        {
            m = fastSin2Pi (phase) * depth;
            phase += phaseInc;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
        const auto readTaps = [&] (int tapDelay, float& outLeft, float& outRight)
        {
            if constexpr (modulated)
            {
                outLeft = readAt (lineL, clampf ((float) tapDelay + m, 1.0f, maxPos));
                outRight = readAt (lineR, clampf ((float) tapDelay - m, 1.0f, maxPos));
            }
            else
            {
                const int r = behind (w, tapDelay, echoSize);
                outLeft = lineL[r];
                outRight = lineR[r];
            }
        };
        float tapL, tapR;
        readTaps (delay, tapL, tapR);
        if (fadeLeft > 0)
        {
            // The old taps fade out linearly while the new ones fade in.
            float oldL, oldR;
            readTaps (oldDelay, oldL, oldR);
            const float old = (float) fadeLeft * fadeStep;
            tapL += (oldL - tapL) * old;
            tapR += (oldR - tapR) * old;
            --fadeLeft;
        }

        // 2. Cross feedback through the filters; each output is the raw tap.
        const float fb = feedback.getNextValue();
        const float send = echoSend[i];
        float inL = send + lpL.run (hpL.run (tapR)) * fb;
        float inR = lpR.run (hpR.run (tapL)) * fb + send * sendToRight;
        snapToZero (inL);
        snapToZero (inR);
        lineL[w] = inL;
        lineR[w] = inR;
        if (++w == echoSize)
            w = 0;

        // 3. Room input.
        float r = roomSend[i] + (tapL + tapR) * 0.5f * echoToRoom.getNextValue();
        pre[pw] = r;
        if constexpr (preDelayed)
            r = pre[behind (pw, preDelay, preSize)];
        if (++pw == preSize)
            pw = 0;

        // 4. Room: four parallel damped combs, two series all-passes.
        float room[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            float sum = 0.0f;
            for (int c = 0; c < 4; ++c)
            {
                const size_t k = (size_t) (ch * 4 + c);
                auto& line = comb[k];
                const float y = line.buffer[behind (line.w, line.delay, line.size)];
                combState[k] = combState[k] * combDamp[k] + y * (1.0f - combDamp[k]);
                float v = combState[k] * combFb[k] + r;
                snapToZero (v);
                line.buffer[line.w] = v;
                if (++line.w == line.size)
                    line.w = 0;
                sum += y;
            }
            float x = sum * 0.25f;
            for (int a = 0; a < 2; ++a)
            {
                auto& line = ap[(size_t) (ch * 2 + a)];
                const float y = line.buffer[behind (line.w, line.delay, line.size)];
                float v = y * 0.5f + x;
                snapToZero (v);
                line.buffer[line.w] = v;
                if (++line.w == line.size)
                    line.w = 0;
                x = y - 0.5f * x;
            }
            room[ch] = roomLp[(size_t) ch].run (roomHp[(size_t) ch].run (x));
        }

        // 5. Gate on the room input's peak envelope.
        if constexpr (gated)
        {
            const float level = std::abs (r);
            gateEnv = level > gateEnv ? level : gateEnv * 0.9995f;
            if (gateEnv > 0.001f)
                counter = 0;
            else if (counter < std::numeric_limits<int32_t>::max())
                ++counter; // saturates: hours of silence must not overflow it
            const float target = counter > gateLen ? 0.0f : 1.0f;
            gain += (target - gain) * 0.002f;
            room[0] *= gain;
            room[1] *= gain;
        }

        // 6. Mix into the main pair.
        const float roomGain = roomLevel.getNextValue();
        const float echoGain = echoLevel.getNextValue();
        left[i] += room[0] * roomGain + tapL * echoGain;
        right[i] += room[1] * roomGain + tapR * echoGain;
    }

    echoWrite = w;
    echoFadeLeft = fadeLeft;
    modPhase = phase;
    hpL.storeTo (echoHpLeft);
    hpR.storeTo (echoHpRight);
    lpL.storeTo (echoLpLeft);
    lpR.storeTo (echoLpRight);
    preDelayWrite = pw;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int c = 0; c < 4; ++c)
        {
            auto& dst = combs[(size_t) ch][(size_t) c];
            const size_t k = (size_t) (ch * 4 + c);
            dst.writeIndex = comb[k].w;
            dst.dampState = combState[k];
            snapToZero (dst.dampState);
        }
        for (int a = 0; a < 2; ++a)
            allPasses[(size_t) ch][(size_t) a].writeIndex = ap[(size_t) (ch * 2 + a)].w;
    }
    roomHp[0].storeTo (roomHpLeft);
    roomHp[1].storeTo (roomHpRight);
    roomLp[0].storeTo (roomLpLeft);
    roomLp[1].storeTo (roomLpRight);
    snapToZero (gateEnv);
    gateEnvelope = gateEnv;
    gateGain = gain;
    gateCounter = counter;
}

void MasterFx::processEq (float* samples, std::array<EqBiquad*, 3> bands, int numSamples) noexcept
{
    for (auto* band : bands)
    {
        if (!band->active)
            continue;
        // Direct form I: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
        const float b0 = band->b0, b1 = band->b1, b2 = band->b2, a1 = band->a1, a2 = band->a2;
        float x1 = band->x1, x2 = band->x2, y1 = band->y1, y2 = band->y2;
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            samples[i] = y;
        }
        snapToZero (x1);
        snapToZero (x2);
        snapToZero (y1);
        snapToZero (y2);
        band->x1 = x1;
        band->x2 = x2;
        band->y1 = y1;
        band->y2 = y2;
    }
}

template <bool sideChainFiltered>
void MasterFx::processCompressor (float* left, float* right, int numSamples) noexcept
{
    // Feed-forward peak compressor: a one-pole attack/release envelope of the
    // louder channel, the static curve in dB with a quadratic soft knee. The
    // side-chain high-pass filters each channel before it is rectified, so
    // that it takes the signal's lows out of the detector (after rectifying
    // it would only remove the envelope's own DC).
    float env = compressorEnvelope;
    OnePoleRun hpL (sideChainHpLeft), hpR (sideChainHpRight);
    const float atk = attackCoefficient, rel = releaseCoefficient;
    const float threshold = compressorThreshold, slope = compressorSlope, knee = compressorKnee;
    const float halfKnee = 0.5f * knee;

    for (int i = 0; i < numSamples; ++i)
    {
        float d;
        if constexpr (sideChainFiltered)
            d = std::max (std::abs (hpL.run (left[i])), std::abs (hpR.run (right[i])));
        else
            d = std::max (std::abs (left[i]), std::abs (right[i]));
        env = d + (env - d) * (d > env ? atk : rel);
        const float over = 20.0f * std::log10 (std::max (env, 1.0e-6f)) - threshold;
        float reduction = 0.0f;
        if (knee > 0.0f && over > -halfKnee && over < halfKnee)
            reduction = slope * (over + halfKnee) * (over + halfKnee) / (2.0f * knee);
        else if (over > 0.0f)
            reduction = slope * over;
        const float m = mix.getNextValue();
        const float g = std::pow (10.0f, -reduction / 20.0f) * makeupGain.getNextValue() * m + (1.0f - m);
        left[i] *= g;
        right[i] *= g;
    }

    snapToZero (env);
    compressorEnvelope = env;
    if constexpr (sideChainFiltered)
    {
        hpL.storeTo (sideChainHpLeft);
        hpR.storeTo (sideChainHpRight);
    }
}

} // namespace veldo
