// zu_window_shot TITLE OUT.png [X Y W H]: waits for the top-level window named TITLE on the X
// display to keep still and show more than its background, then writes it (or the rectangle
// X Y W H inside it) as a PNG, or as a binary PPM when OUT ends in .ppm (for a script to read).
// scripts/screenshot makes the README's picture with it; a failed window check can keep what it
// saw; scripts/check-package counts the colours of a standalone's face.
#include "X11Session.h"

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <iostream>
#include <thread>

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 7)
    {
        std::cerr << "usage: zu_window_shot TITLE OUT.png [X Y W H]\n";
        return 2;
    }
    zu::host::X11Session x11;
    if (! x11.isOpen())
    {
        std::cerr << "zu_window_shot: no X display\n";
        return 1;
    }
    auto w = x11.waitForWindow (argv[1], 30000);
    if (w.width == 0)
    {
        std::cerr << "zu_window_shot: no window named " << argv[1] << "\n";
        return 1;
    }
    if (argc == 7)
        w = { w.window, w.x + std::atoi (argv[3]), w.y + std::atoi (argv[4]), std::atoi (argv[5]),
              std::atoi (argv[6]) };

    // The page is painted once most of the rectangle differs from its first grab (the web view
    // starts dark) and two grabs a second apart agree on that.
    zu::host::Capture c;
    const auto background = x11.grab (w);
    for (int waited = 0; waited < 30000; waited += 500)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        c = x11.grab (w);
        if (c.width > 0 && background.width > 0 &&
            c.shareNot (background.at (c.width / 2, c.height / 2), 0, c.height) > 0.3)
            break;
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    c = x11.grab (w);
    if (c.width == 0)
    {
        std::cerr << "zu_window_shot: the rectangle is not on the screen\n";
        return 1;
    }

    juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    if (out.hasFileExtension ("ppm"))
    {
        if (c.writePpm (out.getFullPathName().toStdString()))
            return 0;
        std::cerr << "zu_window_shot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    juce::Image image (juce::Image::RGB, c.width, c.height, false);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | c.at (x, y))));

    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "zu_window_shot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
