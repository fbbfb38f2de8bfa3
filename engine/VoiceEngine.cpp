// The engine renders a block in three layers. renderBlock cuts it into pieces
// no longer than the prepared block size, so that no buffer sized in prepare is
// ever overrun (a host may hand over a longer block than it announced); each
// piece is cut again at retrig points, so that a repeated hit lands on its
// exact sample without per-sample checks; and each segment is one mixing pass:
// LFO settings and distribution, LFO fill, the input-machine feeds in
// dependency order, then every track into its output.
#include "VoiceEngine.h"

#include "machines/MachineCatalogue.h"

#include <algorithm>

namespace veldo
{

namespace
{
// An absent pair stays absent and a missing right channel stays null. Adding the offset to a null
// pointer would make it look like a real buffer to the tests further on.
StereoPair offsetPair (const StereoPair& pair, int offset) noexcept
{
    if (!pair.isPresent())
        return {};
    return { pair.left + offset, pair.right != nullptr ? pair.right + offset : nullptr };
}

float* offsetPointer (float* p, int offset) noexcept
{
    return p != nullptr ? p + offset : nullptr;
}
} // namespace

//==============================================================================
VoiceEngine::VoiceEngine()
{
    // Each track gets a pair for machine 0 at once, so none is without one before the first
    // machine change. The notes start at 36 for track 0 and rise by one per track.
    for (int t = 0; t < trackCount; ++t)
    {
        tracks[(size_t) t].setTrackIndex (t);
        tracks[(size_t) t].adoptPair (makeMachinePair (0));
        trackNotes[(size_t) t].store (36 + t);
    }
}

VoiceEngine::~VoiceEngine() = default;

void VoiceEngine::setTrackParamRefs (int track, const TrackParamRefs& refs) noexcept
{
    if (track >= 0 && track < trackCount)
        tracks[(size_t) track].setParamRefs (refs);
}

// Sizes the buffers for the largest piece that renderBlock() will pass on. The vectors are resized
// here, so it must not run while a block is being rendered.
void VoiceEngine::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    const size_t length = (size_t) std::max (newBlockSize, 1);

    for (int t = 0; t < trackCount; ++t)
    {
        auto& track = tracks[(size_t) t];
        track.prepare (newSampleRate, newBlockSize);
        // An LFO buffer rests at 1, which changes nothing as a factor, and a feed buffer rests at
        // silence.
        lfoBuffers[(size_t) t].assign (length, 1.0f);
        feedBuffers[(size_t) t].assign (length, 0.0f);
        track.setTrackIndex (t);
        // Each track gets its own seed, so their random LFOs do not run alike, yet a track gets
        // the same seed at each prepare: track 1 has 7919 + 128016109 = 128024028.
        track.seedLfoRandom ((uint32_t) t * 7919u + 128016109u);
    }
}

void VoiceEngine::resetAll()
{
    for (auto& track : tracks)
        track.reset();
}

void VoiceEngine::setTrackNote (int track, int note) noexcept
{
    // A bad track is ignored, while a bad note is clamped to the MIDI range: 130 is stored as 127.
    if (track >= 0 && track < trackCount)
        trackNotes[(size_t) track].store (std::clamp (note, 0, 127), std::memory_order_relaxed);
}

int VoiceEngine::getTrackNote (int track) const noexcept
{
    return track >= 0 && track < trackCount ? trackNotes[(size_t) track].load (std::memory_order_relaxed) : -1;
}

int VoiceEngine::trackForNote (int note) const noexcept
{
    // Several tracks may share a note; the lowest one is returned here, whereas noteOn() triggers
    // them all.
    for (int t = 0; t < trackCount; ++t)
        if (trackNotes[(size_t) t].load (std::memory_order_relaxed) == note)
            return t;
    return -1;
}

TrackVoice& VoiceEngine::getTrack (int track) noexcept
{
    // An index out of range gives the nearest existing track, so the reference is valid for any
    // argument.
    return tracks[(size_t) std::clamp (track, 0, trackCount - 1)];
}

const TrackVoice& VoiceEngine::getTrack (int track) const noexcept
{
    return tracks[(size_t) std::clamp (track, 0, trackCount - 1)];
}

//==============================================================================
// Machine changes

std::unique_ptr<MachinePair> VoiceEngine::makeMachinePair (int machineIndex)
{
    const auto& def = machineDef (machineIndex);
    auto pair = std::make_unique<MachinePair>();
    // A machine without a factory leaves both the loop and the voices empty, so users of a pair
    // must expect null voices, as setTrackPair() does.
    if (def.factory != nullptr)
        for (auto& voice : pair->voices)
            voice = def.factory();
    pair->machineIndex = machineIndex < 0 ? 0 : std::min (machineIndex, machineCount() - 1);
    return pair;
}

bool VoiceEngine::setTrackMachine (int track, int machineIndex)
{
    // Asked before the pair is built, so no voices are created for a track that would refuse them.
    if (track < 0 || track >= trackCount || !tracks[(size_t) track].canAcceptPair())
        return false;
    return setTrackPair (track, makeMachinePair (machineIndex));
}

// Takes ownership either way: a refused pair is destroyed on return, so the caller needs a new one
// to try again.
bool VoiceEngine::setTrackPair (int track, std::unique_ptr<MachinePair> pair)
{
    if (track < 0 || track >= trackCount || pair == nullptr)
        return false;
    auto& voice = tracks[(size_t) track];
    if (!voice.canAcceptPair())
        return false;

    if (configure)
        configure (track, *pair);

    // Without a sample rate, before the first prepare(), there is nothing to prepare the voices
    // with and they are published as they are.
    if (sampleRate > 0.0)
    {
        // An oversampled track runs its machines at four times the rate and with blocks four times
        // as long: 48000 Hz and 512 samples become 192000 Hz and 2048.
        const int f = voice.isOversampled() ? 4 : 1;
        for (auto& machine : pair->voices)
            if (machine != nullptr)
                machine->prepare (voice.getSampleRate() * f, std::max (voice.getBlockSize(), 1) * f);
    }

    // Publishing comes last, because from here on the pair belongs to the track and may be taken
    // over by adoptPendingPairs(); configuring or preparing it later would be too late.
    voice.publishPair (std::move (pair));
    return true;
}

void VoiceEngine::freeRetiredPairs() noexcept
{
    for (auto& track : tracks)
        track.freeRetired();
}

//==============================================================================
// Triggering

void VoiceEngine::adoptPendingPairs() noexcept
{
    for (auto& track : tracks)
        track.swapPendingPair();
}

void VoiceEngine::setTempo (double bpm) noexcept
{
    tempo = bpm;
    for (auto& track : tracks)
        track.setTempo (bpm);
}

void VoiceEngine::onTransportJump() noexcept
{
    for (auto& track : tracks)
        track.fadeSustainingVoices();
}

void VoiceEngine::applyChoke (int track) noexcept
{
    // Groups of 0 and below mean that the track chokes nothing. The track being triggered is left
    // out of the loop, so it never chokes itself.
    const int group = tracks[(size_t) track].getChokeGroup();
    if (group <= 0)
        return;
    for (int u = 0; u < trackCount; ++u)
        if (u != track && tracks[(size_t) u].getChokeGroup() == group)
            tracks[(size_t) u].choke();
}

void VoiceEngine::applyFollow (int track, float velocity) noexcept
{
    // The next track is told of the trigger, and the last track's follower is track 0.
    tracks[(size_t) ((track + 1) % trackCount)].followSourceTrigger (velocity);
}

void VoiceEngine::noteOn (int note, float velocity, const Pattern* pattern) noexcept
{
    for (int t = 0; t < trackCount; ++t)
    {
        // The loop goes on after a match, so all tracks on this note sound. If two of them share a
        // choke group, the later one chokes the earlier one within the same call.
        if (trackNotes[(size_t) t].load (std::memory_order_relaxed) != note)
            continue;
        applyChoke (t);
        tracks[(size_t) t].trigger (velocity, nullptr, 0, pattern != nullptr ? &pattern->tracks[(size_t) t] : nullptr);
        applyFollow (t, velocity);
    }
}

void VoiceEngine::triggerTrack (int track, float velocity, const Step* step, int slideSamples, const PatternTrack* overrides) noexcept
{
    if (track < 0 || track >= trackCount)
        return;
    // Choking comes before the trigger and following after it, the same order as in noteOn().
    applyChoke (track);
    tracks[(size_t) track].trigger (velocity, step, slideSamples, overrides);
    applyFollow (track, velocity);
}

void VoiceEngine::triggerTrackManual (int track, float velocity, float pitchOffset, const Pattern* pattern) noexcept
{
    if (track < 0 || track >= trackCount)
        return;
    auto& voice = tracks[(size_t) track];
    // The offset is set for this one trigger and put back to 0 straight after, so that later
    // sequencer steps do not inherit it.
    voice.setPitchOffset (pitchOffset);
    triggerTrack (track, velocity, nullptr, 0, pattern != nullptr ? &pattern->tracks[(size_t) track] : nullptr);
    voice.setPitchOffset (0.0f);
}

bool VoiceEngine::anyTrackActive() const noexcept
{
    return std::any_of (tracks.begin(), tracks.end(), [] (const TrackVoice& t)
        { return t.isActive(); });
}

//==============================================================================
// Rendering

void VoiceEngine::renderBlock (const RenderTargets& targets, float* delaySend, float* reverbSend, int numSamples, const TrackOutputs* trackOutputs) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Nothing is rendered before prepare() has given a usable rate and block size; the output
    // buffers are then left untouched.
    if (numSamples < 1 || blockSize < 1 || sampleRate <= 0.0)
        return;

    if (numSamples <= blockSize)
    {
        renderPiece (targets, delaySend, reverbSend, numSamples, trackOutputs);
        return;
    }

    // A longer block than prepared: the same as the host giving it in pieces.
    for (int done = 0; done < numSamples;)
    {
        // With 512 samples prepared, a block of 1200 is rendered as 512, 512 and 176.
        const int n = std::min (blockSize, numSamples - done);
        RenderTargets pieceTargets;
        for (int i = 0; i < RenderTargets::pairCount; ++i)
            pieceTargets.pairs[(size_t) i] = offsetPair (targets.pairs[(size_t) i], done);
        TrackOutputs pieceOutputs;
        if (trackOutputs != nullptr)
            for (int t = 0; t < trackCount; ++t)
                pieceOutputs[(size_t) t] = offsetPair ((*trackOutputs)[(size_t) t], done);

        renderPiece (pieceTargets, offsetPointer (delaySend, done), offsetPointer (reverbSend, done), n, trackOutputs != nullptr ? &pieceOutputs : nullptr);
        done += n;
    }
}

void VoiceEngine::renderPiece (const RenderTargets& targets, float* delaySend, float* reverbSend, int numSamples, const TrackOutputs* trackOutputs) noexcept
{
    // The length of a sixteenth note in samples: at 48000 Hz and 120 BPM a quarter lasts 24000
    // samples, so sps is 6000. It is 0 when there is no tempo.
    const double sps = sampleRate > 0.0 && tempo > 0.0 ? sampleRate * 60.0 / tempo * 0.25 : 0.0;
    for (auto& track : tracks)
        track.setupRetrig (sps);

    for (int offset = 0; offset < numSamples;)
    {
        int length = numSamples - offset;
        for (const auto& track : tracks)
            if (track.getRetrigsLeft() > 0)
                length = std::min (length, std::max (track.getRetrigCountdown(), 1));

        // Without a cut inside the piece the caller's buffers are passed on directly, which spares
        // building shifted copies of the pointers.
        if (offset == 0 && length == numSamples)
        {
            mixSegment (targets, delaySend, reverbSend, length, trackOutputs);
        }
        else
        {
            RenderTargets segmentTargets;
            for (int i = 0; i < RenderTargets::pairCount; ++i)
                segmentTargets.pairs[(size_t) i] = offsetPair (targets.pairs[(size_t) i], offset);
            TrackOutputs segmentOutputs;
            if (trackOutputs != nullptr)
                for (int t = 0; t < trackCount; ++t)
                    segmentOutputs[(size_t) t] = offsetPair ((*trackOutputs)[(size_t) t], offset);
            mixSegment (segmentTargets, offsetPointer (delaySend, offset), offsetPointer (reverbSend, offset), length, trackOutputs != nullptr ? &segmentOutputs : nullptr);
        }

        // Counted down only after the segment is mixed, so a retrig that falls due begins at the
        // first sample of the next one. The next turn then reads the new countdowns.
        for (auto& track : tracks)
            track.advanceRetrig (length);
        offset += length;
    }
}

void VoiceEngine::mixSegment (const RenderTargets& targets, float* delaySend, float* reverbSend, int numSamples, const TrackOutputs* trackOutputs) noexcept
{
    const int lfoLength = std::min (numSamples, (int) lfoBuffers[0].size());
    const int feedLength = std::min (numSamples, (int) feedBuffers[0].size());

    // LFO settings, then every track's received modulation is cleared.
    for (auto& track : tracks)
        track.updateLfoSettings();
    // Clearing has to be finished for all tracks before the distribution starts, because any track
    // may add to any other and the factors are multiplied up.
    for (auto& track : tracks)
        track.clearModulation();

    // LFO distribution: machine parameters and track parameters take the LFO's
    // block value as a factor; destination VOL takes its buffer per sample.
    for (int t = 0; t < trackCount; ++t)
    {
        const auto& source = tracks[(size_t) t];
        const int target = source.getLfoTargetTrack();
        // A negative target means all tracks; otherwise the range shrinks to the one target track.
        const int first = target < 0 ? 0 : target;
        const int last = target < 0 ? trackCount - 1 : target;
        for (int u = first; u <= last; ++u)
        {
            auto& receiver = tracks[(size_t) u];
            // An LFO has one destination at a time: a machine parameter comes first, then a track
            // parameter, and the amplitude is what remains.
            if (source.getLfoMachineDestination() >= 0)
                receiver.multiplyMachineFactor (source.getLfoMachineDestination(), source.getLfoBlockValue());
            else if (source.getLfoTrackDestination() >= 0)
                receiver.multiplyTrackFactor (source.getLfoTrackDestination(), source.getLfoBlockValue());
            else
                receiver.addAmplitudeSource (lfoBuffers[(size_t) t].data());
        }
    }

    // The buffers are filled after their addresses were handed out above. That works because they
    // are read only when the tracks render, so this loop must stay ahead of the first render().
    for (int t = 0; t < trackCount; ++t)
    {
        auto& track = tracks[(size_t) t];
        // force is false only when a track's LFO stays on that track and has no machine parameter
        // as its destination.
        const bool force = track.getLfoTargetTrack() != t || track.getLfoMachineDestination() >= 0;
        track.fillLfo (lfoBuffers[(size_t) t].data(), lfoLength, force);
    }

    // Input machines take the previous track's signal through its feed buffer.
    std::array<bool, trackCount> inputMachine {};
    std::array<bool, trackCount> feeds {};
    bool anyInput = false;
    for (int t = 0; t < trackCount; ++t)
    {
        inputMachine[(size_t) t] = tracks[(size_t) t].playsInputMachine();
        anyInput = anyInput || inputMachine[(size_t) t];
    }
    for (int t = 0; t < trackCount; ++t)
    {
        // A track feeds when the track after it is an input machine; the last track feeds track 0.
        feeds[(size_t) t] = inputMachine[(size_t) ((t + 1) % trackCount)];
        auto& track = tracks[(size_t) t];
        // Both pointers are set for each segment, to null as well, so that a track whose machine
        // or neighbour has changed does not keep an old buffer.
        track.setFeedBuffer (feeds[(size_t) t] ? feedBuffers[(size_t) t].data() : nullptr);
        track.setInputSource (inputMachine[(size_t) t] ? feedBuffers[(size_t) ((t + trackCount - 1) % trackCount)].data() : nullptr);
        // Cleared before anything renders, so that a track which has to go before its source reads
        // silence instead of the previous segment.
        if (feeds[(size_t) t])
            std::fill (feedBuffers[(size_t) t].begin(), feedBuffers[(size_t) t].begin() + feedLength, 0.0f);
    }

    const auto& main = targets.pairs[0];
    if (anyInput)
    {
        // Feeding tracks first, each after its own source when it is itself an
        // input machine; a ring of input machines is broken in track order.
        std::array<bool, trackCount> rendered {};
        // Repeated passes are needed because a source can have a higher index: track 0 may have to
        // wait for the last track. Each pass renders at least one more track unless a ring is
        // left, so trackCount passes are enough.
        for (int pass = 0; pass < trackCount; ++pass)
        {
            for (int t = 0; t < trackCount; ++t)
            {
                if (!feeds[(size_t) t] || rendered[(size_t) t])
                    continue;
                if (inputMachine[(size_t) t] && !rendered[(size_t) ((t + trackCount - 1) % trackCount)])
                    continue;
                // A feeding track gets the main pair whatever output it has chosen, and no sends.
                tracks[(size_t) t].render (main.left, main.right, nullptr, nullptr, feedLength);
                rendered[(size_t) t] = true;
            }
        }
        for (int t = 0; t < trackCount; ++t)
        {
            // Something is left here only when all tracks are input machines. Track 0 then goes
            // first with the cleared buffer as its input, and the others follow in order.
            if (feeds[(size_t) t] && !rendered[(size_t) t])
            {
                tracks[(size_t) t].render (main.left, main.right, nullptr, nullptr, feedLength);
                rendered[(size_t) t] = true;
            }
        }
    }

    for (int t = 0; t < trackCount; ++t)
        if (!feeds[(size_t) t])
            renderToOutput (t, targets, delaySend, reverbSend, numSamples, trackOutputs);
}

void VoiceEngine::renderToOutput (int track, const RenderTargets& targets, float* delaySend, float* reverbSend, int numSamples, const TrackOutputs* trackOutputs) noexcept
{
    auto& voice = tracks[(size_t) track];
    // The output index is used directly on pairs, so it has to lie within pairCount. An output
    // that is not connected falls back to the main pair.
    const int o = voice.getOutputIndex();
    const StereoPair& out = targets.pairs[(size_t) o].isPresent() ? targets.pairs[(size_t) o] : targets.pairs[0];

    const StereoPair* own = trackOutputs != nullptr ? &(*trackOutputs)[(size_t) track] : nullptr;
    // A track's own output is used only with both channels; otherwise the track is rendered
    // straight into the mix.
    if (own == nullptr || !own->isPresent() || own->right == nullptr)
    {
        voice.render (out.left, out.right, delaySend, reverbSend, numSamples);
        return;
    }

    // Several tracks render into the same mix pair, so render() adds to what is there. The own
    // buffers must therefore arrive silent, or their old content would be added to the mix below.
    voice.render (own->left, own->right, delaySend, reverbSend, numSamples);
    if (out.left != nullptr && out.right != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            out.left[i] += own->left[i];
            out.right[i] += own->right[i];
        }
    }
}

} // namespace veldo
