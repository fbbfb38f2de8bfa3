#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace veldo::test
{

/** The temporary HOME that the test main created for this process. */
juce::File testHome();

/** A fixture whose HOME starts empty for each test: it clears the temporary
    HOME before the test and again after it. */
class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::File home;
};

} // namespace veldo::test
