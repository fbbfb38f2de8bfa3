// The track voice's signal chain. It runs at two rates: the machine voices
// (with the 1 ms fades of a replaced voice or pair), AM, EQ, the filter and
// drive at 4x the host rate inside a juce::dsp::Oversampling (two half-band
// equiripple FIR stages), then the bit and rate reducers, transient shaper, DC
// blocker, level, envelope and constant-power pan at the host rate. Every
// block-rate value is read once per call through trackParamValue; only the
// 20 ms ramps tick per sample, and filter coefficients are recomputed per
// sample only while a ramp moves or the envelope drives the filter.
#include "TrackVoice.h"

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

/** tanh through one exponential, (e^2x - 1) / (e^2x + 1), with x limited to
    +-9 where tanh rounds to +-1 in float. Its absolute error is about 1e-7,
    at a fraction of the cost of tanhf, which the drive stage calls per
    oversampled sample. */
float tanhViaExp (float x) noexcept
{
    const float e = std::exp (2.0f * std::clamp (x, -9.0f, 9.0f));
    return (e - 1.0f) / (e + 1.0f);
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
        const float* in = inputMode ? inputSource + offset : silenceBuffer.data();
        const juce::dsp::AudioBlock<const float> inBlock (&in, 1, (size_t) n);
        work = oversampler->processSamplesUp (inBlock).getChannelPointer (0);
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

    float* down = downBuffer.data();
    juce::dsp::AudioBlock<float> downBlock (&down, 1, (size_t) n);
    oversampler->processSamplesDown (downBlock);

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
        widthStage2.setCoefficients (widthCutoff, 0.7071f);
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
    const int widthMode = type == TptSvf::lowPass ? TptSvf::highPass : (type == TptSvf::bandPass ? TptSvf::bandPass : TptSvf::lowPass);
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

    const float amInc = (float) (1.0 / amRate);
    float b0 = eqB0, b1 = eqB1, b2 = eqB2, a1 = eqA1, a2 = eqA2;
    float x1 = eqX1, x2 = eqX2, y1 = eqY1, y2 = eqY2;
    const bool eqOn = !eqBypassed;
    float phase = amPhase;
    float width = widthRamp.current;

    for (int i = 0; i < numOversampled; ++i)
    {
        if (perSample)
        {
            float cutoff = cutoffRamp.tick();
            const float res = resRamp.tick();
            width = widthRamp.tick();
            if (envCutoff)
                cutoff = std::clamp (std::exp2 (envDepth * 6.0f * envBuffer[(size_t) (i >> 2)]) * cutoff, 20.0f, 20000.0f);
            else if (envWidth)
                width = std::clamp (envDepth * envBuffer[(size_t) (i >> 2)] + width, 0.0f, 1.0f);
            mainStage.setCoefficients (cutoff, res);
            if (slope24)
                mainStage2.setCoefficients (cutoff, 0.7071f);
            if (width > 0.0f)
                setWidthCoefficients (cutoff, width, type, slope24);
        }

        float v = x[i];

        // AM: a sine tremolo, x (1 - (1 - s) D / 2).
        const float amFreq = amFreqRamp.tick();
        const float amDepth = amDepthRamp.tick();
        if (amDepth > 0.0f)
        {
            phase += amFreq * amInc;
            if (phase >= 1.0f)
                phase -= std::floor (phase);
            const float s = std::sin (kTwoPi * phase);
            v *= 1.0f - (1.0f - s) * amDepth * 0.5f;
        }

        if (eqOn)
        {
            const float y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }

        float m = mainStage.process (v, type);
        if (slope24)
            m = mainStage2.process (m, type);
        if (width > 0.0f)
        {
            float w = widthStage.process (m, widthMode);
            if (slope24)
                w = widthStage2.process (w, widthMode);
            v = type == TptSvf::bandPass ? m + (w - m) * width : w;
        }
        else
        {
            v = m;
        }

        const float gain = driveGainRamp.tick();
        const float mix = driveMixRamp.tick();
        if (mix > 0.0f)
            v += (tanhViaExp (gain * v) - v) * mix;

        x[i] = v;
    }

    snapToZero (x1);
    snapToZero (x2);
    snapToZero (y1);
    snapToZero (y2);
    eqX1 = x1;
    eqX2 = x2;
    eqY1 = y1;
    eqY2 = y2;
    amPhase = phase;
    for (auto* stage : { &mainStage, &widthStage, &mainStage2, &widthStage2 })
        stage->snapToZero();
}

void TrackVoice::processHostRate (const float* x, float* left, float* right, float* delaySend, float* reverbSend, float* feed, int n, int offset, bool envVol, float envDepth) noexcept
{
    const float rate = (float) reducerRate;
    const float envOffset = envDepth > 0.0f ? 1.0f - envDepth : 1.0f;
    const bool toOutputs = feed == nullptr && left != nullptr && right != nullptr;
    const float delLevel = delaySendLevel, revLevel = reverbSendLevel;

    // Per-sample powers and pan gains are recomputed only when their ramp moves.
    float lastBits = -1.0f, quantum = 1.0f;
    float lastReduction = -1.0f, reducerStep = 1.0f;
    float lastPan = std::numeric_limits<float>::quiet_NaN(), gainL = 0.0f, gainR = 0.0f;

    float fast = transientFast, slow = transientSlow;
    float held = heldSample, reducer = reducerPhase;
    float dcIn = dcLastInput, dcOut = dcLastOutput;
    const float dcR = dcCoefficient;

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

        // DC blocker, a one-pole high-pass at 5 Hz.
        float y = s - dcIn + dcR * dcOut;
        dcIn = s;
        dcOut = y;

        for (int k = 0; k < amplitudeSourceCount; ++k)
            y *= amplitudeSources[(size_t) k][offset + i];
        y *= levelRamp.tick();
        if (envVol)
            y *= envDepth * envBuffer[(size_t) i] + envOffset;

        const float p = panRamp.tick();
        if (feed != nullptr)
        {
            feed[i] += y;
            continue;
        }
        if (!toOutputs)
            continue;
        if (p != lastPan)
        {
            // Constant-power pan law: hard left is cos 0 = 1, sin 0 = 0 exactly.
            lastPan = p;
            const float angle = (p + 1.0f) * kPi * 0.25f;
            gainL = std::cos (angle);
            gainR = std::sin (angle);
        }
        left[i] += gainL * y;
        right[i] += gainR * y;
        if (delaySend != nullptr)
            delaySend[i] += y * delLevel;
        if (reverbSend != nullptr)
            reverbSend[i] += y * revLevel;
    }

    snapToZero (fast);
    snapToZero (slow);
    snapToZero (dcOut);
    transientFast = fast;
    transientSlow = slow;
    heldSample = held;
    reducerPhase = reducer;
    dcLastInput = dcIn;
    dcLastOutput = dcOut;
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
