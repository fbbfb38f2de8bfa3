#pragma once

// The project manager inside its panel editor, with the overlay's clock and
// delayed calls on fakes the test drives, and its timer driven by hand.

#include "PanelTestSupport.h"
#include "ui/ProjectManager.h"

#include <vector>

namespace veldo::test
{

using veldo::ui::ProjectManager;

class ProjectManagerTest : public PanelTest
{
protected:
    struct DelayedCall
    {
        int delay = 0;
        std::function<void()> work;
    };

    /** The editor, its overlay on the fakes, laid out at the editor's size. */
    ProjectManager& openManager()
    {
        auto& e = openEditor();
        auto& m = *e.projectManager;
        m.system.milliseconds = [this]
        { return fake.milliseconds; };
        m.system.callAfter = [this] (int delay, std::function<void()> work)
        { delayed.push_back ({ delay, std::move (work) }); };
        return m;
    }

    ProjectManager& manager() { return *editor->projectManager; }

    /** Opens the overlay (as the PROJECT button does) and stops its timer. */
    void showManager()
    {
        if (!manager().isVisible())
            editor->toggleProjectManager();
    }

    /** n ticks of the overlay's timer, 125 ms apart on the fake clock. */
    void tickManager (int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            fake.milliseconds += 125;
            manager().timerCallback();
        }
    }

    /** Runs the delayed calls due after ms (the others stay). */
    void runDelayed (int ms)
    {
        auto due = std::move (delayed);
        delayed.clear();
        for (auto& call : due)
            if (call.delay <= ms)
                call.work();
            else
                delayed.push_back (std::move (call));
    }

    void clickAt (juce::Point<int> point) { click (manager(), point.toFloat()); }

    /** Clicks a button's centre; the test fails when it has no area. */
    void clickButton (const juce::String& id)
    {
        auto* button = manager().findButton (id);
        ASSERT_NE (button, nullptr) << id;
        ASSERT_FALSE (button->area.isEmpty()) << id;
        clickAt (button->area.getCentre());
    }

    std::vector<DelayedCall> delayed;
};

} // namespace veldo::test
