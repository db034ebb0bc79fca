// What a render writes, chosen by the output's name and --bits, and the renderer in a pipe: the
// samples of each kind read back (through the renderer's own reader) within their rounding of the
// float render; a WAV stream on standard input renders to the same bits as the file it came from,
// also when its header gives no length; and -o - writes the file's bytes to standard output.

#include "RenderRun.h"
#include "SoundFileReader.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

namespace
{
using renderrun::bytesOf;
using renderrun::Folder;

juce::AudioBuffer<float> readWhole (const std::string& path, unsigned& bits)
{
    juce::String error;
    const auto reader = tape::openSoundFile (std::make_unique<juce::FileInputStream> (juce::File (path)), error);
    EXPECT_NE (reader, nullptr) << path << ": " << error;
    if (reader == nullptr)
        return {};
    bits = reader->bitsPerSample;
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

void write (const std::string& path, const fixtures::Bytes& b)
{
    juce::File (path).replaceWithData (b.data(), b.size());
}
} // namespace

TEST (RenderOutputs, EachKindHoldsTheRenderWithinItsRounding)
{
    Folder f;
    write (f.path ("in.wav"), fixtures::make (fixtures::Wav{}));
    ASSERT_EQ (renderrun::run ({ f.path ("in.wav"), "-o", f.path ("float.wav") }).exitCode, 0);
    unsigned floatBits = 0;
    const auto reference = readWhole (f.path ("float.wav"), floatBits);
    EXPECT_EQ (floatBits, 32u);

    struct Case
    {
        const char* name;
        const char* bits; // --bits, or nothing
        unsigned stored;
        double step; // one step of the stored whole numbers: the largest error (JUCE's FLAC writer truncates)
    } cases[] = {
        { "16.wav", "16", 16, std::ldexp (1.0, -15) },
        { "24.wav", "24", 24, std::ldexp (1.0, -23) },
        { "default.flac", nullptr, 24, std::ldexp (1.0, -23) },
        { "16.flac", "16", 16, std::ldexp (1.0, -15) },
        { "32f.wav", "32f", 32, 0.0 },
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> args{ f.path ("in.wav"), "-o", f.path (c.name) };
        if (c.bits != nullptr)
            args.insert (args.end(), { "--bits", c.bits });
        const auto r = renderrun::run (args);
        ASSERT_EQ (r.exitCode, 0) << c.name << ": " << r.errors;
        unsigned bits = 0;
        const auto back = readWhole (f.path (c.name), bits);
        EXPECT_EQ (bits, c.stored) << c.name;
        ASSERT_EQ (back.getNumSamples(), reference.getNumSamples()) << c.name;
        double worst = 0.0;
        for (int ch = 0; ch < back.getNumChannels(); ++ch)
            for (int i = 0; i < back.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (back.getSample (ch, i) - reference.getSample (ch, i)));
        EXPECT_LE (worst, c.step) << c.name;
    }

    const auto refused = renderrun::run ({ f.path ("in.wav"), "-o", f.path ("x.flac"), "--bits", "32f" });
    EXPECT_TRUE (refused.errors.contains ("FLAC holds 16 or 24-bit samples")) << refused.errors;
    const auto ogg = renderrun::run ({ f.path ("in.wav"), "-o", f.path ("x.ogg") });
    EXPECT_TRUE (ogg.errors.contains ("written as WAV (.wav) or FLAC (.flac), not ogg")) << ogg.errors;
}

TEST (RenderOutputs, StreamsInAndOutRenderAsTheFile)
{
    Folder f;
    struct Case
    {
        const char* name;
        fixtures::Wav wav;
        bool lengthKnown;
    } cases[] = {
        { "16-bit", fixtures::Wav{}, true },
        { "float",
          []
          {
              fixtures::Wav s;
              s.tag = 3, s.bits = 32;
              return s;
          }(),
          true },
        { "8-bit mono",
          []
          {
              fixtures::Wav s;
              s.bits = 8, s.channels = 1;
              return s;
          }(),
          true },
        { "length as streaming tools write it",
          []
          {
              fixtures::Wav s;
              s.dataClaim = 0xffffffffu, s.present = 4800;
              return s;
          }(),
          false },
    };
    for (const auto& c : cases)
    {
        const auto in = f.path ("in.wav"), file = f.path ("file.wav"), piped = f.path ("piped.wav");
        write (in, fixtures::make (c.wav));
        auto plain = c.wav;
        plain.dataClaim = -1;
        write (f.path ("plain.wav"), fixtures::make (plain));
        ASSERT_EQ (renderrun::run ({ f.path ("plain.wav"), "-o", file }).exitCode, 0) << c.name;

        renderrun::Options fromStdin;
        fromStdin.input = in;
        const auto r = renderrun::run ({ "-", "-o", piped }, fromStdin);
        ASSERT_EQ (r.exitCode, 0) << c.name << ": " << r.errors;
        const auto a = bytesOf (file), b = bytesOf (piped);
        if (c.lengthKnown)
            EXPECT_EQ (a, b) << c.name;
        else // the header keeps room for a ds64 chunk (a JUNK chunk of 36 bytes); the samples are the same
            EXPECT_EQ (juce::MemoryBlock (a.begin() + 58, a.getSize() - 58),
                       juce::MemoryBlock (b.begin() + 58 + 36, b.getSize() - 58 - 36))
                << c.name;

        renderrun::Options toStdout = fromStdin;
        toStdout.output = f.path ("stdout.wav");
        const auto s = renderrun::run ({ "-", "-o", "-" }, toStdout);
        ASSERT_EQ (s.exitCode, 0) << c.name << ": " << s.errors;
        EXPECT_TRUE (s.errors.contains ("wrote standard output")) << s.errors; // the report goes to stderr
        if (c.lengthKnown)
        {
            EXPECT_EQ (bytesOf (f.path ("stdout.wav")), a) << c.name;
        }
    }

    // A stream that declares its length and ends before it is an error.
    fixtures::Wav cut;
    cut.present = 2400;
    write (f.path ("cut.wav"), fixtures::make (cut));
    renderrun::Options fromCut;
    fromCut.input = f.path ("cut.wav");
    const auto r = renderrun::run ({ "-", "-o", f.path ("cut-out.wav") }, fromCut);
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_TRUE (r.errors.contains ("came up short at frame")) << r.errors;
    EXPECT_FALSE (juce::File (f.path ("cut-out.wav")).exists());
}
