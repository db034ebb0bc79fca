// The renderer at its edges, through the program: an input cut short while it renders, --at times
// past the input's end, non-finite input samples in the report, and the temporary files of
// renders killed beyond any handler.

#include "RenderRun.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using renderrun::Folder;

void write (const std::string& path, const fixtures::Bytes& b)
{
    juce::File (path).replaceWithData (b.data(), b.size());
}

constexpr double longSeconds = 600.0;
} // namespace

// A file cut to its first second while it renders (wherever the render is by then, what follows
// is gone): the render fails naming it, and the old output stays.
TEST (RenderEdges, InputCutShortWhileRenderingIsAnError)
{
    Folder f;
    const auto in = f.dir.getChildFile ("long.wav");
    renderrun::writeSparseWav (in, longSeconds);
    const auto out = f.path ("out.wav");
    write (out, { 'o', 'l', 'd' });
    const auto r = renderrun::run ({ in.getFullPathName().toStdString(), "-o", out },
                                   { false, [&] (pid_t child)
                                     {
                                         ASSERT_TRUE (renderrun::waitForFile (f.dir, ".dozu-render-", child));
                                         ::truncate (in.getFullPathName().toRawUTF8(), 44 + 48000 * 4);
                                     } });
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_TRUE (r.errors.contains ("came up short at frame")) << r.errors;
    EXPECT_EQ (juce::File (out).loadFileAsString(), "old");
    EXPECT_EQ (f.dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 2); // no temporary file left
}

TEST (RenderEdges, AtTimesPastTheEndAreSaidAndTimesThatDoNotFitRefused)
{
    Folder f;
    const auto in = f.path ("in.wav");
    write (in, fixtures::make (fixtures::Wav{})); // 0.1 s
    const auto late =
        renderrun::run ({ in, "--at", "0.05", "sat=80", "--at", "2", "bypass=1", "-o", f.path ("a.wav") });
    EXPECT_EQ (late.exitCode, 0) << late.errors;
    EXPECT_TRUE (late.errors.contains ("--at 2 bypass=1 lies past the end of the input (0.10 s): not applied"))
        << late.errors;
    EXPECT_FALSE (late.errors.contains ("sat=")) << late.errors;

    const auto far = renderrun::run ({ in, "--at", "1e15", "bypass=1", "-o", f.path ("b.wav") });
    EXPECT_EQ (far.exitCode, 1);
    EXPECT_TRUE (far.errors.contains ("--at takes a time in seconds from 0 to")) << far.errors;
    EXPECT_FALSE (juce::File (f.path ("b.wav")).exists());
}

// Two NaNs and an infinity in a float file: the levels are those of the sound, and the report
// says such samples were found.
TEST (RenderEdges, NonFiniteInputSamplesAreReportedApart)
{
    Folder f;
    fixtures::Wav wav;
    wav.tag = 3, wav.bits = 32;
    auto bytes = fixtures::make (wav);
    const auto dataAt = bytes.size() - (size_t) wav.frames * 8;
    const std::uint32_t nan = 0x7fc00000u, inf = 0xff800000u;
    for (const auto& [frame, bits] : { std::pair (100, nan), std::pair (101, nan), std::pair (2000, inf) })
        std::memcpy (bytes.data() + dataAt + (size_t) frame * 8, &bits, 4);
    write (f.path ("in.wav"), bytes);
    const auto r = renderrun::run ({ f.path ("in.wav"), "-o", f.path ("out.wav") });
    ASSERT_EQ (r.exitCode, 0) << r.errors;
    EXPECT_TRUE (r.output.contains ("input:  peak -12.04 dBFS")) << r.output;
    EXPECT_TRUE (r.output.contains ("3 non-finite (NaN or infinite) found and cleaned")) << r.output;
    EXPECT_FALSE (r.output.fromFirstOccurrenceOf ("output:", false, false).contains ("non-finite")) << r.output;
}

// A render killed by SIGKILL leaves its part; the next render into the folder removes it, and
// nothing else: not a live process's part, nor a name that only looks like one.
TEST (RenderEdges, PartsOfKilledRendersAreRemovedByTheNext)
{
    Folder f;
    const auto in = f.dir.getChildFile ("long.wav");
    renderrun::writeSparseWav (in, longSeconds);
    pid_t killed = 0;
    const auto r = renderrun::run ({ in.getFullPathName().toStdString(), "-o", f.path ("out.wav") },
                                   { false, [&] (pid_t child)
                                     {
                                         ASSERT_TRUE (renderrun::waitForFile (f.dir, ".dozu-render-", child));
                                         killed = child;
                                         ::kill (child, SIGKILL);
                                     } });
    ASSERT_EQ (r.signal, SIGKILL);
    const auto left = ".dozu-render-" + juce::String (killed) + "-0.part";
    ASSERT_TRUE (f.dir.getChildFile (left).existsAsFile());

    const juce::String live = ".dozu-render-" + juce::String (::getpid()) + "-0.part";
    const juce::String lookalikes[] = { ".dozu-render-" + juce::String (killed) + "-0.part.keep",
                                        "x.dozu-render-" + juce::String (killed) + "-0.part",
                                        ".dozu-render-0" + juce::String (killed) + "-0.part" };
    for (const auto& name : lookalikes)
        f.dir.getChildFile (name).replaceWithText ("mine");
    f.dir.getChildFile (live).replaceWithText ("mine");

    write (f.path ("short.wav"), fixtures::make (fixtures::Wav{}));
    const auto next = renderrun::run ({ f.path ("short.wav"), "-o", f.path ("short-out.wav") });
    EXPECT_EQ (next.exitCode, 0) << next.errors;
    EXPECT_FALSE (f.dir.getChildFile (left).exists());
    EXPECT_TRUE (f.dir.getChildFile (live).existsAsFile());
    for (const auto& name : lookalikes)
        EXPECT_TRUE (f.dir.getChildFile (name).existsAsFile()) << name;
}
