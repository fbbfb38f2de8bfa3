#pragma once

#include "machines/Machine.h"
#include "machines/SampleData.h"
#include "machines/dsp/FilteredNoiseBurst.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The wavetable player of the SP family. */

namespace veldo
{

/** Descriptors of "rm_wave". */
MachineInfo rmWaveInfo();
/** Creates one "rm_wave" voice. */
std::unique_ptr<Machine> createRmWave();

/** "rm_wave" (SP-WAVE): plays the track's sample as a wavetable.

    The sample is cut into single-cycle frames of 2048 samples, each made into
    nine band-limited versions; the voice reads one period per cycle at the
    played pitch, from the version whose highest harmonic stays below 0.45 x the
    rate, with a pitch sweep, a decaying envelope, a frame position that can
    move with the envelope, and an optional noise click.

    Tables are built off the audio thread, once per sample, and shared through a
    process-wide cache by every voice that plays the same sample. */
class RmWave final : public Machine
{
public:
    /** Samples in one frame (one cycle). */
    static constexpr int kFrameLength = 2048;
    /** Most frames a sample is cut into. */
    static constexpr int kMaxFrames = 64;
    /** Band-limited versions per frame; level L keeps harmonics 0..1024 >> L. */
    static constexpr int kLevelCount = 9;

    /** The band-limited frames of one sample; immutable once built. */
    struct Tables
    {
        int frames = 1; ///< number of frames F, 1..64
        /** Level L holds F frames of 2048 samples, frame f at f x 2048. */
        std::array<std::vector<float>, kLevelCount> levels;
    };

    /** Builds new tables from a sample (null or too short: one sine cycle;
        2..2047 samples: the sample stretched to one cycle; longer: up to 64
        frames), each frame without its mean, all scaled so that the loudest
        frame peaks at 1. Allocates; never on the audio thread. */
    static std::shared_ptr<Tables> makeTables (const SampleData* sample);

    /** Constructs the voice with the tables of the default sine, silent and
        inactive. Allocates; never on the audio thread. */
    RmWave();

    /** Takes the tables of sample (empty: the default sine) from the
        process-wide cache, building them when no living tables of this very
        sample exist, and holds both. Service or message thread only, before
        the voice is prepared and published; takes the cache's mutex. */
    void sharedTables (std::shared_ptr<SampleData> sample);

    /** The tables the voice plays; never null. */
    const std::shared_ptr<Tables>& getTables() const noexcept { return tables; }
    /** The sample the tables were built from; may be empty. */
    const std::shared_ptr<SampleData>& getSample() const noexcept { return sample; }

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return rmWaveInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::shared_ptr<Tables> tables;
    std::shared_ptr<SampleData> sample;
    int frameCount = 1;
    std::array<float, 7> params {};
    double sampleRate = 48000.0;
    double phase = 0.0; ///< 0..1 through the cycle
    bool active = false;
    float level = 0.0f, bendLevel = 0.0f;
    float startFrequency = 110.0f, baseFrequency = 110.0f;
    float bendCoefficient = 0.0f, decayCoefficient = 0.0f;
    float velocity = 1.0f;
    float wavePosition = 0.0f, sweep = 0.0f, clickAmount = 0.0f;
    uint32_t triggerCounter = 0;
    FilteredNoiseBurst click;
};

} // namespace veldo
