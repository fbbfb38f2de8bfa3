#pragma once

#include "standalone/StandalonePluginHolder.h"
#include "ui/perso/LookReglages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{

/** The standalone program's borderless main window: no title bar and no
    title-bar buttons; the panel's top bar carries the options, minimise and
    close controls, which reach this window through the StandaloneHooks
    registry. It owns the plug-in holder and, through it, the processor.

    Message thread. */
class StandaloneFilterWindow : public DocumentWindow
{
public:
    /** Menu ids of the options menu. */
    enum MenuId
    {
        audioSettingsId = 1,
        saveStateId = 2,
        loadStateId = 3,
        resetStateId = 4,
        linkSyncId = 5
    };

    /** Position keys' value meaning "centre the window". */
    static constexpr int unsetPosition = -100;

    StandaloneFilterWindow (const String& title,
        Colour backgroundColour,
        std::unique_ptr<StandalonePluginHolder> holder);
    ~StandaloneFilterWindow() override;

    StandalonePluginHolder* getPluginHolder() const noexcept { return pluginHolder.get(); }

    /** Shows the options menu at target, asynchronously. */
    void showOptionsMenu (Component* target);

    /** The options menu as it would open now (ids as MenuId). */
    static PopupMenu buildOptionsMenu();

    static void menuCallback (int result, StandaloneFilterWindow* window);
    void handleMenuResult (int result);

    /** Stop playing, forget the saved state, and make a new processor and
        editor. */
    void resetToDefaultState();

    void closeButtonPressed() override;
    void resized() override;

    /** Where a window of the given size goes: at (savedX, savedY) clamped into
        the user area of the display that holds that rectangle (or is nearest
        to it) when both are set, otherwise centred on the primary display. */
    static Rectangle<int> placeWindow (Point<int> size,
        int savedX,
        int savedY,
        const Array<Rectangle<int>>& userAreas,
        Rectangle<int> primaryUserArea);

    /** The content: the processor's editor, which the window follows in size. */
    class MainContentComponent;

private:
    void installerCrochets();
    void updateContent();
    void placeFromSettings();

    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    veldo::ui::LookReglages lookReglages;
    ComponentBoundsConstrainer decoratorConstrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

} // namespace juce
