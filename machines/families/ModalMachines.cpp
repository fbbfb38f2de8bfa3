// The MO family: modal synthesis of a struck surface. A high-passed noise
// burst (the strike) goes through a band-pass (the mallet's colour) into a
// bank of five tuned band-pass modes (the surface); the sum rings under an
// overall 60 dB envelope. Drum and plate differ only in their mode ratios, the
// weight of the second and fourth modes, the burst length, the tone q, the
// output scale and their seed constant, so both render through one strike
// loop.
//
// Tune, Damp, Hard and Pos read in percent; the voices use their normalised
// position, the same 0..1 amount. Noise is reseeded at every hit from the
// trigger counter (counter x 7919 + a constant, uint32 arithmetic).

#include "ModalMachines.h"

#include "machines/dsp/Decay.h"

#include <algorithm>

namespace veldo
{
namespace
{

constexpr float kStopLevel = 1.0e-4f;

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

/** One block of a struck modal surface: burst -> tone band-pass -> bank,
    times level x envelope, added into buffer. Returns false, with the rest of
    the block left untouched, once the envelope falls below the stop level. */
bool renderStrike (float* buffer, int numSamples, float level, float& envelope, float envelopeFactor, FilteredNoiseBurst& exciter, TptSvf& toneFilter, ResonatorBank& bank) noexcept
{
    float env = envelope;
    auto burst = exciter;
    auto tone = toneFilter;
    auto modes = bank;

    // Chunk by chunk: the burst through its band-pass, then the bank over
    // the chunk (ResonatorBank::processBlock), then the envelope.
    constexpr int chunk = 64;
    alignas (16) float strike[chunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
            strike[i] = tone.processBandPass (burst.next());
        modes.processBlock (strike, strike, n);
        float* out = buffer + start;
        for (int i = 0; i < n; ++i)
        {
            out[i] += strike[i] * level * env;
            env *= envelopeFactor;
            if (env < kStopLevel)
                return false;
        }
    }

    burst.snapToZero();
    tone.snapToZero();
    modes.snapToZero();
    envelope = env;
    exciter = burst;
    toneFilter = tone;
    bank = modes;
    return true;
}

} // namespace

//==============================================================================
MachineInfo moDrumInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 40.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("tune", "Tune", "TUNE", 0.7f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 60.0f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("pos", "Pos", "POS", 0.55f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Hertz, 200.0f, 12000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createMoDrum()
{
    return std::make_unique<MoDrum>();
}

MoDrum::MoDrum() noexcept
{
    loadDefaults (params, moDrumInfo());
}

void MoDrum::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    bank.prepare (newSampleRate);
    exciter.prepare (newSampleRate);
    toneFilter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void MoDrum::reset()
{
    clearVoice();
}

void MoDrum::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    bank.clear();
    exciter.clear();
    toneFilter.clear();
}

void MoDrum::trigger (float newVelocity)
{
    const auto info = moDrumInfo();
    const float decayMs = valueOf (info, params, 2);

    // Pos weights modes 1 and 3 (the second and fourth): where the skin is
    // struck favours or suppresses them; at 0 they are silent.
    bank.setup (valueOf (info, params, 0), kMembraneModes, params[1], decayMs * 0.001f, params[3], params[5], true);

    exciter.trigger ((1.0f - params[4]) * 3.5f + 0.25f, triggerCounter * 7919u + 225058543u);
    ++triggerCounter;

    toneFilter.setCoefficients (valueOf (info, params, 6), 0.9f);
    toneFilter.clear();

    envelopeFactor = decayFactor (decayMs, rate);
    velocity = clampUnit (newVelocity);
    envelope = 1.0f;
    active = true;
}

void MoDrum::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    if (!renderStrike (buffer, numSamples, velocity * 54.4f, envelope, envelopeFactor, exciter, toneFilter, bank))
        clearVoice();
}

//==============================================================================
MachineInfo moPlateInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 80.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("tune", "Tune", "TUNE", 0.8f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 200.0f, 6000.0f, Curve::exponential));
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.6f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.65f, ParamUnit::Hertz, 400.0f, 16000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createMoPlate()
{
    return std::make_unique<MoPlate>();
}

MoPlate::MoPlate() noexcept
{
    loadDefaults (params, moPlateInfo());
}

void MoPlate::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    bank.prepare (newSampleRate);
    exciter.prepare (newSampleRate);
    toneFilter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void MoPlate::reset()
{
    clearVoice();
}

void MoPlate::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    bank.clear();
    exciter.clear();
    toneFilter.clear();
}

void MoPlate::trigger (float newVelocity)
{
    const auto info = moPlateInfo();
    const float decayMs = valueOf (info, params, 2);

    bank.setup (valueOf (info, params, 0), kPlateModes, params[1], decayMs * 0.001f, params[3], 1.0f, true);

    exciter.trigger ((1.0f - params[4]) * 2.0f + 0.2f, triggerCounter * 7919u + 225560271u);
    ++triggerCounter;

    toneFilter.setCoefficients (valueOf (info, params, 5), 0.8f);
    toneFilter.clear();

    envelopeFactor = decayFactor (decayMs, rate);
    velocity = clampUnit (newVelocity);
    envelope = 1.0f;
    active = true;
}

void MoPlate::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    if (!renderStrike (buffer, numSamples, velocity * 26.8f, envelope, envelopeFactor, exciter, toneFilter, bank))
        clearVoice();
}

} // namespace veldo
