#pragma once
// The top-level windows another process shows on this test's X server, seen from outside as a
// window manager sees them: for the tests that start the real quilm binary and must see its
// window and boxes without a fixed wait. There is no window manager on the test's Xvfb, so the
// top-level windows are the root window's children.
//
//   X11Windows x;
//   ASSERT_TRUE(QuilmProcess::WaitFor([&] { return x.Shown(pid).size() == 1; }, 60s));
//   x.AskToClose(x.Shown(pid)[0]);           // the title bar's close button
//
// Include it last: Xlib's macros (None, Status, True, ...) would clash with other headers.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <vector>

class X11Windows {
  public:
    struct TopLevel {
        Window id;
        bool transient;  // a dialog over another window (WM_TRANSIENT_FOR set)
    };

    // On DISPLAY, or on the X server `name` (":N").
    explicit X11Windows(const char* name = nullptr) : display_(XOpenDisplay(name)) {}
    ~X11Windows() {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool Open() const { return display_ != nullptr; }

    // The viewable top-level windows of the process `pid` (its _NET_WM_PID).
    std::vector<TopLevel> Shown(pid_t pid) const {
        std::vector<TopLevel> found;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return found;
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable || WindowPid(children[i], pidAtom) != pid)
                continue;
            Window over = 0;
            found.push_back({children[i], XGetTransientForHint(display_, children[i], &over) != 0});
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // The window's rectangle on the screen (x, y, width, height); false when it is gone.
    bool Geometry(Window window, int& x, int& y, int& width, int& height) const {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes))
            return false;
        Window child = 0;
        if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y,
                                   &child))
            return false;
        width = attributes.width;
        height = attributes.height;
        return true;
    }
    // The screen's size.
    void ScreenSize(int& width, int& height) const {
        width = DisplayWidth(display_, DefaultScreen(display_));
        height = DisplayHeight(display_, DefaultScreen(display_));
    }

    // WM_DELETE_WINDOW, as a window manager sends it when the title bar's close is pressed.
    void AskToClose(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

  private:
    pid_t WindowPid(Window window, Atom pidAtom) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t pid = -1;
        if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr && items == 1 && format == 32)
            pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(data));
        if (data != nullptr)
            XFree(data);
        return pid;
    }

    Display* display_;
};
