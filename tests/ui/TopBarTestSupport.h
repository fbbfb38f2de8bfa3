#pragma once

// The top bar inside the panel editor under test: the window entries of the
// standalone hooks replaced by fakes that count their calls, and emptied
// again after each test.

#include "PanelTestSupport.h"

#include "standalone/StandaloneHooks.h"
#include "ui/TopBar.h"

namespace veldo::test
{

using veldo::ui::TopBar;

class TopBarTest : public PanelTest
{
protected:
    void TearDown() override
    {
        // The held looks' delayed releases run (and find their bar gone).
        closeEditor();
        pumpMessages (200);
        PanelTest::TearDown();
        standaloneHooks() = StandaloneHooks {};
    }

    /** The three window entries, as the standalone window fills them. */
    void installWindowHooks()
    {
        auto& hooks = standaloneHooks();
        hooks.showOptionsMenu = [this] (juce::Component* target)
        {
            ++optionsCalls;
            optionsTarget = target;
        };
        hooks.minimiseWindow = [this]
        { ++minimiseCalls; };
        hooks.closeWindow = [this]
        { ++closeCalls; };
    }

    /** The editor of a standalone program (window hooks filled) or of a plug-in. */
    TopBar& openBar (bool inStandalone)
    {
        if (inStandalone)
            installWindowHooks();
        makeProcessor (inStandalone ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_VST3);
        return openEditor().topBar;
    }

    TopBar& bar() { return editor->topBar; }

    int optionsCalls = 0, minimiseCalls = 0, closeCalls = 0;
    juce::Component* optionsTarget = nullptr;
};

} // namespace veldo::test
