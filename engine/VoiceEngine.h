#pragma once

#include "engine/RenderTargets.h"
#include "engine/TrackVoice.h"
#include "machines/MachinePair.h"
#include "model/Pattern.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace veldo
{

/** The sixteen track voices of the instrument, mixed into the main output,
    eight auxiliary outputs and two effect sends.

    The engine owns no thread. Threads, by operation:
    - message thread: construction, setTrackParamRefs, setConfigureCallback,
      prepare, resetAll, setTrackNote; and setTrackMachine / freeRetiredPairs
      while the processor's service thread does not run;
    - service thread: makeMachinePair, setTrackMachine, setTrackPair,
      freeRetiredPairs (machines are built, configured, prepared and freed
      only here, never on the audio thread);
    - audio thread: adoptPendingPairs, setTempo, onTransportJump, noteOn,
      triggerTrack, triggerTrackManual, renderBlock, anyTrackActive,
      trackForNote.
    Nothing in the engine takes a lock; the pair slots, track notes and
    parameter values cross threads as atomics only. */
class VoiceEngine
{
public:
    static constexpr int trackCount = 16;

    /** Hands a freshly built pair its samples and tables before it is
        prepared. Runs on the thread that calls setTrackMachine (never the
        audio thread) and may take the processor's sample lock. */
    using ConfigureCallback = std::function<void (int track, MachinePair& pair)>;

    /** Builds the 16 tracks, each with a pair of catalogue machine 0 and note 36 + track. */
    VoiceEngine();
    ~VoiceEngine();

    VoiceEngine (const VoiceEngine&) = delete;
    VoiceEngine& operator= (const VoiceEngine&) = delete;

    //==============================================================================
    // Set-up, message thread.

    /** Installs the callback that configures every new pair. Set before the
        service thread starts. */
    void setConfigureCallback (ConfigureCallback callback) { configure = std::move (callback); }

    /** Installs a track's parameter references (out of range: ignored). */
    void setTrackParamRefs (int track, const TrackParamRefs& refs) noexcept;

    /** Prepares every track for blocks of up to blockSize samples at
        sampleRate. Longer blocks given to renderBlock later are rendered in
        pieces of at most blockSize. The audio must be stopped. */
    void prepare (double sampleRate, int blockSize);

    /** Resets every track voice. The audio must be stopped. */
    void resetAll();

    /** Stores the MIDI note of a track, clamped to 0..127 (track out of range: ignored). */
    void setTrackNote (int track, int note) noexcept;
    /** The MIDI note of a track (-1 for a track out of range). Any thread. */
    int getTrackNote (int track) const noexcept;
    /** The first track whose note is note, or -1. Any thread. */
    int trackForNote (int note) const noexcept;

    /** The oversampling delay of the tracks in host-rate samples (that of
        track 0; all tracks measure the same). Valid after prepare. */
    int getLatencySamples() const noexcept { return tracks[0].getLatencySamples(); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** A track voice (0..15, clamped), for the processor's observers and the
        operations the Parts name on TrackVoice. */
    TrackVoice& getTrack (int track) noexcept;
    const TrackVoice& getTrack (int track) const noexcept;

    //==============================================================================
    // Machine changes, service thread (or the message thread in its place).

    /** A new pair of two voices of catalogue machine machineIndex (clamped). */
    static std::unique_ptr<MachinePair> makeMachinePair (int machineIndex);

    /** Builds a pair of machineIndex for track, configures and prepares it and
        publishes it for the audio thread. Returns false, building nothing,
        while the track still holds a pending, retired or fading pair; the
        caller keeps its request and tries again on its next pass. */
    bool setTrackMachine (int track, int machineIndex);

    /** As setTrackMachine with a pair built by the caller: configures,
        prepares and publishes it. Returns false (and frees the pair on this
        thread) when the track cannot accept a pair. */
    bool setTrackPair (int track, std::unique_ptr<MachinePair> pair);

    /** Frees every pair the audio thread has handed back. */
    void freeRetiredPairs() noexcept;

    //==============================================================================
    // Audio thread.

    /** At the start of each block: every track adopts its pending pair. */
    void adoptPendingPairs() noexcept;

    /** Tempo in BPM, for retrig intervals and the machines' tempo. */
    void setTempo (double bpm) noexcept;
    double getTempo() const noexcept { return tempo; }

    /** Transport stopped: cancels retrigs and fades out sustaining voices. */
    void onTransportJump() noexcept;

    /** A MIDI note: triggers every track whose note it is, in track order,
        with its choke and follow rules and the pattern's overrides of that
        track (pattern may be null). */
    void noteOn (int note, float velocity, const Pattern* pattern) noexcept;

    /** Triggers one track (0..15, otherwise ignored): choke rule, the hit with
        its step (or null), slide length in samples and the pattern track whose
        overrides apply (or null), then the follow rule. */
    void triggerTrack (int track, float velocity, const Step* step, int slideSamples, const PatternTrack* overrides) noexcept;

    /** A played note transposed by pitchOffset semitones (keyboard modes),
        with the pattern's overrides of the track (pattern may be null). */
    void triggerTrackManual (int track, float velocity, float pitchOffset, const Pattern* pattern) noexcept;

    /** ADDS numSamples of all tracks into targets and the two sends (either
        may be null). trackOutputs, when given, holds per-track pairs (absent
        pairs allowed), handed over cleared: a track with a pair renders into
        it and the pair is added into its output. Blocks longer than the
        prepared block size are rendered in pieces; an unprepared engine
        renders nothing. */
    void renderBlock (const RenderTargets& targets, float* delaySend, float* reverbSend, int numSamples, const TrackOutputs* trackOutputs = nullptr) noexcept;

    /** True while any track sounds (voices, tail or a fading pair). */
    bool anyTrackActive() const noexcept;

private:
    void renderPiece (const RenderTargets& targets, float* delaySend, float* reverbSend, int numSamples, const TrackOutputs* trackOutputs) noexcept;
    void mixSegment (const RenderTargets& targets, float* delaySend, float* reverbSend, int numSamples, const TrackOutputs* trackOutputs) noexcept;
    void renderToOutput (int track, const RenderTargets& targets, float* delaySend, float* reverbSend, int numSamples, const TrackOutputs* trackOutputs) noexcept;
    void applyChoke (int track) noexcept;
    void applyFollow (int track, float velocity) noexcept;

    ConfigureCallback configure; // message thread; read by the service side
    std::array<std::vector<float>, trackCount> lfoBuffers; // audio thread only after prepare
    std::array<std::vector<float>, trackCount> feedBuffers; // audio thread only after prepare
    std::array<TrackVoice, trackCount> tracks;
    std::array<std::atomic<int>, trackCount> trackNotes;
    double sampleRate = 0.0;
    double tempo = 120.0; // audio thread only
    int blockSize = 0;
};

} // namespace veldo
