#pragma once

#include "machines/Machine.h"
#include "machines/SampleData.h"

#include <array>
#include <memory>

/** The sample players of the SP family. */

namespace veldo
{

/** Number of samples in the project's sample bank (slots 1..48). */
static constexpr int kBankSampleCount = 48;

/** The bank samples as handed to a bank player; each may be empty. */
using BankSamples = std::array<std::shared_ptr<SampleData>, kBankSampleCount>;

/** Descriptors of the sample players (eight). loop selects the looping player's
    longer decay and hold and its linear 128-step region; bank replaces the bit
    reduction with the bank slot 1..48. */
MachineInfo makeSamplerInfo (bool loop, bool bank);

/** Descriptors of "rm_play". */
MachineInfo rmPlayInfo();
/** Creates one "rm_play" voice. */
std::unique_ptr<Machine> createRmPlay();

/** Descriptors of "rm_loop". */
MachineInfo rmLoopInfo();
/** Creates one "rm_loop" voice. */
std::unique_ptr<Machine> createRmLoop();

/** Descriptors of "rm_bank". */
MachineInfo rmBankInfo();
/** Creates one "rm_bank" voice. */
std::unique_ptr<Machine> createRmBank();

/** The sample player voice behind "rm_play", "rm_loop" and "rm_bank".

    It plays a region of a shared, immutable sample at a pitch ratio (optionally
    quantised to the track's scale), with a hold in steps, an exponential decay,
    an optional bit reduction and a count of retriggers spaced in steps. The
    loop flag makes the region repeat; the bank flag picks the sample of each
    hit from the 48 bank samples by the "slot" parameter. Without a sample a
    hit answers with an 80 ms sine blip at 440 Hz times the pitch ratio.

    The samples are handed over by setTrackSample and setBankSamples on the
    service or message thread, before the voice is prepared and published; on
    the audio thread the voice only reads them. The voice holds its own shared
    references, so the data lives as long as the voice. */
class RmBase : public Machine
{
public:
    RmBase (bool loopFlag, bool bankFlag) noexcept;

    /** Gives the voice the track's sample (may be empty) and makes it the sample
        in play. Silences the voice. Service or message thread only, before the
        voice is published. */
    void setTrackSample (std::shared_ptr<SampleData> sample) noexcept;

    /** Gives the voice the 48 bank samples (each may be empty); the bank player
        picks one per hit. Silences the voice. Service or message thread only,
        before the voice is published. */
    void setBankSamples (const BankSamples& samples) noexcept;

    /** The track's sample the voice holds; may be empty. */
    const std::shared_ptr<SampleData>& getTrackSample() const noexcept { return trackSample; }

    /** True for "rm_loop": the region repeats. */
    bool isLoop() const noexcept { return loop; }
    /** True for "rm_bank": the sample is picked from the bank per hit. */
    bool isBank() const noexcept { return bank; }

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return info; }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

    /** Stores the tempo used for hold and retrigger times when bpm > 0. */
    void setTempo (double bpm) override;
    /** Stores the track's scale and key for the pitch quantiser. */
    void setScale (int newScale, int newKey) override;
    /** True while retriggering for ever, or while a loop plays without decay. */
    bool isSustaining() const override;
    /** The play head as a fraction 0..1 of the sample in play, or -1 (inactive,
        no sample or a sample of fewer than two samples). */
    float playPosition() const override;

private:
    void restart() noexcept;
    void clearVoice() noexcept;
    void renderSample (const SampleData& sample, float* buffer, int numSamples) noexcept;
    void renderBlip (float* buffer, int numSamples) noexcept;

    const bool loop;
    const bool bank;
    std::shared_ptr<SampleData> trackSample;
    BankSamples bankSamples;
    int scale = 0, key = 0;
    const SampleData* currentSample = nullptr; ///< not owning; held by the fields above

    std::array<float, 8> params {};
    const MachineInfo info;
    double sampleRate = 48000.0;
    bool active = false;
    float velocity = 1.0f;
    float level = 0.0f;
    float decayCoefficient = 0.0f;
    float rateRatio = 1.0f;
    float crushLevels = 0.0f; ///< quantisation levels per unit amplitude; 0 is off
    int bits = 16;
    int holdCounter = 0, holdSamples = 0;
    int retrigsLeft = 0, retrigInterval = 0, retrigProgress = 0;
    double tempo = 120.0;
    bool infiniteDecay = false, infiniteRetrig = false;
    double position = 0.0; ///< play head in source samples
    double startFraction = 0.0, endFraction = 1.0;
    float blipPhase = 0.0f, blipCoefficient = 0.0f;
    int blipSamplesLeft = 0;
};

/** "rm_play" (SP-PLAY): plays the track's sample once. */
class RmPlay final : public RmBase
{
public:
    RmPlay() noexcept : RmBase (false, false) { }
};

/** "rm_loop" (SP-LOOP): loops a region of the track's sample. */
class RmLoop final : public RmBase
{
public:
    RmLoop() noexcept : RmBase (true, false) { }
};

/** "rm_bank" (SP-BANK): plays the bank sample chosen by "slot" at each hit. */
class RmBank final : public RmBase
{
public:
    RmBank() noexcept : RmBase (false, true) { }
};

} // namespace veldo
