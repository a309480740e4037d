#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

// An X server of the test's own, and what a test asks of its windows.
class Xvfb {
public:
    ~Xvfb()
    {
        m_connection.reset(); // before the server goes, or Xlib ends this process
        if (m_server.state() != QProcess::NotRunning) {
            // SIGTERM first, with 5 s to end; a server still running after that is killed by
            // QProcess's own destructor.
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    bool start()
    {
        m_server.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.start();
        if (!m_server.waitForStarted() || !QTest::qWaitFor([this] { return m_server.canReadLine(); }, 60000))
            return false;
        m_display = ':' + m_server.readLine().trimmed();
        m_connection.reset(XOpenDisplay(m_display.constData()));
        return bool(m_connection);
    }

    const QByteArray& display() const { return m_display; }
    Display* connection() const { return m_connection.get(); }

    // The mapped top-level windows with this title, bottom of the stack first.
    QList<Window> windows(const char* title) const
    {
        QList<Window> found;
        for (Window window : stack()) {
            XWindowAttributes attributes;
            char* name = nullptr;
            if (XGetWindowAttributes(connection(), window, &attributes) && attributes.map_state == IsViewable &&
                XFetchName(connection(), window, &name) && name && qstrcmp(name, title) == 0)
                found.append(window);
            if (name)
                XFree(name);
        }
        return found;
    }

    // Waits for a mapped window with this title; 0 when none comes.
    Window waitForWindow(const char* title, int timeoutMs = 20000) const
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            // The list runs from the bottom up, so its last entry is the topmost of several
            // windows with the same title.
            if (const QList<Window> found = windows(title); !found.isEmpty())
                return found.last();
            QTest::qWait(100);
        }
        return 0;
    }

    // The top-level windows in stacking order, bottom first.
    QList<Window> stack() const
    {
        Window root = DefaultRootWindow(connection());
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        QList<Window> windows;
        if (!XQueryTree(connection(), root, &root, &parent, &children, &count))
            return windows;
        for (unsigned int i = 0; i < count; ++i)
            windows.append(children[i]);
        if (children)
            XFree(children);
        return windows;
    }

    // The topmost mapped top-level window.
    Window topMapped() const
    {
        const QList<Window> all = stack();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(connection(), *it, &attributes) && attributes.map_state == IsViewable)
                return *it;
        }
        return 0;
    }

    // The window that has the keyboard focus, or its top-level window.
    Window focusedTopLevel() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(connection(), &focus, &revert);
        const QList<Window> all = stack();
        // The focus is often on a child, so this climbs from parent to parent until it meets a
        // window in the stack. None (0) and PointerRoot (1) are no real windows: they skip the
        // loop and are returned as they are.
        while (focus > PointerRoot && !all.contains(focus)) {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(connection(), focus, &root, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            focus = parent;
        }
        return focus;
    }

    void sendCloseRequest(Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(connection(), "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(connection(), "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With no event mask the event goes to the client that created the window. XSendEvent
        // merely queues the request, so the flush is what gets it to the server.
        XSendEvent(connection(), window, False, NoEventMask, &event);
        XFlush(connection());
    }

private:
    // unique_ptr calls this for a non-null pointer only, so a failed XOpenDisplay never reaches
    // XCloseDisplay.
    struct DisplayCloser {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };

    QProcess m_server;
    QByteArray m_display;
    std::unique_ptr<Display, DisplayCloser> m_connection;
};
