// sy_fm: four-operator phase modulation. Every operator is the polynomial
// sine fastSin2Pi; a modulator's output is added to its carrier's phase in
// cycles, so an index of 1 swings the carrier by a whole period. The index
// starts at 0.95 x Bright and decays towards a quarter of that over Mod
// Decay, which gives the bright attack and mellower tail of FM keys and
// bells. Operator 3 feeds its last output back into its own phase. Every
// operator is held at or below 0.45 x rate, so no operator itself folds over
// Nyquist at high pitch and ratio. The algorithm is chosen once per block.

#include "FmSynth.h"

#include "machines/dsp/FastMath4.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{

MachineInfo syFmInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("algo", "Algorithm", "ALGO", 0.0f, ParamUnit::Integer, 0.0f, 2.0f, Curve::linear, 2));
    // An index 0..8 into the voice's own ratio list (0.5 to 14), shown as the
    // index; the default 1/8 picks ratio 1.
    addParam (info, makeParam ("ratio", "Ratio", "RATIO", 0.125f, ParamUnit::Integer, 0.0f, 8.0f, Curve::linear, 8));
    addParam (info, makeParam ("brt", "Bright", "BRT", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("mdec", "Mod Decay", "MDEC", 0.45f, ParamUnit::Time, 10.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("fdbk", "Feedback", "FDBK", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("attk", "Attack", "ATK", 0.0f, ParamUnit::Time, 0.1f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.4f, ParamUnit::Time, 20.0f, 12000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyFm()
{
    return std::make_unique<SyFm>();
}

//==============================================================================
SyFm::SyFm() noexcept
{
    const auto info = syFmInfo();
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

void SyFm::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void SyFm::reset()
{
    envelope.clear();
    phase.fill (0.0); // the increments stay
    lastOperator3 = 0.0f;
    modulationEnvelope = 0.0f;
}

void SyFm::trigger (float velocity)
{
    const auto info = syFmInfo();
    const auto value = [&] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };
    const auto integer = [&] (int i, int hi)
    { return std::clamp (roundHalfAway (value (i)), 0, hi); };

    const double f = value (0);
    algorithm = integer (1, 2);
    const double m = f * kSyFmRatios[integer (2, 8)];

    // Algorithm 1 detunes its second stack by 0.405 % for a slow chorus beat;
    // algorithm 2 stacks the modulators at 1, 2 and 3 times the ratio.
    double frequency[4] { f, m, m, m };
    if (algorithm == 1)
    {
        frequency[2] = f * 1.00405;
        frequency[3] = m * 1.00405;
    }
    else if (algorithm == 2)
    {
        frequency[2] = 2.0 * m;
        frequency[3] = 3.0 * m;
    }
    for (size_t k = 0; k < 4; ++k)
        increment[k] = std::min (frequency[k], 0.45 * sampleRate) / sampleRate;

    indexScale = value (3) / 100.0f * 0.95f;
    modulationDecayFactor = (float) std::exp (-6.9078 / std::max (1.0, value (4) * 0.001 * sampleRate));
    feedbackAmount = value (5) / 100.0f * 0.35f;
    gain = clampUnit (velocity) * 0.7f;

    phase.fill (0.0);
    lastOperator3 = 0.0f;
    modulationEnvelope = 1.0f;
    envelope.start (sampleRate, value (6) * 0.001f, value (7) * 0.001f);
}

void SyFm::render (float* buffer, int numSamples)
{
    if (!envelope.active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    switch (algorithm)
    {
        case 1:
            renderBlock<1> (buffer, numSamples);
            break;
        case 2:
            renderBlock<2> (buffer, numSamples);
            break;
        default:
            renderBlock<0> (buffer, numSamples);
            break;
    }
}

template <int algo>
void SyFm::renderBlock (float* buffer, int numSamples) noexcept
{
    auto env = envelope;
    auto ph = phase;
    const auto inc = increment;
    float modEnv = modulationEnvelope, o3 = lastOperator3;
    const bool feedsBack = feedbackAmount != 0.0f;
    bool ended = false;

    // Chunk by chunk: the phases, the envelopes and (while it feeds back into
    // itself) operator 3 are recursions and run sample by sample; every other
    // operator is a function of those values and of the operator below it, so
    // each runs over the whole chunk four lanes at a time, with the same
    // floats as one sample at a time.
    constexpr int chunk = 64;
    alignas (16) double p0[chunk], p1[chunk], p2[chunk];
    alignas (16) float op3[chunk], index[chunk], level[chunk], x[chunk], y[chunk];
    for (int start = 0; start < numSamples && !ended; start += chunk)
    {
        int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            for (size_t k = 0; k < 4; ++k)
            {
                ph[k] += inc[k];
                if (ph[k] >= 1.0)
                    ph[k] -= 1.0;
            }
            p0[i] = ph[0];
            p1[i] = ph[1];
            p2[i] = ph[2];

            index[i] = (modEnv * 0.75f + 0.25f) * indexScale;
            modEnv *= modulationDecayFactor;

            if (feedsBack)
            {
                o3 = fastSin2Pi ((float) (ph[3] + o3 * feedbackAmount));
                op3[i] = o3;
            }
            else
            {
                op3[i] = (float) ph[3]; // ph[3] + o3 * 0
            }

            env.step();
            level[i] = env.level;
            if (!env.active)
            {
                ended = true;
                n = i + 1;
                break;
            }
        }
        if (!feedsBack)
        {
            fastSin2PiBlock (op3, n);
            o3 = op3[n - 1];
        }

        float* out = buffer + start;
        if constexpr (algo == 0)
        {
            // One chain: op3 -> op2 -> op1 -> op0.
            for (int i = 0; i < n; ++i)
                x[i] = (float) (p2[i] + index[i] * 0.5f * op3[i]);
            fastSin2PiBlock (x, n);
            for (int i = 0; i < n; ++i)
                x[i] = (float) (p1[i] + x[i] * index[i] * 0.7f);
            fastSin2PiBlock (x, n);
            for (int i = 0; i < n; ++i)
                x[i] = (float) (p0[i] + x[i] * index[i]);
            fastSin2PiBlock (x, n);
        }
        else if constexpr (algo == 1)
        {
            // Two stacks, op1 -> op0 and op3 -> op2, a little detuned.
            for (int i = 0; i < n; ++i)
            {
                x[i] = (float) p1[i];
                y[i] = (float) (p2[i] + op3[i] * index[i]);
            }
            fastSin2PiBlock (x, n);
            fastSin2PiBlock (y, n);
            for (int i = 0; i < n; ++i)
                x[i] = (float) (p0[i] + x[i] * index[i]);
            fastSin2PiBlock (x, n);
            for (int i = 0; i < n; ++i)
                x[i] = (x[i] + y[i]) * 0.5f;
        }
        else
        {
            // Three modulators into op0.
            for (int i = 0; i < n; ++i)
            {
                x[i] = (float) p1[i];
                y[i] = (float) p2[i];
            }
            fastSin2PiBlock (x, n);
            fastSin2PiBlock (y, n);
            for (int i = 0; i < n; ++i)
                x[i] = (float) (p0[i] + (x[i] + y[i] * 0.5f + op3[i] * 0.33f) * index[i] * 0.6f);
            fastSin2PiBlock (x, n);
        }
        for (int i = 0; i < n; ++i)
            out[i] += x[i] * gain * level[i];
    }

    snapToZero (modEnv);
    envelope = env;
    phase = ph;
    modulationEnvelope = modEnv;
    lastOperator3 = o3;
}

} // namespace veldo
