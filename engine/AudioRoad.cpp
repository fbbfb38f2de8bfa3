// The audio road: one block from the input capture to the take recorders.
//
// Rendering is split at every sequencer event and every incoming MIDI event,
// so that each hit lands on its own sample: renderUpTo brings all tracks up to
// a sample, then the hit is fired, and the next run starts there. Everything
// here runs on the audio thread: it reads atomics and the buffers sized by
// prepare, takes no lock, and neither allocates nor frees.

#include "engine/AudioRoad.h"

#include "engine/VeldoAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veldo
{
namespace
{

// An absent pair must stay absent: adding an offset to its null pointers would make it look
// present to the engine.
StereoPair offsetPair (const StereoPair& pair, int offset) noexcept
{
    if (!pair.isPresent())
        return {};
    return { pair.left + offset, pair.right + offset };
}

/** The host's position samples later, at tempo bpm (the position's own when
    it has one). */
void advancePosition (juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int samples, double sampleRate) noexcept
{
    if (!position.hasValue() || samples <= 0 || !(sampleRate > 0.0))
        return;

    const double seconds = (double) samples / sampleRate;
    if (const auto time = position->getTimeInSamples())
        position->setTimeInSamples (*time + samples);
    if (const auto time = position->getTimeInSeconds())
        position->setTimeInSeconds (*time + seconds);
    // Beats can advance only with a known tempo; without one the beat position stays as it was.
    // Example: 512 samples at 48 kHz are 0.01067 s, which at 120 BPM is 0.0213 quarter notes.
    if (const auto ppq = position->getPpqPosition())
    {
        const auto bpm = position->getBpm();
        if (bpm.hasValue() && *bpm > 0.0)
            position->setPpqPosition (*ppq + seconds * *bpm / 60.0);
    }
}

} // namespace

//==============================================================================
void AudioRoad::prepare (double sampleRate, int workLength, float gainDb)
{
    // All work buffers share this length, and processBlock takes the size of sendA as its longest
    // piece. A buffer sized differently here would break that bound.
    const auto n = (size_t) std::max (workLength, 1);
    spareRight.assign (n, 0.0f);
    inputLeft.assign (n, 0.0f);
    inputRight.assign (n, 0.0f);
    sendA.assign (n, 0.0f);
    sendB.assign (n, 0.0f);

    // Starting from the present stop count keeps stops made before prepare from counting as a
    // transport jump in the first piece.
    lastRunning = false;
    lastStopCount = p.transportStopCount.load();

    for (int t = 0; t < trackCount; ++t)
    {
        captureLeft[(size_t) t].assign (n, 0.0f);
        captureRight[(size_t) t].assign (n, 0.0f);
    }
    captureMask = 0;

    // Gain changes glide over 20 ms, 960 samples at 48 kHz. Current and target value are set
    // together below, so playback starts at the set gain without a fade.
    masterGainRamp.reset ((int) std::floor (0.02 * sampleRate));
    limiterEnvelope = 0.0f;
    // Factor per sample by which the envelope decays to 1/e in 80 ms: at 48 kHz that is 3840
    // samples and a factor of about 0.99974.
    limiterRelease = (float) std::exp (-1.0 / (0.08 * sampleRate));
    masterGainRamp.setCurrentAndTargetValue (gainDb <= VeldoAudioProcessor::masterGainFloorDb ? 0.0f : std::pow (10.0f, gainDb * 0.05f));
}

// Drops the limiter's memory and ends a gain glide at its target. Buffers and the remembered
// transport state stay as they are.
void AudioRoad::reset() noexcept
{
    limiterEnvelope = 0.0f;
    masterGainRamp.setCurrentAndTargetValue (masterGainRamp.getTargetValue());
}

void AudioRoad::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    // Zero until prepare has run, which the check below turns into silence; it also keeps the
    // loop's step above zero.
    const int pieceLength = (int) sendA.size();

    // Nothing to render into, or not prepared: the block stays silent.
    if (numSamples < 1 || buffer.getNumChannels() < 1 || pieceLength < 1)
    {
        captureInput (buffer, numSamples);
        buffer.clear();
        return;
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition;
    if (auto* host = p.getPlayHead())
        hostPosition = host->getPosition();

    // A block longer than the work buffers (which prepareToPlay sized) is
    // rendered in pieces of their length, each one a block of its own whose
    // host position lies that much later.
    for (int offset = 0; offset < numSamples; offset += pieceLength)
    {
        // With work buffers of 512, a block of 1200 samples is rendered as 512, 512 and 176.
        const int length = std::min (pieceLength, numSamples - offset);
        // This buffer refers to the host's channels at the offset, so rendering into the piece
        // writes straight into the host's block.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, length);
        renderPiece (piece, midi, offset, offset + length >= numSamples, hostPosition);
        advancePosition (hostPosition, length, p.currentSampleRate.load (std::memory_order_relaxed));
    }
}

// Renders one piece in a fixed order: input copy, clearing, machine adoption, keyboard and pad
// hits at sample 0, the sequencer's event list, then events and MIDI interleaved with rendering,
// and last the master stage and take recorders. The host position is passed by reference and
// copied, since a Link position may replace it for this piece.
void AudioRoad::renderPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int offset, bool lastPiece, const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostPosition) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // Input and output share the host's channels, so the input must be copied out before the clear
    // wipes it.
    captureInput (buffer, numSamples);
    buffer.clear();

    setUpRenderTargets (buffer, numSamples);

    // Adoption comes before the first hit, so that hits of this piece already sound on the new
    // machines. The tempo set here is the one left by the previous piece; it is set again once the
    // sequencer has processed this one.
    p.voiceEngine.adoptPendingPairs();
    p.voiceEngine.setTempo (p.sequencer.getTempo());

    // An adopted pair leaves the old one to free; a request not yet built
    // waits for the service thread.
    if (p.serviceWorkPending())
        p.postServiceWork();

    // One bit per track that holds the recorder machine. It stays 0 while the take buffers are not
    // allocated, which makes checkTakeRequests return at once.
    recorderTracks = 0;
    if (p.takeBuffersAllocated.load (std::memory_order_acquire) && p.recorderMachineIndex >= 0)
        for (int t = 0; t < trackCount; ++t)
            if (p.voiceEngine.getTrack (t).getMachineIndex() == p.recorderMachineIndex)
                recorderTracks |= 1u << t;

    // One bit per track that a running take listens to. Sources below 0 record the main mix and
    // need no capture. The buffers are zeroed because the piece is rendered into them in several
    // runs.
    captureMask = 0;
    for (const auto& recorder : p.takeRecorders)
        if (recorder.state.load (std::memory_order_acquire) == TakeRecorder::recording && recorder.source >= 0)
            captureMask |= 1u << recorder.source;
    for (int t = 0; t < trackCount; ++t)
        if ((captureMask >> t) & 1u)
        {
            std::fill_n (captureLeft[(size_t) t].data(), numSamples, 0.0f);
            std::fill_n (captureRight[(size_t) t].data(), numSamples, 0.0f);
        }

    // The exchange reads and clears in one step, so each press plays once: a press that arrives
    // afterwards waits for the next piece instead of being lost.
    const uint32_t padPlay = p.padPlayMask.exchange (0);
    const uint32_t padPreview = p.padPreviewMask.exchange (0);

    // These hits fire before the sequencer processes the piece, so their check for a running
    // sequencer sees the state left by the previous one.
    playKeyboardNotes();
    playPadPresses (padPlay, padPreview);

    for (int t = 0; t < trackCount; ++t)
        p.ledStep[(size_t) t].store (p.trackStepPosition (t), std::memory_order_relaxed);

    auto position = hostPosition;
    if (auto* link = p.linkPlayHeadForBlock (numSamples))
        position = link->getPosition();

    eventCount = p.sequencer.processBlock (position, numSamples, readRaw (p.seqOnRaw, 0.0f) > 0.5f, (double) readRaw (p.seqBpmRaw, 120.0f), (double) readRaw (p.seqSwingRaw, 50.0f));
    p.voiceEngine.setTempo (p.sequencer.getTempo());

    const bool running = p.sequencer.isRunning();
    // The counter catches a stop that the running flag misses: if playback was stopped and
    // restarted between two pieces, both see it running, but the count differs.
    const int stopCount = p.transportStopCount.load();
    if ((lastRunning && !running) || stopCount != lastStopCount)
        p.voiceEngine.onTransportJump();
    lastRunning = running;
    lastStopCount = stopCount;

    // Incoming MIDI and p.sequencer events in sample order; a p.sequencer event at
    // the same sample as a MIDI event fires first.
    // This piece's messages: those from its start (all before it, in the
    // first) to its end (all after it, in the last).
    renderPosition = 0;
    eventIndex = 0;
    for (auto it = offset > 0 ? midi.findNextSamplePosition (offset) : midi.cbegin(); it != midi.cend(); ++it)
    {
        const auto message = *it;
        if (!lastPiece && message.samplePosition >= offset + numSamples)
            break;
        // Positions are relative to the piece: with offset 512, a message at 700 lands on sample
        // 188. One that lies before audio already rendered takes effect at renderPosition, and one
        // beyond the end at numSamples.
        const int at = message.samplePosition - offset;
        const int q = at < renderPosition ? renderPosition : std::min (at, numSamples);
        fireEventsUpTo (q);
        renderUpTo (q);

        if (message.numBytes > 3)
            continue; // system exclusive
        routeMidiMessage (message.data, message.numBytes, q);
    }
    fireEventsUpTo (numSamples);
    renderUpTo (numSamples);

    // The recorders run last, so a take of the main mix holds the effects, gain and limiter, while
    // a take of a single track gets the capture made by the voice engine, ahead of these stages.
    runMasterEffects (numSamples);
    applyMasterGainAndLimiter (numSamples);
    runTakeRecorders (numSamples);
}

void AudioRoad::captureInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Only the block's stretch is ever read, so only that is cleared.
    const int m = std::min (numSamples, (int) inputLeft.size());
    if (m < 1)
        return;
    std::fill_n (inputLeft.data(), m, 0.0f);
    std::fill_n (inputRight.data(), m, 0.0f);

    const auto* input = p.getBus (true, 0);
    if (input == nullptr || !input->isEnabled())
        return;

    const int channels = input->getNumberOfChannels();
    const int first = p.getChannelIndexInProcessBlockBuffer (true, 0, 0);
    if (channels < 1 || first < 0 || first >= buffer.getNumChannels())
        return;

    // A mono input is copied to both sides.
    const int second = channels > 1 && first + 1 < buffer.getNumChannels() ? first + 1 : first;
    std::copy_n (buffer.getReadPointer (first), m, inputLeft.data());
    std::copy_n (buffer.getReadPointer (second), m, inputRight.data());
}

void AudioRoad::setUpRenderTargets (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Every pair starts absent and is filled in only if its bus is enabled, stereo and within the
    // buffer's channels.
    blockTargets = {};
    blockLength = numSamples;

    const int numChannels = buffer.getNumChannels();
    const auto* main = p.getBus (false, 0);
    const bool mainStereo = main != nullptr && main->getNumberOfChannels() >= 2 && numChannels >= 2;
    mainIsMono = !mainStereo;

    auto& mainPair = blockTargets.pairs[0];
    mainPair.left = buffer.getWritePointer (0);
    if (mainStereo)
    {
        mainPair.right = buffer.getWritePointer (1);
    }
    else
    {
        // The engine still gets a stereo pair on a mono output: the right side goes to a spare
        // buffer that the host does not hear. The master stage processes it too, so it still
        // counts in the limiter's peak.
        mainPair.right = spareRight.data();
        std::fill_n (spareRight.data(), numSamples, 0.0f);
    }

    for (int k = 1; k < RenderTargets::pairCount; ++k)
    {
        const auto* bus = p.getBus (false, k);
        if (bus == nullptr || !bus->isEnabled() || bus->getNumberOfChannels() < 2)
            continue;
        const int first = p.getChannelIndexInProcessBlockBuffer (false, k, 0);
        if (first < 0 || first + 1 >= numChannels)
            continue;
        blockTargets.pairs[(size_t) k] = { buffer.getWritePointer (first), buffer.getWritePointer (first + 1) };
    }

    // Cleared once per piece, not per run: the runs of renderUpTo fill successive stretches, and
    // runMasterEffects then reads the whole length.
    std::fill_n (sendA.data(), numSamples, 0.0f);
    std::fill_n (sendB.data(), numSamples, 0.0f);
}

void AudioRoad::playKeyboardNotes() noexcept
{
    // Plays each waiting note on the selected track. Note 60 is the untransposed pitch, so 72
    // plays 12 semitones up; velocity 127 gives 1.0.
    p.mailboxes.takeKeyboardNotes ([this] (int note, int velocity)
        {
        const int track = std::clamp (p.selectedTrack.load (std::memory_order_relaxed), 0, trackCount - 1);

        p.voiceEngine.triggerTrackManual (track, (float) velocity / 127.0f, (float) (note - 60), p.overridePattern());
        // Asked right after the trigger, so that a take begun by this hit starts at the hit's own
        // sample.
        checkTakeRequests (0);

        if (p.recordArmed.load (std::memory_order_relaxed) && p.sequencer.isRunning())
        {
            postPitchFromNote (track, (float) (note - 60));
            postRecordedHit (track, true);
        } });
}

// Bit t of each mask stands for track t. If both bits are set, the play press wins and the preview
// is skipped. Pads hit at a fixed velocity of 100 / 127, about 0.79.
void AudioRoad::playPadPresses (uint32_t play, uint32_t preview) noexcept
{
    if ((play | preview) == 0)
        return;

    const auto* pattern = p.overridePattern();
    for (int t = 0; t < trackCount; ++t)
    {
        const auto* overrides = pattern != nullptr ? &pattern->tracks[(size_t) t] : nullptr;

        if ((play >> t) & 1u)
        {
            p.voiceEngine.triggerTrack (t, 100.0f / 127.0f, nullptr, 0, overrides);
            checkTakeRequests (0);
            if (p.recordArmed.load (std::memory_order_relaxed) && p.sequencer.isRunning())
                postRecordedHit (t, false);
        }
        else if ((preview >> t) & 1u)
        {
            // A preview only listens: a take it would start is dropped and
            // nothing is recorded into the pattern.
            p.voiceEngine.triggerTrack (t, 100.0f / 127.0f, nullptr, 0, overrides);
            checkTakeRequests (0, true);
        }
    }
}

// Renders all tracks from renderPosition up to the given sample and moves the position there. It
// only goes forward, so a repeated or earlier sample does nothing. With hits at 100 and 300 in a
// piece of 512, the runs are 0 to 100, 100 to 300 and 300 to 512.
void AudioRoad::renderUpTo (int sample) noexcept
{
    const int target = sample < renderPosition ? renderPosition : std::min (sample, blockLength);
    if (target <= renderPosition)
        return;

    const int from = renderPosition;
    RenderTargets targets;
    for (int k = 0; k < RenderTargets::pairCount; ++k)
        targets.pairs[(size_t) k] = offsetPair (blockTargets.pairs[(size_t) k], from);

    // Stays null while no track is captured. Otherwise only the tracks in captureMask get a
    // buffer, offset like the targets so that captures line up with the mix.
    const TrackOutputs* captures = nullptr;
    if (captureMask != 0)
    {
        for (int t = 0; t < trackCount; ++t)
            blockCaptures[(size_t) t] = ((captureMask >> t) & 1u) ? StereoPair { captureLeft[(size_t) t].data() + from, captureRight[(size_t) t].data() + from }
                                                                  : StereoPair {};
        captures = &blockCaptures;
    }

    p.voiceEngine.renderBlock (targets, sendA.data() + from, sendB.data() + from, target - from, captures);
    renderPosition = target;
}

// Fires the sequencer events up to and including the given sample, each after rendering up to its
// offset. eventIndex carries on between calls within a piece, so no event fires twice; this relies
// on the list being sorted by offset.
void AudioRoad::fireEventsUpTo (int sample) noexcept
{
    const auto* events = p.sequencer.events();
    const bool extended = p.extendedMode.load (std::memory_order_relaxed);

    while (eventIndex < eventCount && events[eventIndex].sampleOffset <= sample)
    {
        const auto& e = events[eventIndex];
        renderUpTo (e.sampleOffset);
        // Outside extended mode only track and velocity reach the engine; step data, slide and
        // overrides are left out.
        if (extended)
            p.voiceEngine.triggerTrack (e.track, e.velocity, e.step, e.slideSamples, e.overrides);
        else
            p.voiceEngine.triggerTrack (e.track, e.velocity, nullptr, 0, nullptr);
        checkTakeRequests (e.sampleOffset);
        ++eventIndex;
    }
}

void AudioRoad::checkTakeRequests (int startOffset, bool dropRequests) noexcept
{
    if (recorderTracks == 0)
        return;

    for (int r = 0; r < trackCount; ++r)
    {
        if (((recorderTracks >> r) & 1u) == 0)
            continue;

        RecordRequest request; // source -1, destination -1, gains 0.5 0.5 0 0, length 0, divisor 1
        // takeRecording must stay the first operand: it collects the request even when
        // dropRequests is set. Swapped, a preview's request would remain in the track and start a
        // take at the next hit.
        if (p.voiceEngine.getTrack (r).takeRecording (request) && !dropRequests)
            startTakeRecording (r, request, startOffset);
    }
}

void AudioRoad::startTakeRecording (int track, const RecordRequest& request, int startOffset) noexcept
{
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!p.takeBuffersAllocated.load (std::memory_order_acquire) || !(request.lengthSeconds > 0.0))
        return;
    if (track < 0 || track >= trackCount)
        return;

    // A negative destination means the next track, wrapping from 15 to 0, and one too high becomes
    // 15. A take may not land on its own track: track 3 asking for 3 gets 4.
    int destination = request.destination < 0 ? (track + 1) % trackCount : std::min ((int) request.destination, trackCount - 1);
    if (destination == track)
        destination = (track + 1) % trackCount;

    // A take of the same track still recording at the new start, latency included, is restarted in
    // its own recorder. If there is none, the first free recorder is used.
    TakeRecorder* recorder = nullptr;
    for (auto& candidate : p.takeRecorders)
        if (candidate.state.load() == TakeRecorder::recording && candidate.track == track && !candidate.endsBefore (startOffset + p.engineLatency))
            recorder = &candidate;
    if (recorder == nullptr)
        for (auto& candidate : p.takeRecorders)
            if (candidate.state.load() == TakeRecorder::free)
            {
                recorder = &candidate;
                break;
            }
    if (recorder == nullptr)
        return; // all four busy: the request is dropped

    // A source beyond the last track falls back to -1, the main mix; without this it would index
    // past the capture buffers.
    auto clamped = request;
    if (clamped.source >= trackCount)
        clamped.source = -1;

    recorder->start (track, destination, clamped, p.currentSampleRate.load (std::memory_order_relaxed), p.engineLatency, startOffset);

    const int source = recorder->source;
    // The source may not have been captured so far in this piece. Its buffers are cleared first,
    // since they hold old audio and the stretch already rendered will not be filled; setting the
    // bit makes the following runs capture it. A source already captured keeps its audio.
    if (source >= 0 && ((captureMask >> source) & 1u) == 0)
    {
        std::fill (captureLeft[(size_t) source].begin(), captureLeft[(size_t) source].end(), 0.0f);
        std::fill (captureRight[(size_t) source].begin(), captureRight[(size_t) source].end(), 0.0f);
        captureMask |= 1u << source;
    }
}

void AudioRoad::runTakeRecorders (int numSamples) noexcept
{
    const auto& main = blockTargets.pairs[0];
    for (auto& recorder : p.takeRecorders)
    {
        if (recorder.state.load (std::memory_order_acquire) != TakeRecorder::recording)
            continue;

        const float* left = main.left;
        // On a mono output the right target is the spare buffer, so the take gets the left channel
        // on both sides.
        const float* right = mainIsMono ? main.left : main.right;
        if (recorder.source >= 0)
        {
            left = captureLeft[(size_t) recorder.source].data();
            right = captureRight[(size_t) recorder.source].data();
        }
        recorder.recordBlock (left, right, inputLeft.data(), inputRight.data(), numSamples);
    }
}

void AudioRoad::runMasterEffects (int numSamples) noexcept
{
    MasterFxParams params;
    p.readMasterFxParams (params);

    // Only this local copy is changed, so the user's settings return when FX mode is switched on
    // again. The other values, such as the delay time, still apply.
    if (!p.fxMode.load (std::memory_order_relaxed))
    {
        // FX off keeps the main mix unshaped: no EQ, no compression.
        params.eqLg = params.eqHg = params.eqPg = 0.0f;
        params.cmpRatio = 1.0f;
        params.cmpOut = 0.0f;
    }

    p.masterFx.setParams (params);
    // Set for every piece because the echo length in samples depends on the tempo, which the
    // sequencer may just have changed.
    p.masterFx.setEchoDelay (echoDelaySamples (params.delTime, p.sequencer.getTempo(), p.currentSampleRate.load (std::memory_order_relaxed)));

    const auto& main = blockTargets.pairs[0];
    p.masterFx.process (sendA.data(), sendB.data(), main.left, main.right, numSamples);
}

void AudioRoad::applyMasterGainAndLimiter (int numSamples) noexcept
{
    float* const left = blockTargets.pairs[0].left;
    float* const right = blockTargets.pairs[0].right;

    const float gainDb = readRaw (p.masterGainRaw, 0.0f);
    // At or below the floor the gain is exactly 0, so the output is truly silent. Otherwise -6 dB,
    // for example, gives about 0.50.
    masterGainRamp.setTargetValue (gainDb > VeldoAudioProcessor::masterGainFloorDb ? std::pow (10.0f, gainDb * 0.05f) : 0.0f);

    // Both channels take the same ramp value per sample. Once the ramp has settled, one
    // multiplication covers the piece, and a gain of 1 is skipped.
    if (masterGainRamp.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = masterGainRamp.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
    }
    else if (const float g = masterGainRamp.getTargetValue(); g != 1.0f)
    {
        juce::FloatVectorOperations::multiply (left, g, numSamples);
        juce::FloatVectorOperations::multiply (right, g, numSamples);
    }

    if (!(readRaw (p.masterLimRaw, 1.0f) > 0.5f))
    {
        // Forgetting the envelope while the limiter is off keeps an old peak from turning the
        // sound down when it is switched on again.
        limiterEnvelope = 0.0f;
        return;
    }

    // Peak limiter: instant attack, 80 ms release, on the louder channel. The
    // envelope never falls below the present peak, so that a peak just under
    // a decaying envelope cannot pass the ceiling.
    float envelope = limiterEnvelope;
    const float release = limiterRelease;
    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = std::max (std::abs (left[i]), std::abs (right[i]));
        envelope = std::max (peak, envelope * release);
        if (envelope > VeldoAudioProcessor::limiterCeiling)
        {
            // One gain for both channels keeps the stereo balance. An envelope at twice the
            // ceiling halves the sample; as the envelope decays, the gain rises back to 1.
            const float g = VeldoAudioProcessor::limiterCeiling / envelope;
            left[i] *= g;
            right[i] *= g;
        }
    }
    // Kept for the next piece, so that a release continues across piece and block borders without
    // a jump in gain.
    limiterEnvelope = envelope;
}

} // namespace veldo
