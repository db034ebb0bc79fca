#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zu
{

/*  The editor's window arithmetic: the face is designed at W x H and only ever scaled as a whole.
    Pure functions of their arguments, so every rule can be checked without a window.
*/
namespace windowfit
{
    constexpr double minFit = 0.4;
    constexpr double minZoom = 0.5;
    constexpr double maxZoom = 4.0;

    /** The largest scale at which W x H fits a display's user area (88 % wide, 86 % high), at least 0.4. */
    double fitScaleFor (juce::Rectangle<int> userArea, int designWidth, int designHeight);

    /** The opening scale: a stored scale strictly inside 0.39..2.01, else 1, never above the fit. */
    double openingScale (double storedScale, double fit);

    /** The scale for a page's zoom request: clamped to 0.5..4, never above the fit. */
    double zoomScale (double requested, double fit);

    /** W x H times a scale, each side rounded to the nearest integer. */
    juce::Point<int> scaledSize (int designWidth, int designHeight, double scale);

    /** Host resize limits: 2/5 to twice the design size (integer division). */
    juce::Rectangle<int> minimumSize (int designWidth, int designHeight);
    juce::Rectangle<int> maximumSize (int designWidth, int designHeight);

    /** Whether the visible-area measurement runs at this tick (a burst after opening, then once a second). */
    bool shouldMeasure (int ticksSinceResize);

    /** What the editor knows about the web view's fit. */
    struct ViewFit
    {
        double viewFactor = 1.0; // correction of the web view's size against the editor's
        double clip = 1.0;       // fraction of the page that really shows
    };

    /** One measurement from three window widths (editor a, first inner b0, second inner b1);
        sets viewResized when the web view must take the new factor. */
    ViewFit measure (ViewFit current, int editorWidth, int firstWidth, int secondWidth, bool& viewResized);
} // namespace windowfit

} // namespace zu
