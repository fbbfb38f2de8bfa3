#pragma once

// The top bar inside the panel editor under test: the window entries of the
// standalone hooks replaced by fakes that count their calls, and emptied
// again after each test; preset files in the temporary user folder and the
// dialog the bar has shown.

#include "PanelTestSupport.h"
#include "PresetBrowserTestSupport.h"

#include "engine/VeldoAudioProcessor.h"
#include "standalone/StandaloneHooks.h"
#include "ui/TopBar.h"

#include <initializer_list>
#include <vector>

namespace veldo::test
{

using veldo::ui::TopBar;

class TopBarTest : public PanelTest
{
protected:
    void TearDown() override
    {
        // A dialog left open is cancelled; the held looks' delayed releases
        // run (and find their bar gone).
        while (auto* dialog = shownDialog())
            dialog->exitModalState (0);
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

    /** Loadable preset files in the user folder, none loaded. */
    std::vector<juce::File> makePresets (std::initializer_list<const char*> names) { return makePresetFiles (*processor, names); }

    int optionsCalls = 0, minimiseCalls = 0, closeCalls = 0;
    juce::Component* optionsTarget = nullptr;
};

} // namespace veldo::test
