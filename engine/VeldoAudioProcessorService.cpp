// Preparation, release and reset, the service thread that builds and frees
// machine pairs off the audio thread, and the 25 ms timer.
//
// Machine pairs are built where the audio thread cannot see them: on the
// service thread while the processor is prepared, and in the timer on the
// message thread before the first prepare or while the thread is switched
// off. Stopping the service thread never kills it: it is asked to exit and
// allowed to finish the pair it is building, so that it can never leave the
// sample lock (which the pair configuration takes) held.

#include "VeldoAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{

/** Asks thread to exit and waits until it has. A service pass ends within one
    pair build; it gets the usual 200 ms, and a longer build is waited for
    rather than killed. */
void stopWithoutKilling (juce::Thread& thread, veldo::ServiceSignal& signal)
{
    thread.signalThreadShouldExit();
    signal.post();

    if (!thread.waitForThreadToExit (200))
    {
        DBG ("VELDO: service thread still building after 200 ms, waiting");
        thread.waitForThreadToExit (-1);
    }
}

} // namespace

//==============================================================================
VeldoAudioProcessor::Servant::Servant (VeldoAudioProcessor& owner)
    : juce::Thread ("VELDO service machines"),
      processor (&owner)
{
}

VeldoAudioProcessor::Servant::~Servant()
{
    stopWithoutKilling (*this, processor->serviceSignal);
}

void VeldoAudioProcessor::Servant::run()
{
    // A pass, then sleep until a producer posts work (a machine request, a
    // block that retired a pair or a pattern copy) or the backstop passes.
    while (!threadShouldExit())
    {
        processor->servicePass (this);
        processor->serviceSignal.wait (serviceBackstopMs);
    }
}

void VeldoAudioProcessor::postServiceWork() noexcept
{
    serviceSignal.post();
}

bool VeldoAudioProcessor::serviceWorkPending() const noexcept
{
    if (sequencer.freeSlotCount() < veldo::StepSequencer::kRecycleSlotCount)
        return true;
    for (int t = 0; t < trackCount; ++t)
    {
        const auto& track = voiceEngine.getTrack (t);
        if (track.hasRetiredPair() || rebuildPair[(size_t) t].load (std::memory_order_relaxed)
            || track.getMachineIndex() != trackMachine[(size_t) t].load (std::memory_order_relaxed))
            return true;
    }
    return false;
}

void VeldoAudioProcessor::applyDueParamResets()
{
    for (int t = 0; t < trackCount; ++t)
        if (paramResetDue[(size_t) t].exchange (false))
            resetMachineParamsToDefaults (t);
}

void VeldoAudioProcessor::startServiceThread()
{
    if (servant != nullptr && !servant->isThreadRunning())
        servant->startThread (juce::Thread::Priority::high);
}

void VeldoAudioProcessor::stopServiceThread()
{
    if (servant != nullptr)
        stopWithoutKilling (*servant, serviceSignal);
}

void VeldoAudioProcessor::setServiceThreadEnabled (bool on)
{
    servantEnabled.store (on);
    if (on)
        startServiceThread();
    else
        stopServiceThread();
}

void VeldoAudioProcessor::setOfflineRender (bool on)
{
    offlineRender = on;
    if (on)
    {
        stopTimer();
        patternLink.reset();
    }
}

bool VeldoAudioProcessor::isServiceThreadRunning() const
{
    return servant != nullptr && servant->isThreadRunning();
}

//==============================================================================
void VeldoAudioProcessor::serviceMachinesNow()
{
    servicePass (nullptr);
}

void VeldoAudioProcessor::serviceAndRefresh()
{
    serviceMachinesNow();
    runTimerTasks();
}

void VeldoAudioProcessor::servicePass (const juce::Thread* stopSource)
{
    const std::lock_guard<std::mutex> guard (serviceLock);
    servicePassCount.fetch_add (1, std::memory_order_relaxed);

    voiceEngine.freeRetiredPairs();
    sequencer.freeRecycled();

    for (int t = 0; t < trackCount; ++t)
    {
        // Between two pair builds the pass gives way to a stop request.
        if (stopSource != nullptr && stopSource->threadShouldExit())
            return;

        const auto ti = (size_t) t;
        const int wanted = trackMachine[ti].load();
        if (voiceEngine.getTrack (t).getMachineIndex() == wanted && !rebuildPair[ti].load())
            continue;

        // The flag is taken before the build: a sample that changes while the
        // pair is configured raises it again, and the next pass hands the new
        // sample over instead of losing the request. Refused while the track
        // still holds a pending, fading or retired pair: the request stays
        // and the next pass tries again.
        const bool rebuild = rebuildPair[ti].exchange (false);
        if (!voiceEngine.setTrackMachine (t, wanted))
        {
            if (rebuild)
                rebuildPair[ti].store (true);
            continue;
        }
        // The host hears of the reset from the message thread: a pass on
        // another thread leaves it to the timer.
        if (resetParamsOnRebuild[ti].exchange (false))
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                resetMachineParamsToDefaults (t);
            else
                paramResetDue[ti].store (true);
        }
    }
}

//==============================================================================
void VeldoAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const int engineBlock = std::max (maximumBlockSize, 1);
    const int n = std::max (engineBlock, minimumWorkBufferLength);

    if (linkSession != nullptr)
        linkSession->prepare (sampleRate, maximumBlockSize);

    if (isStandaloneWrapper())
    {
        installLinkHooks();
        if (linkSession != nullptr && abletonLinkEnabled.load())
            linkSession->setEnabled (true);
    }

    stopServiceThread();

    {
        // The timer may run a service pass on the message thread while the
        // host prepares on another one.
        const std::lock_guard<std::mutex> guard (serviceLock);

        masterFx.prepare (sampleRate);
        voiceEngine.prepare (sampleRate, engineBlock);
        // The event list is sized for the longest block that renders (n), so
        // that a host block longer than announced loses no events.
        sequencer.prepare (sampleRate, n);

        currentSampleRate.store (sampleRate);

        if (takeBuffersAllocated.load())
        {
            // A finished take belongs to the message thread until it has been
            // collected: it keeps its buffer, rate and length, and is
            // collected as recorded. Its buffer is sized for the new rate
            // after collection, the next time the processor prepares.
            for (auto& recorder : takeRecorders)
                if (recorder.state.load() != veldo::TakeRecorder::finished)
                    recorder.allocate (sampleRate);
        }

        audioRoad.prepare (sampleRate, n, veldo::readRaw (masterGainRaw, 0.0f));

        engineLatency = voiceEngine.getLatencySamples();
        setLatencySamples (engineLatency);
    }

    if (servantEnabled.load())
        startServiceThread();
}

void VeldoAudioProcessor::releaseResources()
{
    stopServiceThread();
}

void VeldoAudioProcessor::reset()
{
    voiceEngine.resetAll();
    masterFx.reset();
    audioRoad.reset();
}

//==============================================================================
void VeldoAudioProcessor::timerCallback()
{
    if (!isServiceThreadRunning())
        serviceMachinesNow();
    else if (serviceWorkPending())
        postServiceWork();

    runTimerTasks();
    trackChanges();
}

void VeldoAudioProcessor::runTimerTasks()
{
    applyDueParamResets();
    syncLinkTempo();
    applyPendingPatternIfStopped();
    advanceSong();
    advanceChain();
    collectFinishedTakes();

    if (patternPushRetry)
    {
        applyPendingPatternIfStopped();
        pushCurrentPatternToSequencer();
        if (pendingPattern >= 0)
            queuePattern (pendingPattern);
    }

    applyPendingKnobMidi();
    applyRecordedHits();
    applyPendingPadInput();
    commitMidiLearn();
    linkMidiDevicesToProfiles();
    drainLearnEvents();
    appliquerLien();
    followPatternLink();

    if (mappingDirty.exchange (false))
        writeMappingState();

    if (reloadRequests.exchange (0) > 0)
        reloadCurrentPreset();
}
