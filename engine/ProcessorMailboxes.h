#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace veldo
{

/** A queue of one writer thread and one reader thread on juce::AbstractFifo:
    push never blocks, never allocates and drops the new item when the queue
    is full; drain hands every ready item to the reader in arrival order. */
template <typename Item, int size>
struct SingleWriterQueue
{
    static constexpr int capacity = size;

    /** The writer: false when full (the item is dropped). */
    bool push (const Item& item) noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 < 1)
            return false;
        items[(size_t) (size1 > 0 ? start1 : start2)] = item;
        fifo.finishedWrite (1);
        return true;
    }

    /** The reader: use (item) for each ready item; the number handed over. */
    template <typename Use>
    int drain (Use&& use)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            use (items[(size_t) (start1 + i)]);
        for (int i = 0; i < size2; ++i)
            use (items[(size_t) (start2 + i)]);
        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    juce::AbstractFifo fifo { size };
    std::array<Item, (size_t) size> items {};
};

//==============================================================================
/** Every mailbox that crosses threads between the panel and timer (message
    thread), the host's audio thread and the service thread. Each field names
    its writer and its reader; the producer protocols are the methods, so no
    caller writes them out again. Only atomics and single-writer queues. */
struct ProcessorMailboxes
{
    static constexpr int trackCount = 16;

    //==============================================================================
    // Pads and the computer keyboard: the editor writes, the audio thread reads.

    /** Bit t: pad t pressed (trigger and record). Writer: editor ORs bits in;
        reader: the next block takes the whole mask. */
    std::atomic<uint32_t> padPlayMask { 0 };
    /** Bit t: pad t previewed (trigger only, never recorded). As padPlayMask. */
    std::atomic<uint32_t> padPreviewMask { 0 };

    /** The editor presses pad track (0..15); preview only listens. */
    void pressPad (int track, bool preview) noexcept
    {
        if (track >= 0 && track < trackCount)
            (preview ? padPreviewMask : padPlayMask).fetch_or (1u << track);
    }

    static constexpr uint32_t keyboardRingSize = 32;
    /** Notes played on the computer keyboard: entry = note << 8 | velocity.
        One writer (the editor: entry, then write counter, only while fewer
        than 32 wait) and one reader (the audio thread: entry, then read
        counter). */
    std::array<std::atomic<uint32_t>, keyboardRingSize> keyboardRing {};
    std::atomic<uint32_t> keyboardRingWrite { 0 };
    std::atomic<uint32_t> keyboardRingRead { 0 };

    /** The editor: queues a note 0..127 at velocity 1..127; false when 32
        notes already wait (the note is dropped). */
    bool postKeyboardNote (int note, int velocity) noexcept
    {
        const uint32_t written = keyboardRingWrite.load (std::memory_order_relaxed);
        if (written - keyboardRingRead.load (std::memory_order_acquire) >= keyboardRingSize)
            return false;
        const auto entry = (uint32_t) juce::jlimit (0, 127, note) << 8 | (uint32_t) juce::jlimit (1, 127, velocity);
        keyboardRing[written % keyboardRingSize].store (entry, std::memory_order_relaxed);
        keyboardRingWrite.store (written + 1, std::memory_order_release);
        return true;
    }

    /** The audio thread: play (note, velocity) for every waiting note, oldest
        first, each one released to the writer once played. */
    template <typename Play>
    void takeKeyboardNotes (Play&& play) noexcept
    {
        const uint32_t written = keyboardRingWrite.load (std::memory_order_acquire);
        uint32_t read = keyboardRingRead.load (std::memory_order_relaxed);
        while (read != written)
        {
            const uint32_t entry = keyboardRing[read % keyboardRingSize].load (std::memory_order_relaxed);
            play ((int) (entry >> 8), (int) (entry & 0xffu));
            ++read;
            keyboardRingRead.store (read, std::memory_order_release);
        }
    }

    //==============================================================================
    // MIDI input: the audio thread writes, the timer (message thread) reads.

    /** Bits of tracks muted or unmuted by a MIDI note in mute mode. Writer:
        audio thread ORs bits in; reader: the timer takes the mask. */
    std::atomic<uint32_t> muteByMidi { 0 };
    /** Bit k: MIDI pad k toggles its step on the shown page. As muteByMidi. */
    std::atomic<uint32_t> padStepMask { 0 };
    /** Pattern a MIDI pad selects, -1 none. Writer: audio; reader: timer. */
    std::atomic<int> padPattern { -1 };
    /** Velocity x 1000 of MIDI pad k's last press. Writer: audio; reader: timer. */
    std::array<std::atomic<int>, trackCount> padVelocity {};
    /** Value 0..127 of data knob k's last controller, -1 none. Writer: audio;
        reader: the timer takes it. */
    std::array<std::atomic<int>, 8> knobMailbox {};

    /** What the audio thread caught for the learn target: target x 256 + note,
        or target x 256 + 128 + CC; -1 none. Writer: audio; reader: timer. */
    std::atomic<int> learnCapture { -1 };

    /** One learned-control event from the audio thread. */
    struct LearnEvent
    {
        uint16_t command = 65535; ///< index in controlNames; 65535 in an entry never written
        uint8_t kind = 0; ///< 0 note on, 1 note off, 2 controller
        uint16_t value = 0; ///< velocity 1..127, 0 for a note off, controller value 0..127
    };
    static constexpr int learnQueueSize = 512;
    /** Learned-control events in arrival order. Writer: audio thread; reader:
        the timer; a full queue drops new events. */
    SingleWriterQueue<LearnEvent, learnQueueSize> learnEvents;

    /** One hit recorded live, with the pitch lock a keyboard note gives it. */
    struct RecordedHit
    {
        int16_t track = -1;
        int16_t pitchParam = -1; ///< machine parameter 0..7 to lock, -1 none
        int position = -1; ///< packed step position
        float pitchValue = 0.0f;
    };
    static constexpr int recordedHitQueueSize = 256;
    /** Hits recorded live in arrival order, so that a roll loses none.
        Writer: audio thread; reader: the timer; a full queue drops new hits. */
    SingleWriterQueue<RecordedHit, recordedHitQueueSize> recordedHits;
    /** The last hit recorded on each track (packed step position), -1 none.
        Writer: audio thread; the timer clears it (an observer). */
    std::array<std::atomic<int>, trackCount> lastRecordedHit {};
    /** Machine parameter a keyboard note's pitch locks, -1 none, and the
        normalised value. Writer: audio thread; reader: the timer. */
    std::array<std::atomic<int>, trackCount> keyPitchParam {};
    std::array<std::atomic<float>, trackCount> keyPitchValue {};

    /** Step shown by each track's light (packed step position, -1 none).
        Writer: audio thread each block; reader: the panel. */
    std::array<std::atomic<int>, trackCount> ledStep { { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 } };

    //==============================================================================
    // Requests to the service thread: message thread (or a host thread)
    // writes, the service pass reads.

    /** Rebuild the track's pair even when its machine is unchanged. */
    std::array<std::atomic<bool>, trackCount> rebuildPair {};
    /** Give the track's machine parameters the new machine's defaults after
        its next pair is built. */
    std::array<std::atomic<bool>, trackCount> resetParamsOnRebuild {};
    /** The service thread built the track's new pair; the timer gives its
        machine parameters their defaults (the host hears of parameter
        changes from the message thread only). Writer: service pass; reader:
        the timer. */
    std::array<std::atomic<bool>, trackCount> paramResetDue {};

    ProcessorMailboxes() noexcept
    {
        for (auto& v : knobMailbox)
            v.store (-1);
        for (auto& v : lastRecordedHit)
            v.store (-1);
        for (auto& v : keyPitchParam)
            v.store (-1);
    }
};

} // namespace veldo
