// zu_lv2_face TITLE WIDTH HEIGHT [OUT.ppm]: waits for the top-level window named TITLE (a host's
// window holding the plug-in's UI) and checks that it shows the face: the window at the face's
// design size, the page drawn over the web view's dark start, thousands of colours (the message
// shown when the web view cannot start has a handful), bright knobs and text, and no row that is
// JUCE's or GTK's bare window background. Prints what it measured; exits 0 when all holds.
#include "X11Session.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unordered_set>

namespace
{
constexpr std::uint32_t pageBackground = 0x050506, windowBackground = 0x323e44, gtkBackground = 0xf6f5f4;
constexpr int timeoutMs = 60000;
constexpr std::size_t minColours = 1000;
constexpr double minBrightShare = 0.005;

double brightShare (const zu::host::Capture& c)
{
    std::size_t bright = 0;
    for (const auto p : c.pixels)
        if (((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) > 200 && (p & 0xff) > 200)
            ++bright;
    return c.pixels.empty() ? 0.0 : (double) bright / (double) c.pixels.size();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::cerr << "usage: zu_lv2_face TITLE WIDTH HEIGHT [OUT.ppm]\n";
        return 2;
    }
    const int width = std::atoi (argv[2]), height = std::atoi (argv[3]);
    zu::host::X11Session x11;
    if (! x11.isOpen())
    {
        std::cerr << "zu_lv2_face: no X display\n";
        return 1;
    }
    const auto w = x11.waitForWindow (argv[1], timeoutMs);
    if (w.width == 0)
    {
        std::cerr << "zu_lv2_face: no window named " << argv[1] << "\n";
        return 1;
    }

    // Drawn once most of it is not the page's dark start; then a moment for the fonts and the
    // scene (which keeps moving) to settle.
    zu::host::Capture c;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        c = x11.grab (w);
        if (c.width > 0 && c.shareNot (pageBackground, 0, c.height) > 0.3)
            break;
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (2000));
    c = x11.grab (w);
    if (argc == 5)
        c.writePpm (argv[4]);

    std::unordered_set<std::uint32_t> colours (c.pixels.begin(), c.pixels.end());
    const auto foreign = c.rowsWith (windowBackground, 0.5) + c.rowsWith (gtkBackground, 0.5);
    const auto bright = brightShare (c);
    std::cout << "window " << w.width << " x " << w.height << ", " << colours.size() << " colours, " << bright * 100.0
              << " % bright, " << foreign << " bare rows\n";

    bool ok = true;
    const auto check = [&ok] (bool holds, const char* what)
    {
        if (! holds)
        {
            std::cout << "FAILED: " << what << "\n";
            ok = false;
        }
    };
    check (w.width == width && w.height == height, "the window is not the face's design size");
    check (colours.size() >= minColours, "fewer colours than a drawn face has");
    check (bright >= minBrightShare, "no bright knobs or text");
    check (foreign == 0, "rows of bare window background");
    return ok ? 0 : 1;
}
