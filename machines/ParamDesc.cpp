/*
 * Turns normalised parameter positions 0..1 into real values and into display text, as a ParamDesc
 * directs. A position is first limited, then snapped to steps if the descriptor has them, and then
 * bent by an exponential or cubic curve. The text functions build on the same conversions, so what
 * is shown follows the value in use. NaN and out-of-range input is caught by the small helpers at
 * the top, which the rest relies on before it indexes a table.
 */
#include "ParamDesc.h"

#include <cmath>
#include <limits>

namespace veldo
{

// Shares its index with kStepLengthTexts, so an entry changed in one table must be changed in the
// other.
const std::array<float, 17> kStepLengths { 0.0f, 1.0f / 8.0f, 1.0f / 6.0f, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 2.0f / 3.0f, 3.0f / 4.0f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f };

static const std::array<const char*, 17> kStepLengthTexts { "OFF", "1/8 step", "1/6 step", "1/4 step", "1/3 step", "1/2 step", "2/3 step", "3/4 step", "1 step", "1.5 steps", "2 steps", "3 steps", "4 steps", "6 steps", "8 steps", "12 steps", "16 steps" };

// Must stay in ascending order, because fmRatioIndex() finds its window by scanning from both
// ends.
const std::array<float, 24> kFmRatios { 0.5f, 0.75f, 1.0f, 1.25f, 1.41f, 1.5f, 1.68f, 2.0f, 2.41f, 2.76f, 3.0f, 3.5f, 4.0f, 4.73f, 5.0f, 5.66f, 6.0f, 7.0f, 7.3f, 8.0f, 9.4f, 10.5f, 11.7f, 13.0f };

const std::array<const char*, 17> kTrackSlotNames { "", "BD", "SD", "HT", "MT", "LT", "CP", "RS", "CB", "CH", "OH", "RD", "CR", "P1", "P2", "P3", "P4" };

// A descriptor that no longer fits is dropped without notice, and count stays at the capacity.
void addParam (MachineInfo& info, const ParamDesc& desc) noexcept
{
    if (info.count >= 0 && info.count < (int32_t) info.params.size())
        info.params[(size_t) info.count++] = desc;
}

void clearMachineInfo (MachineInfo& info) noexcept
{
    info = MachineInfo {};
}

float clampUnit (float x) noexcept
{
    if (!(x > 0.0f)) // NaN lands here too
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. Infinity gives 0 like NaN, while
// large finite values stop at the int limits.
int roundHalfAway (double x) noexcept
{
    if (!std::isfinite (x))
        return 0;
    const double r = std::round (x);
    // The limits are tested before the cast because converting a double outside the int range is
    // undefined.
    if (r > (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (r < (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) r;
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven (double x) noexcept
{
    if (!std::isfinite (x))
        return 0;
    double r = std::floor (x);
    const double diff = x - r;
    // r is the floor, so diff lies in 0..1 for negative x too. For -2.5 the floor is -3, which is
    // odd, and adding 1 gives -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod (r, 2.0) != 0.0))
        r += 1.0;
    if (r > (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (r < (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) r;
}

// The tolerance grows with the larger magnitude but does not drop below epsilon, so values near 0
// can still match.
static bool nearlyEqual (float a, float b) noexcept
{
    const float scale = std::max (std::abs (a), std::abs (b));
    return std::abs (a - b) <= std::numeric_limits<float>::epsilon() * std::max (scale, 1.0f);
}

static float quantiseToSteps (float x, int32_t steps) noexcept
{
    return (float) roundHalfAway ((double) (x * (float) steps)) / (float) steps;
}

static int stepLengthIndex (float x) noexcept
{
    return juce::jlimit (0, 16, roundHalfAway ((double) (clampUnit (x) * 16.0f)));
}

float paramToValue (const ParamDesc& d, float x) noexcept
{
    x = clampUnit (x);

    // Step lengths come from the table alone, so range, steps and curve of the descriptor play no
    // part.
    if (d.unit == ParamUnit::StepLength)
        return kStepLengths[(size_t) stepLengthIndex (x)];

    if (d.steps > 0)
        x = quantiseToSteps (x, d.steps);

    // Tested before cubic, so it wins if both are set. A range of 20 to 20000 gives about 632 at
    // 0.5. The minimum must not be 0, as it is the divisor.
    if (d.exponential)
        return d.minValue * std::pow (d.maxValue / d.minValue, x);

    // The cubic curve gives finer control near the bottom: 0.5 in a range of 0 to 100 gives 12.5.
    const float y = d.cubic ? x * x * x : x;
    return d.minValue + (d.maxValue - d.minValue) * y;
}

float transposeNormalised (const ParamDesc& d, float x, float semitones) noexcept
{
    const float v = paramToValue (d, x);
    float r = x;

    // Inverts the linear mapping. In a range of -24 to 24, position 0.5 is 0 st, and 12 st more
    // gives 36 / 48 = 0.75.
    if (d.unit == ParamUnit::Semitones)
        r = (v + semitones - d.minValue) / (d.maxValue - d.minValue);
    else if (d.exponential && d.minValue > 0.0f)
        r = std::log (std::pow (2.0f, semitones / 12.0f) * v / d.minValue) / std::log (d.maxValue / d.minValue);

    return clampUnit (r);
}

float paramCurvePosition (const ParamDesc& d, float x) noexcept
{
    x = clampUnit (x);
    if (d.steps > 0)
        x = quantiseToSteps (x, d.steps);
    return d.cubic ? x * x * x : x;
}

int fmRatioIndex (float x, float minRatio, float maxRatio) noexcept
{
    // Used when no entry from 0 to 22 reaches minRatio.
    int first = 23;
    for (int i = 0; i <= 22; ++i)
    {
        if (!(kFmRatios[(size_t) i] < minRatio))
        {
            first = i;
            break;
        }
    }

    int last = 0;
    for (int i = 23; i >= 0; --i)
    {
        if (!(kFmRatios[(size_t) i] > maxRatio))
        {
            last = i;
            break;
        }
    }

    const int span = last < first ? 0 : last - first;

    if (!(x > 0.0f))
        return first;

    // Spreads x over the entries inside the window. Limits 1 and 4 give indices 2 to 12, so x =
    // 0.5 lands on 2 + 5 = 7, the ratio 2.0.
    return first + roundHalfAway ((double) ((float) span * std::min (x, 1.0f)));
}

juce::String stepLengthText (float x)
{
    return kStepLengthTexts[(size_t) stepLengthIndex (x)];
}

juce::String stepCountText (float v)
{
    if (!(v > 0.0f))
        return "0";

    if (v < 1.0f)
    {
        int num = roundHalfEven ((double) (v * 8.0f));
        int den = 8;
        // Reduces the eighths: 0.5 gives 4/8, then 2/4, then 1/2. The test on den ends the loop
        // when num is 0.
        while (num % 2 == 0 && den > 1)
        {
            num /= 2;
            den /= 2;
        }
        return juce::String (num) + "/" + juce::String (den) + " step";
    }

    auto text = juce::String ((double) v, 3);
    // The test for a point protects whole numbers: "10.000" shrinks to "10" and keeps its last
    // zero.
    while (text.containsChar ('.') && (text.endsWithChar ('0') || text.endsWithChar ('.')))
        text = text.dropLastCharacters (1);

    return text + (nearlyEqual (v, 1.0f) ? " step" : " steps");
}

static juce::String decimals (float v, int places)
{
    return juce::String ((double) v, places);
}

juce::String paramValueText (const ParamDesc& d, float x)
{
    if (std::isnan (x))
        x = 0.0f; // a NaN reads as the bottom of the range, never "nan"

    if (d.infAtTop)
    {
        const float c = clampUnit (x);
        // With steps, INF begins where rounding reaches the last step: for 4 steps, 0.875 gives
        // 3.5, which rounds to 4.
        const bool atTop = d.steps > 0 ? roundHalfAway ((double) ((float) d.steps * c)) >= d.steps
                                       : c >= 0.99606299f;
        if (atTop)
            return "INF";
    }

    if (d.hidden)
        return "--";

    if (d.unit == ParamUnit::Decibel && x < 0.003937008f)
        return "OFF";

    if (d.unit == ParamUnit::StepLength)
        return stepLengthText (x);

    const float v = paramToValue (d, x);
    const auto nearest = [v]
    { return juce::String (roundHalfEven ((double) v)); };

    switch (d.unit)
    {
        case ParamUnit::Percent:
        {
            // One decimal appears only where rounding would hide a difference, such as 12.5 on a
            // stepped range.
            const bool fractional = (d.cubic && v < 10.0f)
                || (d.steps > 0 && !nearlyEqual (v, (float) std::round (v)));
            return (fractional ? decimals (v, 1) : nearest()) + " %";
        }
        case ParamUnit::Hertz:
            return (v < 100.0f ? decimals (v, 1) : nearest()) + " Hz";
        case ParamUnit::Time:
            if (v >= 1000.0f)
                return decimals (v / 1000.0f, 2) + " s";
            return (v < 100.0f ? decimals (v, 1) : nearest()) + " ms";
        case ParamUnit::Semitones:
            return decimals (v, 1) + " st";
        case ParamUnit::Integer:
            return nearest();
        case ParamUnit::FmRatio:
            // Uses the position x, since minValue and maxValue act here as the limits of the ratio
            // window.
            return decimals (kFmRatios[(size_t) fmRatioIndex (x, d.minValue, d.maxValue)], 2);
        case ParamUnit::StepCount:
            return stepCountText (v);
        case ParamUnit::Decibel:
        {
            // Small values become a plain 0, so that no "-0.0" is shown.
            const float shown = std::abs (v) < 0.05f ? 0.0f : v;
            return (v > 0.05f ? "+" : "") + decimals (shown, 1) + " dB";
        }
        case ParamUnit::TrackOrMain:
        case ParamUnit::TrackOrNext:
        {
            const int n = roundHalfEven ((double) v);
            if (n <= 0)
                return d.unit == ParamUnit::TrackOrMain ? "MAIN" : "NEXT";
            return kTrackSlotNames[(size_t) std::min (n, 16)];
        }
        case ParamUnit::Division:
        {
            const int n = roundHalfEven ((double) v);
            return n <= 1 ? juce::String ("FULL") : "1/" + juce::String (n);
        }
        case ParamUnit::StepLength:
        case ParamUnit::Number:
        default:
            return decimals (v, 2);
    }
}

} // namespace veldo
