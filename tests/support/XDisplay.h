#pragma once

namespace veldo::test
{

/** Makes the X display ready for windows: a bare Xvfb runs no window manager,
    so the atoms that JUCE looks up without creating them (WM_PROTOCOLS,
    _NET_WM_STATE and the like) do not exist yet, and the first window then
    fails with a BadAtom error. Interns them once, on a connection kept open
    (a bare X server forgets its atoms when its last client leaves). Does nothing without a
    display. Returns whether a display was found. */
bool prepareXDisplay();

} // namespace veldo::test
