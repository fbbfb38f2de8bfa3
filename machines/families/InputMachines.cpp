// The NB family: insert effects on the previous track's signal. Each render
// reads the block handed over by setInput (0 past its count or without one),
// reads its parameters once (once per 16-sample piece while a knob move
// ramps them over 20 ms, so that a swept filter never steps by the block),
// adds its processed signal with its dry part into the buffer, and keeps an
// alive countdown that ends the machine after a reload time of silence. Several parameters are in dB or octaves but show as
// plain numbers (unit Number).

#include "InputMachines.h"

#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/FastTanh.h"
#include "machines/dsp/SnapToZero.h"

#include <cmath>

namespace veldo
{
namespace
{

constexpr double kPi = 3.141592653589793;
// About -120 dB. The same limit decides in setInput whether a block wakes the machine and in
// countAlive whether a sample keeps it awake, so input that cannot wake a machine cannot hold it
// open through its dry part either.
constexpr float kSilence = 1.0e-6f;

/** The alive countdown: restarts at reload when level is above 1e-6,
    otherwise counts down to 0. */
inline void countAlive (int& aliveSamples, int aliveReload, float level) noexcept
{
    // The test is strict, so a level of exactly 1e-6 counts as silence. One loud sample restores
    // the full reload time, which is why a tail with short gaps does not end the machine: the gap
    // has to last aliveReload samples without a break.
    if (level > kSilence)
        aliveSamples = aliveReload;
    else if (aliveSamples > 0)
        --aliveSamples;
}

/** The parameter's value in its unit. */
template <size_t N>
float valueOf (const MachineInfo& info, const std::array<float, N>& params, int i) noexcept
{
    return paramToValue (info.params[(size_t) i], params[(size_t) i]);
}

/** 10^(dB / 20). */
float dbToGain (float db) noexcept
{
    // 0.11512925 is ln(10) / 20, which turns the power of ten into one exp call. For example 6 dB
    // gives exp(0.6908), about 1.995, and 0 dB gives exactly 1.
    return std::exp (db * 0.11512925f);
}

/** The one-pole low-pass coefficient 1 - exp(-2 pi f / rate). */
float onePole (double hz, double rate) noexcept
{
    // The result stays between 0 and 1 for a positive hz, so state += (x - state) * coefficient
    // moves towards x and cannot overshoot it. At 48 kHz, 10 Hz gives about 0.0013, a very slow
    // follower.
    return (float) (1.0 - std::exp (-2.0 * kPi * hz / rate));
}

/** The sample at fractional position pos (0 <= pos < size) of a circular
    line, linearly interpolated towards the next sample (wrapping). */
float readInterpolated (const std::vector<float>& line, float pos) noexcept
{
    const int size = (int) line.size();
    int i0 = (int) pos;
    const float frac = pos - (float) i0;
    // Callers add size to a slightly negative position, and the float sum can round up to size
    // itself: with a line of 2408 samples, -0.00001 + 2408 gives 2408. The index then wraps to 0
    // with frac 0; without this step the read would run past the end.
    if (i0 >= size) // pos rounded up to size
        i0 -= size;
    const int i1 = i0 + 1 < size ? i0 + 1 : 0;
    return line[(size_t) i0] + (line[(size_t) i1] - line[(size_t) i0]) * frac;
}

} // namespace

//==============================================================================
void NbBase::setInput (const float* newInput, int numSamples)
{
    // Only the pointer is kept, so the caller's block must stay valid until the render that reads
    // it has finished. A negative count is stored as 0, and a null pointer returns early without
    // touching the alive countdown.
    input = newInput;
    inputCount = std::max (0, numSamples);
    if (input == nullptr)
        return;

    // The whole block is scanned for its peak before any of it is rendered. The countdown
    // therefore restarts ahead of the render, and renderBlock, which returns at once while the
    // machine is inactive, does not lose the first samples of a new sound.
    float largest = 0.0f;
    for (int i = 0; i < inputCount; ++i)
        largest = std::max (largest, std::abs (input[i]));
    if (largest > kSilence)
        aliveSamples = aliveReload;
}

NbBase::NbBase (const MachineInfo& info) noexcept
{
    // The count is limited to the capacity of the params array, since the loops below and in
    // setParam and render index all the per-parameter arrays up to paramCount.
    paramCount = std::min ((int) info.count, (int) params.size());
    for (int i = 0; i < paramCount; ++i)
    {
        // Value and target start out equal, so no ramp runs before the first knob move. Parameters
        // with steps are marked here because setParam must never glide them.
        params[(size_t) i] = targets[(size_t) i] = info.params[(size_t) i].defaultValue;
        stepped[(size_t) i] = info.params[(size_t) i].steps > 0;
    }
}

void NbBase::setParam (int index, float value)
{
    if (index < 0 || index >= paramCount)
        return;
    const auto i = (size_t) index;
    // The old target is kept because storeParam overwrites it. Comparing the two afterwards shows
    // whether the knob really moved: repeating the same value must not restart the countdown, or a
    // steady stream of equal values would keep postponing the end of the ramp.
    const float before = targets[i];
    storeParam (targets.data(), paramCount, index, value);
    // Switches and modes jump, since values between two positions have no meaning, and an inactive
    // machine jumps because no sound is there to click. The step is zeroed as well; otherwise a
    // ramp still running for other parameters would carry this one away from the value just set.
    if (stepped[i] || !isActive())
    {
        params[i] = targets[i];
        steps[i] = 0.0f;
        return;
    }
    if (targets[i] == before)
        return;

    // Every moving parameter sets out afresh towards its target, so that all
    // land together when the countdown ends.
    rampLeft = rampLength;
    // The step is the remaining distance spread over the full ramp. At 48 kHz rampLength is 960
    // samples, so a move from 0.2 to 0.68 gives 0.0005 per sample, or 0.008 per 16-sample piece. A
    // parameter caught halfway gets a new, smaller step from where it stands.
    for (size_t k = 0; k < (size_t) paramCount; ++k)
        steps[k] = (targets[k] - params[k]) / (float) rampLength;
}

// Copying the targets lands every parameter on its exact value, without the rounding error of many
// added steps. It serves both as the end of a ramp and as the way to drop a ramp on reset.
void NbBase::snapParams() noexcept
{
    params = targets;
    steps = {};
    rampLeft = 0;
}

void NbBase::render (float* buffer, int numSamples)
{
    // With no ramp running the parameters are constant, so the whole block goes to renderBlock in
    // one call and the cost of reading them is paid once.
    if (rampLeft <= 0)
    {
        renderBlock (buffer, numSamples);
        return;
    }

    constexpr int piece = 16;
    const float* const blockInput = input;
    const int blockCount = inputCount;
    for (int done = 0; done < numSamples;)
    {
        // Short pieces are used only while the ramp lasts. With 64 samples and 20 ramp samples
        // left, the pieces are 16, 16 and then 32: the second piece uses up the last 4 ramp
        // samples, and the rest is rendered in one go with the final values.
        const int n = rampLeft > 0 ? std::min (piece, numSamples - done) : numSamples - done;
        // renderBlock reads the input members from index 0, so they are moved along with each
        // piece. Past the end of the handed-over block the pointer becomes null and the count 0,
        // which makes the remaining pieces read silence.
        input = blockInput != nullptr && done < blockCount ? blockInput + done : nullptr;
        inputCount = std::max (0, blockCount - done);
        renderBlock (buffer + done, n);
        done += n;

        if (rampLeft > 0)
        {
            // Only the samples that belonged to the ramp are counted, since the last piece may be
            // longer than what was left of it. Parameters change after a piece has been rendered,
            // so the first piece still uses the old values.
            const int moved = std::min (n, rampLeft);
            rampLeft -= moved;
            if (rampLeft == 0)
                snapParams();
            else
                for (size_t k = 0; k < (size_t) paramCount; ++k)
                    params[k] += steps[k] * (float) moved;
        }
    }
    // The members are put back to the start of the block, because the loop left them pointing into
    // its last piece.
    input = blockInput;
    inputCount = blockCount;
}

void NbBase::prepareBase (double newSampleRate, double aliveSeconds) noexcept
{
    sampleRate = newSampleRate;
    aliveReload = (int) (newSampleRate * aliveSeconds);
    // The ramp lasts at least one sample because setParam divides by this length.
    rampLength = std::max (1, (int) (0.02 * newSampleRate));
    resetBase();
}

void NbBase::resetBase() noexcept
{
    // Zero ends the machine until new input, or a trigger that reloads the countdown, wakes it.
    // The input pointer is dropped too, so a block from before the reset cannot be read again, and
    // a pending ramp is finished at once.
    aliveSamples = 0;
    input = nullptr;
    inputCount = 0;
    snapParams();
}

void NbAdEnvelope::start (float velocity, float attackSeconds, float decaySeconds, double rate) noexcept
{
    peak = clampUnit (velocity);
    // The current value is left alone; only its course is set. Limiting the length to one sample
    // avoids a division by zero and a step above 1. An attack of 0.1 ms at 48 kHz lasts 4.8
    // samples and gives a step of about 0.208.
    attackStep = (float) (1.0 / std::max (1.0, rate * attackSeconds));
    // 6.9077554 is ln(1000), so the decay time is the time to fall to a thousandth of the peak,
    // that is by 60 dB.
    decayFactor = (float) std::exp (-6.9077554 / std::max (1.0, rate * decaySeconds));
    attacking = true;
}

//==============================================================================
MachineInfo nbCombInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    // The order of these calls sets the index that valueOf is given in targetDelay and
    // renderBlock: Pitch is 0, Glide 5 and Mix 6. Inserting or moving a parameter means changing
    // those numbers too. The same holds for the other descriptors below.
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    // Feedback stops at 95 % either way. This keeps the loop dying away, and it keeps 1 - fb^2 at
    // 0.0975 or more, so the square root taken in renderBlock is always real.
    addParam (info, makeParam ("fdbk", "Feedback", "FDBK", 0.85f, ParamUnit::Percent, -95.0f, 95.0f));
    addParam (info, makeParam ("ffwd", "Feedfwd", "FFWD", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("blnd", "Blend", "BLND", 1.0f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("damp", "Damping", "DAMP", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("glide", "Glide", "GLIDE", 0.0f, ParamUnit::Time, 1.0f, 1000.0f, Curve::exponential));
    addParam (info, makeParam ("mix", "Mix", "MIX", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbComb()
{
    return std::make_unique<NbComb>();
}

NbComb::NbComb() noexcept
    : NbBase (nbCombInfo())
{
}

float NbComb::targetDelay() const noexcept
{
    const float pitch = valueOf (nbCombInfo(), params, 0);
    // The delay is one period of the pitch in samples: 200 Hz at 48 kHz gives 240. The 20 Hz floor
    // matches the length allotted in prepare, and the limit of size - 3 keeps both interpolated
    // samples inside the line. The line must not be empty here, which the callers check first.
    return std::min ((float) line.size() - 3.0f, (float) sampleRate / std::max (20.0f, pitch));
}

void NbComb::prepare (double newSampleRate, int)
{
    prepareBase (newSampleRate, 0.25);
    // One period of 20 Hz, the lowest pitch, plus 8 samples of margin: 2408 at 48 kHz. The line
    // has to be sized before reset runs, since reset derives the starting delay from it.
    line.assign ((size_t) (int) (newSampleRate / 20.0) + 8, 0.0f);
    reset();
}

void NbComb::reset()
{
    // This comes first because it moves the parameters to their targets; the delay computed below
    // then starts at the pitch last set and not at a value in the middle of a ramp.
    resetBase();
    std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    filterState = 0.0f;
    if (!line.empty())
        delay = targetDelay(); // no glide at the start
}

void NbComb::renderBlock (float* buffer, int numSamples)
{
    if (!isActive() || numSamples < 1 || line.empty())
        return;
    jassert (buffer != nullptr);

    const auto info = nbCombInfo();
    const float fb = valueOf (info, params, 1) * 0.01f;
    const float ff = valueOf (info, params, 2) * 0.01f;
    const float blend = valueOf (info, params, 3) * 0.01f;
    // Damping sets the loop cutoff on an exponential scale: 50 % gives 20000 x 0.02^0.5, about 2.8
    // kHz.
    const float damping = valueOf (info, params, 4) * 0.01f;
    const float wet = valueOf (info, params, 6) * 0.01f;
    // The loop low-pass runs from 20 kHz (no damping) down to 400 Hz.
    const float a = onePole (20000.0 * std::pow (0.02, (double) damping), sampleRate);
    // sqrt(1 - fb^2) keeps the loop's resonant peak near unity gain.
    const float g = std::sqrt (1.0f - fb * fb);
    const float target = targetDelay();
    // The per-sample share of the remaining distance, with Glide as the time constant: after that
    // time about 37 % of a pitch change is still to go. At 48 kHz the shortest setting, 1 ms,
    // gives about 0.021.
    const float glide = 1.0f - (float) std::exp (-1.0 / (sampleRate * valueOf (info, params, 5) * 0.001));

    const int readable = readableInput (numSamples);
    const int size = (int) line.size();
    float d = delay, state = filterState;
    int w = writeIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = i < readable ? input[i] : 0.0f;
        // The delay glides in fractions of a sample, which is why the read has to interpolate. It
        // stays between its old value and the target, both at most size - 3, so the wrap below
        // needs no more than one addition.
        d += (target - d) * glide;
        float pos = (float) w - d;
        while (pos < 0.0f)
            pos += (float) size;
        const float delayed = readInterpolated (line, pos);

        // The delayed sample is damped before it is fed back, so each trip round the loop loses
        // more treble. The line stores v, input plus feedback, and not the bare input; that is
        // what makes the comb recirculate. The feedforward path further down takes the undamped
        // delayed sample.
        state += (delayed - state) * a;
        const float v = state * fb + x;
        line[(size_t) w] = v;
        if (++w >= size)
            w = 0;

        const float out = fastTanh ((v * blend + delayed * ff) * g) * wet + (1.0f - wet) * x;
        buffer[i] += out;
        // The loop signal v counts along with the output. With Blend at 0, for instance, a short
        // click is inaudible until its delayed copy arrives, and the countdown must not treat the
        // energy still entering the line as silence.
        countAlive (aliveSamples, aliveReload, std::abs (out) + std::abs (v));
    }

    delay = d;
    writeIndex = w;
    filterState = state;
    snapToZero (filterState);
}

//==============================================================================
MachineInfo nbRingInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.1f, ParamUnit::Time, 0.1f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("hold", "Hold", "HOLD", 0.0f, ParamUnit::Time, 0.0f, 2000.0f));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.55f, ParamUnit::Time, 2.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("depth", "Depth", "DEPTH", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    // The ring frequency carries the id "pitch" so that track transposition moves it.
    addParam (info, makeParam ("pitch", "Ring Freq", "FREQ", 0.55f, ParamUnit::Hertz, 1.0f, 5000.0f, Curve::exponential));
    addParam (info, makeParam ("ring", "Ring", "RING", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.5f, ParamUnit::Semitones, -24.0f, 24.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbRing()
{
    return std::make_unique<NbRing>();
}

NbRing::NbRing() noexcept
    : NbBase (nbRingInfo())
{
}

void NbRing::prepare (double newSampleRate, int)
{
    prepareBase (newSampleRate, 0.05);
    clearVoice();
}

void NbRing::reset()
{
    resetBase();
    clearVoice();
}

void NbRing::clearVoice() noexcept
{
    // The target is not cleared: it matters only during the attack, and trigger sets it before
    // entering that stage.
    envelope = 0.0f;
    phase = 0.0;
    stage = idle;
    holdLeft = 0;
}

void NbRing::trigger (float velocity)
{
    // The envelope rises from where it stands.
    aliveSamples = aliveReload;
    // The countdown is restarted above so that a hit runs the envelope even when no input has
    // woken the machine. Velocity becomes the height the envelope rises to.
    target = clampUnit (velocity);
    stage = attack;
}

void NbRing::renderBlock (float* buffer, int numSamples)
{
    if (!isActive() || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const auto info = nbRingInfo();
    const double rate = sampleRate;
    // The attack is kept at 0.1 ms or more, so the step below never divides by zero. Because the
    // step is target / attackSamples, a rise from 0 takes the same time at any velocity, and a
    // retrigger from a higher level arrives sooner.
    const float attackSamples = (float) (std::max ((double) valueOf (info, params, 0) * 0.001, 0.0001) * rate);
    const int holdSamples = (int) ((double) valueOf (info, params, 1) * 0.001 * rate);
    const float decayFactor = (float) std::exp (-6.9077554 / (rate * (double) valueOf (info, params, 2) * 0.001));
    const float depth = valueOf (info, params, 3) * 0.01f;
    const double increment = (double) valueOf (info, params, 4) / rate;
    const float ring = valueOf (info, params, 5) * 0.01f;
    const float bend = valueOf (info, params, 6);
    const float mix = valueOf (info, params, 7) * 0.01f;
    const bool bends = bend != 0.0f;
    const float attackStep = target / attackSamples;

    const int readable = readableInput (numSamples);
    float env = envelope;
    double ph = phase;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = i < readable ? input[i] : 0.0f;

        switch (stage)
        {
            case attack:
                env += attackStep;
                // This also catches a softer hit over a louder envelope: at 0.8 with a new target
                // of 0.5, the first attack sample already exceeds the target and the envelope is
                // set to 0.5 at once.
                if (env >= target)
                {
                    env = target;
                    // A Hold of less than one sample goes straight to the decay. Otherwise the
                    // level is held for holdLeft samples: with 3, the counter runs 2, 1, 0 and the
                    // decay starts on the sample after.
                    holdLeft = holdSamples;
                    stage = holdLeft < 1 ? decay : hold;
                }
                break;
            case hold:
                if (--holdLeft < 1)
                    stage = decay;
                break;
            case decay:
                env *= decayFactor;
                // The exponential fall never reaches 0 by itself, so it is cut at -100 dB. Depth
                // at 100 % then closes the gate completely.
                if (env < 0.00001f)
                {
                    env = 0.0f;
                    stage = idle;
                }
                break;
            default:
                break;
        }

        // The envelope bends the ring frequency by up to Bend semitones.
        ph += bends ? increment * std::exp2 ((double) (bend * env) / 12.0) : increment;
        if (ph >= 1.0)
            ph -= std::floor (ph);
        const float s = fastSin2Pi ((float) ph);

        // Ring fades the multiplier from a constant 1 to the sine, and Depth fades the envelope's
        // grip from none to full. With Ring 0 %, Depth 100 % and Mix 100 % the effect is a plain
        // gate on the input.
        const float out = (s * ring + (1.0f - ring)) * (depth * env + (1.0f - depth)) * x * mix + (1.0f - mix) * x;
        buffer[i] += out;
        // The input is counted too, because a closed gate can mute the output while the previous
        // track still plays.
        countAlive (aliveSamples, aliveReload, std::abs (x) + std::abs (out));
    }

    envelope = env;
    phase = ph;
}

//==============================================================================
MachineInfo nbCompInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("thrs", "Threshold", "THRS", 0.6f, ParamUnit::Number, -60.0f, 0.0f));
    addParam (info, makeParam ("ratio", "Ratio", "RATIO", 0.46f, ParamUnit::Number, 1.0f, 20.0f, Curve::exponential));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.5f, ParamUnit::Time, 0.1f, 100.0f, Curve::exponential));
    addParam (info, makeParam ("rel", "Release", "REL", 0.45f, ParamUnit::Time, 10.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("gain", "Makeup", "GAIN", 0.25f, ParamUnit::Number, 0.0f, 24.0f));
    addParam (info, makeParam ("duck", "Duck", "DUCK", 0.0f, ParamUnit::Number, 0.0f, 48.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbComp()
{
    return std::make_unique<NbComp>();
}

NbComp::NbComp() noexcept
    : NbBase (nbCompInfo())
{
}

void NbComp::prepare (double newSampleRate, int)
{
    prepareBase (newSampleRate, 0.05);
    gainReduction = duckEnvelope = 0.0f;
}

void NbComp::reset()
{
    resetBase();
    gainReduction = duckEnvelope = 0.0f;
}

void NbComp::trigger (float velocity)
{
    // The larger value wins, so a soft hit cannot lift a duck still in progress: at 0.8, a hit of
    // 0.5 leaves 0.8. The level is stored without the Duck amount, which is applied at render
    // time, so turning Duck also changes a running duck.
    duckEnvelope = std::max (duckEnvelope, clampUnit (velocity));
}

void NbComp::renderBlock (float* buffer, int numSamples)
{
    if (!isActive() || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const auto info = nbCompInfo();
    const double rate = sampleRate;
    const float threshold = valueOf (info, params, 0);
    // The share of the overshoot that is taken away. A ratio of 4 gives 0.75, so 12 dB above the
    // threshold loses 9 dB and keeps 3; a ratio of 1 gives 0 and no compression.
    const float slope = 1.0f - 1.0f / valueOf (info, params, 1);
    const float attackFactor = (float) std::exp (-1.0 / (rate * (double) valueOf (info, params, 2) * 0.001));
    const float releaseFactor = (float) std::exp (-1.0 / (rate * (double) valueOf (info, params, 3) * 0.001));
    const float makeup = valueOf (info, params, 4);
    const float duck = valueOf (info, params, 5);
    const float wet = valueOf (info, params, 6) * 0.01f;

    const int readable = readableInput (numSamples);
    float g = gainReduction, duckEnv = duckEnvelope;

    for (int i = 0; i < numSamples; ++i)
    {
        // The level is measured on this input and not on the output. Silence is no special case:
        // the 1e-9 added below keeps the logarithm finite, at about -180 dB.
        const float x = i < readable ? input[i] : 0.0f;

        // Gain computer with a 6 dB soft knee: the quadratic (over + 3)^2 / 12
        // joins 0 below the knee to the straight slope above it.
        const float over = 20.0f * std::log10 (std::abs (x) + 1.0e-9f) - threshold;
        float r = 0.0f;
        // With a slope of 0.75, over = 0 gives 0.75 x 9 / 12 = 0.56 dB. At over = 3 the quadratic
        // gives 0.75 x 36 / 12 = 2.25 dB, the same as the straight line, so the curve has no step
        // at the knee's edge.
        if (2.0f * over > 6.0f)
            r = slope * over;
        else if (2.0f * over > -6.0f)
            r = slope * (over + 3.0f) * (over + 3.0f) / 12.0f;

        // The attack time applies while more reduction is needed than is in force, the release
        // time otherwise. The smoothing runs on decibels of reduction, not on the linear gain.
        const float coefficient = r > g ? attackFactor : releaseFactor;
        g = g * coefficient + (1.0f - coefficient) * r;
        duckEnv *= releaseFactor;

        // All parts add up in dB before the single conversion: makeup 6, reduction 2.25 and a full
        // duck of 12 give -8.25 dB, a factor of about 0.39. The duck fades with the Release time.
        const float gain = dbToGain (makeup - g - duckEnv * duck);
        const float out = gain * x * wet + (1.0f - wet) * x;
        buffer[i] += out;
        countAlive (aliveSamples, aliveReload, std::abs (x) + std::abs (out));
    }

    gainReduction = g;
    duckEnvelope = duckEnv;
    snapToZero (gainReduction);
    snapToZero (duckEnvelope);
}

//==============================================================================
MachineInfo nbLadderInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Cutoff", "FREQ", 0.35f, ParamUnit::Hertz, 20.0f, 18000.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("env", "Env", "ENV", 0.5f, ParamUnit::Number, 0.0f, 6.0f));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.0f, ParamUnit::Time, 0.1f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.4f, ParamUnit::Time, 2.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("drive", "Drive", "DRIV", 0.2f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("vca", "VCA", "VCA", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    // A switch: at 1 the filter envelope also follows the previous track's hits.
    addParam (info, makeParam ("folw", "Follow", "FOLW", 1.0f, ParamUnit::Integer, 0.0f, 1.0f, Curve::linear, 1));
    return info;
}

std::unique_ptr<Machine> createNbLadder()
{
    return std::make_unique<NbLadder>();
}

NbLadder::NbLadder() noexcept
    : NbBase (nbLadderInfo())
{
}

void NbLadder::prepare (double newSampleRate, int)
{
    prepareBase (newSampleRate, 0.05);
    clearVoice();
}

void NbLadder::reset()
{
    resetBase();
    clearVoice();
}

void NbLadder::clearVoice() noexcept
{
    stages.fill (0.0f);
    envelope.clear();
}

void NbLadder::trigger (float velocity)
{
    const auto info = nbLadderInfo();
    // Attack and Decay are read at the hit and turned from milliseconds into the seconds that
    // start expects. Moving those knobs later does not reshape an envelope already started here.
    envelope.start (velocity, valueOf (info, params, 3) / 1000.0f, valueOf (info, params, 4) / 1000.0f, sampleRate);
}

void NbLadder::renderBlock (float* buffer, int numSamples)
{
    if (!isActive() || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const auto info = nbLadderInfo();
    const float baseCutoff = valueOf (info, params, 0);
    // Feedback runs from 0 to 4.2. A four-stage ladder of this kind begins to oscillate by itself
    // near 4, so the top of the Reso range reaches that region, where the tanh stages limit the
    // level.
    const float k = valueOf (info, params, 1) * 4.2f / 100.0f;
    const float octaves = valueOf (info, params, 2);
    // The input gain runs from 1 to 8. Since it is never below 1, the division by tanh(drive) in m
    // stays well away from 0.
    const float drive = 1.0f + valueOf (info, params, 5) * 7.0f / 100.0f;
    const float vca = valueOf (info, params, 6) / 100.0f;
    // Resonance thins the pass band and the drive raises the level; m evens both out.
    const float m = (k * 0.25f + 1.0f) / std::tanh (drive) * 0.8f;
    // A fifth of the sample rate, 9.6 kHz at 48 kHz. This keeps g at or below 1 - exp(-0.4 pi),
    // about 0.72, which the explicit update with its strong feedback relies on; 20 kHz takes over
    // only at rates above 100 kHz.
    const float ceiling = (float) std::min (0.2 * sampleRate, 20000.0);
    const float omega = (float) (2.0 * kPi / sampleRate);

    const int readable = readableInput (numSamples);
    float s1 = stages[0], s2 = stages[1], s3 = stages[2], s4 = stages[3];
    // tanh of each stage as it stands, carried from one sample to the next.
    float t1 = fastTanh (s1), t2 = fastTanh (s2), t3 = fastTanh (s3);
    // This 0 is never used: the sample index starts at 0 in every call, so the first sample
    // computes g, also in each short piece of a ramp.
    float g = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = i < readable ? input[i] : 0.0f;
        // The envelope advances on every sample although the cutoff follows only every eighth. Its
        // times stay right, and the VCA, which uses e directly, stays smooth.
        const float e = envelope.next();

        // The envelope moves the cutoff every eighth sample (the exp is dear).
        if ((i & 7) == 0)
        {
            const float fc = std::min (baseCutoff * std::exp2 (e * octaves), ceiling);
            g = 1.0f - std::exp (-omega * fc);
        }

        // Four one-pole stages with tanh saturation and global feedback of
        // the last stage (a nonlinear Moog ladder, explicit Euler form).
        s1 += (fastTanh (x * drive - s4 * k) - t1) * g;
        // Refreshed at once so that the next stage works on the new output of this one, while each
        // stage subtracts its own tanh from the sample before. The feedback takes s4 from the
        // previous sample, so the loop holds one sample of delay.
        t1 = fastTanh (s1);
        s2 += (t1 - t2) * g;
        t2 = fastTanh (s2);
        s3 += (t2 - t3) * g;
        t3 = fastTanh (s3);
        s4 += (t3 - s4) * g;

        // At VCA 0 % the factor is 1 whatever the envelope does; at 100 % it is the envelope
        // itself. This machine has no Mix, so no dry signal is added.
        const float out = (e * vca + 1.0f - vca) * s4 * m;
        buffer[i] += out;
        countAlive (aliveSamples, aliveReload, std::abs (x) + std::abs (out));
    }

    stages = { s1, s2, s3, s4 };
    for (auto& s : stages)
        snapToZero (s);
    snapToZero (envelope.value);
}

//==============================================================================
MachineInfo nbSvfInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Low Pass", "LPF", 0.4f, ParamUnit::Hertz, 20.0f, 18000.0f, Curve::exponential));
    addParam (info, makeParam ("lpq", "LP Reso", "LPQ", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hpf", "High Pass", "HPF", 0.0f, ParamUnit::Hertz, 20.0f, 5000.0f, Curve::exponential));
    addParam (info, makeParam ("env", "Env", "ENV", 0.5f, ParamUnit::Number, 0.0f, 6.0f));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.0f, ParamUnit::Time, 0.1f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 2.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("vca", "VCA", "VCA", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("folw", "Follow", "FOLW", 1.0f, ParamUnit::Integer, 0.0f, 1.0f, Curve::linear, 1));
    return info;
}

std::unique_ptr<Machine> createNbSvf()
{
    return std::make_unique<NbSvf>();
}

NbSvf::NbSvf() noexcept
    : NbBase (nbSvfInfo())
{
}

void NbSvf::prepare (double newSampleRate, int)
{
    prepareBase (newSampleRate, 0.05);
    clearVoice();
}

void NbSvf::reset()
{
    resetBase();
    clearVoice();
}

void NbSvf::clearVoice() noexcept
{
    lowBand = lowLow = highBand = highLow = 0.0f;
    envelope.clear();
}

void NbSvf::trigger (float velocity)
{
    // The envelope times sit at 4 and 5 here, one place later than in the ladder, because this
    // descriptor has the high-pass frequency among its filter settings.
    const auto info = nbSvfInfo();
    envelope.start (velocity, valueOf (info, params, 4) / 1000.0f, valueOf (info, params, 5) / 1000.0f, sampleRate);
}

void NbSvf::renderBlock (float* buffer, int numSamples)
{
    if (!isActive() || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    constexpr float sqrt2 = 1.4142135f; // Butterworth damping of the high-pass
    const auto info = nbSvfInfo();
    const float ceiling = (float) std::min (0.2 * sampleRate, 20000.0);
    const float piOverRate = (float) (kPi / sampleRate);
    // The tangent makes the digital cutoff land on the requested frequency. The ceiling keeps its
    // argument at 0.2 pi or less, where tan is about 0.73 and far from its pole. The high-pass has
    // no envelope, so its coefficients are computed once per call.
    const float gh = std::tan (std::min (valueOf (info, params, 2), ceiling) * piOverRate);
    const float ah = 1.0f / ((gh + sqrt2) * gh + 1.0f);
    // Damping falls from 2 at 0 % to 0 at 100 %, where the filter itself no longer takes energy
    // out of a resonance. The divisor of al still stays at 1 or above, since gl is not negative.
    const float kl = 2.0f - 2.0f * valueOf (info, params, 1) / 100.0f;
    const float baseCutoff = valueOf (info, params, 0);
    const float octaves = valueOf (info, params, 3);
    const float vca = valueOf (info, params, 6) / 100.0f;

    const int readable = readableInput (numSamples);
    float b1 = highBand, l1 = highLow, b2 = lowBand, l2 = lowLow;
    float gl = 0.0f, al = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = i < readable ? input[i] : 0.0f;
        const float e = envelope.next();

        if ((i & 7) == 0)
        {
            gl = std::tan (std::min (baseCutoff * std::exp2 (e * octaves), ceiling) * piOverRate);
            al = 1.0f / ((gl + kl) * gl + 1.0f);
        }

        // Zero-delay-feedback state-variable filters (trapezoidal
        // integrators): a fixed high-pass, then a low-pass whose band state
        // saturates through tanh so that full resonance stays bounded.
        const float h = (x - (gh + sqrt2) * b1 - l1) * ah;
        // Each integrator adds half its step before giving its output and half after: band = b1 +
        // v, then b1 becomes b1 + 2v. The state must be updated after the output is formed, or the
        // loop solved by ah would no longer fit.
        float v = h * gh;
        float band = v + b1;
        b1 = v + band;
        float w = band * gh;
        float low = l1 + w;
        l1 = low + w;

        // The second filter is fed h, the high-pass output of the first, and reuses the same
        // temporaries. From here on low belongs to the low-pass, which is the signal heard.
        v = (h - (gl + kl) * b2 - l2) * al * gl;
        band = fastTanh (v + b2);
        b2 = v + band;
        w = band * gl;
        low = l2 + w;
        l2 = low + w;

        const float out = (e * vca + 1.0f - vca) * low;
        buffer[i] += out;
        countAlive (aliveSamples, aliveReload, std::abs (x) + std::abs (out));
    }

    highBand = b1;
    highLow = l1;
    lowBand = b2;
    lowLow = l2;
    snapToZero (highBand);
    snapToZero (highLow);
    snapToZero (lowBand);
    snapToZero (lowLow);
    snapToZero (envelope.value);
}

//==============================================================================
MachineInfo nbDistInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    // Three steps give four positions, and a parameter with steps jumps in setParam, so a ramp
    // never passes through the modes in between.
    addParam (info, makeParam ("mode", "Mode", "MODE", 0.0f, ParamUnit::Integer, 0.0f, 3.0f, Curve::linear, 3));
    addParam (info, makeParam ("drive", "Drive", "DRIV", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("crush", "Crush", "CRSH", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("level", "Level", "LEVL", 0.8f, ParamUnit::Number, -24.0f, 6.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbDist()
{
    return std::make_unique<NbDist>();
}

NbDist::NbDist() noexcept
    : NbBase (nbDistInfo())
{
}

void NbDist::prepare (double newSampleRate, int)
{
    prepareBase (newSampleRate, 0.05);
    toneState = dcState = 0.0f;
}

void NbDist::reset()
{
    resetBase();
    toneState = dcState = 0.0f;
}

namespace
{

/** The four shapers of nb_dist. */
template <int Mode>
float shape (float y) noexcept
{
    if constexpr (Mode == 0)
    {
        return fastTanh (y);
    }
    else if constexpr (Mode == 1)
    {
        // Cubic soft clip: flat at +-1, slope 1.5 at the origin.
        const float u = std::min (std::max (y, -1.0f), 1.0f);
        // At y = 0.5 this gives (1.5 - 0.125) x 0.5 = 0.6875. At the clamp limits the slope has
        // fallen to 0, so the curve runs into its flat part without a corner.
        return (1.5f - 0.5f * u * u) * u;
    }
    else if constexpr (Mode == 2)
    {
        // Biased, asymmetric: the negative side saturates earlier and lower
        // (even harmonics); the DC blocker takes the bias out again.
        const float z = y + 0.5f;
        // Both branches have slope 1 at z = 0 and meet there smoothly; the upper side approaches
        // 1, the lower one -0.6. With y = 0 the result is about 0.46, the constant offset that has
        // to be removed afterwards.
        return z >= 0.0f ? fastTanh (z) : fastTanh (z / 0.6f) * 0.6f;
    }
    else
    {
        // Triangle fold, period 4 in y.
        const float p = y * 0.25f + 0.25f;
        return std::abs (p - std::floor (p) - 0.5f) * 4.0f - 1.0f;
    }
}

// Values worked out once per block, so that the sample loop needs no exp or pow for them. The
// filter states are passed separately by reference because they live on between blocks.
struct DistSettings
{
    float drive, toneCoefficient, toneMix, dcCoefficient, step, outGain, wet;
};

template <int Mode>
void distortBlock (const DistSettings& s, const float* input, int readable, float* buffer, int numSamples, float& tone, float& dc, int& aliveSamples, int aliveReload) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = i < readable ? input[i] : 0.0f;
        float y = shape<Mode> (x * s.drive);

        // dc follows the slow average of the shaped signal at 10 Hz and is subtracted. This
        // happens before the quantising, so the crush steps lie around 0 and not around an offset.
        dc += (y - dc) * s.dcCoefficient;
        y -= dc;

        // A step of 0 switches the quantiser off and also guards the division. At Crush 100 % the
        // step is 0.5, so 0.6 becomes 0.5 and 0.2 becomes 0.
        if (s.step > 0.0f)
            y = s.step * (float) roundHalfAway ((double) (y / s.step));

        // Tone below 0 closes a low-pass; above 0 blends the bright signal back.
        tone += (y - tone) * s.toneCoefficient;
        y = tone + (y - tone) * s.toneMix;

        const float out = s.outGain * y * s.wet + (1.0f - s.wet) * x;
        buffer[i] += out;
        countAlive (aliveSamples, aliveReload, std::abs (x) + std::abs (out));
    }
}

} // namespace

void NbDist::renderBlock (float* buffer, int numSamples)
{
    if (!isActive() || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const auto info = nbDistInfo();
    const int mode = std::min (std::max (roundHalfAway ((double) valueOf (info, params, 0)), 0), 3);
    // Drive 40 % is 14.4 dB, a factor of about 5.2, which outGain pulls back by 1 / sqrt(5.2),
    // about 0.44. The pull-back stops at 0.25, reached at a drive of 16 or roughly two thirds of
    // the knob.
    const float drive = dbToGain (valueOf (info, params, 1) / 100.0f * 36.0f); // 0..36 dB
    const float t = valueOf (info, params, 2) / 100.0f;
    const float crush = valueOf (info, params, 3) / 100.0f;
    const float level = dbToGain (valueOf (info, params, 4));

    DistSettings s;
    s.drive = drive;
    // At Tone -100 % the cutoff is 800 Hz, at -50 % about 3.8 kHz, and at 0 it is 800 x 22.5 = 18
    // kHz, the fixed value used above 0, so the two halves of the knob join without a jump.
    s.toneCoefficient = onePole (t < 0.0f ? 800.0 * std::pow (22.5, 1.0 + (double) t) : 18000.0, sampleRate);
    s.toneMix = std::max (t, 0.0f);
    s.dcCoefficient = onePole (10.0, sampleRate);
    // From 16 bits (Crush just above 0) down to 2 bits (Crush 100 %).
    s.step = crush > 0.0f ? 2.0f * std::exp2 (-(16.0f - 14.0f * crush)) : 0.0f;
    // Louder drive is pulled back by 1 / sqrt(drive), to at most -12 dB.
    s.outGain = (mode == 3 ? 0.7f : 1.0f) * level * std::max (0.25f, 1.0f / std::sqrt (drive));
    s.wet = valueOf (info, params, 5) / 100.0f;

    const int readable = readableInput (numSamples);
    // The mode is chosen once per block and each case runs a loop built for one shaper, which
    // spares the samples a branch.
    switch (mode)
    {
        case 0:
            distortBlock<0> (s, input, readable, buffer, numSamples, toneState, dcState, aliveSamples, aliveReload);
            break;
        case 1:
            distortBlock<1> (s, input, readable, buffer, numSamples, toneState, dcState, aliveSamples, aliveReload);
            break;
        case 2:
            distortBlock<2> (s, input, readable, buffer, numSamples, toneState, dcState, aliveSamples, aliveReload);
            break;
        default:
            distortBlock<3> (s, input, readable, buffer, numSamples, toneState, dcState, aliveSamples, aliveReload);
            break;
    }

    snapToZero (toneState);
    snapToZero (dcState);
}

//==============================================================================
MachineInfo nbChorusInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("mode", "Mode", "MODE", 0.0f, ParamUnit::Integer, 0.0f, 2.0f, Curve::linear, 2));
    addParam (info, makeParam ("rate", "Rate", "RATE", 0.45f, ParamUnit::Hertz, 0.05f, 8.0f, Curve::exponential));
    addParam (info, makeParam ("depth", "Depth", "DPTH", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("fdbk", "Feedback", "FDBK", 0.0f, ParamUnit::Percent, 0.0f, 90.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbChorus()
{
    return std::make_unique<NbChorus>();
}

NbChorus::NbChorus() noexcept
    : NbBase (nbChorusInfo())
{
}

void NbChorus::prepare (double newSampleRate, int)
{
    prepareBase (newSampleRate, 0.08);
    // A 50 ms line. The longest read lies 12 + 6 = 18 ms back, so the sweep cannot reach round to
    // the write position.
    line.assign ((size_t) (int) (newSampleRate * 0.05) + 8, 0.0f);
    clearVoice();
}

void NbChorus::reset()
{
    resetBase();
    clearVoice();
}

void NbChorus::clearVoice() noexcept
{
    // The old echoes must go along with the feedback sample, or sound from before the reset would
    // return through the taps.
    std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    mainPhase = secondPhase = 0.0;
    toneState = feedbackSample = 0.0f;
}

namespace
{

struct ChorusSettings
{
    int taps;
    float centre, swing, toneCoefficient, feedback, dry, wet;
    double increment, secondIncrement;
};

/** One block of the chorus; Shimmer adds the faster sine to the sweep (three taps). */
template <bool Shimmer>
void chorusBlock (const ChorusSettings& s, const float* input, int readable, float* buffer, int numSamples, std::vector<float>& line, int& writeIndex, double& mainPhase, double& secondPhase, float& tone, float& feedbackSample, int& aliveSamples, int aliveReload) noexcept
{
    const int size = (int) line.size();
    // The taps share one sweep at evenly spread phases: half a cycle apart for two, a third for
    // three. With a single tap j stays 0 and the spacing has no effect.
    const double tapSpacing = s.taps == 2 ? 0.5 : 1.0 / 3.0;
    const float tapWeight = 1.0f / (float) s.taps;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = i < readable ? input[i] : 0.0f;
        // The write comes before the taps are read. The shortest delay is 5 ms (8 - 3) or 6 ms (12
        // - 6), so no tap reads the fresh sample. Feedback stays at 90 % or less, so the repeats
        // die away.
        line[(size_t) writeIndex] = s.feedback * feedbackSample + x;

        float sum = 0.0f;
        for (int j = 0; j < s.taps; ++j)
        {
            const double offset = (double) j * tapSpacing;
            double p = mainPhase + offset;
            p -= std::floor (p);
            // A triangle from -1 to 1: p = 0 gives -1, 0.25 gives 0, 0.5 gives 1 and 0.75 gives 0
            // again. Both halves meet at 1, so the delay never jumps.
            float sweep = p < 0.5 ? (float) (4.0 * p - 1.0) : (float) (3.0 - 4.0 * p);
            if constexpr (Shimmer)
                sweep = 0.75f * sweep + 0.25f * fastSin2Pi ((float) (secondPhase + offset));

            // At 48 kHz with Depth 50 % in the first two modes, the centre is 576 samples and the
            // swing 144, so the delay moves between 432 and 720 samples, or 9 to 15 ms.
            float pos = (float) writeIndex - (sweep * s.swing + s.centre);
            while (pos < 0.0f)
                pos += (float) size;
            sum += readInterpolated (line, pos);
        }

        if (++writeIndex >= size)
            writeIndex = 0;
        // The taps are averaged, so more taps do not raise the level. The filtered value is both
        // the wet output and the next feedback sample, which makes every repeat duller than the
        // last.
        tone += (sum * tapWeight - tone) * s.toneCoefficient;
        feedbackSample = tone;
        mainPhase += s.increment;
        if (mainPhase >= 1.0)
            mainPhase -= std::floor (mainPhase);
        secondPhase += s.secondIncrement;
        if (secondPhase >= 1.0)
            secondPhase -= std::floor (secondPhase);

        const float out = s.dry * x + s.wet * tone;
        buffer[i] += out;
        countAlive (aliveSamples, aliveReload, std::abs (x) + std::abs (out));
    }
}

} // namespace

void NbChorus::renderBlock (float* buffer, int numSamples)
{
    if (!isActive() || numSamples < 1 || line.empty())
        return;
    jassert (buffer != nullptr);

    const auto info = nbChorusInfo();
    const int mode = std::min (std::max (roundHalfAway ((double) valueOf (info, params, 0)), 0), 2);
    const float depth = valueOf (info, params, 2) / 100.0f;
    const float rate = (float) sampleRate;
    const double mix = (double) valueOf (info, params, 5) / 100.0;

    ChorusSettings s;
    s.taps = mode + 1;
    s.centre = (mode == 2 ? 0.008f : 0.012f) * rate;
    s.swing = depth * (mode == 2 ? 0.003f : 0.006f) * rate;
    s.toneCoefficient = onePole (16000.0 * std::pow (0.125, (double) valueOf (info, params, 3) / 100.0), sampleRate); // 16 kHz down to 2 kHz
    s.feedback = valueOf (info, params, 4) / 100.0f;
    // Equal-power crossfade between dry and wet.
    s.dry = (float) std::cos (mix * kPi * 0.5);
    // At Mix 50 % both gains are about 0.707, and their squares add up to 1 at every setting.
    s.wet = (float) std::sin (mix * kPi * 0.5);
    s.increment = (double) valueOf (info, params, 1) / sampleRate;
    // The ratio is not a whole number, so the fast sine meets the slow sweep at a different point
    // in each cycle and the combined motion does not repeat with the Rate.
    s.secondIncrement = 6.37 * s.increment;

    const int readable = readableInput (numSamples);
    if (mode == 2)
        chorusBlock<true> (s, input, readable, buffer, numSamples, line, writeIndex, mainPhase, secondPhase, toneState, feedbackSample, aliveSamples, aliveReload);
    else
        chorusBlock<false> (s, input, readable, buffer, numSamples, line, writeIndex, mainPhase, secondPhase, toneState, feedbackSample, aliveSamples, aliveReload);

    snapToZero (toneState);
    snapToZero (feedbackSample);
}

} // namespace veldo
