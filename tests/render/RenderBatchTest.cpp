// Several inputs into a folder: each output named after its input, a failing file reported while
// the others render, the same bits however many run at once, and names that would clash refused
// before any work.

#include "RenderRun.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

namespace
{
using renderrun::bytesOf;
using renderrun::Folder;

} // namespace

// Runs the renderer on four inputs, one of them unreadable, first with one job and then with
// three, into separate folders. It then compares the two folders byte for byte, and last tries two
// calls that must be refused. The later checks use the files the loop leaves behind.
TEST (RenderBatch, EachInputToItsNameOneFailureReported)
{
    Folder f;
    const auto wav = fixtures::make (fixtures::Wav{});
    juce::File (f.path ("a.wav")).replaceWithData (wav.data(), wav.size());
    juce::File (f.path ("b.aif")).replaceWithData (wav.data(), wav.size()); // a WAV by content
    juce::File (f.path ("bad.wav")).replaceWithText ("not audio at all");
    // Needs sox on the path; without it the test stops here.
    ASSERT_EQ (std::system (("sox " + juce::String (f.path ("a.wav")).quoted() + " " +
                             juce::String (f.path ("c.flac")).quoted() + " >/dev/null 2>&1")
                                .toRawUTF8()),
               0);
    const juce::File outs[] = { f.dir.getChildFile ("one"), f.dir.getChildFile ("three") };
    for (const auto& [out, jobs] : { std::pair (outs[0], "1"), std::pair (outs[1], "3") })
    {
        out.createDirectory();
        // The bad file comes second, so two good ones still follow it. The slash at the end gives
        // -o as a folder.
        const auto r = renderrun::run ({ f.path ("a.wav"), f.path ("bad.wav"), f.path ("b.aif"), f.path ("c.flac"),
                                         "-j", jobs, "-o", out.getFullPathName().toStdString() + "/" });
        EXPECT_EQ (r.exitCode, 1) << jobs;
        EXPECT_TRUE (r.errors.contains ("1 of 4 files failed: " + juce::String (f.path ("bad.wav")))) << r.errors;
        EXPECT_TRUE (r.errors.contains ("cannot read " + juce::String (f.path ("bad.wav")))) << r.errors;
        for (const auto* name : { "a.wav", "b.wav", "c.flac" })
            EXPECT_TRUE (out.getChildFile (name).existsAsFile()) << jobs << " " << name;
        // Exactly three also means that bad.wav left no output.
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles, "*"), 3) << jobs; // no temporary file left
    }
    for (const auto* name : { "a.wav", "b.wav", "c.flac" })
        EXPECT_EQ (bytesOf (outs[0].getChildFile (name)), bytesOf (outs[1].getChildFile (name))) << name;
    // Both inputs hold the same bytes, so the .aif name must not affect the sound.
    EXPECT_EQ (bytesOf (outs[0].getChildFile ("a.wav")), bytesOf (outs[0].getChildFile ("b.wav")));

    // The loop has already made one/a.wav, so both inputs exist and share the output name a.wav.
    const auto clash = renderrun::run ({ f.path ("a.wav"), f.path ("one/a.wav"), "-o", f.path ("one") + "/" });
    EXPECT_EQ (clash.exitCode, 1);
    EXPECT_TRUE (clash.errors.contains ("would both be written to")) << clash.errors;
    // The folder none is never created.
    const auto noFolder = renderrun::run ({ f.path ("a.wav"), "-o", f.path ("none") + "/" });
    EXPECT_TRUE (noFolder.errors.contains ("no folder")) << noFolder.errors;
}
