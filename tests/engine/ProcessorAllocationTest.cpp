// Counts every heap allocation and release made on the test thread while
// processBlock runs: the audio thread must do neither, in any block.
//
// Global operator new and delete are replaced in this executable, and outside
// the sanitizer builds (which bring their own allocator) so are malloc,
// calloc, realloc and free, which JUCE's containers use directly. Counting is
// switched on only around processBlock, and only for the calling thread.

#include "ProcessorTestRig.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

thread_local bool countingHere = false;
std::atomic<int> heapCalls { 0 };

inline void noteHeapCall() noexcept
{
    if (countingHere)
        heapCalls.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (std::size_t size)
{
    noteHeapCall();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteHeapCall();
    const auto a = std::max ((std::size_t) alignment, sizeof (void*));
    void* p = nullptr;
    if (posix_memalign (&p, a, size == 0 ? a : size) != 0)
        throw std::bad_alloc();
    return p;
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    noteHeapCall();
    std::free (p);
}

/** Counts the heap calls of the calling thread while it lives. */
struct HeapCallCounter
{
    HeapCallCounter()
    {
        heapCalls.store (0);
        countingHere = true;
    }
    ~HeapCallCounter() { countingHere = false; }
    int count() const { return heapCalls.load(); }
};

} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteHeapCall();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteHeapCall();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_realloc (p, size);
    }
    void free (void* p) noexcept
    {
        if (p != nullptr)
            noteHeapCall();
        __libc_free (p);
    }
}
#endif

using namespace veldo;
using namespace veldo::test;

TEST (ProcessorAllocation, SixteenBusyTracksThroughTheMasterEffectsAllocateNothing)
{
    ProcessorRig rig (48000.0, 256);
    const char* kit[] = { "an_kick", "an_snare", "fm_tom", "pm_conga", "an_hat", "an_clap", "pm_clave", "pm_bell", "mt_hat", "mt_open", "fm_cym", "gr_shake", "co_snare", "ut_noise", "sy_mono", "in_tine" };
    for (int t = 0; t < 16; ++t)
    {
        rig.setMachine (t, kit[t]);
        rig.trackParam (t, "del", 40.0f);
        rig.trackParam (t, "rev", 40.0f);
        rig.trackParam (t, "lfod", 50.0f);
    }
    rig.param ("mfx_del_mod", 30.0f);
    rig.param ("mfx_del_pp", 1.0f);
    rig.param ("mfx_rev_pre", 20.0f);
    rig.param ("mfx_rev_gate", 300.0f);
    rig.param ("mfx_eq_lg", 3.0f);
    rig.param ("mfx_eq_pg", -4.0f);
    rig.param ("mfx_cmp_ratio", 4.0f);
    rig.param ("mfx_cmp_thr", -18.0f);
    rig.param ("mfx_cmp_hp", 100.0f);
    rig.prepare();

    Pattern pattern;
    for (int t = 0; t < 16; ++t)
        for (int s = 0; s < 16; ++s)
        {
            auto& step = pattern.tracks[(size_t) t].steps[(size_t) s];
            step.on = 1;
            step.velocity = 0.9f;
            step.ratchet = (uint8_t) (s % 4 == 3 ? 3 : 1);
            step.slide = (uint8_t) (s % 5 == 0);
            step.micro = (int8_t) ((s * 7) % 11 - 5);
            if (s % 2 == 0)
                setStepLock (step, LockParam::cutoff, 0.3f + 0.04f * (float) (s % 8));
        }
    rig.param ("seq_bpm", 140.0f);
    rig.playPattern (pattern);

    auto& p = *rig.processor;
    p.patternBank[0] = pattern; // what the edits below publish again
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
        midi.addEvent (noteOn (36 + 2 * i, 100), 17 + 29 * i);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 10, 64), 200);
    // Learned controls and a learned data knob: their events are posted to
    // the message thread through the learn queue and the knob mailboxes.
    p.noteCommand[90].store (p.controlIndex ("play"));
    p.ccCommand[20].store (p.controlIndex ("stop"));
    p.setKnobCc (2, 21);
    p.recordArmed.store (true);
    midi.addEvent (noteOn (90, 100), 40);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 100), 90);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 33), 150);
    midi.ensureSize (4096);

    {
        // The counter sees what it must see: operator new, and (outside the
        // sanitizer builds) JUCE's direct malloc.
        HeapCallCounter counter;
        std::vector<float> v (10);
        EXPECT_GE (counter.count(), 1);
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const int before = counter.count();
        juce::HeapBlock<float> h (10);
        EXPECT_GT (counter.count(), before);
#endif
    }

    int calls = 0;
    float loudest = 0.0f;
    for (int block = 0; block < 400; ++block) // 2.1 s: more than a pattern pass
    {
        if (block % 50 == 0)
            p.padPlayMask.fetch_or (0x0f0fu);
        if (block % 60 == 30)
        {
            // Message-thread work between blocks: an edit published, the
            // timer's appliers run, and a MIDI learn waiting for the next
            // note or controller.
            p.patternBank[(size_t) p.currentPattern].tracks[3].steps[5].velocity = 0.5f + 0.001f * (float) block;
            p.syncPatternToSequencer();
            p.runTimerTasks();
            p.startMidiLearn ("rec", "REC");
        }
        if (block % 70 == 0)
        {
            const uint32_t w = p.keyboardRingWrite.load();
            p.keyboardRing[w % VeldoAudioProcessor::keyboardRingSize].store (64u << 8 | 100u);
            p.keyboardRingWrite.store (w + 1);
        }

        {
            HeapCallCounter counter;
            p.processBlock (buffer, midi);
            calls += counter.count();
        }
        loudest = std::max (loudest, buffer.getMagnitude (0, 0, 256));
    }

    EXPECT_EQ (calls, 0);
    EXPECT_GT (loudest, 0.1f); // it did play
    EXPECT_TRUE (p.sequencer.isRunning());
}
