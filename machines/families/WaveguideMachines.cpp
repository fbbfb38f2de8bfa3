// The WG family: a struck digital waveguide. A delay loop one pitch period
// long recirculates its output through a one-pole loss low-pass (Damp), an
// optional twelve-section all-pass chain whose phase spread stretches the
// partials as in a stiff bar (Stiff), and a feedback gain that loses 60 dB
// over Decay. The strike is a short high-passed noise burst (Hard sets its
// length), band-passed at Tone and passed through a feed-forward comb whose
// delay is a fraction of the period (Pos): the comb's notches take out the
// partials that have a node where the bar is struck. Only prepare sizes the
// buffers, from the pitch minimum; every trigger clears the loop and the comb.

#include "WaveguideMachines.h"

#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{

//==============================================================================
MachineInfo makeWgInfo (float pitchMin, float pitchMax, float pitchDefault, float decayMin, float decayMax, float decayDefault, float stiffDefault)
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", pitchDefault, ParamUnit::Hertz, pitchMin, pitchMax, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", decayDefault, ParamUnit::Time, decayMin, decayMax, Curve::exponential));
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("pos", "Pos", "POS", 0.28f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.55f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("stiff", "Stiff", "STIFF", stiffDefault, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.55f, ParamUnit::Hertz, 300.0f, 14000.0f, Curve::exponential));
    return info;
}

MachineInfo wgStickInfo()
{
    return makeWgInfo (200.0f, 3000.0f, 0.4f, 20.0f, 900.0f, 0.35f, 0.1f);
}

std::unique_ptr<Machine> createWgStick()
{
    return std::make_unique<WgStick>();
}

MachineInfo wgTubeInfo()
{
    return makeWgInfo (40.0f, 700.0f, 0.35f, 120.0f, 5000.0f, 0.4f, 0.0f);
}

std::unique_ptr<Machine> createWgTube()
{
    return std::make_unique<WgTube>();
}

//==============================================================================
void WaveguideLoop::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    lossState = 0.0f;
    allpassInput.fill (0.0f);
    allpassOutput.fill (0.0f);
}

template <bool withDispersion>
float WaveguideLoop::process (float x) noexcept
{
    const int n = (int) buffer.size();
    jassert (n > 0);

    // Read one (fractional) delay behind the write position, with linear
    // interpolation between the two neighbouring samples. The delay is below
    // n - 2, so one wrap brings the position into the buffer.
    float r = (float) writeIndex - delay;
    if (r < 0.0f)
        r += (float) n;
    int i = (int) r;
    const float frac = r - (float) i;
    if (i >= n)
        i -= n;
    const int j = i + 1 < n ? i + 1 : 0;
    const float s = buffer[(size_t) i] + (buffer[(size_t) j] - buffer[(size_t) i]) * frac;

    lossState += (s - lossState) * lossCoefficient;
    float y = lossState;

    if constexpr (withDispersion)
    {
        // First-order all-passes out = a in + in[n-1] - a out[n-1], in series.
        const float a = allpassCoefficient;
        for (int k = 0; k < numAllpasses; ++k)
        {
            const float out = a * y + allpassInput[(size_t) k] - a * allpassOutput[(size_t) k];
            allpassInput[(size_t) k] = y;
            allpassOutput[(size_t) k] = out;
            y = out;
        }
    }

    // The loop decays for seconds after the peak follower has stopped hearing
    // it; flushing here keeps denormals out of the whole delay line.
    y *= feedback;
    veldo::snapToZero (y);
    buffer[(size_t) writeIndex] = y + x;
    if (++writeIndex >= n)
        writeIndex = 0;
    return y;
}

void WaveguideLoop::snapToZero() noexcept
{
    veldo::snapToZero (lossState);
    for (auto& v : allpassInput)
        veldo::snapToZero (v);
    for (auto& v : allpassOutput)
        veldo::snapToZero (v);
}

//==============================================================================
WgBase::WgBase (float voiceGain, const MachineInfo& info) noexcept
    : outputGain (voiceGain)
{
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

void WgBase::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    loop.sampleRate = newSampleRate;

    // The longest period is that of the lowest pitch; four samples spare
    // leave room for the interpolation's second tap.
    const float pitchMin = getInfo().params[0].minValue;
    jassert (pitchMin > 0.0f);
    const int longestPeriod = (int) std::ceil (newSampleRate / (double) pitchMin);
    loop.buffer.assign ((size_t) std::max (longestPeriod + 4, 8), 0.0f);
    loop.clear();

    exciter.prepare (newSampleRate);
    exciterFilter.sampleRate = newSampleRate;
    exciterFilter.clear();

    positionBuffer.assign ((size_t) (longestPeriod + 4), 0.0f);
    triggerCounter = 0;
    reset();
}

void WgBase::reset()
{
    active = false;
    peak = 0.0f;
    loop.clear();
    exciter.clear();
    exciterFilter.clear();
    std::fill (positionBuffer.begin(), positionBuffer.end(), 0.0f);
    positionWriteIndex = 0;
}

void WgBase::trigger (float newVelocity)
{
    // Without prepare there is no delay line to excite.
    if (loop.buffer.empty() || positionBuffer.empty())
        return;

    const auto info = getInfo();
    const auto value = [&] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    const float f = value (0);
    const float fp = std::max (f, 1.0f);
    const float period = (float) loop.sampleRate / fp;
    const int loopSize = (int) loop.buffer.size();
    loop.delay = period < 2.0f ? 2.0f : std::min (period, (float) (loopSize - 3));

    // A pass of the loop takes one period, so f x T passes must lose 60 dB:
    // a gain of 0.001^(1 / (f T)) per pass.
    const float decaySeconds = std::max (value (1) * 0.001f, 0.01f);
    loop.feedback = juce::jlimit (0.0f, 0.9995f, std::pow (0.001f, 1.0f / std::max (decaySeconds * f, 1.0f)));
    loop.lossCoefficient = juce::jlimit (0.02f, 1.0f, 1.0f - 0.92f * clampUnit (params[2]));
    loop.dispersion = clampUnit (params[5]);
    loop.allpassCoefficient = -0.7f * loop.dispersion;
    loop.clear();

    exciter.trigger ((1.0f - params[4]) * 3.0f + 0.2f, triggerCounter * 27449u + 12663833u);
    ++triggerCounter;
    exciterFilter.setCoefficients (value (6), 0.7f);
    exciterFilter.clear();

    // Pos 0 strikes near the end (a comb of 2 % of the period, notches high
    // up), Pos 1 in the middle (half the period: the even partials cancel).
    const float positionPeriod = (float) rate / fp;
    const long m = std::lroundf ((clampUnit (params[3]) * 0.48f + 0.02f) * positionPeriod);
    const long combLimit = (long) positionBuffer.size() - 1;
    positionDelay = m >= 1 ? (int32_t) std::min (m, combLimit) : 1;
    std::fill (positionBuffer.begin(), positionBuffer.end(), 0.0f);
    positionWriteIndex = 0;

    // The output gains are set for 192 kHz; sqrt(rate / 192000) keeps the
    // level alike at other rates.
    peak = 1.0f;
    active = true;
    gain = std::sqrt ((float) (rate / 192000.0)) * clampUnit (newVelocity);
}

void WgBase::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1 || loop.buffer.empty())
        return;
    jassert (buffer != nullptr);

    if (loop.dispersion > 0.0f)
        renderBlock<true> (buffer, numSamples);
    else
        renderBlock<false> (buffer, numSamples);
}

template <bool withDispersion>
void WgBase::renderBlock (float* buffer, int numSamples) noexcept
{
    constexpr float peakRelease = 0.99995f;
    const float outGain = gain * outputGain;
    const int combSize = (int) positionBuffer.size();
    float* const comb = positionBuffer.data();
    int combWrite = positionWriteIndex;
    const int combDelay = positionDelay;
    auto burst = exciter;
    auto band = exciterFilter;
    float pk = peak;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const float b = band.processBandPass (burst.next());

        // Feed-forward comb b[n] - b[n - m]: the strike position.
        int combRead = combWrite - combDelay;
        if (combRead < 0)
            combRead += combSize;
        const float c = b - comb[combRead];
        comb[combWrite] = b;
        if (++combWrite >= combSize)
            combWrite = 0;

        const float y = loop.process<withDispersion> (c * 1.6f);
        buffer[i] += outGain * y;

        const float level = std::abs (y);
        pk = level > pk ? level : pk * peakRelease;
        if (pk < 1.0e-4f)
        {
            ended = true;
            break;
        }
    }

    if (ended)
    {
        reset();
        return;
    }

    burst.snapToZero();
    band.snapToZero();
    loop.snapToZero();
    exciter = burst;
    exciterFilter = band;
    positionWriteIndex = combWrite;
    peak = pk;
}

//==============================================================================
WgStick::WgStick() noexcept
    : WgBase (3.404f, wgStickInfo())
{
}

MachineInfo WgStick::getInfo() const
{
    return wgStickInfo();
}

WgTube::WgTube() noexcept
    : WgBase (3.574f, wgTubeInfo())
{
}

MachineInfo WgTube::getInfo() const
{
    return wgTubeInfo();
}

} // namespace veldo
