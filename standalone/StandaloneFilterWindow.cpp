/*
 * Shows the processor's editor in a window without a title bar of its own and keeps window, editor
 * and plug-in holder in step. The window's controls reach it through the shared standalone hooks,
 * which the constructor fills and the destructor empties. The content component reads the holder
 * while it is built and destroyed, so content is created after the holder and its processor and
 * removed before them, both on reset and on closing. Position is kept in the holder's settings
 * between runs.
 */
#include "StandaloneFilterWindow.h"

#include "standalone/StandaloneHooks.h"

namespace juce
{

//==============================================================================
class StandaloneFilterWindow::MainContentComponent : public Component, private ComponentListener
{
public:
    explicit MainContentComponent (StandaloneFilterWindow& ownerIn) : owner (ownerIn)
    {
        // A processor without an editor of its own gets JUCE's generic parameter editor; with no
        // processor at all the editor stays null.
        if (auto* processor = owner.getPluginHolder()->processor.get())
            editor.reset (processor->hasEditor() ? processor->createEditorIfNeeded()
                                                 : new GenericAudioProcessorEditor (*processor));

        if (editor != nullptr)
        {
            editor->addComponentListener (this);
            addAndMakeVisible (editor.get());
            setSize (editor->getWidth(), editor->getHeight());
        }
        else
        {
            setSize (400, 300);
        }
    }

    // The processor must be told before the editor is deleted, or it would keep a pointer to a
    // dead editor. This needs the owner's holder to be alive still.
    ~MainContentComponent() override
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            if (auto* processor = owner.getPluginHolder()->processor.get())
                processor->editorBeingDeleted (editor.get());
            editor = nullptr;
        }
    }

    AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    void resized() override
    {
        if (editor != nullptr)
            editor->setTopLeftPosition (0, 0);
    }

private:
    void componentMovedOrResized (Component& component, bool, bool wasResized) override
    {
        // The move that resized() itself may cause arrives here too and is ignored; only a change
        // of the editor's size alters this component.
        if (wasResized && &component == editor.get())
            setSize (editor->getWidth(), editor->getHeight());
    }

    StandaloneFilterWindow& owner;
    std::unique_ptr<AudioProcessorEditor> editor;
};

//==============================================================================
StandaloneFilterWindow::StandaloneFilterWindow (const String& title,
    Colour backgroundColour,
    std::unique_ptr<StandalonePluginHolder> holder)
    : DocumentWindow (title, backgroundColour, 0, true),
      pluginHolder (std::move (holder))
{
    setConstrainer (&decoratorConstrainer);
    setTitleBarHeight (0);
    setTitleBarButtonsRequired (0, false);
    installerCrochets();

    // Content comes first because it gives the window the size that placeFromSettings() works
    // with.
    updateContent();
    placeFromSettings();
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    // The top bar's window controls must do nothing from here on.
    {
        // Replaces the whole set, so the Link functions go as well as the three that this window
        // installed.
        StandaloneHooks empty;
        standaloneHooks() = std::move (empty);
    }

    if (pluginHolder != nullptr && pluginHolder->settings != nullptr)
    {
        // This only changes the values in memory; the application writes them to disk after the
        // window is deleted.
        pluginHolder->settings->setValue ("windowX", getX());
        pluginHolder->settings->setValue ("windowY", getY());
    }

    // Playback ends first, then the editor goes, and the holder with its processor last: the
    // content's destructor still calls getPluginHolder().
    if (pluginHolder != nullptr)
        pluginHolder->stopPlaying();

    clearContentComponent();
    pluginHolder = nullptr;
}

// The hooks can outlive a click or the window, so each captures a SafePointer, which turns null
// when the window is deleted and makes the call do nothing. Hooks other than these three are left
// as they are.
void StandaloneFilterWindow::installerCrochets()
{
    auto& hooks = standaloneHooks();
    SafePointer<StandaloneFilterWindow> self (this);
    hooks.showOptionsMenu = [self] (Component* target)
    {
        if (self != nullptr)
            self->showOptionsMenu (target);
    };
    hooks.minimiseWindow = [self]
    {
        if (self != nullptr)
            self->setMinimised (true);
    };
    hooks.closeWindow = [self]
    {
        if (self != nullptr)
            self->closeButtonPressed();
    };
}

void StandaloneFilterWindow::updateContent()
{
    auto* content = new MainContentComponent (*this);
    // The window takes ownership, deletes any earlier content and, through the true, follows the
    // content's size from now on.
    setContentOwned (content, true);

    if (auto* editor = content->getEditor())
    {
        const bool resizable = editor->isResizable();
        setResizable (resizable, false);

        // When the editor has no constrainer, the limits already in decoratorConstrainer stay in
        // force.
        if (auto* editorConstrainer = editor->getConstrainer())
        {
            const auto inner = getContentComponentBorder(), frame = getBorderThickness();
            const int extraW = inner.getLeftAndRight() + frame.getLeftAndRight();
            const int extraH = inner.getTopAndBottom() + frame.getTopAndBottom();
            decoratorConstrainer.setSizeLimits (editorConstrainer->getMinimumWidth() + extraW,
                editorConstrainer->getMinimumHeight() + extraH,
                editorConstrainer->getMaximumWidth() + extraW,
                editorConstrainer->getMaximumHeight() + extraH);
            decoratorConstrainer.setFixedAspectRatio (editorConstrainer->getFixedAspectRatio());
        }
    }
}

// Works from its arguments alone. If either saved coordinate is unset or no display is listed, the
// window is centred on the primary area: 1000 x 600 on 1920 x 1080 at the origin lands at (460,
// 240).
Rectangle<int> StandaloneFilterWindow::placeWindow (Point<int> size,
    int savedX,
    int savedY,
    const Array<Rectangle<int>>& userAreas,
    Rectangle<int> primaryUserArea)
{
    const int w = size.x, h = size.y;
    if (savedX == unsetPosition || savedY == unsetPosition || userAreas.isEmpty())
        return { primaryUserArea.getCentreX() - w / 2, primaryUserArea.getCentreY() - h / 2, w, h };

    const Rectangle<int> wanted (savedX, savedY, w, h);

    // The display holding most of the rectangle, or the nearest one.
    auto area = userAreas.getFirst();
    int64 bestOverlap = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& candidate : userAreas)
    {
        const auto overlap = candidate.getIntersection (wanted);
        const auto overlapArea = (int64) overlap.getWidth() * overlap.getHeight();
        // The largest overlap wins, and on a tie the earlier display stays. Centre distance counts
        // only until some overlap has been found. With two 1920-wide displays side by side, a
        // 1000-wide window saved at x = 1700 covers 220 columns of the first and 780 of the
        // second, so the second is chosen.
        if (overlapArea > 0 && overlapArea > bestOverlap)
        {
            bestOverlap = overlapArea;
            area = candidate;
        }
        else if (bestOverlap <= 0)
        {
            const auto distance = candidate.getCentre().toDouble().getDistanceFrom (wanted.getCentre().toDouble());
            if (distance < bestDistance)
            {
                bestDistance = distance;
                area = candidate;
            }
        }
    }

    // Pulls the window fully inside the chosen area: at width 1000 on a 1920-wide display at 0, a
    // saved x of 1500 becomes 920. The inner jmax handles a window larger than the area; at width
    // 2000 the upper limit would be -80, so it is raised to 0 and the left edge stays in view.
    const int x = jlimit (area.getX(), jmax (area.getX(), area.getRight() - w), savedX);
    const int y = jlimit (area.getY(), jmax (area.getY(), area.getBottom() - h), savedY);
    return { x, y, w, h };
}

void StandaloneFilterWindow::placeFromSettings()
{
    int savedX = unsetPosition, savedY = unsetPosition;
    if (pluginHolder != nullptr && pluginHolder->settings != nullptr)
    {
        savedX = pluginHolder->settings->getIntValue ("windowX", unsetPosition);
        savedY = pluginHolder->settings->getIntValue ("windowY", unsetPosition);
    }

    Array<Rectangle<int>> areas;
    // Used for centring only when the desktop reports no primary display.
    Rectangle<int> primary (0, 0, 1280, 800);
    const auto& displays = Desktop::getInstance().getDisplays();
    for (const auto& display : displays.displays)
        areas.add (display.userArea);
    if (auto* main = displays.getPrimaryDisplay())
        primary = main->userArea;

    setBoundsConstrained (placeWindow ({ getWidth(), getHeight() }, savedX, savedY, areas, primary));
}

//==============================================================================
PopupMenu StandaloneFilterWindow::buildOptionsMenu()
{
    PopupMenu m;
    m.addItem (audioSettingsId, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (saveStateId, TRANS ("Save current state..."));
    m.addItem (loadStateId, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (resetStateId, TRANS ("Reset to default state"));

    const auto& hooks = standaloneHooks();
    // The Link entry appears only when its hooks are set and report Link as available. The peer
    // count is added just while Link is on, as in "Ableton Link sync (2 peer(s))".
    if (hooks.isLinkAvailable && hooks.isLinkAvailable() && hooks.isLinkEnabled)
    {
        const bool on = hooks.isLinkEnabled();
        String text ("Ableton Link sync");
        if (on && hooks.getLinkPeerCount)
            text << " (" << hooks.getLinkPeerCount() << " peer(s))";
        m.addSeparator();
        m.addItem (linkSyncId, text, true, on);
    }
    return m;
}

void StandaloneFilterWindow::showOptionsMenu (Component* target)
{
    auto m = buildOptionsMenu();
    m.setLookAndFeel (&lookReglages);
    // Returns at once. The choice arrives later in menuCallback(), with a null window if this one
    // was deleted meanwhile.
    m.showMenuAsync (PopupMenu::Options().withTargetComponent (target),
        ModalCallbackFunction::forComponent (menuCallback, this));
}

void StandaloneFilterWindow::menuCallback (int result, StandaloneFilterWindow* window)
{
    // Result 0 means the menu was dismissed without a choice.
    if (window != nullptr && result != 0)
        window->handleMenuResult (result);
}

void StandaloneFilterWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case audioSettingsId:
            pluginHolder->showAudioSettingsDialog();
            break;
        case saveStateId:
            pluginHolder->askUserToSaveState();
            break;
        case loadStateId:
            pluginHolder->askUserToLoadState();
            break;
        case resetStateId:
            resetToDefaultState();
            break;
        case linkSyncId:
        {
            const auto& hooks = standaloneHooks();
            // Checked again and read afresh, since hooks and Link state may have changed while the
            // menu was open.
            if (hooks.setLinkEnabled && hooks.isLinkEnabled)
                hooks.setLinkEnabled (!hooks.isLinkEnabled());
            break;
        }
        default:
            break;
    }
}

// Rebuilds the plug-in instead of resetting its values. Playback stops and the editor goes before
// the processor it refers to, and sound restarts only once the new processor has its editor. The
// window is not placed again, so saved coordinates play no part here.
void StandaloneFilterWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    // Otherwise the old state would remain in the settings after the reset.
    if (auto* props = pluginHolder->settings.get())
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // The state is saved while the processor exists. quit() only asks the message loop to end, so
    // the window outlives this call and is deleted in the application's shutdown().
    pluginHolder->savePluginState();
    JUCEApplicationBase::quit();
}

void StandaloneFilterWindow::resized() { DocumentWindow::resized(); }

} // namespace juce
