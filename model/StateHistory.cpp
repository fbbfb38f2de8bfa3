/*
 * Keeps state blocks in one vector with a cursor that push sets to the end and the two steps move
 * by one.
 */
#include "StateHistory.h"

namespace veldo
{

void StateHistory::push (juce::MemoryBlock block)
{
    // With five blocks and position 2, blocks 3 and 4 go.
    if (!snapshots.empty())
        snapshots.erase (snapshots.begin() + (position + 1), snapshots.end());

    snapshots.push_back (std::move (block));
    if ((int) snapshots.size() > kMaxSnapshots)
        snapshots.erase (snapshots.begin());

    // Set after trimming, so it is at most 63.
    position = (int) snapshots.size() - 1;
}

const juce::MemoryBlock* StateHistory::stepBack() noexcept
{
    if (!canUndo())
        return nullptr;
    return &snapshots[(size_t) --position];
}

const juce::MemoryBlock* StateHistory::stepForward() noexcept
{
    if (!canRedo())
        return nullptr;
    return &snapshots[(size_t) ++position];
}

void StateHistory::clear() noexcept
{
    snapshots.clear();
    position = -1;
}

} // namespace veldo
