// The EC family: a struck source in a small built-in room. Both machines feed
// their dry source into an EcReverb and mix dry and wet by Room. A retrigger
// restarts the source but leaves the room's buffers alone, so the previous
// tail carries over.

#include "RoomMachines.h"

#include "machines/dsp/Decay.h"

#include <algorithm>
#include <cmath>

namespace veldo
{
namespace
{

constexpr double kTwoPi = 6.283185307179586;
// About -80 dB. EcRoom compares it with the mix before velocity and gain are applied, so a soft
// hit lasts as long as a hard one.
constexpr float kStopLevel = 1.0e-4f;

// Fills the parameters in index order, so info must describe at least N of them.
template <size_t N>
void loadDefaults (std::array<float, N>& params, const MachineInfo& info) noexcept
{
    for (size_t i = 0; i < N; ++i)
        params[i] = info.params[i].defaultValue;
}

template <size_t N>
float valueOf (const MachineInfo& info, const std::array<float, N>& params, int i) noexcept
{
    return paramToValue (info.params[(size_t) i], params[(size_t) i]);
}

/** A buffer of at least length samples: ceil(length) + 4. */
int bufferLengthFor (double length) noexcept
{
    // At 48 kHz a 40 ms room has 1920 samples; its longest comb needs 1920 x 1.617 = 3104.64,
    // which gives 3105 + 4 = 3109.
    return (int) std::ceil (length) + 4;
}

/** A delay of lround(samples), at least 2 and at most bufferLength - 1. */
int delayFor (float samples, int bufferLength) noexcept
{
    const long d = std::lroundf (samples);
    return d >= 2 ? (int) std::min ((long) bufferLength - 1, d) : 2;
}

} // namespace

//==============================================================================
void EcReverb::allocate (double newSampleRate, float newMaxSizeMs)
{
    sampleRate = newSampleRate;
    maxSizeMs = newMaxSizeMs;
    const double maxSamples = (double) newMaxSizeMs * 0.001 * newSampleRate;

    for (auto& c : combs)
    {
        // Every comb gets the length of the longest factor, so any of the four delays fits in any
        // buffer.
        c.bufferLength = bufferLengthFor (maxSamples * 1.617);
        c.buffer.assign ((size_t) c.bufferLength, 0.0f);
    }
    for (auto& a : allpasses)
    {
        a.bufferLength = bufferLengthFor (maxSamples * 0.213);
        a.buffer.assign ((size_t) a.bufferLength, 0.0f);
    }
    // assign has already zeroed the samples, but an index left from a longer buffer could lie past
    // the new end. The delays stay as they were, so setParams must run before the next process.
    clear();
}

void EcReverb::clear() noexcept
{
    for (auto& c : combs)
    {
        std::fill (c.buffer.begin(), c.buffer.end(), 0.0f);
        c.writeIndex = 0;
        c.dampingState = 0.0f;
    }
    for (auto& a : allpasses)
    {
        std::fill (a.buffer.begin(), a.buffer.end(), 0.0f);
        a.index = 0;
    }
}

void EcReverb::setParams (float sizeMs, float tailMs, float damp) noexcept
{
    // With a buffer length of 0, delayFor would return -1; both voices return from trigger before
    // they get here unprepared.
    jassert (isAllocated());
    const float s = sizeMs < 1.0f ? 1.0f : std::min (maxSizeMs, sizeMs);
    const float msToSamples = 0.001f * (float) sampleRate;

    for (int k = 0; k < numCombs; ++k)
    {
        auto& c = combs[(size_t) k];
        c.delay = delayFor (s * combFactors[k] * msToSamples, c.bufferLength);

        // A loop of delay samples passes tail x rate / delay times in the
        // tail time; each pass loses 60 dB / that count.
        const float passes = std::max (1.0f, (float) sampleRate * tailMs * 0.001f / (float) c.delay);
        // 6.9078 is ln 1000, or 60 dB. A delay of 480 samples at 48 kHz with a 480 ms tail makes
        // 48 passes, so the feedback is exp(-6.9078 / 48), about 0.866. The cap stays below 1 so
        // that the loop always dies away.
        c.feedback = std::min (std::max (std::exp (-6.9078f / passes), 0.0f), 0.9995f);
        // The pole stays below 1, or the low-pass would stop following its input. It passes low
        // frequencies at full level, so damping shortens the highs and leaves the low end close to
        // the tail time.
        c.damping = std::min (std::max (damp * 0.92f, 0.0f), 0.92f);
    }
    for (int j = 0; j < numAllPasses; ++j)
    {
        auto& a = allpasses[(size_t) j];
        a.delay = delayFor (s * allPassFactors[j] * msToSamples, a.bufferLength);
    }
}

//==============================================================================
MachineInfo ecRoomInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    // The order of these calls sets the indices that trigger reads: 0 Pitch, 1 Decay, 2 Size, 3
    // Tail, 4 Damp, 5 Room, 6 Hard.
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 40.0f, 600.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 20.0f, 900.0f, Curve::exponential));
    addParam (info, makeParam ("size", "Size", "SIZE", 0.45f, ParamUnit::Time, 2.0f, 40.0f, Curve::exponential));
    addParam (info, makeParam ("tail", "Tail", "TAIL", 0.45f, ParamUnit::Time, 60.0f, 3000.0f, Curve::exponential));
    // The amounts read 0 to 100 %; the voice takes their values x 0.01.
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.35f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("room", "Room", "ROOM", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createEcRoom()
{
    return std::make_unique<EcRoom>();
}

EcRoom::EcRoom() noexcept
{
    loadDefaults (params, ecRoomInfo());
}

void EcRoom::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    bank.prepare (newSampleRate);
    burst.prepare (newSampleRate);
    filter.sampleRate = newSampleRate;
    // 40 ms is the top of the Size range; a wider range needs a larger value here, or setParams
    // cuts the size off.
    room.allocate (newSampleRate, 40.0f);
    burst.clear();
    filter.clear();
    envelope = velocity = 0.0f;
    samplesLeft = 0;
    triggerCounter = 0;
}

void EcRoom::reset()
{
    bank.clear();
    room.clear();
    burst.clear();
    filter.clear();
    envelope = velocity = 0.0f;
    samplesLeft = 0;
    // The burst seed depends on this counter alone, so the hits after a reset repeat the same
    // series of seeds.
    triggerCounter = 0;
}

void EcRoom::trigger (float newVelocity)
{
    // Without prepare there is no room to play into.
    if (!room.isAllocated())
        return;

    const auto info = ecRoomInfo();
    velocity = clampUnit (newVelocity);

    const float decayMs = valueOf (info, params, 1);
    bank.setup (valueOf (info, params, 0), kMembraneModes, 1.0f, decayMs * 0.001f, 0.35f, 0.6f, true);
    room.setParams (valueOf (info, params, 2), valueOf (info, params, 3), clampUnit (valueOf (info, params, 4) * 0.01f));

    // Hard shortens the burst and opens its low-pass (400 Hz to 4.8 kHz).
    const float hard = clampUnit (valueOf (info, params, 6) * 0.01f);
    ++triggerCounter;
    // Hard takes the first argument from 6.0 down to 0.8. The seed product wraps modulo 2^32, and
    // as the multiplier is odd, successive hits get different seeds.
    burst.trigger (6.0f - hard * 5.2f, 24301u - (uint32_t) triggerCounter * 1640531535u);
    filter.clear();
    // Hard at 0.45 gives 400 x 12^0.45, about 1224 Hz. The cap at 0.45 x rate keeps the cutoff
    // below half the sample rate.
    filter.setCoefficients (std::max (200.0f, std::min ((float) (0.45 * sampleRate), 400.0f * std::pow (12.0f, hard))), 0.707f);

    envelope = 1.0f;
    envelopeFactor = decayFactor (decayMs, sampleRate);
    // Starting the follower at full level keeps the voice from ending before the body has built
    // up. Even in silence it takes about 92,000 samples to fall to kStopLevel.
    outputPeak = 1.0f;
    samplesLeft = (int) (sampleRate * 8.0); // never longer than 8 seconds
    roomMix = clampUnit (valueOf (info, params, 5) * 0.01f);
}

void EcRoom::render (float* buffer, int numSamples)
{
    if (samplesLeft < 1 || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float dry = 1.0f - roomMix, wet = roomMix;
    // Velocity acts after the room, so a tail carried over from the last hit takes on the level of
    // the new one.
    const float gain = velocity * 6.3292f;
    float env = envelope, pk = outputPeak;
    int left = samplesLeft;

    for (int i = 0; i < numSamples && left > 0; ++i)
    {
        const float lp = filter.processLowPass (burst.next());
        // The envelope scales what drives the body, not its output, so the modes go on ringing
        // after the burst has faded.
        const float m = bank.process (lp * env);
        // The room runs even when Room is 0, so its buffers keep moving and an old tail does not
        // wait for a later hit.
        const float mix = dry * m + wet * room.process (m);
        buffer[i] += gain * mix;
        env *= envelopeFactor;

        const float magnitude = std::abs (mix);
        // Rises at once and falls by a factor of 0.9999 per sample, so zero crossings and short
        // gaps do not end the voice.
        pk = magnitude > pk ? magnitude : pk * 0.9999f;
        if (pk < kStopLevel)
        {
            // The sample has already been added. What is left in the room stays in its buffers,
            // and the next trigger plays on from there.
            left = 0;
            break;
        }
        --left;
    }

    envelope = env;
    outputPeak = pk;
    samplesLeft = left;
    snapToZero (envelope);
    bank.snapToZero();
    burst.snapToZero();
    filter.snapToZero();
    room.snapStates();
}

//==============================================================================
MachineInfo ecRattleInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    // As in ecRoomInfo, the order sets the indices: 0 Pitch, 1 Decay, 2 Count, 3 Type, 4 Size, 5
    // Room, 6 Spread. Count is in Hertz because it is a number of impacts per second.
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 200.0f, 6000.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 40.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("count", "Count", "COUNT", 0.92f, ParamUnit::Hertz, 100.0f, 8000.0f, Curve::exponential));
    // The amounts read 0 to 100 %; the voice takes their values x 0.01.
    addParam (info, makeParam ("type", "Type", "TYPE", 0.6f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("size", "Size", "SIZE", 0.35f, ParamUnit::Time, 2.0f, 30.0f, Curve::exponential));
    addParam (info, makeParam ("room", "Room", "ROOM", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("spread", "Spread", "SPRD", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createEcRattle()
{
    return std::make_unique<EcRattle>();
}

EcRattle::EcRattle() noexcept
{
    loadDefaults (params, ecRattleInfo());
}

// Clears the ringing but keeps the coefficients. trigger does not call it, so resonators still
// sounding carry on into a new hit with the new tuning.
void EcRattle::clearResonators() noexcept
{
    for (auto& r : resonators)
        r.y1 = r.y2 = 0.0f;
    nextIndex = 0;
    firstHitPending = false;
}

void EcRattle::prepare (double newSampleRate, int)
{
    sampleRate = envelopeRate = newSampleRate;
    clearResonators();
    room.allocate (newSampleRate, 30.0f);
    envelope = velocity = 0.0f;
    samplesLeft = 0;
    triggerCounter = 0;
}

void EcRattle::reset()
{
    clearResonators();
    room.clear();
    envelope = velocity = 0.0f;
    samplesLeft = 0;
    triggerCounter = 0;
}

void EcRattle::trigger (float newVelocity)
{
    // Without prepare there is no room to play into.
    if (!room.isAllocated())
        return;

    const auto info = ecRattleInfo();
    velocity = clampUnit (newVelocity);
    const float decayMs = valueOf (info, params, 1);
    const float type = clampUnit (valueOf (info, params, 3) * 0.01f);
    // Type scales the pitch by 0.7 to 1.3: 1000 Hz becomes 700 Hz at 0 % and 1300 Hz at 100 %.
    const float base = valueOf (info, params, 0) * (type * 0.6f + 0.7f);
    const float spread = clampUnit (valueOf (info, params, 6) * 0.01f);
    hitRate = std::max (0.0f, valueOf (info, params, 2));

    // Type moves from short bright clicks to longer, lower rings (0.5 to 72 ms).
    const float ringMs = std::max (0.5f, std::pow (60.0f, type) * 1.2f);
    // The ring falls by 60 dB over ringMs. Type at 0.6 gives about 14 ms, or 672 samples at 48
    // kHz, and r of about 0.9898; r below 1 keeps the resonators stable.
    const double r = std::exp (-6.9078 / ((double) ringMs * 0.001 * sampleRate));

    // Two-pole resonators with poles r e^(+-jw): a1 = 2 r cos w, a2 = -r^2;
    // Spread fans their frequencies from -12 % to +23 % around the base.
    for (int k = 0; k < (int) resonators.size(); ++k)
    {
        const float f = (((float) k * 0.35f / 5.0f - 0.12f) * spread + 1.0f) * base;
        // The upper limit holds w at 0.9 pi or less, so sin w below stays positive.
        const double w = (double) std::min (std::max (f, 20.0f), (float) (0.45 * sampleRate)) * kTwoPi / sampleRate;
        auto& res = resonators[(size_t) k];
        res.a1 = (float) (2.0 * r * std::cos (w));
        res.a2 = (float) (-r * r);
        // Struck from y2 = 0, the resonator rings as hitGain x r^n x sin((n + 1) w) / sin w, so a
        // gain of sin w cancels the divisor.
        res.hitGain = (float) std::max (std::sin (w), 0.0001);
    }

    ++triggerCounter;
    firstHitPending = true;
    seed = nonZeroSeed (49577u - triggerCounter * 2048144777u);

    // The tail is half the decay, with the 40 ms floor taking over for decays below 80 ms.
    room.setParams (valueOf (info, params, 4), std::max (40.0f, decayMs * 0.5f), 0.45f);

    envelope = 1.0f;
    envelopeFactor = decayFactor (decayMs, envelopeRate);
    // A 200 ms decay lasts 360 ms, about 17,280 samples at 48 kHz. The added 1 keeps a fresh hit
    // active, and this count alone ends the voice.
    samplesLeft = 1 + (int) ((double) decayMs * 0.0018 * envelopeRate); // 1.8 x the decay time
    roomMix = clampUnit (valueOf (info, params, 5) * 0.01f);
}

void EcRattle::render (float* buffer, int numSamples)
{
    if (samplesLeft < 1 || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float rate = (float) sampleRate;
    const float dry = 1.0f - roomMix, wet = roomMix;
    const float gain = velocity * 0.4081f;
    // Must equal the size of resonators, since nextIndex wraps on it.
    constexpr int count = 6;
    float env = envelope;
    int left = samplesLeft;

    for (int i = 0; i < numSamples && left > 0; ++i)
    {
        const float e = clampUnit (env);
        // The envelope thins out the impacts here and also weakens each one through y1, so the
        // swarm fades in both ways.
        const float h = e * hitRate;

        // Every trigger strikes once at its start, whatever the rate.
        if (firstHitPending)
        {
            firstHitPending = false;
            auto& res = resonators[(size_t) nextIndex];
            res.y1 = e * res.hitGain;
            res.y2 = 0.0f;
            nextIndex = (nextIndex + 1) % count;
        }

        // A Bernoulli trial per sample with a chance of h / rate: the noise is
        // uniform on [-1, 1), so it lies below 2h / rate - 1 that often.
        if (h > 0.0f && 2.0f * h / rate - 1.0f > nextNoise (seed))
        {
            // With h = 4800 at 48 kHz the threshold is -0.8, and the noise lies below it for one
            // sample in ten. The strike replaces whatever this resonator was ringing; taking them
            // in turn leaves it five further strikes to sound.
            auto& res = resonators[(size_t) nextIndex];
            res.y1 = env * res.hitGain;
            res.y2 = 0.0f;
            nextIndex = (nextIndex + 1) % count;
        }

        float s = 0.0f;
        for (auto& res : resonators)
        {
            const float y = res.a1 * res.y1 + res.a2 * res.y2;
            // y2 must take the old y1 before y1 is overwritten.
            res.y2 = res.y1;
            res.y1 = y;
            s += y;
        }

        buffer[i] += (dry * s + wet * room.process (s)) * gain;
        --left;
        env *= envelopeFactor;
    }

    envelope = env;
    samplesLeft = left;
    snapToZero (envelope);
    // Decaying states would otherwise sink into denormal numbers, which can be very slow to
    // compute with.
    for (auto& res : resonators)
    {
        snapToZero (res.y1);
        snapToZero (res.y2);
    }
    room.snapStates();
}

} // namespace veldo
