// Construction, preparation, release and destruction; the service thread and
// the timer's service work; the standalone registry's Link entries; take
// buffers across a new preparation.

#include "ProcessorTestRig.h"

#include "standalone/StandaloneHooks.h"

#include <chrono>
#include <future>
#include <thread>

using namespace veldo;
using namespace veldo::test;

namespace
{

/** Waits up to two seconds for condition, polling. */
template <typename Condition>
bool eventually (Condition condition)
{
    for (int i = 0; i < 400; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return condition();
}

} // namespace

TEST (ProcessorLifecycle, UnpreparedProcessorBuildsMachinesInTheTimerAndShutsDownCleanly)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_FALSE (p->isServiceThreadRunning());

    const int sine = machineIndex ("ut_sine");
    p->trackMachine[3].store (sine);
    p->timerCallback();
    EXPECT_TRUE (p->voiceEngine.getTrack (3).hasPendingPair());

    // Never prepared: the pending pair is never adopted and goes with the
    // processor (the leak checker sees it otherwise).
    p.reset();
}

TEST (ProcessorLifecycle, ServiceThreadRunsWhilePreparedAndBuildsRequestedPairs)
{
    ProcessorRig rig (48000.0, 256, ServiceWork::serviceThread);
    auto& p = *rig.processor;
    EXPECT_FALSE (p.isServiceThreadRunning()); // created, not started, before prepare

    p.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (p.isServiceThreadRunning());

    const int noise = machineIndex ("ut_noise");
    for (int t = 0; t < 16; ++t)
        p.trackMachine[(size_t) t].store (noise);
    ASSERT_TRUE (eventually ([&]
        {
            rig.render (256); // adopts what the service thread published
            for (int t = 0; t < 16; ++t)
                if (p.voiceEngine.getTrack (t).getMachineIndex() != noise)
                    return false;
            return true; }));

    p.releaseResources();
    EXPECT_FALSE (p.isServiceThreadRunning());

    p.prepareToPlay (44100.0, 512);
    EXPECT_TRUE (p.isServiceThreadRunning());

    p.setServiceThreadEnabled (false);
    EXPECT_FALSE (p.isServiceThreadRunning());
    p.prepareToPlay (48000.0, 256); // stays off: the timer does the work
    EXPECT_FALSE (p.isServiceThreadRunning());

    const int sine = machineIndex ("ut_sine");
    p.trackMachine[0].store (sine);
    p.timerCallback();
    rig.render (256);
    EXPECT_EQ (p.voiceEngine.getTrack (0).getMachineIndex(), sine);
}

// Guards against killing the service thread after 200 ms: it must be allowed
// to finish the pair it is building (which holds the sample lock meanwhile).
TEST (ProcessorLifecycle, StoppingTheServiceThreadWaitsForThePassInsteadOfKillingIt)
{
    ProcessorRig rig (48000.0, 256, ServiceWork::serviceThread);
    auto& p = *rig.processor;
    p.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (p.isServiceThreadRunning());

    std::unique_lock<std::mutex> samples (p.sampleLock);
    p.trackMachine[5].store (machineIndex ("ut_sine"));
    std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the pass now waits for the lock

    auto released = std::async (std::launch::async, [&]
        { p.releaseResources(); });
    EXPECT_EQ (released.wait_for (std::chrono::milliseconds (400)), std::future_status::timeout);
    EXPECT_TRUE (p.isServiceThreadRunning());

    samples.unlock();
    ASSERT_EQ (released.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    EXPECT_FALSE (p.isServiceThreadRunning());
    EXPECT_TRUE (p.voiceEngine.getTrack (5).hasPendingPair()); // the pass finished its pair
}

TEST (ProcessorLifecycle, RepeatedPrepareAndReleaseWhileMachinesChange)
{
    ProcessorRig rig (48000.0, 256, ServiceWork::serviceThread);
    auto& p = *rig.processor;

    const int machines[] = { machineIndex ("ut_sine"), machineIndex ("an_kick"), machineIndex ("fm_snare"), machineIndex ("ut_noise") };
    for (int round = 0; round < 12; ++round)
    {
        for (int t = 0; t < 16; ++t)
            p.trackMachine[(size_t) t].store (machines[(round + t) % 4]);
        p.prepareToPlay (round % 2 == 0 ? 48000.0 : 96000.0, 64 << (round % 4));
        rig.render (512, { { 10, noteOn (36 + round % 16, 100) } }, 64 << (round % 4));
        p.releaseResources();
        EXPECT_FALSE (p.isServiceThreadRunning());
    }
}

TEST (ProcessorLifecycle, ResetSilencesTheTailsAndKeepsPlaying)
{
    ProcessorRig rig;
    rig.setMachine (0, "ut_sine");
    rig.trackParam (0, "p4", 1.0f); // the longest decay
    rig.prepare();

    auto before = rig.render (2048, { { 0, noteOn (36, 127) } });
    ASSERT_GT (peakOf (before[0], 1024), 0.05f);

    rig.processor->reset();
    const auto after = rig.render (2048);
    EXPECT_LT (peakOf (after[0], 64), 1.0e-4f);

    const auto again = rig.render (2048, { { 0, noteOn (36, 127) } });
    EXPECT_GT (peakOf (again[0]), 0.05f);
}

//==============================================================================
TEST (ProcessorLifecycle, OnlyTheStandaloneProcessorFillsTheLinkEntries)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    standaloneHooks() = StandaloneHooks {};

    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Undefined })
    {
        auto p = makeProcessorAs (type);
        p->prepareToPlay (48000.0, 256);
        EXPECT_FALSE (standaloneHooks().isLinkAvailable) << (int) type;
        EXPECT_FALSE (standaloneHooks().isLinkEnabled);
        EXPECT_FALSE (standaloneHooks().setLinkEnabled);
        EXPECT_FALSE (standaloneHooks().getLinkPeerCount);
    }

    auto standalone = makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_FALSE (standaloneHooks().isLinkAvailable); // filled by prepare, not construction
    standalone->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (standaloneHooks().isLinkAvailable && standaloneHooks().isLinkEnabled && standaloneHooks().setLinkEnabled && standaloneHooks().getLinkPeerCount);
    EXPECT_TRUE (standaloneHooks().isLinkAvailable());
    standalone->abletonLinkEnabled.store (true);
    EXPECT_TRUE (standaloneHooks().isLinkEnabled());
    standalone->abletonLinkEnabled.store (false);
    EXPECT_FALSE (standaloneHooks().isLinkEnabled());
    EXPECT_EQ (standaloneHooks().getLinkPeerCount(), 0);
    EXPECT_EQ (standaloneHooks().linkEntriesOwner(), standalone.get());

    // The window's entries are not the processor's to touch.
    int closes = 0;
    standaloneHooks().closeWindow = [&closes]
    { ++closes; };
    standalone.reset();
    EXPECT_FALSE (standaloneHooks().isLinkAvailable);
    EXPECT_FALSE (standaloneHooks().getLinkPeerCount);
    ASSERT_TRUE (standaloneHooks().closeWindow);
    standaloneHooks().closeWindow();
    EXPECT_EQ (closes, 1);
    standaloneHooks() = StandaloneHooks {};
}

// Guards against a second processor (the offline export's, or the one a reset
// of the standalone program makes) leaving the registry pointing at it once
// it is gone, and against it removing entries it did not assign.
TEST (ProcessorLifecycle, HooksOfADestroyedProcessorAreNeverCalled)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    standaloneHooks() = StandaloneHooks {};

    auto first = makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone);
    first->prepareToPlay (48000.0, 256);
    first->abletonLinkEnabled.store (true);

    {
        // The export's processor: built directly, prepared, destroyed.
        auto exporter = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
        exporter->prepareToPlay (48000.0, 512);
    }
    ASSERT_TRUE (standaloneHooks().isLinkEnabled);
    EXPECT_TRUE (standaloneHooks().isLinkEnabled()); // still the first one's
    EXPECT_EQ (standaloneHooks().linkEntriesOwner(), first.get());

    {
        // A second standalone processor takes the entries over, then goes.
        auto second = makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone);
        second->prepareToPlay (48000.0, 256);
        EXPECT_FALSE (standaloneHooks().isLinkEnabled()); // the second one's switch
    }
    EXPECT_FALSE (standaloneHooks().isLinkAvailable);
    EXPECT_FALSE (standaloneHooks().isLinkEnabled);
    EXPECT_FALSE (standaloneHooks().setLinkEnabled);
    EXPECT_FALSE (standaloneHooks().getLinkPeerCount);

    // The first one fills them again at its next prepare; a processor that
    // assigned earlier does not clear what a later one assigned.
    auto third = makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone);
    third->prepareToPlay (48000.0, 256);
    first.reset();
    ASSERT_TRUE (standaloneHooks().isLinkEnabled);
    EXPECT_FALSE (standaloneHooks().isLinkEnabled());
    EXPECT_EQ (standaloneHooks().linkEntriesOwner(), third.get());
    third.reset();
    EXPECT_FALSE (standaloneHooks().isLinkEnabled);
}

// Guards against a host that prepares off the message thread writing the
// registry there, or leaving a posted assignment to a destroyed processor.
TEST (ProcessorLifecycle, LinkEntriesFromAnotherThreadArriveOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    standaloneHooks() = StandaloneHooks {};

    auto p = makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone);
    std::thread ([&p]
        { p->prepareToPlay (48000.0, 256); })
        .join();
    EXPECT_FALSE (standaloneHooks().isLinkAvailable);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (standaloneHooks().isLinkAvailable);

    standaloneHooks() = StandaloneHooks {};
    std::thread ([&p]
        { p->prepareToPlay (48000.0, 256); })
        .join();
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (standaloneHooks().isLinkAvailable);
}

//==============================================================================
// Guards against a new preparation throwing away a take that has finished
// recording but that the timer has not collected yet.
TEST (ProcessorLifecycle, PrepareKeepsAFinishedTakeUntilItIsCollected)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.prepare();

    for (auto& recorder : p.takeRecorders)
        recorder.allocate (48000.0);
    p.takeBuffersAllocated.store (true);

    auto& done = p.takeRecorders[1];
    for (int i = 0; i < 1000; ++i)
        done.buffer[(size_t) i] = 0.25f + (float) i * 1.0e-4f;
    done.writeIndex = 1000;
    done.destination = 7;
    done.rate = 24000.0;
    done.state.store (TakeRecorder::finished);
    p.takeRecorders[2].state.store (TakeRecorder::recording); // cut short by the new prepare

    p.prepareToPlay (96000.0, 512);

    EXPECT_EQ (done.state.load(), TakeRecorder::finished);
    EXPECT_EQ (done.writeIndex, 1000);
    EXPECT_EQ (done.destination, 7);
    EXPECT_DOUBLE_EQ (done.rate, 24000.0);
    ASSERT_GE (done.buffer.size(), 1000u);
    EXPECT_FLOAT_EQ (done.buffer[0], 0.25f);
    EXPECT_FLOAT_EQ (done.buffer[999], 0.25f + 999.0f * 1.0e-4f);

    for (int r : { 0, 2, 3 })
    {
        EXPECT_EQ (p.takeRecorders[(size_t) r].state.load(), TakeRecorder::free) << r;
        EXPECT_EQ (p.takeRecorders[(size_t) r].buffer.size(), (size_t) std::ceil (24.5 * 96000.0)) << r;
    }
}
