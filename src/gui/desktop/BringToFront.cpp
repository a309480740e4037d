#include "gui/desktop/BringToFront.h"

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <X11/Xlib.h>
#endif

namespace {

#if QT_CONFIG(xcb)
// Qt asks for the focus with the time of the last event it saw, which is
// older than the user's click on another window, so the X server or the
// window manager refuses it. The request comes from the user starting the
// program again: ask as a pager does, which window managers grant, and
// without a window manager take the focus at the current time.
void activateOnX11(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source: a pager
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);

    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool managed =
        XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        items > 0;
    if (data)
        XFree(data);
    if (!managed) {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    XFlush(display);
}
#endif

} // namespace

void askTitleBarOnly(QWidget& window)
{
#if QT_CONFIG(xcb)
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    Display* display = x11->display();
    const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Flags: functions and decorations are given; functions: move; decorations: border and title.
    const long values[5] = {1 | 2, 4, 2 | 8, 0, 0};
    XChangeProperty(display, Window(window.winId()), hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), 5);
    XFlush(display);
#else
    Q_UNUSED(window);
#endif
}

void bringToFront(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
#if QT_CONFIG(xcb)
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        activateOnX11(x11->display(), Window(window.winId()));
#endif
}
