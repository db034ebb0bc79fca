/*
 * Turns display, design and measured widths into scales and sizes, keeping no state between calls.
 * The fit computed from a display's user area is the ceiling for both opening and zoom scales,
 * which scaledSize turns into pixels. Measuring feeds each returned ViewFit into the next call,
 * correcting the view's factor first and its clip only once the widths agree.
 */
#include "WindowFit.h"

#include <cmath>

namespace zu::windowfit
{

namespace
{
    constexpr double userWidthShare = 0.88;
    constexpr double userHeightShare = 0.86;
    constexpr double storedScaleLow = 0.39;
    constexpr double storedScaleHigh = 2.01;
    constexpr int minWindowWidth = 50;
    constexpr double matchTolerance = 0.015;
    constexpr double minViewFactor = 0.4;
    constexpr double maxViewFactor = 4.0;
    constexpr double minClip = 0.2;
    constexpr int burstTicks = 150;
    constexpr int slowEvery = 30;
} // namespace

double fitScaleFor (juce::Rectangle<int> userArea, int designWidth, int designHeight)
{
    const double fit = juce::jmin (userWidthShare * userArea.getWidth() / designWidth,
                                   userHeightShare * userArea.getHeight() / designHeight);

    // Both design sides at 0 give infinity or NaN here.
    if (! std::isfinite (fit))
        return 1.0;

    return juce::jmax (minFit, fit);
}

double openingScale (double storedScale, double fit)
{
    // The bounds sit just outside the 2/5 and 2 resize limits, so a scale stored at either limit
    // still counts; 0 or NaN falls back to 1.
    const bool usable = storedScale > storedScaleLow && storedScale < storedScaleHigh;
    return juce::jmin (fit, usable ? storedScale : 1.0);
}

// The fit is applied last, so a fit of 0.4 wins over minZoom.
double zoomScale (double requested, double fit) { return juce::jmin (fit, juce::jlimit (minZoom, maxZoom, requested)); }

juce::Point<int> scaledSize (int designWidth, int designHeight, double scale)
{
    return { juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale) };
}

juce::Rectangle<int> minimumSize (int designWidth, int designHeight)
{
    return { 2 * designWidth / 5, 2 * designHeight / 5 };
}

juce::Rectangle<int> maximumSize (int designWidth, int designHeight) { return { 2 * designWidth, 2 * designHeight }; }

// Ticks 0 to 149 all measure, then 150, 180, 210 and so on.
bool shouldMeasure (int ticksSinceResize) { return ticksSinceResize < burstTicks || ticksSinceResize % slowEvery == 0; }

ViewFit measure (ViewFit current, int editorWidth, int firstWidth, int secondWidth, bool& viewResized)
{
    viewResized = false;

    // Also keeps zero widths out of the divisions below.
    if (editorWidth < minWindowWidth || firstWidth < minWindowWidth || secondWidth < minWindowWidth)
        return current;

    const double ratio = (double) editorWidth / firstWidth;
    const double corrected = ratio * current.viewFactor;

    // Editor 1000 and first 800 give ratio 1.25, so factor 1 becomes 1.25; the old clip stays
    // until a later measurement.
    if (std::abs (ratio - 1.0) > matchTolerance && corrected > minViewFactor && corrected < maxViewFactor)
    {
        current.viewFactor = corrected;
        viewResized = true;
        return current;
    }

    current.clip = juce::jlimit (minClip, 1.0, (double) juce::jmin (firstWidth, editorWidth) / secondWidth);
    return current;
}

} // namespace zu::windowfit
