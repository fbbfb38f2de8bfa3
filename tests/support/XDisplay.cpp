#include "support/XDisplay.h"

#include <dlfcn.h>
#include <initializer_list>

namespace veldo::test
{

namespace
{
/** The connection that keeps the atoms alive, held for the life of the process. */
void* keptDisplay = nullptr;
} // namespace

bool prepareXDisplay()
{
    static const bool ready = []
    {
        // Through dlopen, as JUCE reaches X11 itself: the tests link no X library.
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);
        const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        const auto sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
        if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
            return false;

        void* display = keptDisplay = openDisplay (nullptr);
        if (display == nullptr)
            return false;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
                 "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                 "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR",
                 "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_ALLOWED_ACTIONS",
                 "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE",
                 "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
                 "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                 "_XEMBED", "_XEMBED_INFO", "_XSETTINGS_SETTINGS", "UTF8_STRING", "CLIPBOARD", "TARGETS" })
            internAtom (display, name, 0);
        sync (display, 0);
        // The connection stays open for the life of the process: a bare X
        // server forgets its atoms when its last client leaves.
        return true;
    }();
    return ready;
}

} // namespace veldo::test
