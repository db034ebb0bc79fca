// Window arithmetic for a 900 x 560 design: screen fit, opening size, zoom, host limits and the
// visible-area steps, with the worked examples of the design notes.
#include "ZuShell/WindowFit.h"

#include <gtest/gtest.h>

namespace
{
namespace wf = zu::windowfit;
constexpr int W = 900, H = 560;
} // namespace

TEST (Window, ScreenFit)
{
    EXPECT_NEAR (wf::fitScaleFor ({ 0, 0, 1920, 1040 }, W, H), 0.86 * 1040 / 560, 1e-12);
    EXPECT_NEAR (wf::fitScaleFor ({ 0, 0, 1920, 1040 }, W, H), 1.5971, 1e-4);
    EXPECT_NEAR (wf::fitScaleFor ({ 0, 0, 800, 500 }, W, H), 0.7678, 1e-4);
    EXPECT_DOUBLE_EQ (wf::fitScaleFor ({ 0, 0, 100, 60 }, W, H), 0.4);
    EXPECT_DOUBLE_EQ (wf::fitScaleFor ({ 0, 0, 1920, 1040 }, 0, 0), 1.0); // not finite
}

TEST (Window, OpeningSize)
{
    const double small = wf::fitScaleFor ({ 0, 0, 800, 500 }, W, H);
    const double large = wf::fitScaleFor ({ 0, 0, 1920, 1040 }, W, H);

    const struct
    {
        double stored, fit;
        int w, h;
    } cases[] = {
        { 0.0, small, 691, 430 },                                                          // none stored
        { 0.7678, small, 691, 430 },                                                       // stored at or above the fit
        { 1.25, small, 691, 430 },   { 1.25, large, 1125, 700 }, { 2.5, large, 900, 560 }, // outside 0.39..2.01: 100 %
        { 0.39, large, 900, 560 },   { 2.01, large, 900, 560 },  { 0.4, large, 360, 224 }, { 2.0, 2.5, 1800, 1120 },
    };

    for (const auto& c : cases)
    {
        const auto size = wf::scaledSize (W, H, wf::openingScale (c.stored, c.fit));
        EXPECT_EQ (size.x, c.w) << c.stored << " " << c.fit;
        EXPECT_EQ (size.y, c.h) << c.stored << " " << c.fit;
    }

    EXPECT_EQ (wf::scaledSize (W, H, wf::zoomScale (1.5, large)), juce::Point<int> (1350, 840));
    EXPECT_DOUBLE_EQ (1125.0 / W, 1.25); // what an editor resized to 1125 x 700 records
}

TEST (Window, HostLimits)
{
    EXPECT_EQ (wf::minimumSize (W, H), juce::Rectangle<int> (360, 224));
    EXPECT_EQ (wf::maximumSize (W, H), juce::Rectangle<int> (1800, 1120));
    EXPECT_EQ (wf::minimumSize (901, 561), juce::Rectangle<int> (360, 224)); // integer division
}

TEST (Window, MeasurementBursts)
{
    for (int t = 0; t < 150; ++t)
        ASSERT_TRUE (wf::shouldMeasure (t)) << t;

    EXPECT_TRUE (wf::shouldMeasure (150));
    EXPECT_FALSE (wf::shouldMeasure (151));
    EXPECT_FALSE (wf::shouldMeasure (179));
    EXPECT_TRUE (wf::shouldMeasure (180));
}

TEST (Window, VisibleAreaSteps)
{
    // Start from view factor 1 and clip 0.6; a skipped measurement leaves both.
    const struct
    {
        const char* what;
        double factor;
        int a, b0, b1;
        double newFactor, clip;
        bool resized;
    } cases[] = {
        { "inner window too small", 1.0, 1000, 800, 1000, 1.25, 0.6, true },
        { "agree: clip", 1.0, 1000, 1000, 1250, 1.0, 0.8, false },
        { "within 1.5 %", 1.0, 1000, 990, 1000, 1.0, 0.99, false },
        { "b0 wider than a", 1.0, 1000, 1010, 2000, 1.0, 0.5, false },
        { "clip floor", 1.0, 1000, 1000, 9000, 1.0, 0.2, false },
        { "clip ceiling", 1.0, 1000, 1000, 900, 1.0, 1.0, false },
        { "factor would leave 0.4..4", 3.0, 1000, 500, 1000, 3.0, 0.5, false },
        { "editor below 50", 1.0, 49, 800, 1000, 1.0, 0.6, false },
        { "inner below 50", 1.0, 1000, 1000, 49, 1.0, 0.6, false },
    };

    for (const auto& c : cases)
    {
        bool resized = true;
        const auto out = wf::measure ({ c.factor, 0.6 }, c.a, c.b0, c.b1, resized);
        EXPECT_NEAR (out.viewFactor, c.newFactor, 1e-12) << c.what;
        EXPECT_NEAR (out.clip, c.clip, 1e-12) << c.what;
        EXPECT_EQ (resized, c.resized) << c.what;
    }

    // Once the web view has taken the factor, the two agree and the clip is measured.
    bool resized = false;
    auto fit = wf::measure ({}, 1000, 800, 1000, resized);
    fit = wf::measure (fit, 1000, 1000, 1250, resized);
    EXPECT_DOUBLE_EQ (fit.viewFactor, 1.25);
    EXPECT_DOUBLE_EQ (fit.clip, 0.8);
    EXPECT_FALSE (resized);
}
