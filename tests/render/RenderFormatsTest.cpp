// Files of the kinds people have, through the program: FLAC, Ogg Vorbis and MP3 made by the
// system's own encoders from one short WAV read and render with its length; FLAC (lossless) renders to the same
// bits as the WAV it came from; and damaged or lying files are refused with their reason.

#include "RenderRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using renderrun::bytesOf;
using renderrun::Folder;

constexpr int rate = 44100; // two seconds of a stereo sine at -6 dBFS

bool sh (const juce::String& line) { return std::system ((line + " >/dev/null 2>&1").toRawUTF8()) == 0; }

// in.wav from sox, and the same sound as in.flac, in.ogg and in.mp3 from flac, sox and lame.
void makeInputs (const Folder& f)
{
    const auto at = [&] (const char* n) { return juce::String (f.path (n)).quoted(); };
    ASSERT_TRUE (sh ("sox -n -r " + juce::String (rate) + " -c 2 -b 16 " + at ("in.wav") +
                     " synth 2 sine 440 sine 660 gain -6"));
    ASSERT_TRUE (sh ("flac -s -f -o " + at ("in.flac") + " " + at ("in.wav")));
    ASSERT_TRUE (sh ("sox " + at ("in.wav") + " " + at ("in.ogg")));
    ASSERT_TRUE (sh ("lame --silent " + at ("in.wav") + " " + at ("in.mp3")));
}

std::unique_ptr<juce::AudioFormatReader> readBack (const std::string& p)
{
    juce::AudioFormatManager fm;
    fm.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (fm.createReaderFor (juce::File (p)));
}

// A copy of `from` changed by `change`, written as `name`.
std::string damaged (const Folder& f, const char* from, const char* name,
                     std::function<void (juce::MemoryBlock&)> change)
{
    auto b = bytesOf (f.path (from));
    change (b);
    juce::File (f.path (name)).replaceWithData (b.getData(), b.getSize());
    return f.path (name);
}
} // namespace

TEST (RenderFormats, FlacOggAndMp3InputsRender)
{
    Folder f;
    makeInputs (f);
    const auto frames = readBack (f.path ("in.wav"))->lengthInSamples;
    struct Case
    {
        const char* input;
        bool exactLength; // MP3 is exact where its encoder's header gives its delay and padding, as lame's does
    } cases[] = { { "in.wav", true }, { "in.flac", true }, { "in.ogg", true }, { "in.mp3", true } };
    for (const auto& c : cases)
    {
        const auto out = f.path (juce::String (c.input) + ".out.wav");
        const auto r = renderrun::run ({ f.path (c.input), "-o", out });
        ASSERT_EQ (r.exitCode, 0) << c.input << ": " << r.errors;
        const auto back = readBack (out);
        ASSERT_NE (back, nullptr) << c.input;
        EXPECT_EQ (back->sampleRate, rate) << c.input;
        EXPECT_EQ (back->numChannels, 2u) << c.input;
        if (c.exactLength)
            EXPECT_EQ (back->lengthInSamples, frames) << c.input;
        else
            EXPECT_GE (back->lengthInSamples, frames) << c.input;
        EXPECT_TRUE (r.output.contains ("input:  peak -5.") || r.output.contains ("input:  peak -6."))
            << c.input << ": " << r.output;
    }
    // Lossless: the FLAC's render is the WAV's, bit for bit.
    EXPECT_EQ (bytesOf (f.path ("in.flac.out.wav")), bytesOf (f.path ("in.wav.out.wav")));
}

TEST (RenderFormats, DamagedAndLyingFilesAreRefusedWithTheirReason)
{
    Folder f;
    makeInputs (f);
    const auto half = [] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 2); };
    const auto scramble = [] (juce::MemoryBlock& b)
    {
        for (size_t i = b.getSize() / 2; i < b.getSize() / 2 + 64; ++i)
            b[i] = (char) (b[i] ^ 0x5a);
    };
    // STREAMINFO's 36-bit sample count (after "fLaC" and the block's 4-byte head) doubled
    const auto doubleCount = [] (juce::MemoryBlock& b)
    {
        auto* p = static_cast<juce::uint8*> (b.getData()) + 8 + 13;
        auto n = ((juce::uint64) (p[0] & 0x0f) << 32) | juce::ByteOrder::bigEndianInt (p + 1);
        n *= 2;
        p[0] = (juce::uint8) ((p[0] & 0xf0) | (n >> 32));
        juce::ByteOrder::bigEndianInt (p + 1);
        for (int i = 0; i < 4; ++i)
            p[1 + i] = (juce::uint8) (n >> (24 - 8 * i));
    };
    // Whole pages only, the last one (which ends the stream) gone.
    const auto lastPageGone = [] (juce::MemoryBlock& b)
    {
        for (size_t at = b.getSize() - 4; at > 0; --at)
            if (std::memcmp (static_cast<const char*> (b.getData()) + at, "OggS", 4) == 0)
                return b.setSize (at);
    };
    const auto garbageAfterTag = [] (juce::MemoryBlock& b)
    {
        b.setSize (4096);
        std::memcpy (b.getData(), "ID3\x04\0\0\0\0\0\x0a", 10);
        for (size_t i = 10; i < b.getSize(); ++i)
            b[i] = (char) (i * 37);
    };
    struct Case
    {
        const char* from;
        const char* name;
        std::function<void (juce::MemoryBlock&)> change;
        const char* says;
    } cases[] = {
        { "in.flac", "half.flac", half, "the file is truncated: " },
        { "in.flac", "scrambled.flac", scramble, "damaged" },
        { "in.flac", "lying.flac", doubleCount, "the file is truncated: 88200 of 176400 frames present" },
        { "in.ogg", "half.ogg", half, "the file is truncated (its last Ogg page" },
        { "in.ogg", "scrambled.ogg", scramble, "damaged" },
        { "in.ogg", "pages.ogg", lastPageGone, "does not end the stream" },
        { "in.mp3", "half.mp3", half, "the file is truncated: " },
        { "in.mp3", "garbage.mp3", garbageAfterTag, "it holds no MP3 frames" },
    };
    for (const auto& c : cases)
    {
        const auto out = f.path (juce::String (c.name) + ".wav");
        const auto r = renderrun::run ({ damaged (f, c.from, c.name, c.change), "-o", out });
        EXPECT_EQ (r.exitCode, 1) << c.name << ": " << r.errors;
        EXPECT_TRUE (r.errors.contains (c.says)) << c.name << ": " << r.errors;
        EXPECT_FALSE (juce::File (out).exists()) << c.name;
    }
}
