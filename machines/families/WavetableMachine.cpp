// The wavetable voice. Band-limiting is done once per sample, off the audio
// thread: each 2048-sample frame goes through a real FFT, and nine inverse
// transforms keep 1024, 512, ... 4 harmonics of it. Per output sample the
// voice picks the widest band whose top harmonic stays below 0.45 x the rate
// and reads it with linear interpolation within and between frames, so the
// audio thread does no transform and no transcendental function.
//
// The tables live in a process-wide cache keyed by the sample's address, with
// weak references to the sample and to its tables: tables are shared while
// any voice holds them, and a new sample that reuses a freed sample's address
// is recognised and gets tables of its own.

#include "WavetableMachine.h"

#include "machines/dsp/Decay.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/SnapToZero.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace veldo
{
namespace
{

constexpr float kStopLevel = 1.0e-4f;
constexpr int kFftOrder = 11; // 2048 points: one frame
constexpr int kTopHarmonic = RmWave::kFrameLength / 2;

constexpr int kPitch = 0, kBend = 1, kBendTime = 2, kDecay = 3, kWave = 4, kSweep = 5, kClick = 6;

/** One cache entry: who the tables were built from, and the tables. */
struct CacheEntry
{
    std::weak_ptr<SampleData> sample;
    std::weak_ptr<RmWave::Tables> tables;
};

/** The process-wide tables cache and its mutex, created on first use. The
    audio thread never touches either. */
struct TablesCache
{
    std::mutex mutex;
    std::map<const SampleData*, CacheEntry> entries;
};

TablesCache& tablesCache()
{
    static TablesCache cache;
    return cache;
}

/** The band-limited level to play at frequency f: the smallest L whose top
    harmonic 1024 >> L stays below limit, or 8 (harmonics 0..4) when none does. */
int bandLevelFor (float f, double limit) noexcept
{
    for (int l = 0; l < RmWave::kLevelCount - 1; ++l)
        if ((double) f * (double) (kTopHarmonic >> l) < limit)
            return l;
    return RmWave::kLevelCount - 1;
}

/** The frames to cut the sample into, as one contiguous source of F x 2048. */
std::vector<float> frameSource (const SampleData* sample, int& frames)
{
    constexpr int n = RmWave::kFrameLength;
    const size_t length = sample != nullptr ? sample->samples.size() : 0;
    std::vector<float> source;

    if (length >= (size_t) n)
    {
        frames = (int) std::min (length / (size_t) n, (size_t) RmWave::kMaxFrames);
        source.assign (sample->samples.begin(), sample->samples.begin() + (std::ptrdiff_t) frames * n);
        return source;
    }

    frames = 1;
    source.resize ((size_t) n);
    if (length >= 2)
    {
        // Stretched to one cycle; the last point interpolates toward the first
        // sample, closing the cycle.
        const float* s = sample->samples.data();
        for (int k = 0; k < n; ++k)
        {
            const double p = (double) k * (double) length / (double) n;
            const auto i = (size_t) p;
            const size_t j = (i + 1) % length;
            source[(size_t) k] = s[i] + (s[j] - s[i]) * (float) (p - (double) i);
        }
    }
    else
    {
        for (int k = 0; k < n; ++k)
            source[(size_t) k] = fastSin2Pi ((float) k / (float) n);
    }
    return source;
}

} // namespace

//==============================================================================
MachineInfo rmWaveInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.0f, ParamUnit::Semitones, 0.0f, 48.0f));
    addParam (info, makeParam ("bendtime", "Bend Time", "BTIME", 0.3f, ParamUnit::Time, 2.0f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 5.0f, 4000.0f, Curve::exponential));
    addParam (info, makeParam ("wave", "Wave", "WAVE", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    // Centred: the frame position moves either way as the envelope falls.
    addParam (info, makeParam ("sweep", "Sweep", "SWP", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("click", "Click", "CLICK", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createRmWave()
{
    return std::make_unique<RmWave>();
}

//==============================================================================
std::shared_ptr<RmWave::Tables> RmWave::makeTables (const SampleData* source)
{
    constexpr int n = kFrameLength;
    auto result = std::make_shared<Tables>();
    int frames = 1;
    auto frameData = frameSource (source, frames);
    result->frames = frames;

    // Each frame loses its mean (summed in double); then the loudest frame is
    // scaled to peak at 1.
    float peak = 0.0f;
    for (int f = 0; f < frames; ++f)
    {
        float* frame = frameData.data() + (size_t) f * n;
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
            sum += (double) frame[k];
        const auto mean = (float) (sum / n);
        for (int k = 0; k < n; ++k)
        {
            frame[k] -= mean;
            peak = std::max (peak, std::abs (frame[k]));
        }
    }
    if (peak > 0.0f)
        for (auto& s : frameData)
            s /= peak;

    for (auto& level : result->levels)
        level.assign ((size_t) frames * n, 0.0f);

    // One forward transform per frame; each level zeroes the bins above its
    // top harmonic in a copy of the spectrum and transforms back.
    juce::dsp::FFT fft (kFftOrder);
    std::vector<float> spectrum ((size_t) n * 2);
    std::vector<float> work ((size_t) n * 2);
    for (int f = 0; f < frames; ++f)
    {
        std::fill (spectrum.begin(), spectrum.end(), 0.0f);
        std::copy_n (frameData.data() + (size_t) f * n, n, spectrum.data());
        fft.performRealOnlyForwardTransform (spectrum.data(), true);

        for (int l = 0; l < kLevelCount; ++l)
        {
            work = spectrum;
            for (int bin = (kTopHarmonic >> l) + 1; bin <= kTopHarmonic; ++bin)
                work[(size_t) bin * 2] = work[(size_t) bin * 2 + 1] = 0.0f;
            fft.performRealOnlyInverseTransform (work.data());
            std::copy_n (work.data(), n, result->levels[(size_t) l].data() + (size_t) f * n);
        }
    }

    return result;
}

RmWave::RmWave()
{
    const auto info = rmWaveInfo();
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
    sharedTables ({});
}

void RmWave::sharedTables (std::shared_ptr<SampleData> newSample)
{
    auto& cache = tablesCache();
    std::shared_ptr<Tables> found;
    {
        const std::lock_guard<std::mutex> lock (cache.mutex);
        auto& entry = cache.entries[newSample.get()];

        // An address can be reused by a new sample after the old one was
        // freed: only tables of this very sample (or of no sample) are reused.
        found = entry.tables.lock();
        if (found != nullptr && newSample != nullptr && entry.sample.lock() != newSample)
            found = nullptr;

        if (found == nullptr)
        {
            found = makeTables (newSample.get());
            entry.sample = newSample;
            entry.tables = found;
        }
    }

    frameCount = found->frames;
    tables = std::move (found);
    sample = std::move (newSample);
}

void RmWave::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    click.prepare (newSampleRate);
    triggerCounter = 0;
    clearVoice();
}

void RmWave::reset()
{
    clearVoice();
}

void RmWave::clearVoice() noexcept
{
    active = false;
    phase = 0.0;
    level = bendLevel = 0.0f;
    click.clear();
}

void RmWave::trigger (float newVelocity)
{
    const auto info = rmWaveInfo();
    const auto value = [this, &info] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    baseFrequency = value (kPitch);
    startFrequency = baseFrequency * std::pow (2.0f, value (kBend) / 12.0f);
    bendCoefficient = timeConstantFactor (value (kBendTime) * 0.001f, sampleRate);
    decayCoefficient = decayFactor (value (kDecay), sampleRate);
    wavePosition = value (kWave) * 0.01f;
    sweep = value (kSweep) * 0.01f;
    clickAmount = value (kClick) * 0.01f;

    phase = 0.0;
    level = bendLevel = 1.0f;
    velocity = clampUnit (newVelocity);

    if (clickAmount > 0.0f)
    {
        click.trigger (3.0f, triggerCounter * 7919u + 1515069167u);
        ++triggerCounter;
    }
    active = true;
}

void RmWave::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr && tables != nullptr);

    // A voice without a usable rate would step its phase by an infinite or
    // undefined amount and read outside its tables.
    if (!(sampleRate > 0.0 && std::isfinite (sampleRate)))
    {
        clearVoice();
        return;
    }

    constexpr int n = kFrameLength;
    const double rate = sampleRate;
    const double nyquistLimit = rate * 0.45;
    const float sweepSpan = startFrequency - baseFrequency;
    const int lastFrame = frameCount - 1;
    const float gain = velocity * 0.55f;
    const bool withClick = clickAmount > 0.0f;
    const float clickGain = clickAmount * 0.6f;

    double ph = phase;
    float lvl = level, bend = bendLevel;

    for (int i = 0; i < numSamples; ++i)
    {
        const float f = baseFrequency + sweepSpan * bend;
        bend *= bendCoefficient;

        const float* table = tables->levels[(size_t) bandLevelFor (f, nyquistLimit)].data();

        // The frame position follows the envelope before this sample's step.
        const float w = std::clamp (wavePosition + sweep * (1.0f - lvl), 0.0f, 1.0f);
        const float p = (float) lastFrame * w;
        const int k = std::min ((int) p, lastFrame);
        const int k2 = std::min (k + 1, lastFrame);

        const double x = ph * n;
        const int a = (int) x;
        const int b = a + 1 == n ? 0 : a + 1;
        const auto frac = (float) (x - (double) a);
        const float* frameK = table + (size_t) k * n;
        const float* frameK2 = table + (size_t) k2 * n;
        const float valueK = frameK[a] + (frameK[b] - frameK[a]) * frac;
        const float valueK2 = frameK2[a] + (frameK2[b] - frameK2[a]) * frac;
        const float v = valueK + (valueK2 - valueK) * (p - (float) k);

        // A sweep above the rate loses whole cycles, keeping the phase in 0..1.
        ph += (double) f / rate;
        if (ph >= 1.0)
            ph -= std::floor (ph);

        lvl *= decayCoefficient;
        float y = v * lvl;
        if (withClick && click.level > 0.0f)
            y += clickGain * click.next();
        buffer[i] += gain * y;

        if (lvl < kStopLevel)
        {
            clearVoice();
            return;
        }
    }

    snapToZero (bend);
    click.snapToZero();
    phase = ph;
    level = lvl;
    bendLevel = bend;
}

} // namespace veldo
