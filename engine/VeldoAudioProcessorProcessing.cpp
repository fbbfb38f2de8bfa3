// The audio road: one block from the input capture to the take recorders.
//
// Rendering is split at every sequencer event and every incoming MIDI event,
// so that each hit lands on its own sample: renderUpTo brings all tracks up to
// a sample, then the hit is fired, and the next run starts there. Everything
// here runs on the audio thread: it reads atomics and the buffers sized by
// prepareToPlay, takes no lock, and neither allocates nor frees.

#include "VeldoAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// An absent pair has to stay absent: adding the offset to its null pointers would make it look
// present.
veldo::StereoPair offsetPair (const veldo::StereoPair& pair, int offset) noexcept
{
    if (!pair.isPresent())
        return {};
    return { pair.left + offset, pair.right + offset };
}

} // namespace

//==============================================================================
void VeldoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Flushes denormal numbers to zero for this block, since decaying tails would otherwise become
    // very slow to compute.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    // The host uses one buffer for input and output, so the input is copied out before the clear
    // wipes it.
    captureInput (buffer, numSamples);
    buffer.clear();

    // Nothing to render into, or a block longer than the work buffers (which
    // prepareToPlay sized): the block stays silent.
    if (numSamples < 1 || buffer.getNumChannels() < 1 || numSamples > (int) sendA.size())
        return;

    setUpRenderTargets (buffer, numSamples);

    voiceEngine.adoptPendingPairs();
    // Set here for the keys and pads fired before the sequencer runs, and again after its run,
    // which may change the tempo.
    voiceEngine.setTempo (sequencer.getTempo());

    recorderTracks = 0;
    // Builds one bit per track that holds the recorder machine. Without take buffers the mask
    // stays 0, and checkTakeRequests then returns at once.
    if (takeBuffersAllocated.load (std::memory_order_acquire) && recorderMachineIndex >= 0)
        for (int t = 0; t < trackCount; ++t)
            if (voiceEngine.getTrack (t).getMachineIndex() == recorderMachineIndex)
                recorderTracks |= 1u << t;

    captureMask = 0;
    // A take with a source of 0 or more records that track's own output, so just those tracks are
    // captured. A negative source reads the main mix and needs no capture.
    for (const auto& recorder : takeRecorders)
        if (recorder.state.load (std::memory_order_acquire) == veldo::TakeRecorder::recording && recorder.source >= 0)
            captureMask |= 1u << recorder.source;
    for (int t = 0; t < trackCount; ++t)
        if ((captureMask >> t) & 1u)
        {
            // The capture buffers are cleared over this block before rendering, so that nothing
            // from the previous block gets into a take.
            std::fill_n (captureLeft[(size_t) t].data(), numSamples, 0.0f);
            std::fill_n (captureRight[(size_t) t].data(), numSamples, 0.0f);
        }

    // Both masks are taken with an exchange, so that each press sounds once.
    const uint32_t padPlay = padPlayMask.exchange (0);
    const uint32_t padPreview = padPreviewMask.exchange (0);

    // Keys and pads fire at sample 0, before the sequencer advances, so the step positions they
    // read are those the previous block left.
    playKeyboardNotes();
    playPadPresses (padPlay, padPreview);

    for (int t = 0; t < trackCount; ++t)
        ledStep[(size_t) t].store (trackStepPosition (t), std::memory_order_relaxed);

    // The link's play head replaces the host's whenever it supplies one for this block.
    juce::AudioPlayHead* blockPlayHead = getPlayHead();
    if (auto* link = linkPlayHeadForBlock (numSamples))
        blockPlayHead = link;

    // The sequencer works out the events of the whole block in one go; fireEventsUpTo then walks
    // through them as rendering proceeds.
    eventCount = sequencer.processBlock (blockPlayHead, numSamples, veldo::readRaw (seqOnRaw, 0.0f) > 0.5f, (double) veldo::readRaw (seqBpmRaw, 120.0f), (double) veldo::readRaw (seqSwingRaw, 50.0f));
    voiceEngine.setTempo (sequencer.getTempo());

    const bool running = sequencer.isRunning();
    const int stopCount = transportStopCount.load();
    // The stop count catches a stop and restart between two blocks, which would leave the running
    // flag true on both sides and go unnoticed.
    if ((lastRunning && !running) || stopCount != lastStopCount)
        voiceEngine.onTransportJump();
    lastRunning = running;
    lastStopCount = stopCount;

    // Incoming MIDI and sequencer events in sample order; a sequencer event at
    // the same sample as a MIDI event fires first.
    renderPosition = 0;
    eventIndex = 0;
    for (const auto message : midi)
    {
        // Keeps the position from running backwards or past the block: in a block of 256 samples,
        // a message at 300 is handled at 256.
        const int q = message.samplePosition < renderPosition ? renderPosition : std::min (message.samplePosition, numSamples);
        // Firing comes first because it renders up to each event itself. The second call fills the
        // gap from the last event to the message.
        fireEventsUpTo (q);
        renderUpTo (q);

        if (message.numBytes > 3)
            continue; // system exclusive
        routeMidiMessage (message.data, message.numBytes, q);
    }
    // Fires what is left after the last MIDI message, or the whole block's events when there was
    // none.
    fireEventsUpTo (numSamples);
    renderUpTo (numSamples);

    // The order matters: the effects need the complete sends, gain and limiter follow them, and
    // the recorders run last so that a take of the main mix contains all of it. Track captures are
    // taken before these stages.
    runMasterEffects (numSamples);
    applyMasterGainAndLimiter (numSamples);
    runTakeRecorders (numSamples);
}

//==============================================================================
void VeldoAudioProcessor::captureInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Only the block's stretch is ever read, so only that is cleared.
    const int m = std::min (numSamples, (int) inputLeft.size());
    if (m < 1)
        return;
    // Cleared before the bus checks, so that a missing or disabled input leaves silence and not
    // the previous block.
    std::fill_n (inputLeft.data(), m, 0.0f);
    std::fill_n (inputRight.data(), m, 0.0f);

    const auto* input = getBus (true, 0);
    if (input == nullptr || !input->isEnabled())
        return;

    const int channels = input->getNumberOfChannels();
    const int first = getChannelIndexInProcessBlockBuffer (true, 0, 0);
    if (channels < 1 || first < 0 || first >= buffer.getNumChannels())
        return;

    // A mono input feeds both sides, because the second channel falls back to the first.
    const int second = channels > 1 && first + 1 < buffer.getNumChannels() ? first + 1 : first;
    std::copy_n (buffer.getReadPointer (first), m, inputLeft.data());
    std::copy_n (buffer.getReadPointer (second), m, inputRight.data());
}

void VeldoAudioProcessor::setUpRenderTargets (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Every pair starts absent, and the ones that pass the checks below are filled in.
    blockTargets = {};
    blockLength = numSamples;

    const int numChannels = buffer.getNumChannels();
    const auto* main = getBus (false, 0);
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
        // With a mono main output the right side goes to a spare buffer that never reaches the
        // host. It is cleared here because buffer.clear() does not cover it.
        mainPair.right = spareRight.data();
        std::fill_n (spareRight.data(), numSamples, 0.0f);
    }

    for (int k = 1; k < veldo::RenderTargets::pairCount; ++k)
    {
        const auto* bus = getBus (false, k);
        // Further outputs are used just when enabled and stereo; any other keeps its pair absent.
        if (bus == nullptr || !bus->isEnabled() || bus->getNumberOfChannels() < 2)
            continue;
        const int first = getChannelIndexInProcessBlockBuffer (false, k, 0);
        if (first < 0 || first + 1 >= numChannels)
            continue;
        blockTargets.pairs[(size_t) k] = { buffer.getWritePointer (first), buffer.getWritePointer (first + 1) };
    }

    // The send buffers are kept between blocks, so they have to start each one from silence.
    std::fill_n (sendA.data(), numSamples, 0.0f);
    std::fill_n (sendB.data(), numSamples, 0.0f);
}

//==============================================================================
const veldo::Pattern* VeldoAudioProcessor::overridePattern() const noexcept
{
    // Null outside extended mode, which makes the callers trigger without the pattern's overrides.
    // The pointer refers to the sequencer's own pattern and is for use within this block.
    return extendedMode.load (std::memory_order_relaxed) ? &sequencer.playingPattern() : nullptr;
}

void VeldoAudioProcessor::playKeyboardNotes() noexcept
{
    // The acquire load makes the entries written before this counter value visible here, so the
    // entries themselves can be read relaxed.
    const uint32_t written = keyboardRingWrite.load (std::memory_order_acquire);
    uint32_t read = keyboardRingRead.load (std::memory_order_relaxed);

    while (read != written)
    {
        const uint32_t entry = keyboardRing[read % keyboardRingSize].load (std::memory_order_relaxed);
        // An entry packs note * 256 + velocity: 15460 is note 60 with velocity 100. Note 60 plays
        // at pitch offset 0 and note 72 at +12.
        const int velocity = (int) (entry & 0xffu);
        const int note = (int) (entry >> 8);
        const int track = std::clamp (selectedTrack.load (std::memory_order_relaxed), 0, trackCount - 1);

        voiceEngine.triggerTrackManual (track, (float) velocity / 127.0f, (float) (note - 60), overridePattern());
        // Requests are polled after each single trigger, so that a take begins at the offset of
        // the hit that asked for it, here the block's start.
        checkTakeRequests (0);

        if (recordArmed.load (std::memory_order_relaxed) && sequencer.isRunning())
        {
            postPitchFromNote (track, (float) (note - 60));
            recordedHits[(size_t) track].store (trackStepPosition (track));
        }

        ++read;
        // The slot is handed back after the entry has been dealt with; the release store keeps the
        // writer from seeing it free any earlier.
        keyboardRingRead.store (read, std::memory_order_release);
    }
}

// One bit per track in each mask. A track with both bits set is played, not previewed, so it
// sounds once.
void VeldoAudioProcessor::playPadPresses (uint32_t play, uint32_t preview) noexcept
{
    if ((play | preview) == 0)
        return;

    const auto* pattern = overridePattern();
    for (int t = 0; t < trackCount; ++t)
    {
        const auto* overrides = pattern != nullptr ? &pattern->tracks[(size_t) t] : nullptr;

        if ((play >> t) & 1u)
        {
            voiceEngine.triggerTrack (t, 100.0f / 127.0f, nullptr, 0, overrides);
            checkTakeRequests (0);
            if (recordArmed.load (std::memory_order_relaxed) && sequencer.isRunning())
                recordedHits[(size_t) t].store (trackStepPosition (t));
        }
        else if ((preview >> t) & 1u)
        {
            // A preview only listens: a take it would start is dropped and
            // nothing is recorded into the pattern.
            voiceEngine.triggerTrack (t, 100.0f / 127.0f, nullptr, 0, overrides);
            // The request is still collected and then thrown away; left pending, it would start a
            // take at the next check.
            checkTakeRequests (0, true);
        }
    }
}

// Packs the pattern tag and step into one number that applyRecordedHits takes apart. Adding 2
// keeps a tag of -2 from going negative: tag 0 with step 5 gives 517. A track without a step gives
// -1.
int VeldoAudioProcessor::trackStepPosition (int track) const noexcept
{
    int tag = 0;
    const int step = sequencer.trackStep (track, &tag);
    return step < 0 ? -1 : (tag + 2) * 256 + step;
}

//==============================================================================
void VeldoAudioProcessor::renderUpTo (int sample) noexcept
{
    // A sample already passed becomes the present position and one beyond the block becomes its
    // end, so asking twice for the same place renders nothing.
    const int target = sample < renderPosition ? renderPosition : std::min (sample, blockLength);
    if (target <= renderPosition)
        return;

    const int p = renderPosition;
    veldo::RenderTargets targets;
    // The pointers are moved to the first unrendered sample, because the engine is given just a
    // length and writes from the start of what it gets.
    for (int k = 0; k < veldo::RenderTargets::pairCount; ++k)
        targets.pairs[(size_t) k] = offsetPair (blockTargets.pairs[(size_t) k], p);

    const veldo::TrackOutputs* captures = nullptr;
    if (captureMask != 0)
    {
        // Tracks outside the mask get an empty pair. The table is refilled on every run, since
        // both the offset and the mask can change within a block.
        for (int t = 0; t < trackCount; ++t)
            blockCaptures[(size_t) t] = ((captureMask >> t) & 1u) ? veldo::StereoPair { captureLeft[(size_t) t].data() + p, captureRight[(size_t) t].data() + p }
                                                                  : veldo::StereoPair {};
        captures = &blockCaptures;
    }

    voiceEngine.renderBlock (targets, sendA.data() + p, sendB.data() + p, target - p, captures);
    // Advancing the position here is what makes the next run start where this one ended.
    renderPosition = target;
}

void VeldoAudioProcessor::fireEventsUpTo (int sample) noexcept
{
    const auto* events = sequencer.events();
    const bool extended = extendedMode.load (std::memory_order_relaxed);

    // The comparison includes the sample itself, which is why an event on the same sample as a
    // MIDI message goes first. The walk relies on the events being in order of offset.
    while (eventIndex < eventCount && events[eventIndex].sampleOffset <= sample)
    {
        const auto& e = events[eventIndex];
        // Everything before the hit has to be rendered first, or the new sound would already be
        // heard in the samples ahead of it.
        renderUpTo (e.sampleOffset);
        // Outside extended mode the hit keeps its track and velocity but loses its step data,
        // slide and pattern overrides.
        if (extended)
            voiceEngine.triggerTrack (e.track, e.velocity, e.step, e.slideSamples, e.overrides);
        else
            voiceEngine.triggerTrack (e.track, e.velocity, nullptr, 0, nullptr);
        checkTakeRequests (e.sampleOffset);
        ++eventIndex;
    }
}

//==============================================================================
void VeldoAudioProcessor::checkTakeRequests (int startOffset, bool dropRequests) noexcept
{
    if (recorderTracks == 0)
        return;

    for (int r = 0; r < trackCount; ++r)
    {
        if (((recorderTracks >> r) & 1u) == 0)
            continue;

        veldo::RecordRequest request; // source -1, destination -1, gains 0.5 0.5 0 0, length 0, divisor 1
        // takeRecording is called before dropRequests is looked at, so that a dropped request is
        // still consumed.
        if (voiceEngine.getTrack (r).takeRecording (request) && !dropRequests)
            startTakeRecording (r, request, startOffset);
    }
}

void VeldoAudioProcessor::startTakeRecording (int track, const veldo::RecordRequest& request, int startOffset) noexcept
{
    // Written as a negated comparison so that a length that is not a number is refused along with
    // zero and negative ones.
    if (!takeBuffersAllocated.load (std::memory_order_acquire) || !(request.lengthSeconds > 0.0))
        return;
    if (track < 0 || track >= trackCount)
        return;

    // A negative destination means the next track, with the last one wrapping round to 0; one that
    // is too high becomes the last track. The check below moves a take aimed at its own track on
    // to the next.
    int destination = request.destination < 0 ? (track + 1) % trackCount : std::min ((int) request.destination, trackCount - 1);
    if (destination == track)
        destination = (track + 1) % trackCount;

    veldo::TakeRecorder* recorder = nullptr;
    // A recorder already running for this track is reused unless it ends before the new start,
    // latency included. Otherwise the first free one is taken.
    for (auto& candidate : takeRecorders)
        if (candidate.state.load() == veldo::TakeRecorder::recording && candidate.track == track && !candidate.endsBefore (startOffset + engineLatency))
            recorder = &candidate;
    if (recorder == nullptr)
        for (auto& candidate : takeRecorders)
            if (candidate.state.load() == veldo::TakeRecorder::free)
            {
                recorder = &candidate;
                break;
            }
    if (recorder == nullptr)
        return; // all four busy: the request is dropped

    auto clamped = request;
    // A source beyond the last track becomes -1, which records the main mix and avoids an index
    // outside the capture arrays.
    if (clamped.source >= trackCount)
        clamped.source = -1;

    recorder->start (track, destination, clamped, currentSampleRate.load (std::memory_order_relaxed), engineLatency, startOffset);

    const int source = recorder->source;
    // This source was not captured at the start of the block, so its buffers still hold old sound.
    // They are cleared in full, and the bit makes the following runs capture the track. A source
    // already in the mask is left alone, since clearing would erase what this block has rendered.
    if (source >= 0 && ((captureMask >> source) & 1u) == 0)
    {
        std::fill (captureLeft[(size_t) source].begin(), captureLeft[(size_t) source].end(), 0.0f);
        std::fill (captureRight[(size_t) source].begin(), captureRight[(size_t) source].end(), 0.0f);
        captureMask |= 1u << source;
    }
}

void VeldoAudioProcessor::runTakeRecorders (int numSamples) noexcept
{
    const auto& main = blockTargets.pairs[0];
    for (auto& recorder : takeRecorders)
    {
        if (recorder.state.load (std::memory_order_acquire) != veldo::TakeRecorder::recording)
            continue;

        const float* left = main.left;
        // With a mono main output the left side is recorded twice, because the right one is the
        // spare buffer.
        const float* right = mainIsMono ? main.left : main.right;
        if (recorder.source >= 0)
        {
            left = captureLeft[(size_t) recorder.source].data();
            right = captureRight[(size_t) recorder.source].data();
        }
        recorder.recordBlock (left, right, inputLeft.data(), inputRight.data(), numSamples);
    }
}

//==============================================================================
void VeldoAudioProcessor::runMasterEffects (int numSamples) noexcept
{
    veldo::MasterFxParams params;
    readMasterFxParams (params);

    // Just the equaliser and compressor settings are neutralised; the other effect parameters go
    // through unchanged.
    if (!fxMode.load (std::memory_order_relaxed))
    {
        // FX off keeps the main mix unshaped: no EQ, no compression.
        params.eqLg = params.eqHg = params.eqPg = 0.0f;
        params.cmpRatio = 1.0f;
        params.cmpOut = 0.0f;
    }

    masterFx.setParams (params);
    // Worked out anew for each block, because the delay depends on the sequencer's tempo, which
    // can change while playing.
    masterFx.setEchoDelay (veldo::echoDelaySamples (params.delTime, sequencer.getTempo(), currentSampleRate.load (std::memory_order_relaxed)));

    const auto& main = blockTargets.pairs[0];
    masterFx.process (sendA.data(), sendB.data(), main.left, main.right, numSamples);
}

void VeldoAudioProcessor::applyMasterGainAndLimiter (int numSamples) noexcept
{
    float* const left = blockTargets.pairs[0].left;
    float* const right = blockTargets.pairs[0].right;

    const float gainDb = veldo::readRaw (masterGainRaw, 0.0f);
    // Converts decibels to a factor: -6 dB gives about 0.5. At the floor or below, the factor is
    // exactly 0, so the bottom of the range is true silence.
    masterGainRamp.setTargetValue (gainDb > masterGainFloorDb ? std::pow (10.0f, gainDb * 0.05f) : 0.0f);

    if (masterGainRamp.isSmoothing())
    {
        // While the gain is moving, one ramp value per sample is shared by both channels, which
        // avoids steps in the sound and keeps the stereo balance.
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = masterGainRamp.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
    }
    else if (const float g = masterGainRamp.getTargetValue(); g != 1.0f)
    {
        // A settled gain is applied in one pass, and a gain of exactly 1 skips the work.
        juce::FloatVectorOperations::multiply (left, g, numSamples);
        juce::FloatVectorOperations::multiply (right, g, numSamples);
    }

    if (!(veldo::readRaw (masterLimRaw, 1.0f) > 0.5f))
    {
        // Clearing the envelope makes the limiter start afresh when it is switched on again, not
        // with a reduction left from earlier.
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
        if (envelope > limiterCeiling)
        {
            // An envelope at twice the ceiling gives a gain of 0.5. As the envelope is at least
            // the peak, the scaled peak stays at or below the ceiling. Both channels share the
            // gain, so the stereo image does not shift.
            const float g = limiterCeiling / envelope;
            left[i] *= g;
            right[i] *= g;
        }
    }
    // Carried into the next block, so that a release continues smoothly across the boundary.
    limiterEnvelope = envelope;
}
