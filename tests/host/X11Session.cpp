/*
 * Finds windows on an X display, reads their pixels and sends them faked mouse input. A search or
 * a wait yields a ScreenRect; grab turns that rectangle into a Capture of plain pixels, which can
 * then be measured by colour or written out without the display. The session's methods share the
 * one connection opened in the constructor and closed in the destructor. The waits work by polling
 * with sleeps, so they block the calling thread.
 */
#include "X11Session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace zu::host
{

int Capture::rowsWith (std::uint32_t colour, double share) const
{
    int rows = 0;
    for (int y = 0; y < height; ++y)
    {
        int same = 0;
        for (int x = 0; x < width; ++x)
            same += at (x, y) == colour ? 1 : 0;
        // The share is of the row's width and the limit is inclusive: at width 200 and share 0.5,
        // a row with exactly 100 matching pixels counts.
        rows += same >= share * width ? 1 : 0;
    }
    return rows;
}

double Capture::shareNot (std::uint32_t colour, int top, int bottom) const
{
    long other = 0, all = 0;
    // A bottom beyond the picture is cut to its height, so the share is of the pixels really
    // visited.
    for (int y = top; y < bottom && y < height; ++y)
        for (int x = 0; x < width; ++x, ++all)
            other += at (x, y) != colour ? 1 : 0;
    // An empty band gives 0 instead of a division by zero.
    return all > 0 ? (double) other / (double) all : 0.0;
}

namespace
{
    // Xlib's default handler ends the process; a window that goes away mid-request is not fatal here.
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

bool Capture::writePpm (const std::string& path) const
{
    std::ofstream out (path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (auto p : pixels)
    {
        // Each cast keeps the low byte, so 0x123456 is written as 0x12, 0x34, 0x56.
        const char rgb[] = { (char) (p >> 16), (char) (p >> 8), (char) p };
        out.write (rgb, 3);
    }
    // A stream that failed to open or write stays failed, so this one test covers the steps above.
    return (bool) out;
}

// The error handler is set for the whole process, not just this connection. With it in place a
// failed request shows up as a zero or null result, which the callers have to test.
X11Session::X11Session() : display (XOpenDisplay (nullptr)) { XSetErrorHandler (ignoreXErrors); }

X11Session::~X11Session()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

std::vector<ScreenRect> X11Session::topLevels (const std::string& title) const
{
    std::vector<ScreenRect> found;
    if (display == nullptr)
        return found;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a;
        // A window can vanish between the tree query and this one; it is skipped like an unmapped
        // one.
        if (XGetWindowAttributes (display, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;

        if (! title.empty())
        {
            // JUCE names its windows in UTF-8, which XFetchName does not return.
            XTextProperty name{};
            const bool same = XGetWMName (display, children[i], &name) != 0 && name.value != nullptr &&
                              title == std::string (reinterpret_cast<const char*> (name.value), name.nitems);
            if (name.value != nullptr)
                XFree (name.value);
            if (! same)
                continue;
        }

        // The position is relative to the parent, which is the root window here, so it is a place
        // on the screen.
        found.push_back ({ children[i], a.x, a.y, a.width, a.height });
    }

    if (children != nullptr)
        XFree (children);
    return found;
}

ScreenRect X11Session::waitForMenu (const ScreenRect& owner, int timeoutMs) const
{
    constexpr int stepMs = 100;
    for (int waited = 0; waited < timeoutMs; waited += stepMs)
    {
        // Without a title each viewable top-level window is a candidate, and the first one whose
        // top lies below the owner's top is taken.
        for (const auto& t : topLevels())
            if (t.window != owner.window && t.y > owner.y)
                return t;
        std::this_thread::sleep_for (std::chrono::milliseconds (stepMs));
    }
    return {};
}

ScreenRect X11Session::waitForWindow (const std::string& title, int timeoutMs) const
{
    // A window counts once it has kept its place and size for a second (JUCE maps it small first).
    constexpr int settleMs = 1000, stepMs = 100;
    ScreenRect last;
    int steady = 0;

    for (int waited = 0; waited < timeoutMs; waited += stepMs)
    {
        const auto windows = topLevels (title);
        const auto now = windows.empty() ? ScreenRect() : windows.front();
        const bool same = now.width > 0 && now.window == last.window && now.x == last.x && now.y == last.y &&
                          now.width == last.width && now.height == last.height;
        // The first sighting gives 0 and each unchanged look adds 100, so a window is returned at
        // its eleventh identical look in a row. Any move, resize or change of window starts again,
        // and a timeout of 1000 or less can never succeed.
        steady = same ? steady + stepMs : 0;
        if (steady >= settleMs)
            return now;
        last = now;
        std::this_thread::sleep_for (std::chrono::milliseconds (stepMs));
    }
    return {};
}

// The rectangle must lie wholly on the screen: x 1900 with width 100 is refused on a screen 1920
// wide. Callers recognise a refusal or a failed read by a width of 0.
Capture X11Session::grab (const ScreenRect& r) const
{
    Capture c;
    const auto screen = DefaultScreen (display);
    if (display == nullptr || r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 ||
        r.x + r.width > DisplayWidth (display, screen) || r.y + r.height > DisplayHeight (display, screen))
        return c;

    // From the root window, so that whatever really shows there (child windows included) counts.
    XImage* image = XGetImage (display, DefaultRootWindow (display), r.x, r.y, (unsigned) r.width, (unsigned) r.height,
                               AllPlanes, ZPixmap);
    if (image == nullptr)
        return c;

    c.width = r.width;
    c.height = r.height;
    c.pixels.resize ((size_t) (r.width * r.height));
    // Pixels are stored row by row: at width 100, the pixel x 3, y 2 has index 203. The mask
    // clears everything above the low 24 bits, so a colour to compare with must not carry an alpha
    // byte.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            c.pixels[(size_t) (y * r.width + x)] = (std::uint32_t) (XGetPixel (image, x, y) & 0xffffff);

    XDestroyImage (image);
    return c;
}

void X11Session::moveTo (int x, int y) const
{
    XTestFakeMotionEvent (display, DefaultScreen (display), x, y, CurrentTime);
    XFlush (display);
}

void X11Session::click (int x, int y) const
{
    moveTo (x, y);
    // The pause lets the pointer's arrival be handled before the press. Each event is flushed
    // before its sleep, otherwise press and release could leave the buffer together.
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (80));
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

void X11Session::resize (unsigned long window, int width, int height) const
{
    if (display == nullptr)
        return;
    XResizeWindow (display, (Window) window, (unsigned) width, (unsigned) height);
    // Waits until the server has handled the request, not until the window's owner has redrawn.
    XSync (display, False);
}

std::vector<ScreenRect> X11Session::windowsOfOtherProcesses (unsigned long window) const
{
    std::vector<ScreenRect> found;
    if (display == nullptr)
        return found;

    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    std::vector<Window> toVisit{ (Window) window };
    // Walks the tree below the window with an explicit stack; the starting window itself is never
    // reported.
    while (! toVisit.empty())
    {
        const auto w = toVisit.back();
        toVisit.pop_back();

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
            continue;
        for (unsigned int i = 0; i < count; ++i)
        {
            // Pushed before its process is checked, so windows without a process id are still
            // searched for children.
            toVisit.push_back (children[i]);

            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const bool hasPid = XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                                    &format, &items, &after, &data) == Success &&
                                data != nullptr && format == 32 && items == 1;
            // Xlib hands out 32-bit format properties as an array of longs, even where a long has
            // 64 bits, hence the type read here.
            const auto pid = hasPid ? *reinterpret_cast<const unsigned long*> (data) : 0ul;
            if (data != nullptr)
                XFree (data);

            XWindowAttributes a;
            if (hasPid && pid != (unsigned long) getpid() && XGetWindowAttributes (display, children[i], &a) != 0)
                found.push_back ({ children[i], a.x, a.y, a.width, a.height });
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

} // namespace zu::host
