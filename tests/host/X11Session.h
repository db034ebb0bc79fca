#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace zu::host
{

/** A rectangle on the X screen, in root-window pixels. */
struct ScreenRect
{
    unsigned long window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

/** Pixels grabbed from the screen, 0xRRGGBB each, row by row. */
struct Capture
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }
    /** Rows in which at least this share of the pixels have exactly this colour. */
    int rowsWith (std::uint32_t colour, double share) const;
    /** Share of pixels in the rows [top, bottom) that differ from colour. */
    double shareNot (std::uint32_t colour, int top, int bottom) const;
    /** Writes the pixels as a binary PPM file, for looking at a failure. */
    bool writePpm (const std::string& path) const;
};

/*  The X display the tests run on (Xvfb, without a window manager): finding the program's
    top-level windows, grabbing their pixels, and driving them with synthetic input (XTest).
*/
class X11Session
{
public:
    X11Session();
    ~X11Session();
    bool isOpen() const { return display != nullptr; }

    /** The viewable top-level windows, optionally only those named title. */
    std::vector<ScreenRect> topLevels (const std::string& title = {}) const;
    /** Waits up to timeoutMs for a viewable top-level window named title; width 0 when none came. */
    ScreenRect waitForWindow (const std::string& title, int timeoutMs) const;
    /** Waits up to timeoutMs for a menu (a top-level window other than owner, below its top) to
        open; width 0 when none came. */
    ScreenRect waitForMenu (const ScreenRect& owner, int timeoutMs) const;
    Capture grab (const ScreenRect& r) const;

    /** Moves the pointer to a root position and presses and releases the first button. */
    void click (int x, int y) const;
    void moveTo (int x, int y) const;
    /** Resizes a top-level window from outside, as a window manager or xdotool windowsize does;
        the server has done it when this returns. */
    void resize (unsigned long window, int width, int height) const;
    /** The windows inside window, at any depth, that another process made (by their _NET_WM_PID):
        the web view's, whose process JUCE starts and embeds. */
    std::vector<ScreenRect> windowsOfOtherProcesses (unsigned long window) const;

private:
    Display* display = nullptr;
};

} // namespace zu::host
