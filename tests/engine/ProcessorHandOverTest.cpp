// Work handed between threads: a host saving and restoring its state from a
// thread of its own while the message thread edits, the service thread's
// sleep between requests, and where a new machine's parameter reset reaches
// the host.

#include "ProcessorTestRig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace veldo;
using namespace veldo::test;

namespace
{

/** Lets the message thread answer for ms milliseconds (a host thread may be
    waiting for it). */
void dispatchFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The "len" of track 0 in every pattern of a saved document; -1 for a
    pattern the document lacks. */
std::vector<int> trackZeroLengths (const juce::MemoryBlock& block)
{
    std::vector<int> lengths ((size_t) kPatternCount, -1);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
        return {};
    if (const auto* patterns = xml->getChildByName ("patterns"))
        for (const auto* pat : patterns->getChildIterator())
        {
            const int p = pat->getIntAttribute ("i", -1);
            for (const auto* trk : pat->getChildIterator())
                if (p >= 0 && p < kPatternCount && trk->getIntAttribute ("i", -1) == 0)
                    lengths[(size_t) p] = trk->getIntAttribute ("len", -1);
        }
    return lengths;
}

/** Records the thread of every parameter change the host hears of. */
struct HostThreadProbe : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { note(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { note(); }

    void note()
    {
        ++heard;
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
    }

    std::atomic<int> heard { 0 };
    std::atomic<int> offMessageThread { 0 };
};

} // namespace

TEST (ProcessorStateThread, HostSavesAndRestoresFromItsOwnThreadWhileTheMessageThreadEdits)
{
    ProcessorRig rig (48000.0, 256, ServiceWork::serviceThread);
    auto& p = *rig.processor;
    rig.prepare();

    juce::MemoryBlock restorePoint;
    p.getStateInformation (restorePoint);

    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, torn { 0 };
    std::thread host ([&]
        {
            for (int round = 0; round < 60; ++round)
            {
                juce::MemoryBlock block;
                p.getStateInformation (block);
                const auto lengths = trackZeroLengths (block);
                if (lengths.empty() || std::any_of (lengths.begin(), lengths.end(), [&] (int len)
                        { return len != lengths.front(); }))
                    ++torn;
                ++saves;
                if (round % 5 == 4)
                    p.setStateInformation (restorePoint.getData(), (int) restorePoint.getSize());
            }
            done.store (true); });

    // The message thread edits every pattern at once and publishes, as a
    // panel command does, renders, answers between edits and now and then
    // runs its timer.
    for (int edit = 0; !done.load(); ++edit)
    {
        const auto length = (uint32_t) (edit % 60 + 2);
        for (auto& pattern : p.patternBank)
            pattern.tracks[0].length = length;
        p.syncPatternToSequencer();
        rig.render (256);
        if (edit % 8 == 7)
            p.timerCallback();
        dispatchFor (1);
    }
    host.join();

    EXPECT_EQ (saves.load(), 60);
    EXPECT_EQ (torn.load(), 0) << "a save mixed two edits";
    p.releaseResources();
}

TEST (ProcessorServiceThread, SleepsUntilWorkIsPosted)
{
    ProcessorRig rig (48000.0, 256, ServiceWork::serviceThread);
    auto& p = *rig.processor;
    rig.prepare();
    ASSERT_TRUE (p.isServiceThreadRunning());

    // Idle: no request, no block. A thread polling every millisecond would
    // run hundreds of passes here.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const int before = p.servicePassCount.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    EXPECT_LT (p.servicePassCount.load() - before, 40);

    // A machine chosen on the message thread is built without a timer tick.
    const int sine = machineIndex ("ut_sine");
    p.setTrackMachine (2, sine);
    bool built = false;
    for (int i = 0; i < 400 && !built; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        built = p.voiceEngine.getTrack (2).hasPendingPair() || p.voiceEngine.getTrack (2).getMachineIndex() == sine;
    }
    EXPECT_TRUE (built);
    p.releaseResources();
}

TEST (ProcessorServiceThread, NewMachineParameterResetReachesTheHostFromTheMessageThread)
{
    ProcessorRig rig (48000.0, 256, ServiceWork::serviceThread);
    auto& p = *rig.processor;
    rig.prepare();
    ASSERT_TRUE (p.isServiceThreadRunning());

    HostThreadProbe probe;
    p.addListener (&probe);

    const int kick = machineIndex (p.trackMachine[6].load() == machineIndex ("an_kick") ? "fm_snare" : "an_kick");
    const auto& info = machineDef (kick).info;
    ASSERT_GT (info.count, 0);
    auto* p1 = p.parameterTree.getParameter (trackParamIdP (6, 0));
    p1->setValueNotifyingHost (info.params[0].defaultValue > 0.5f ? 0.0f : 1.0f);
    const float stale = p1->getValue();

    p.setTrackMachine (6, kick);
    for (int i = 0; i < 400 && p1->getValue() == stale; ++i)
    {
        rig.render (256);
        p.timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_FLOAT_EQ (p1->convertFrom0to1 (p1->getValue()), info.params[0].defaultValue);
    EXPECT_GT (probe.heard.load(), 0);
    EXPECT_EQ (probe.offMessageThread.load(), 0);

    p.removeListener (&probe);
    p.releaseResources();
}
