/*
 * Checks an undo history's size limit, ends and position; each pushed block holds one int, so
 * reading it back tells which snapshot a step reached.
 */
#include "model/StateHistory.h"

#include <gtest/gtest.h>

using veldo::StateHistory;

namespace
{
juce::MemoryBlock blockOf (int n)
{
    return juce::MemoryBlock (&n, sizeof n);
}

int valueOf (const juce::MemoryBlock* block)
{
    // Stays -1 for a null or wrongly sized block, a value no test pushes.
    int n = -1;
    if (block != nullptr && block->getSize() == sizeof n)
        block->copyTo (&n, 0, sizeof n);
    return n;
}
} // namespace

TEST (StateHistory, KeepsTheNewestSixtyFourAndStopsAtBothEnds)
{
    StateHistory history;
    EXPECT_EQ (history.stepBack(), nullptr);
    EXPECT_EQ (history.stepForward(), nullptr);

    for (int i = 0; i < 70; ++i)
        history.push (blockOf (i));
    EXPECT_EQ (history.size(), StateHistory::kMaxSnapshots);
    EXPECT_EQ (history.getPosition(), 63);
    EXPECT_EQ (history.stepForward(), nullptr);

    const juce::MemoryBlock* last = nullptr;
    for (int i = 0; i < 63; ++i)
        last = history.stepBack();
    // Pushes 6 to 69 remain, so 63 steps back from position 63 reach the oldest.
    EXPECT_EQ (valueOf (last), 6);
    EXPECT_EQ (history.stepBack(), nullptr);
    EXPECT_EQ (history.getPosition(), 0);
}

TEST (StateHistory, PushAfterSteppingBackDropsTheRedoRoad)
{
    StateHistory history;
    for (int i = 0; i < 5; ++i)
        history.push (blockOf (i));
    history.stepBack();
    history.stepBack();
    history.push (blockOf (99));
    // Two steps back stand on 2; the push drops 3 and 4, leaving 0, 1, 2 and 99.
    EXPECT_EQ (history.size(), 4);
    EXPECT_EQ (history.stepForward(), nullptr);
    EXPECT_EQ (valueOf (history.stepBack()), 2);
    EXPECT_EQ (valueOf (history.stepForward()), 99);
}
