// A render holds one block at a time: the peak memory of a long render (a sparse file of
// silence, so the test needs no disk) is that of a short one, where holding the file would add
// what its samples take as floats. Nothing here is timed.

#include "RenderRun.h"

#include <gtest/gtest.h>

namespace
{
constexpr double shortSeconds = 10.0, longSeconds = 120.0;
constexpr double rate = 48000.0;
// What the long file's samples take as floats, once: what memory would grow by if it were held.
constexpr long heldKiB = (long) ((longSeconds - shortSeconds) * rate * 2 * sizeof (float) / 1024);
constexpr long allowedGrowthKiB = heldKiB / 8;
} // namespace

TEST (RenderStreaming, PeakMemoryDoesNotGrowWithTheLength)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory and quarantine hide the process's own use";
#endif
    const auto dir = juce::File::createTempFile ("dozu-render-stream");
    dir.createDirectory();
    long peak[2] = {};
    int k = 0;
    for (double seconds : { shortSeconds, longSeconds })
    {
        const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
        renderrun::writeSparseWav (in, seconds, (int) rate);
        const auto r =
            renderrun::run ({ in.getFullPathName().toStdString(), "-o", out.getFullPathName().toStdString() });
        ASSERT_EQ (r.exitCode, 0) << r.errors;
        EXPECT_EQ (out.getSize(), 58 + (juce::int64) (seconds * rate) * 8);
        peak[k++] = r.peakKiB;
    }
    dir.deleteRecursively();
    EXPECT_LT (peak[1] - peak[0], allowedGrowthKiB) << "short " << peak[0] << " KiB, long " << peak[1] << " KiB";
}
