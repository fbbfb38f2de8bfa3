// The track voice's signal chain. It runs at two rates: the machine voices
// (with the 1 ms fades of a replaced voice or pair), AM, EQ, the filter and
// drive at 4x the host rate between the two halves of a HalfBandOversampler
// (two half-band equiripple FIR stages), then the bit and rate reducers,
// transient shaper, DC blocker, level, envelope and constant-power pan at the
// host rate. Every block-rate value is read once per call through
// trackParamValue; only the 20 ms ramps tick per sample, and filter
// coefficients are recomputed per sample only while a ramp moves or the
// envelope drives the filter.
//
// Each stage runs over the whole block in its own loop, with its mode chosen
// before the loop; a stage whose ramps rest at a value that makes it the
// identity (no AM depth, no EQ gain, no drive mix, no reduction) is skipped,
// its ramps advanced as if it had ticked. The output is that of running the
// stages sample by sample, except that a filter stage with steady
// coefficients runs four samples at a time (TptSvf::processBlock), its
// floats within a few roundings of the sample-by-sample ones.
#include "TrackVoice.h"

#include "machines/dsp/DriveCurve.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veldo
{

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;

constexpr int lp (LockParam p) noexcept { return lockParamIndex (p); }

/** The filter mode of the width stage for a filter type: a high-pass for a
    low-pass, a band-pass for a band-pass, a low-pass for a high-pass. */
constexpr int widthModeFor (int type) noexcept
{
    return type == TptSvf::lowPass ? TptSvf::highPass : (type == TptSvf::bandPass ? TptSvf::bandPass : TptSvf::lowPass);
}

void copyCoefficients (const TptSvf& from, TptSvf& to) noexcept
{
    to.k = from.k;
    to.a1 = from.a1;
    to.a2 = from.a2;
    to.a3 = from.a3;
}

/** The filter with coefficients fixed for the block: main stage, second main
    stage for 24 dB, and the width stages when the width is above 0, each
    over the whole block four samples at a time (TptSvf::processBlock). */
template <int Type, bool Slope24, bool Width>
void runSteadyFilter (float* x, int n, TptSvf& mainStage, TptSvf& mainStage2, TptSvf& widthStage, TptSvf& widthStage2, float width) noexcept
{
    constexpr int widthMode = widthModeFor (Type);
    mainStage.processBlock<Type> (x, n);
    if constexpr (Slope24)
        mainStage2.processBlock<Type> (x, n);
    if constexpr (Width)
    {
        if constexpr (Type == TptSvf::bandPass)
        {
            // The band-pass blends the width stages' output with their input.
            constexpr int chunk = 256;
            float kept[chunk];
            for (int start = 0; start < n; start += chunk)
            {
                const int count = std::min (chunk, n - start);
                float* y = x + start;
                std::copy (y, y + count, kept);
                widthStage.processBlock<widthMode> (y, count);
                if constexpr (Slope24)
                    widthStage2.processBlock<widthMode> (y, count);
                for (int i = 0; i < count; ++i)
                    y[i] = kept[i] + (y[i] - kept[i]) * width;
            }
        }
        else
        {
            widthStage.processBlock<widthMode> (x, n);
            if constexpr (Slope24)
                widthStage2.processBlock<widthMode> (x, n);
        }
    }
    else
    {
        (void) widthStage;
        (void) widthStage2;
        (void) width;
    }
}

using SteadyFilter = void (*) (float*, int, TptSvf&, TptSvf&, TptSvf&, TptSvf&, float);

template <int Type>
SteadyFilter steadyFilterOfType (bool slope24, bool width) noexcept
{
    if (slope24)
        return width ? &runSteadyFilter<Type, true, true> : &runSteadyFilter<Type, true, false>;
    return width ? &runSteadyFilter<Type, false, true> : &runSteadyFilter<Type, false, false>;
}

SteadyFilter steadyFilterFor (int type, bool slope24, bool width) noexcept
{
    if (type == TptSvf::bandPass)
        return steadyFilterOfType<TptSvf::bandPass> (slope24, width);
    if (type == TptSvf::highPass)
        return steadyFilterOfType<TptSvf::highPass> (slope24, width);
    return steadyFilterOfType<TptSvf::lowPass> (slope24, width);
}
} // namespace

//==============================================================================
// Rendering

void TrackVoice::render (float* left, float* right, float* delaySend, float* reverbSend, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Pieces no longer than the prepared block: the machines and the
    // oversampler were sized for that, and a longer run must never write past them.
    const int limit = std::min (std::max (blockSize, 1), (int) downBuffer.size());
    if (limit < 1 || numSamples < 1)
    {
        playPosition.store (-1.0f, std::memory_order_relaxed);
        return;
    }

    for (int offset = 0; offset < numSamples;)
    {
        const int n = std::min (limit, numSamples - offset);
        auto at = [offset] (float* p)
        { return p != nullptr ? p + offset : nullptr; };
        renderChunk (at (left), at (right), at (delaySend), at (reverbSend), n, offset);
        offset += n;
    }
}

void TrackVoice::renderChunk (float* left, float* right, float* delaySend, float* reverbSend, int n, int offset) noexcept
{
    const bool inputMode = inputSource != nullptr && playsInputMachine();
    if (current == nullptr || (!inputMode && !tailActive && !currentVoiceActive() && fadingPair == nullptr))
    {
        playPosition.store (-1.0f, std::memory_order_relaxed);
        return;
    }

    const int numOversampled = n * 4;

    // The input (or silence) is up-sampled into the oversampler's own buffer,
    // which then becomes the work buffer. Once the up-sampler has taken enough
    // silence its state is all zeros and it would only return zeros, so
    // further silence skips it and the work buffer is cleared directly.
    float* work = upsampledBuffer;
    if (inputMode || silentUpsampled < upsamplerFlushLength)
    {
        work = oversampler.processUp (inputMode ? inputSource + offset : silenceBuffer.data(), n);
        jassert (work == upsampledBuffer);
        silentUpsampled = inputMode ? 0 : silentUpsampled + n;
    }
    if (inputMode)
        std::copy (work, work + numOversampled, inputBuffer.data());
    std::fill (work, work + numOversampled, 0.0f);

    if (inputMode)
    {
        // Knob moves reach an insert machine at once, except where a lock holds.
        for (int k = 0; k < 8; ++k)
        {
            if (((lockedMachineParams >> k) & 1u) != 0 || params.p[(size_t) k] == nullptr)
                continue;
            const float value = params.p[(size_t) k]->load (std::memory_order_relaxed);
            for (auto& voice : current->voices)
                if (voice != nullptr)
                    voice->setParam (k, value);
        }
        if (auto& voice = current->voices[(size_t) currentVoice])
            voice->setInput (inputBuffer.data(), numOversampled);
    }

    renderFadingPair (work, numOversampled);
    renderCurrentPair (work, numOversampled);

    float position = -1.0f;
    for (auto& voice : current->voices)
        if (voice != nullptr && voice->isActive())
            position = std::max (position, voice->playPosition());
    playPosition.store (position, std::memory_order_relaxed);

    // Block values and ramp targets.
    const auto solo = params.soloMask != nullptr ? params.soloMask->load (std::memory_order_relaxed) : 0u;
    const bool muted = readRaw (params.mute, 0.0f) > 0.5f || (solo != 0 && ((solo >> trackIndex) & 1u) == 0);

    const float drive = trackParamValue (lp (LockParam::drive), params.drive);
    driveGainRamp.setTarget (drive > -100.0f ? std::pow (10.0f, drive / 20.0f) : 0.0f);
    driveMixRamp.setTarget (std::clamp (drive / 3.0f, 0.0f, 1.0f));
    amDepthRamp.setTarget (trackParamValue (lp (LockParam::amd), params.amd) * 0.01f);
    amFreqRamp.setTarget (std::max (trackParamValue (lp (LockParam::amf), params.amf), 0.1f));
    srrRamp.setTarget (trackParamValue (lp (LockParam::srr), params.srr) * 0.01f);
    bitRamp.setTarget (trackParamValue (lp (LockParam::bit), params.bit) * 0.01f);
    transientRamp.setTarget (trackParamValue (lp (LockParam::trns), params.trns) * 0.01f);
    float levelGain = 0.0f;
    if (!muted)
    {
        const float db = trackParamValue (lp (LockParam::level), params.level) + trackParamValue (lp (LockParam::vol), params.vol);
        levelGain = db > -60.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }
    levelRamp.setTarget (levelGain);
    const bool fxOn = params.fxMode == nullptr || params.fxMode->load (std::memory_order_relaxed);
    const float del = trackParamValue (lp (LockParam::del), params.del);
    const float rev = trackParamValue (lp (LockParam::rev), params.rev);
    delaySendLevel = fxOn ? del * 0.01f : 0.0f;
    reverbSendLevel = fxOn ? rev * 0.01f : 0.0f;
    panRamp.setTarget (trackParamValue (lp (LockParam::pan), params.pan));
    resRamp.setTarget (trackParamValue (lp (LockParam::res), params.res));
    cutoffRamp.setTarget (trackParamValue (lp (LockParam::cutoff), params.cutoff));
    widthRamp.setTarget (std::clamp (trackParamValue (lp (LockParam::fltw), params.fltw) * 0.01f, 0.0f, 1.0f));

    if (snapSmoothers)
    {
        for (auto* ramp : { &driveGainRamp, &driveMixRamp, &amDepthRamp, &srrRamp, &bitRamp, &transientRamp, &levelRamp, &panRamp, &resRamp, &widthRamp })
            ramp->snap();
        amFreqRamp.snap();
        cutoffRamp.snap();
        snapSmoothers = false;
    }
    haveLastValues = true;
    slideRemaining = std::max (slideRemaining - n, 0);

    // Envelope, at the host rate into its buffer.
    const float envDepth = trackParamValue (lp (LockParam::envp), params.envp) * 0.01f;
    const bool envOn = envDepth != 0.0f;
    int envDest = 0;
    if (envOn)
    {
        envDest = std::clamp ((int) std::lround (readRaw (params.envt, 0.0f)), 0, 2);
        runEnvelope (n);
    }

    processOversampled (work, numOversampled, envOn, envDest, envDepth);

    oversampler.processDown (downBuffer.data(), n);

    processHostRate (downBuffer.data(), left, right, delaySend, reverbSend, feedBuffer != nullptr ? feedBuffer + offset : nullptr, n, offset, envOn && envDest == 0, envDepth);

    updateTail (n);
}

void TrackVoice::renderFadingPair (float* work, int numOversampled) noexcept
{
    if (fadingPair == nullptr)
        return;

    float reached = fadingPairGain;
    for (auto& voice : fadingPair->voices)
    {
        if (voice == nullptr || !voice->isActive() || fadingPairGain <= 0.0f)
            continue;
        std::fill (scratchBuffer.begin(), scratchBuffer.begin() + numOversampled, 0.0f);
        voice->render (scratchBuffer.data(), numOversampled);
        float g = fadingPairGain;
        for (int i = 0; i < numOversampled; ++i)
        {
            work[i] += scratchBuffer[(size_t) i] * g;
            g -= fadeStep;
            if (g <= 0.0f)
            {
                g = 0.0f;
                voice->reset();
                break;
            }
        }
        reached = g;
    }
    fadingPairGain = reached;

    if (!pairIsActive (*fadingPair) || fadingPairGain <= 0.0f)
    {
        resetPair (*fadingPair);
        if (tryRetire (fadingPair.get()))
        {
            fadingPair.release(); // now owned by the retired slot
            fadingPairFlag.store (false, std::memory_order_release);
        }
        else
        {
            fadingPairGain = 0.0f; // silent until the service side empties the slot
        }
    }
}

void TrackVoice::renderCurrentPair (float* work, int numOversampled) noexcept
{
    for (int v = 0; v < 2; ++v)
    {
        auto& voice = current->voices[(size_t) v];
        if (voice == nullptr || !voice->isActive())
            continue;
        if (!voiceFading[(size_t) v])
        {
            voice->render (work, numOversampled);
            continue;
        }

        std::fill (scratchBuffer.begin(), scratchBuffer.begin() + numOversampled, 0.0f);
        voice->render (scratchBuffer.data(), numOversampled);
        float g = voiceFadeGain[(size_t) v];
        for (int i = 0; i < numOversampled; ++i)
        {
            work[i] += scratchBuffer[(size_t) i] * g;
            g -= fadeStep;
            if (g <= 0.0f)
            {
                g = 0.0f;
                voiceFading[(size_t) v] = false;
                voice->reset();
                break;
            }
        }
        voiceFadeGain[(size_t) v] = g;
    }
}

void TrackVoice::runEnvelope (int n) noexcept
{
    const float rate = (float) baseRate;
    const float attack = std::max (trackParamValue (lp (LockParam::enva), params.enva) * 0.001f, 0.0001f);
    const float hold = trackParamValue (lp (LockParam::envh), params.envh);
    const float decay = std::max (trackParamValue (lp (LockParam::envd), params.envd) * 0.001f, 0.001f);
    const float attackStep = 1.0f / (attack * rate);
    const float decayFactor = std::exp (-6.9077554f / (decay * rate)); // -60 dB over the decay time

    int state = envState;
    float level = envLevel;
    int holdCounter = envHoldCounter;
    const int count = std::min (n, (int) envBuffer.size());
    for (int i = 0; i < count; ++i)
    {
        switch (state)
        {
            case 1:
                level += attackStep;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    state = 2;
                    holdCounter = (int) (rate * hold * 0.001f);
                }
                break;
            case 2:
                if (--holdCounter < 1)
                    state = 3;
                break;
            case 3:
                level *= decayFactor;
                if (level < 0.00001f)
                {
                    level = 0.0f;
                    state = 0;
                }
                break;
            default:
                break;
        }
        envBuffer[(size_t) i] = level;
    }
    envState = state;
    envLevel = level;
    envHoldCounter = holdCounter;
}

void TrackVoice::setWidthCoefficients (float cutoff, float width, int type, bool slope24) noexcept
{
    const float ratio = std::pow (320.0f, std::min (width, 1.0f)) * 0.0025f;
    const float widthCutoff = type == TptSvf::highPass ? cutoff / ratio : cutoff * ratio;
    widthStage.setCoefficients (widthCutoff, 0.7071f);
    if (slope24)
        copyCoefficients (widthStage, widthStage2); // the same cutoff and q
}

void TrackVoice::processOversampled (float* x, int numOversampled, bool envOn, int envDest, float envDepth) noexcept
{
    // Peaking EQ (RBJ cookbook, q 1), recomputed only when its values change.
    const float g = trackParamValue (lp (LockParam::eqg), params.eqg);
    const float f = trackParamValue (lp (LockParam::eqf), params.eqf);
    if (g != eqCachedGain || f != eqCachedFreq)
    {
        eqCachedGain = g;
        eqCachedFreq = f;
        eqBypassed = std::abs (g) < 0.01f;
        if (!eqBypassed)
        {
            const double A = std::pow (10.0, (double) g / 40.0);
            const double hz = f < 20.0f ? 20.0 : std::min (0.45 * eqRate, (double) f);
            const double w = 2.0 * juce::MathConstants<double>::pi * hz / eqRate;
            const double alpha = std::sin (w) / 2.0;
            const double den = 1.0 + alpha / A;
            eqB0 = (float) ((1.0 + alpha * A) / den);
            eqB1 = eqA1 = (float) (-2.0 * std::cos (w) / den);
            eqB2 = (float) ((1.0 - alpha * A) / den);
            eqA2 = (float) ((1.0 - alpha / A) / den);
        }
    }

    const int type = std::clamp ((int) trackParamValue (lp (LockParam::ftype), params.ftype), 0, 2);
    const bool slope24 = readRaw (params.fltp, 0.0f) >= 0.5f;
    const bool envCutoff = envOn && envDest == 1;
    const bool envWidth = envOn && envDest == 2;
    const bool perSample = cutoffRamp.isMoving() || resRamp.isMoving() || widthRamp.isMoving() || envCutoff || envWidth;
    if (!perSample)
    {
        mainStage.setCoefficients (cutoffRamp.target, resRamp.target);
        if (slope24)
            mainStage2.setCoefficients (cutoffRamp.target, 0.7071f);
        if (widthRamp.target > 0.0f)
            setWidthCoefficients (cutoffRamp.target, widthRamp.target, type, slope24);
    }

    // The stages run one after the other over the whole block, each in its
    // own loop: a stage's output depends only on its own input and state, so
    // this gives what running them sample by sample gives, while a stage
    // whose settings make it the identity is skipped whole.
    applyAm (x, numOversampled);

    if (!eqBypassed)
    {
        const float b0 = eqB0, b1 = eqB1, b2 = eqB2, a1 = eqA1, a2 = eqA2;
        float x1 = eqX1, x2 = eqX2, y1 = eqY1, y2 = eqY2;
        for (int i = 0; i < numOversampled; ++i)
        {
            const float v = x[i];
            const float y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            x[i] = y;
        }
        snapToZero (x1);
        snapToZero (x2);
        snapToZero (y1);
        snapToZero (y2);
        eqX1 = x1;
        eqX2 = x2;
        eqY1 = y1;
        eqY2 = y2;
    }

    if (perSample)
    {
        runSweptFilter (x, numOversampled, type, slope24, envCutoff, envWidth, envDepth);
    }
    else
    {
        const float width = widthRamp.current;
        steadyFilterFor (type, slope24, width > 0.0f) (x, numOversampled, mainStage, mainStage2, widthStage, widthStage2, width);
    }

    applyDrive (x, numOversampled);

    for (auto* stage : { &mainStage, &widthStage, &mainStage2, &widthStage2 })
        stage->snapToZero();
}

void TrackVoice::applyAm (float* x, int numOversampled) noexcept
{
    // AM: a sine tremolo, x (1 - (1 - s) D / 2), only where the depth is above 0.
    if (!amDepthRamp.isMoving() && !(amDepthRamp.current > 0.0f))
    {
        amFreqRamp.advance (numOversampled);
        return;
    }

    const float amInc = (float) (1.0 / amRate);
    float phase = amPhase;
    for (int i = 0; i < numOversampled; ++i)
    {
        const float amFreq = amFreqRamp.tick();
        const float amDepth = amDepthRamp.tick();
        if (amDepth > 0.0f)
        {
            phase += amFreq * amInc;
            if (phase >= 1.0f)
                phase -= std::floor (phase);
            const float s = std::sin (kTwoPi * phase);
            x[i] *= 1.0f - (1.0f - s) * amDepth * 0.5f;
        }
    }
    amPhase = phase;
}

void TrackVoice::runSweptFilter (float* x, int numOversampled, int type, bool slope24, bool envCutoff, bool envWidth, float envDepth) noexcept
{
    // Coefficients follow the ramps and the envelope sample by sample. They are
    // a function of their inputs alone, so each stage recomputes them only
    // when its own inputs changed since the previous sample.
    const int widthMode = widthModeFor (type);
    const float none = std::numeric_limits<float>::quiet_NaN();
    float mainCutoff = none, mainRes = none, secondCutoff = none, widthCutoff = none, widthValue = none;

    for (int i = 0; i < numOversampled; ++i)
    {
        float cutoff = cutoffRamp.tick();
        const float res = resRamp.tick();
        float width = widthRamp.tick();
        if (envCutoff)
            cutoff = std::clamp (std::exp2 (envDepth * 6.0f * envBuffer[(size_t) (i >> 2)]) * cutoff, 20.0f, 20000.0f);
        else if (envWidth)
            width = std::clamp (envDepth * envBuffer[(size_t) (i >> 2)] + width, 0.0f, 1.0f);
        if (!(cutoff == mainCutoff && res == mainRes))
        {
            mainStage.setCoefficients (cutoff, res);
            mainCutoff = cutoff;
            mainRes = res;
        }
        if (slope24 && !(cutoff == secondCutoff))
        {
            mainStage2.setCoefficients (cutoff, 0.7071f);
            secondCutoff = cutoff;
        }
        if (width > 0.0f && !(cutoff == widthCutoff && width == widthValue))
        {
            setWidthCoefficients (cutoff, width, type, slope24);
            widthCutoff = cutoff;
            widthValue = width;
        }

        float m = mainStage.process (x[i], type);
        if (slope24)
            m = mainStage2.process (m, type);
        if (width > 0.0f)
        {
            float w = widthStage.process (m, widthMode);
            if (slope24)
                w = widthStage2.process (w, widthMode);
            x[i] = type == TptSvf::bandPass ? m + (w - m) * width : w;
        }
        else
        {
            x[i] = m;
        }
    }
}

void TrackVoice::applyDrive (float* x, int numOversampled) noexcept
{
    // Drive: x + (tanh (G x) - x) M, only where the mix is above 0.
    if (!driveMixRamp.isMoving())
    {
        const float mix = driveMixRamp.current;
        if (!(mix > 0.0f))
        {
            driveGainRamp.advance (numOversampled);
            return;
        }
        if (!driveGainRamp.isMoving())
        {
            applyDriveCurve (x, numOversampled, driveGainRamp.current, mix);
            return;
        }
    }

    for (int i = 0; i < numOversampled; ++i)
    {
        const float gain = driveGainRamp.tick();
        const float mix = driveMixRamp.tick();
        if (mix > 0.0f)
        {
            const float v = x[i];
            x[i] = v + (driveTanh (gain * v) - v) * mix;
        }
    }
}

void TrackVoice::processHostRate (float* x, float* left, float* right, float* delaySend, float* reverbSend, float* feed, int n, int offset, bool envVol, float envDepth) noexcept
{
    // As at 4x, stage after stage over the block, in place in x.
    applyReducers (x, n);

    // DC blocker, a one-pole high-pass at 5 Hz.
    {
        float dcIn = dcLastInput, dcOut = dcLastOutput;
        const float dcR = dcCoefficient;
        for (int i = 0; i < n; ++i)
        {
            const float s = x[i];
            const float y = s - dcIn + dcR * dcOut;
            dcIn = s;
            dcOut = y;
            x[i] = y;
        }
        snapToZero (dcOut);
        dcLastInput = dcIn;
        dcLastOutput = dcOut;
    }

    // Gains, each factor in the order the chain applies it: the amplitude
    // sources, the level, the envelope.
    for (int k = 0; k < amplitudeSourceCount; ++k)
    {
        const float* source = amplitudeSources[(size_t) k] + offset;
        for (int i = 0; i < n; ++i)
            x[i] *= source[i];
    }
    if (levelRamp.isMoving())
    {
        for (int i = 0; i < n; ++i)
            x[i] *= levelRamp.tick();
    }
    else
    {
        const float level = levelRamp.current;
        for (int i = 0; i < n; ++i)
            x[i] *= level;
    }
    if (envVol)
    {
        const float envOffset = envDepth > 0.0f ? 1.0f - envDepth : 1.0f;
        const float* env = envBuffer.data();
        for (int i = 0; i < n; ++i)
            x[i] *= envDepth * env[i] + envOffset;
    }

    // Destination: the feed buffer, or the outputs with the pan and the sends.
    const bool toOutputs = feed == nullptr && left != nullptr && right != nullptr;
    if (!toOutputs)
        panRamp.advance (n);
    if (feed != nullptr)
    {
        for (int i = 0; i < n; ++i)
            feed[i] += x[i];
        return;
    }
    if (!toOutputs)
        return;

    // Constant-power pan law: hard left is cos 0 = 1, sin 0 = 0 exactly.
    auto panGains = [] (float p, float& gainL, float& gainR)
    {
        const float angle = (p + 1.0f) * kPi * 0.25f;
        gainL = std::cos (angle);
        gainR = std::sin (angle);
    };
    float gainL = 0.0f, gainR = 0.0f;
    if (!panRamp.isMoving())
    {
        panGains (panRamp.current, gainL, gainR);
        for (int i = 0; i < n; ++i)
        {
            left[i] += gainL * x[i];
            right[i] += gainR * x[i];
        }
    }
    else
    {
        // Powers recomputed only when the ramp's value changes.
        float lastPan = std::numeric_limits<float>::quiet_NaN();
        for (int i = 0; i < n; ++i)
        {
            const float p = panRamp.tick();
            if (p != lastPan)
            {
                lastPan = p;
                panGains (p, gainL, gainR);
            }
            left[i] += gainL * x[i];
            right[i] += gainR * x[i];
        }
    }
    if (delaySend != nullptr)
    {
        const float level = delaySendLevel;
        for (int i = 0; i < n; ++i)
            delaySend[i] += x[i] * level;
    }
    if (reverbSend != nullptr)
    {
        const float level = reverbSendLevel;
        for (int i = 0; i < n; ++i)
            reverbSend[i] += x[i] * level;
    }
}

void TrackVoice::applyReducers (float* x, int n) noexcept
{
    // Bit reduction, transient shaper and rate reduction, skipped whole while
    // all three rest at their neutral values.
    if (!bitRamp.isMoving() && !transientRamp.isMoving() && !srrRamp.isMoving()
        && !(bitRamp.current > 0.0f) && transientRamp.current == 0.0f && !(srrRamp.current > 0.0f))
        return;

    const float rate = (float) reducerRate;
    // Powers recomputed only when their ramp's value changes.
    float lastBits = -1.0f, quantum = 1.0f;
    float lastReduction = -1.0f, reducerStep = 1.0f;
    float fast = transientFast, slow = transientSlow;
    float held = heldSample, reducer = reducerPhase;

    for (int i = 0; i < n; ++i)
    {
        float s = x[i];

        const float b = bitRamp.tick();
        if (b > 0.0f)
        {
            if (b != lastBits)
            {
                lastBits = b;
                quantum = 2.0f / std::exp2 (16.0f - 13.0f * b); // 16 bits at 0, 3 bits at 1
            }
            s = std::round (s / quantum) * quantum;
        }

        const float t = transientRamp.tick();
        if (t != 0.0f)
        {
            const float a = std::abs (s);
            fast += (a - fast) * (a > fast ? transientFastAttack : transientRelease);
            slow += (a - slow) * (a > slow ? transientSlowAttack : transientRelease);
            s *= std::clamp (std::max (fast - slow, 0.0f) * t * 6.0f + 1.0f, 0.25f, 4.0f);
        }

        const float r = srrRamp.tick();
        if (r > 0.0f)
        {
            if (r != lastReduction)
            {
                lastReduction = r;
                reducerStep = std::pow (300.0f / rate, r); // from the host rate down to 300 Hz
            }
            reducer += reducerStep;
            if (reducer >= 1.0f)
            {
                reducer -= std::floor (reducer);
                held = s;
            }
            s = held;
        }
        x[i] = s;
    }

    snapToZero (fast);
    snapToZero (slow);
    transientFast = fast;
    transientSlow = slow;
    heldSample = held;
    reducerPhase = reducer;
}

void TrackVoice::updateTail (int n) noexcept
{
    if (currentVoiceActive())
    {
        tailCounter = latency + 8;
        tailActive = true;
        return;
    }
    if (fadingPair != nullptr)
        return;

    tailCounter = std::max (tailCounter - n, 0);
    if (tailActive && tailCounter == 0
        && std::abs (mainStage.ic1) + std::abs (mainStage.ic2) <= 1.0e-7f
        && std::abs (mainStage2.ic1) + std::abs (mainStage2.ic2) <= 1.0e-7f
        && std::abs (dcLastOutput) <= 1.0e-7f)
    {
        tailActive = false;
        mainStage.clear();
        mainStage2.clear();
        dcLastOutput = 0.0f;
        dcLastInput = 0.0f;
    }
}

} // namespace veldo
