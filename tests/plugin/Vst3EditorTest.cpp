// Opens the built VELDO.vst3's editor the way a host does, on a window under
// the X display, and closes it again. The bundle path comes from
// VELDO_VST3_PATH; without it the test is skipped.

#include "support/XDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

TEST (Vst3Host, ThePluginEditorOpensOnAWindowAndClosesCleanly)
{
    const char* path = std::getenv ("VELDO_VST3_PATH");
    if (path == nullptr)
        GTEST_SKIP() << "VELDO_VST3_PATH is not set";

    ASSERT_TRUE (veldo::test::prepareXDisplay()) << "no X display";
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::VST3PluginFormat format;

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::String (path));
    ASSERT_EQ (found.size(), 1) << path;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());

    for (int opening = 0; opening < 2; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // The panel's default size, and a window that resizes it.
        EXPECT_EQ (editor->getWidth(), 1350);
        EXPECT_EQ (editor->getHeight(), 790);

        {
            juce::DocumentWindow window ("VELDO", juce::Colours::black, 0);
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.addToDesktop();
            window.setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
            EXPECT_TRUE (editor->isShowing());
            window.clearContentComponent();
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    instance.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
