#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace veldo
{

/** The undo history: state blocks, oldest first, at most kMaxSnapshots, and
    the position of the one that matches the current state. Adding a block
    after stepping back drops the blocks after the position (a new change
    ends the redo road). Message thread only. */
class StateHistory
{
public:
    static constexpr int kMaxSnapshots = 64;

    /** Drops the blocks after the position, appends block, drops the oldest
        beyond kMaxSnapshots; the position becomes the last block. */
    void push (juce::MemoryBlock block);

    /** Moves one block back (forward) and returns it; null, without moving,
        at the oldest (newest) block or when empty. The pointer stays valid
        until the next push or clear. */
    const juce::MemoryBlock* stepBack() noexcept;
    const juce::MemoryBlock* stepForward() noexcept;

    bool canUndo() const noexcept { return position > 0; }
    bool canRedo() const noexcept { return position + 1 < size(); }
    bool isEmpty() const noexcept { return snapshots.empty(); }
    int size() const noexcept { return (int) snapshots.size(); }
    /** Index of the block that matches the current state; -1 when empty. */
    int getPosition() const noexcept { return position; }
    const juce::MemoryBlock& operator[] (int index) const { return snapshots[(size_t) index]; }

    void clear() noexcept;

private:
    std::vector<juce::MemoryBlock> snapshots;
    int position = -1;
};

} // namespace veldo
