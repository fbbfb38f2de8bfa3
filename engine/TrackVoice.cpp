// The track voice, first two of its concerns: the lock-free hand-over of
// machine pairs (the audio side only ever empties the pending slot and fills
// the retired slot, the service side the reverse, so a pair belongs to one
// thread at a time and is never freed on the audio thread), and what a hit
// does: voice choice, locks, pattern overrides, slides, retrigs and the LFO.
// The signal chain is in TrackVoiceChain.cpp.
#include "TrackVoice.h"

#include "machines/ParamDesc.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace veldo
{

namespace
{
constexpr int lp (LockParam p) noexcept { return lockParamIndex (p); }

/** One xorshift32 step (Marsaglia). */
uint32_t xorshift (uint32_t s) noexcept
{
    // Zero maps to zero, so a state must start non-zero; no non-zero state ever reaches zero.
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

/** -1..1 from the top 24 bits of a generator state. */
float randomFromState (uint32_t s) noexcept
{
    return (float) (s >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

/** The LFO waveforms at phase p in [0, 1): TRI, SAW, SQR, LIN, EXP, RND. */
float lfoShape (int shape, float p, float randomValue) noexcept
{
    switch (shape)
    {
        case 0:
            return p < 0.25f ? 4.0f * p : (p < 0.75f ? 2.0f - 4.0f * p : 4.0f * p - 4.0f);
        case 1:
            return 2.0f * p - 1.0f;
        case 2:
            return p < 0.5f ? 1.0f : -1.0f;
        case 3:
            return 1.0f - 2.0f * p;
        case 4:
            return 2.0f * std::exp (-5.0f * p) - 1.0f;
        default:
            return randomValue;
    }
}

bool voiceIsActive (const MachinePair& pair, int v) noexcept
{
    const auto& voice = pair.voices[(size_t) v];
    return voice != nullptr && voice->isActive();
}

/** The value of a raw reference truncated towards zero, as choices are read. */
int truncated (TrackParamRefs::Raw raw, float fallback) noexcept
{
    const float v = readRaw (raw, fallback);
    // Written as a negated range test so that NaN, which fails both comparisons, also takes the
    // fallback; converting NaN or a huge float to int is undefined.
    if (!(v > -1.0e9f && v < 1.0e9f))
        return (int) fallback;
    return (int) v;
}
} // namespace

//==============================================================================
bool TrackVoice::pairIsActive (const MachinePair& pair) noexcept
{
    return voiceIsActive (pair, 0) || voiceIsActive (pair, 1);
}

void TrackVoice::resetPair (MachinePair& pair) noexcept
{
    for (auto& voice : pair.voices)
        if (voice != nullptr)
            voice->reset();
}

//==============================================================================
void MultiplicativeRamp::setTarget (float t) noexcept
{
    // A target that is practically unchanged is ignored, so that repeated calls with the same
    // value don't restart a running ramp.
    if (std::abs (t - target) <= 1.0e-6f * std::max (std::abs (t), std::abs (target)))
        return;
    target = t;
    // A geometric ramp can neither leave nor reach zero, and the logarithms below need positive
    // values, so these cases jump.
    if (totalSteps < 1 || !(current > 0.0f) || !(t > 0.0f))
    {
        snap();
        return;
    }
    countdown = totalSteps;
    // step is a factor: applied totalSteps times, it carries current to t. From 100 to 1000 in 960
    // steps it is about 1.0024.
    step = std::exp ((std::log (t) - std::log (current)) / (float) totalSteps);
}

//==============================================================================
TrackVoice::TrackVoice()
{
    trackFactor.fill (1.0f);
    machineFactor.fill (1.0f);
    cutoffRamp.jumpTo (20000.0f);
    resRamp.jumpTo (0.707f);
    amFreqRamp.jumpTo (8.0f);
    driveGainRamp.jumpTo (1.0f);
    levelRamp.jumpTo (1.0f);
}

TrackVoice::~TrackVoice()
{
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
}

//==============================================================================
// Hand-over

void TrackVoice::adoptPair (std::unique_ptr<MachinePair> pair) noexcept
{
    if (pair == nullptr)
        return;
    // Read before the move below leaves pair empty. The previous current pair is destroyed right
    // here without a fade, so the audio thread must not be rendering from it during this call.
    machineIndex.store (pair->machineIndex, std::memory_order_release);
    current = std::move (pair);
    currentVoice = 0;
}

bool TrackVoice::canAcceptPair() const noexcept
{
    // The audio side sets the fading flag before it empties the pending slot
    // and fills the retired slot before it clears the flag, so an idle track
    // reads idle on all three. Should a read still interleave with a swap, the
    // audio side keeps the extra pair fading (silent) until a slot is free.
    return !fadingPairFlag.load (std::memory_order_acquire)
        && retired.load (std::memory_order_acquire) == nullptr
        && pending.load (std::memory_order_acquire) == nullptr;
}

void TrackVoice::publishPair (std::unique_ptr<MachinePair> pair) noexcept
{
    // Ownership passes to the slot. A pair that the audio side has not picked up yet comes back
    // from the exchange and is deleted on the calling thread; release order makes the new pair's
    // contents visible to the audio thread that takes it.
    delete pending.exchange (pair.release(), std::memory_order_acq_rel);
}

void TrackVoice::freeRetired() noexcept
{
    delete retired.exchange (nullptr, std::memory_order_acq_rel);
}

bool TrackVoice::tryRetire (MachinePair* pair) noexcept
{
    // The exchange succeeds only on an empty slot, so a pair still waiting to be freed is never
    // overwritten and leaked. On false the caller keeps ownership.
    MachinePair* expected = nullptr;
    return retired.compare_exchange_strong (expected, pair, std::memory_order_acq_rel);
}

void TrackVoice::swapPendingPair() noexcept
{
    if (pending.load (std::memory_order_acquire) == nullptr)
        return;

    // One fade at a time: a pair published while another still fades waits in
    // its slot (only a publisher that skipped canAcceptPair can cause this).
    if (fadingPair != nullptr)
        return;

    fadingPairFlag.store (true, std::memory_order_seq_cst);
    MachinePair* incoming = pending.exchange (nullptr, std::memory_order_acq_rel);
    // The load above is only a quick test; the exchange decides what was taken. With nothing taken
    // the flag has to go down again, or canAcceptPair would stay false.
    if (incoming == nullptr)
    {
        fadingPairFlag.store (false, std::memory_order_release);
        return;
    }

    // Released rather than replaced through reset, which would delete the old pair on the audio
    // thread.
    MachinePair* old = current.release();
    current.reset (incoming);
    currentVoice = 0;
    voiceFading = { false, false };
    voiceFadeGain = { 0.0f, 0.0f };
    machineIndex.store (incoming->machineIndex, std::memory_order_release);

    if (old != nullptr)
    {
        if (pairIsActive (*old))
        {
            fadingPair.reset (old);
            fadingPairGain = 1.0f;
        }
        else
        {
            resetPair (*old);
            if (!tryRetire (old))
            {
                fadingPair.reset (old); // silent; retired as soon as the slot is free
                fadingPairGain = 0.0f;
            }
        }
    }

    fadingPairFlag.store (fadingPair != nullptr, std::memory_order_seq_cst);
}

//==============================================================================
// Set-up

void TrackVoice::preparePair (MachinePair* pair) const
{
    if (pair == nullptr)
        return;
    // Oversampled machines see a host four times as fast: 48000 Hz with blocks of 512 becomes
    // 192000 Hz with blocks of 2048.
    const double f = oversampled ? 4.0 : 1.0;
    const int block = std::max (blockSize, 1) * (oversampled ? 4 : 1);
    for (auto& voice : pair->voices)
        if (voice != nullptr)
            voice->prepare (baseRate * f, block);
}

void TrackVoice::prepare (double sampleRate, int newBlockSize)
{
    baseRate = sampleRate;
    blockSize = newBlockSize;
    const int capacity = std::max (newBlockSize, 256);

    oversampler.prepare (capacity);

    silenceBuffer.assign ((size_t) capacity, 0.0f);
    downBuffer.assign ((size_t) capacity, 0.0f);
    scratchBuffer.assign ((size_t) capacity * 4, 0.0f);
    inputBuffer.assign ((size_t) capacity * 4, 0.0f);
    envBuffer.assign ((size_t) capacity, 0.0f);

    preparePair (current.get());
    preparePair (fadingPair.get());
    preparePair (pending.load (std::memory_order_acquire));

    const double osRate = sampleRate * 4.0;
    for (auto* stage : { &mainStage, &widthStage, &mainStage2, &widthStage2 })
    {
        stage->sampleRate = osRate;
        stage->clear();
    }
    amRate = osRate;
    eqRate = osRate;
    eqCachedFreq = -1.0f;
    eqCachedGain = -1000.0f;
    reducerRate = sampleRate;
    heldSample = 0.0f;
    reducerPhase = 1.0f;

    lfoRate = sampleRate;
    lfoPhase = 0.0f;
    lfoSmoothed = 0.0f;
    lfoSmoothing = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.001)));

    dcCoefficient = (float) (1.0 - 31.415928 / sampleRate);
    transientFastAttack = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.0015)));
    transientSlowAttack = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.04)));
    transientRelease = transientSlowAttack;
    // Step of a fade from 1 to 0 over 1 ms, counted in oversampled samples: 1/192 at 48 kHz. The
    // maximum keeps the step at 1 or less for very low rates.
    fadeStep = (float) (1.0 / std::max (4.0 * sampleRate * 0.001, 1.0));

    // Ramps last 20 ms, counted in steps of the rate they run at: 3840 oversampled steps or 960
    // host steps at 48 kHz.
    const int osSteps = (int) std::floor (osRate * 0.02);
    const int hostSteps = (int) std::floor (sampleRate * 0.02);
    for (auto* ramp : { &driveGainRamp, &driveMixRamp, &amDepthRamp, &resRamp, &widthRamp })
        ramp->totalSteps = osSteps;
    amFreqRamp.totalSteps = osSteps;
    cutoffRamp.totalSteps = osSteps;
    for (auto* ramp : { &srrRamp, &bitRamp, &transientRamp, &levelRamp, &panRamp })
        ramp->totalSteps = hostSteps;

    measureLatency();
    reset();
}

void TrackVoice::measureLatency()
{
    // An impulse placed in the first oversampled sample comes out of the
    // down-sampler at the delay that the whole chain adds.
    oversampler.reset();
    const int capacity = (int) silenceBuffer.size();
    // processDown takes no input argument and reads the block returned here, so the impulse is
    // written straight into it.
    upsampledBuffer = oversampler.processUp (silenceBuffer.data(), capacity);
    std::fill (upsampledBuffer, upsampledBuffer + capacity * 4, 0.0f);
    upsampledBuffer[0] = 1.0f;
    oversampler.processDown (downBuffer.data(), capacity);

    int index = 0;
    float largest = 0.0f;
    for (size_t i = 0; i < downBuffer.size(); ++i)
    {
        // The strict comparison keeps the earliest of equal peaks. The index is already in
        // host-rate samples, as downBuffer holds the down-sampled signal.
        if (std::abs (downBuffer[i]) > largest)
        {
            largest = std::abs (downBuffer[i]);
            index = (int) i;
        }
    }
    latency = index;
    std::fill (downBuffer.begin(), downBuffer.end(), 0.0f);
    oversampler.reset();
}

void TrackVoice::snapRampsToParameters() noexcept
{
    const float drive = readRaw (params.drive, 0.0f);
    // Decibels to gain: 6 dB gives about 2, -100 dB or less gives 0, and a missing parameter
    // leaves the gain at 1.
    driveGainRamp.jumpTo (params.drive != nullptr ? (drive > -100.0f ? std::pow (10.0f, drive / 20.0f) : 0.0f) : 1.0f);
    // The mix opens over the first 3 dB: 1.5 dB gives 0.5, and 0 dB or less gives 0.
    driveMixRamp.jumpTo (std::clamp (drive / 3.0f, 0.0f, 1.0f));
    amDepthRamp.jumpTo (readRaw (params.amd, 0.0f) * 0.01f);
    amFreqRamp.jumpTo (std::max (readRaw (params.amf, 8.0f), 0.1f));
    srrRamp.jumpTo (readRaw (params.srr, 0.0f) * 0.01f);
    bitRamp.jumpTo (readRaw (params.bit, 0.0f) * 0.01f);
    transientRamp.jumpTo (readRaw (params.trns, 0.0f) * 0.01f);
    // Both are in decibels and add up: -6 and -3 make -9 dB, a gain of about 0.355. A sum of -60
    // dB or less is full silence.
    const float db = readRaw (params.level, 0.0f) + readRaw (params.vol, 0.0f);
    levelRamp.jumpTo (db > -60.0f ? std::pow (10.0f, db / 20.0f) : 0.0f);
    panRamp.jumpTo (readRaw (params.pan, 0.0f));
    resRamp.jumpTo (readRaw (params.res, 0.707f));
    cutoffRamp.jumpTo (readRaw (params.cutoff, 20000.0f));
}

void TrackVoice::reset()
{
    if (current != nullptr)
        resetPair (*current);

    if (fadingPair != nullptr)
    {
        resetPair (*fadingPair);
        // Message thread with the audio stopped: a pair already waiting to be
        // freed may be freed here.
        delete retired.exchange (fadingPair.release(), std::memory_order_acq_rel);
    }
    fadingPairFlag.store (false, std::memory_order_release);

    for (auto* stage : { &mainStage, &widthStage, &mainStage2, &widthStage2 })
        stage->clear();
    eqX1 = eqX2 = eqY1 = eqY2 = 0.0f;
    dcLastInput = dcLastOutput = 0.0f;
    amPhase = 0.0f;
    heldSample = 0.0f;
    reducerPhase = 1.0f;
    transientFast = transientSlow = 0.0f;
    oversampler.reset();
    silentUpsampled = upsamplerFlushLength;

    voiceFading = { false, false };
    voiceFadeGain = { 0.0f, 0.0f };
    fadingPairGain = 0.0f;
    tailActive = false;
    tailCounter = 0;
    envState = 0;
    envLevel = 0.0f;
    retrigsLeft = 0;
    retrigArmed = false;

    lockMask = 0;
    snapSmoothers = false;
    slideRemaining = slideTotal = 0;
    haveLastValues = false;
    lastValues.fill (0.0f);
    slideFrom.fill (0.0f);

    snapRampsToParameters();
    playPosition.store (-1.0f, std::memory_order_relaxed);
}

void TrackVoice::seedLfoRandom (uint32_t s) noexcept
{
    // xorshift would stay at zero forever, so a zero seed is replaced.
    if (s == 0)
        s = 0x9e3779b9u;
    s = xorshift (s);
    lfoRandomState = s;
    lfoRandomValue = randomFromState (s);
}

//==============================================================================
// Parameter values

float TrackVoice::trackParamValue (int lockParam, TrackParamRefs::Raw raw) noexcept
{
    const int i = lockParam - firstTrackParam;
    if (i < 0 || i >= trackParamCount)
        return readRaw (raw, 0.0f);

    float v = ((lockMask >> i) & 1u) != 0 ? lockValues[(size_t) i] : readRaw (raw, 0.0f);
    // A non-finite value is replaced by the last one used before it can enter the slide and
    // lastValues.
    if (!std::isfinite (v))
        v = haveLastValues ? lastValues[(size_t) i] : 0.0f;
    // The fraction falls from 1 to 0, moving from the old value to the new: from 100 to 200 with
    // 75 of 100 samples left gives 125.
    if (slideRemaining > 0 && slideTotal > 0)
        v += (slideFrom[(size_t) i] - v) * (float) slideRemaining / (float) slideTotal;
    // Stored without the LFO factor, so that a later slide starts from the parameter itself and
    // not from a modulated value.
    lastValues[(size_t) i] = v;

    const float f = trackFactor[(size_t) i];
    // setupRetrig applies the retrig count's factor in its own way, so the count is returned
    // unscaled.
    if (f == 1.0f || lockParam == lp (LockParam::rtrg))
        return v;
    return v * f;
}

int TrackVoice::getChokeGroup() const noexcept
{
    return truncated (params.choke, 0.0f);
}

int TrackVoice::getOutputIndex() const noexcept
{
    return std::clamp (truncated (params.out, 0.0f), 0, 8);
}

//==============================================================================
// Triggering

bool TrackVoice::playsInputMachine() const noexcept
{
    return current != nullptr && current->voices[0] != nullptr && current->voices[0]->needsInput();
}

bool TrackVoice::currentVoiceActive() const noexcept
{
    return current != nullptr && pairIsActive (*current);
}

bool TrackVoice::isActive() const noexcept
{
    return tailActive || currentVoiceActive() || fadingPair != nullptr;
}

void TrackVoice::startVoiceFade (int v) noexcept
{
    voiceFading[(size_t) v] = true;
    voiceFadeGain[(size_t) v] = 1.0f;
}

// The caller must have checked current, which is dereferenced here without a null test.
void TrackVoice::chooseVoice() noexcept
{
    // Two voices alternate so that a new hit starts in one while the other
    // fades out over 1 ms. An input machine keeps its one voice.
    if (!playsInputMachine())
    {
        const int cur = currentVoice;
        const int other = 1 - cur;
        if (voiceIsActive (*current, cur) && !voiceFading[(size_t) cur])
            startVoiceFade (cur);
        // Takes the other voice unless it is still fading and louder than the current one, so the
        // quieter tail is cut. Other at 0.75 against current at 1 is taken over; other at 0.6
        // against current at 0.2 is left to fade, and the current voice restarts.
        if (!(voiceFading[(size_t) other] && voiceFadeGain[(size_t) other] > voiceFadeGain[(size_t) cur]))
            currentVoice = other;
    }
    // The chosen voice no longer counts as fading; this also lifts a choke from the single voice
    // of an input machine.
    voiceFading[(size_t) currentVoice] = false;
}

bool TrackVoice::machineParamBase (int k, const Step* step, const PatternTrack* overrides, float& value) const noexcept
{
    if (step != nullptr)
    {
        if (const auto* lock = findStepLock (*step, k))
        {
            value = lock->value;
            return true;
        }
    }
    if (overrides != nullptr && ((overrides->overrideMask >> k) & 1u) != 0)
    {
        value = overrides->overrideValues[(size_t) k];
        return true;
    }
    if (params.p[(size_t) k] != nullptr)
    {
        value = params.p[(size_t) k]->load (std::memory_order_relaxed);
        return true;
    }
    // value is left as the caller set it, which lets trigger put the descriptor's default there
    // before asking.
    return false;
}

void TrackVoice::trigger (float velocity, const Step* step, int slideSamples, const PatternTrack* overrides) noexcept
{
    if (current == nullptr)
        return;

    triggerCounter.fetch_add (1, std::memory_order_relaxed);
    envState = 1;
    lfoRetriggerPending = true;

    chooseVoice();
    Machine* voice = current->voices[(size_t) currentVoice].get();
    if (voice == nullptr)
        return;
    const bool input = playsInputMachine();

    // Machine parameters: step lock, else pattern override, else the track's value.
    for (int k = 0; k < 8; ++k)
    {
        float value = 0.0f;
        if (!machineParamBase (k, step, overrides, value))
            continue;
        voice->setParam (k, value);
        // Remembered so that fireRetrig can give the same values, locks included, to the voice it
        // picks.
        pushedValues[(size_t) k] = value;
        pushedMask |= 1u << k;
    }

    if (input)
    {
        lockedMachineParams = 0;
        for (int k = 0; k < 8; ++k)
        {
            const bool stepLocks = step != nullptr && findStepLock (*step, k) != nullptr;
            const bool overridden = overrides != nullptr && ((overrides->overrideMask >> k) & 1u) != 0;
            if (stepLocks || overridden)
                lockedMachineParams |= 1u << k;
        }
    }

    // Keyboard transposition of the machine's "pitch" parameter.
    int pitchIndex = -1;
    ParamDesc pitchDesc {};
    if (pitchOffset != 0.0f)
    {
        // The position of the pitch parameter can differ between machines, so it is found by its
        // id; without one pitchIndex stays -1 and nothing is transposed.
        const MachineInfo info = voice->getInfo();
        for (int k = 0; k < std::min ((int) info.count, 8); ++k)
        {
            if (info.params[(size_t) k].id != nullptr && std::strcmp (info.params[(size_t) k].id, "pitch") == 0)
            {
                pitchIndex = k;
                pitchDesc = info.params[(size_t) k];
                break;
            }
        }
        if (pitchIndex >= 0)
        {
            float base = pitchDesc.defaultValue;
            // The base is looked up afresh, so the offset of an earlier hit never adds to this
            // one. The result replaces the untransposed value sent by the loop above.
            machineParamBase (pitchIndex, step, overrides, base);
            const float value = transposeNormalised (pitchDesc, base, pitchOffset);
            voice->setParam (pitchIndex, value);
            pushedValues[(size_t) pitchIndex] = value;
            pushedMask |= 1u << pitchIndex;
            if (input)
                lockedMachineParams |= 1u << pitchIndex;
        }
    }

    // LFO factors on machine parameters act at hits.
    if (!input && std::any_of (machineFactor.begin(), machineFactor.end(), [] (float f)
            { return f != 1.0f; }))
    {
        for (int k = 0; k < 8; ++k)
        {
            const float factor = machineFactor[(size_t) k];
            if (factor == 1.0f)
                continue;
            float base = 0.0f;
            machineParamBase (k, step, overrides, base);
            // The base was read again from the lock, override or parameter and lacks the
            // transposition, so without this the LFO write would undo the keyboard pitch.
            if (k == pitchIndex)
                base = transposeNormalised (pitchDesc, base, pitchOffset);
            const float value = std::clamp (base * factor, 0.0f, 1.0f);
            voice->setParam (k, value);
            pushedValues[(size_t) k] = value;
            pushedMask |= 1u << k;
        }
    }

    // lastValues holds the values in use up to now, so copying it here, before new locks are
    // stored, lets a slide that interrupts another carry on from the point reached.
    const bool slideOn = slideSamples >= 1 && haveLastValues;
    if (slideOn)
        slideFrom = lastValues;

    // Track-parameter locks, stored in real units through the parameter's range.
    lockMask = 0;
    for (int k = firstTrackParam; k < kLockParamCount; ++k)
    {
        float value = 0.0f;
        bool found = false;
        if (step != nullptr)
        {
            if (const auto* lock = findStepLock (*step, k))
            {
                value = lock->value;
                found = true;
            }
        }
        if (!found && overrides != nullptr && ((overrides->overrideMask >> k) & 1u) != 0)
        {
            value = overrides->overrideValues[(size_t) k];
            found = true;
        }
        if (!found)
            continue;

        // std::clamp passes NaN through, so it is caught first.
        const float v = std::isnan (value) ? 0.0f : std::clamp (value, 0.0f, 1.0f);
        const auto* range = params.lockRange[(size_t) k];
        lockValues[(size_t) (k - firstTrackParam)] = range != nullptr ? range->convertFrom0to1 (v) : v;
        lockMask |= 1u << (k - firstTrackParam);
    }

    slideTotal = slideRemaining = slideOn ? slideSamples : 0;
    snapSmoothers = !slideOn;

    // The machine gets its parameters, tempo and scale before the trigger, so the hit starts with
    // them already in place.
    voice->setTempo (tempo);
    voice->setScale ((int) std::lround (readRaw (params.scale, 0.0f)), (int) std::lround (readRaw (params.skey, 0.0f)));
    voice->trigger (velocity);

    lastVelocity = velocity;
    retrigArmed = true;
    retrigsLeft = 0;
}

void TrackVoice::choke() noexcept
{
    // Without this, a running retrig series would start the track again after the choke.
    retrigsLeft = 0;
    retrigArmed = false;
    if (current == nullptr)
        return;
    for (int v = 0; v < 2; ++v)
        if (voiceIsActive (*current, v) && !voiceFading[(size_t) v])
            startVoiceFade (v);
}

void TrackVoice::fadeSustainingVoices() noexcept
{
    retrigsLeft = 0;
    retrigArmed = false;
    if (current == nullptr)
        return;
    for (int v = 0; v < 2; ++v)
    {
        const auto& voice = current->voices[(size_t) v];
        if (voice != nullptr && voice->isSustaining() && !voiceFading[(size_t) v])
            startVoiceFade (v);
    }
}

bool TrackVoice::takeRecording (RecordRequest& out) noexcept
{
    if (current == nullptr)
        return false;
    auto& voice = current->voices[(size_t) currentVoice];
    return voice != nullptr && voice->takeRecording (out);
}

void TrackVoice::followSourceTrigger (float velocity) noexcept
{
    if (!playsInputMachine())
        return;
    auto& voice = current->voices[(size_t) currentVoice];
    if (voice != nullptr && voice->followsSourceTrigger())
        voice->trigger (velocity);
}

//==============================================================================
// Retrigs

void TrackVoice::setupRetrig (double samplesPerSixteenth) noexcept
{
    if (!retrigArmed)
        return;
    // Consumed here, so repeated calls set up one series per hit.
    retrigArmed = false;
    retrigsLeft = 0;
    if (params.rtrg == nullptr || params.rtim == nullptr)
        return;

    float x = trackParamValue (lp (LockParam::rtrg), params.rtrg);
    const float f = trackFactor[(size_t) (lp (LockParam::rtrg) - firstTrackParam)];
    // A factor below 1 pulls the count towards 16: a count of 4 with factor 0.5 becomes (16 - 4) *
    // 0.5 + 4 = 10. The endless setting, 16.5 and up, is not modulated.
    if (f != 1.0f && x < 16.5f)
        x = (16.0f - std::min (16.0f, x)) * (1.0f - f) + x;

    const float time = trackParamValue (lp (LockParam::rtim), params.rtim);
    const long r = std::isfinite (time) ? std::clamp (std::lround (std::clamp (time, -1.0f, 100.0f)), 0L, 16L) : 0L;
    // Adding 0.5 before the truncation rounds to the nearest sample: half a sixteenth at 6001
    // samples per sixteenth is 3000.5, which becomes 3001. The cap below keeps the later casts to
    // int in range.
    const double length = (double) kStepLengths[(size_t) r] * samplesPerSixteenth + 0.5;
    const int64_t interval = length < (double) std::numeric_limits<int>::max() ? (int64_t) length : std::numeric_limits<int>::max();

    // A zero interval would fire at every segment, so it leaves retrigs off.
    if (x >= 0.5f && interval > 0)
    {
        retrigEndless = x >= 16.5f;
        // An endless series just holds this at 1, as advanceRetrig doesn't count it down.
        retrigsLeft = retrigEndless ? 1 : (int) std::lround (x);
        retrigInterval = (int) interval;
        retrigCountdown = (int) interval;
    }
}

void TrackVoice::advanceRetrig (int segmentLength) noexcept
{
    if (retrigsLeft <= 0)
        return;
    retrigCountdown -= segmentLength;
    // At most one retrig fires per call and the countdown restarts from the full interval, so
    // spacing is exact only when segments end on the countdown.
    if (retrigCountdown < 1)
    {
        fireRetrig();
        if (!retrigEndless)
            --retrigsLeft;
        retrigCountdown = retrigInterval;
    }
}

void TrackVoice::fireRetrig() noexcept
{
    if (current == nullptr || playsInputMachine())
        return;
    triggerCounter.fetch_add (1, std::memory_order_relaxed);
    chooseVoice();
    Machine* voice = current->voices[(size_t) currentVoice].get();
    if (voice == nullptr)
        return;
    // chooseVoice may have switched to the voice that did not get this hit's values, so they are
    // sent again.
    for (int k = 0; k < 8; ++k)
        if (((pushedMask >> k) & 1u) != 0)
            voice->setParam (k, pushedValues[(size_t) k]);
    voice->setTempo (tempo);
    voice->setScale ((int) std::lround (readRaw (params.scale, 0.0f)), (int) std::lround (readRaw (params.skey, 0.0f)));
    voice->trigger (lastVelocity);
}

//==============================================================================
// LFO

void TrackVoice::updateLfoSettings() noexcept
{
    const int d = std::clamp (truncated (params.lfop, 0.0f), 0, 33);
    // Destinations 24 to 31 are machine parameters 0 to 7, so 26 means parameter 2; 0 means none,
    // and the others go through lfoDestLockParam.
    lfoMachineDestination = d >= 24 && d <= 31 ? d - 24 : -1;
    lfoTrackDestination = (d == 0 || lfoMachineDestination >= 0) ? -1 : lfoDestLockParam (d) - firstTrackParam;

    const int t = params.lfot != nullptr ? truncated (params.lfot, 0.0f) : 0;
    // Below 1 means this track, 1 to 16 map to track indices 0 to 15, and anything higher gives
    // -1.
    lfoTargetTrack = t < 1 ? trackIndex : (t <= 16 ? t - 1 : -1);

    // Must come before lfoDepth is updated below: it pairs the last output of an earlier fillLfo
    // with the depth known then. With no depth the factor is a neutral 1.
    lfoBlockValue = lfoDepth > 0.0f ? lfoOutput : 1.0f;

    const bool sounding = current != nullptr && isActive();
    // A silent track whose LFO acts only on its own track parameters keeps its old settings.
    if (!(sounding || lfoTargetTrack != trackIndex || lfoMachineDestination >= 0))
        return;

    const float speed = trackParamValue (lp (LockParam::lfos), params.lfos);
    const bool lfoOn = params.lfoMode == nullptr || params.lfoMode->load (std::memory_order_relaxed);
    const float depth = trackParamValue (lp (LockParam::lfod), params.lfod);
    lfoDepth = lfoOn ? std::clamp (depth / 127.0f, 0.0f, 1.0f) : 0.0f;
    lfoMix = std::clamp (trackParamValue (lp (LockParam::lfom), params.lfom) / 127.0f, 0.0f, 1.0f);
    // Exponential from 0.05 Hz at speed 0 through 1 Hz at 63.5 to 20 Hz at 127.
    const double frequency = std::pow (400.0, (double) std::clamp (speed / 127.0f, 0.0f, 1.0f)) * 0.05;
    lfoIncrement = (float) (frequency / lfoRate);

    const int a = truncated (params.lfo1, 0.0f);
    lfoShapeA = a >= 0 && a <= 5 ? a : 0;
    lfoShapeB = lfoShapeIndexMap (truncated (params.lfo2, 0.0f));
    const int mode = truncated (params.lfou, 0.0f);
    lfoMode = mode >= 0 && mode <= 2 ? mode : 0;
}

void TrackVoice::clearModulation() noexcept
{
    // Factors are multiplied up, so each round must start from 1; the source pointers of the last
    // round are dropped with them.
    trackFactor.fill (1.0f);
    machineFactor.fill (1.0f);
    amplitudeSourceCount = 0;
}

void TrackVoice::multiplyMachineFactor (int k, float factor) noexcept
{
    if (k >= 0 && k < 8)
        machineFactor[(size_t) k] *= factor;
}

void TrackVoice::multiplyTrackFactor (int d, float factor) noexcept
{
    if (d >= 0 && d < trackParamCount)
        trackFactor[(size_t) d] *= factor;
}

void TrackVoice::addAmplitudeSource (const float* source) noexcept
{
    // Only the pointer is kept, so the buffer must stay valid until it has been used or
    // clearModulation drops it; sources beyond the maximum are ignored.
    if (source != nullptr && amplitudeSourceCount < maxAmplitudeSources)
        amplitudeSources[(size_t) amplitudeSourceCount++] = source;
}

void TrackVoice::fillLfo (float* buffer, int numSamples, bool force) noexcept
{
    // On this path buffer is left untouched, so the caller must not rely on it; force keeps the
    // LFO running on a silent track.
    if (!force && (current == nullptr || !isActive()))
        return;

    const float depth = lfoDepth;
    if (depth <= 0.0f)
    {
        std::fill (buffer, buffer + numSamples, 1.0f);
        return;
    }

    float phase = lfoPhase, smoothed = lfoSmoothed, out = lfoOutput;
    const float c = lfoSmoothing, mixB = lfoMix, mixA = 1.0f - lfoMix;
    for (int i = 0; i < numSamples; ++i)
    {
        if (lfoRetriggerPending)
        {
            lfoRetriggerPending = false;
            // Mode 1 restarts the cycle at the hit, mode 2 samples the output further down, and
            // mode 0 runs on regardless.
            if (lfoMode == 1)
                phase = 0.0f;
            else if (lfoMode == 2)
                lfoHoldPending = true;
        }

        phase += lfoIncrement;
        if (phase >= 1.0f)
        {
            // A new random value is drawn at the wrap, so the random shape holds steady within a
            // cycle.
            phase -= std::floor (phase);
            lfoRandomState = xorshift (lfoRandomState);
            lfoRandomValue = randomFromState (lfoRandomState);
        }

        const float w = lfoShape (lfoShapeA, phase, lfoRandomValue) * mixA + lfoShape (lfoShapeB, phase, lfoRandomValue) * mixB;
        smoothed += (w - smoothed) * c;
        // Maps -1..1 to 1 - depth..1, so the LFO only ever attenuates: depth 0.5 gives 0.5 at -1,
        // 0.75 at 0 and 1 at 1.
        out = depth * (smoothed - 1.0f) * 0.5f + 1.0f;

        if (lfoMode == 2)
        {
            // The waveform keeps running underneath, so each hit holds whatever point it has
            // reached by then.
            if (lfoHoldPending)
            {
                lfoHeldValue = out;
                lfoHoldPending = false;
            }
            out = lfoHeldValue;
        }
        buffer[i] = out;
    }
    lfoPhase = phase;
    snapToZero (smoothed);
    lfoSmoothed = smoothed;
    lfoOutput = out;
}

} // namespace veldo
