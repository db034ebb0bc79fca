// The renderer's WAV writer: the header fields byte by byte, samples JUCE and sox read back
// without complaint, RF64 from the first file that would pass 4 GiB, and a length put right at the end.

#include "WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace
{
struct MemorySink : tape::ByteSink
{
    std::vector<char> bytes;
    bool write (const char* d, size_t n) override
    {
        bytes.insert (bytes.end(), d, d + n);
        return true;
    }
};

juce::uint32 le32 (const std::vector<char>& b, size_t at) { return juce::ByteOrder::littleEndianInt (b.data() + at); }
juce::uint16 le16 (const std::vector<char>& b, size_t at) { return juce::ByteOrder::littleEndianShort (b.data() + at); }
std::string tag (const std::vector<char>& b, size_t at) { return std::string (b.data() + at, 4); }

std::vector<char> render (int channels, int frames)
{
    juce::AudioBuffer<float> block (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            block.setSample (c, i, (float) (c + 1) * 1e-4f * (float) i);
    MemorySink sink;
    tape::WavWriter w (sink, channels);
    EXPECT_TRUE (w.writeHeader (44100.0, frames));
    EXPECT_TRUE (
        w.write (block, frames / 3) &&
        w.write (juce::AudioBuffer<float> (block.getArrayOfWritePointers(), channels, frames / 3, frames - frames / 3),
                 frames - frames / 3) &&
        w.flush());
    return sink.bytes;
}

juce::String soxWarnings (const juce::File& f)
{
    const auto log = f.getSiblingFile ("sox.log");
    const auto line = "sox " + f.getFullPathName().quoted() + " -n stat 2>" + log.getFullPathName().quoted();
    EXPECT_EQ (std::system (line.toRawUTF8()), 0);
    return log.loadFileAsString();
}
} // namespace

TEST (WavWriter, HeaderHasTheFmtExtensionAndAFactChunk)
{
    constexpr int frames = 1000;
    const auto b = render (2, frames);
    ASSERT_EQ (b.size(), 58u + frames * 8);
    EXPECT_EQ (tag (b, 0), "RIFF");
    EXPECT_EQ (le32 (b, 4), b.size() - 8);
    EXPECT_EQ (tag (b, 8), "WAVE");
    EXPECT_EQ (tag (b, 12), "fmt ");
    EXPECT_EQ (le32 (b, 16), 18u);
    EXPECT_EQ (le16 (b, 20), 3);          // IEEE float
    EXPECT_EQ (le16 (b, 22), 2);          // channels
    EXPECT_EQ (le32 (b, 24), 44100u);     // rate
    EXPECT_EQ (le32 (b, 28), 44100u * 8); // bytes per second
    EXPECT_EQ (le16 (b, 32), 8);          // block align
    EXPECT_EQ (le16 (b, 34), 32);         // bits
    EXPECT_EQ (le16 (b, 36), 0);          // cbSize
    EXPECT_EQ (tag (b, 38), "fact");
    EXPECT_EQ (le32 (b, 42), 4u);
    EXPECT_EQ (le32 (b, 46), (juce::uint32) frames);
    EXPECT_EQ (tag (b, 50), "data");
    EXPECT_EQ (le32 (b, 54), frames * 8u);
}

TEST (WavWriter, JuceAndSoxReadItBackWithoutWarnings)
{
    for (int channels : { 1, 2 })
    {
        constexpr int frames = 3001;
        const auto b = render (channels, frames);
        auto* in = new juce::MemoryInputStream (b.data(), b.size(), false);
        std::unique_ptr<juce::AudioFormatReader> r (juce::WavAudioFormat().createReaderFor (in, true));
        ASSERT_NE (r, nullptr);
        EXPECT_EQ ((int) r->numChannels, channels);
        EXPECT_EQ (r->lengthInSamples, frames);
        EXPECT_TRUE (r->usesFloatingPointData);
        juce::AudioBuffer<float> back (channels, frames);
        r->read (&back, 0, frames, 0, true, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (back.getSample (c, i), (float) (c + 1) * 1e-4f * (float) i) << c << " " << i;

        const auto dir = juce::File::createTempFile ("wav-writer");
        dir.createDirectory();
        const auto f = dir.getChildFile ("f.wav");
        f.replaceWithData (b.data(), b.size());
        const auto warnings = soxWarnings (f);
        EXPECT_FALSE (warnings.contains ("WARN") || warnings.contains ("FAIL")) << warnings;
        dir.deleteRecursively();
    }
}

TEST (WavWriter, Rf64FromTheFirstFileThatWouldPass4GiB)
{
    // A RIFF size field holds up to 2^32 - 1: header (58 bytes) + data - 8.
    const juce::int64 lastRiff = (0xffffffffll - 50) / 8;
    EXPECT_FALSE (tape::floatWavNeedsRf64 (2, lastRiff));
    EXPECT_TRUE (tape::floatWavNeedsRf64 (2, lastRiff + 1));
    EXPECT_EQ (tape::floatWavHeader (2, 48000, lastRiff).size(), 58u);

    // An RF64 file of 4.8 GB, its samples a hole in a sparse file: JUCE takes its length. (sox reads
    // RF64 too, but scans the whole file to do so.)
    constexpr juce::int64 frames = 600000000;
    const auto header = tape::floatWavHeader (2, 48000, frames);
    ASSERT_EQ (std::string (header.data(), 4), "RF64");
    ASSERT_EQ (std::string (header.data() + 12, 4), "ds64");
    const auto dir = juce::File::createTempFile ("wav-rf64");
    dir.createDirectory();
    const auto f = dir.getChildFile ("big.wav");
    f.replaceWithData (header.data(), header.size());
    ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) header.size() + frames * 8), 0);

    std::unique_ptr<juce::AudioFormatReader> r (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (f), true));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->lengthInSamples, frames);
    EXPECT_EQ (r->numChannels, 2u);
    EXPECT_TRUE (r->usesFloatingPointData);

    juce::AudioBuffer<float> last (2, 1);
    EXPECT_TRUE (r->read (&last, 0, 1, frames - 1, true, true));
    dir.deleteRecursively();
}

// A WAV begun without its length (a stream read to its end) gets its real sizes at the end, in a
// header of the same length either way: RIFF with a JUNK chunk, or RF64 with its ds64 in that room.
TEST (WavWriter, UnknownLengthIsPutRightAtTheEnd)
{
    constexpr int frames = 1000;
    for (auto bits : { tape::SampleBits::float32, tape::SampleBits::int16, tape::SampleBits::int24 })
    {
        const auto open = tape::wavHeader (2, 48000, -1, bits);
        EXPECT_EQ (open.size(), tape::wavHeader (2, 48000, frames, bits).size() + 36);
        EXPECT_EQ (open.size(), tape::wavHeader (2, 48000, 1ll << 31, bits).size()); // an RF64's

        struct RewritableSink : MemorySink
        {
            bool rewrite (std::int64_t at, const char* d, size_t n) override
            {
                std::copy (d, d + n, bytes.begin() + at);
                return true;
            }
        } sink;
        tape::WavWriter w (sink, 2, bits);
        juce::AudioBuffer<float> block (2, frames);
        for (int i = 0; i < frames; ++i)
            block.setSample (0, i, 0.5f), block.setSample (1, i, -0.25f);
        ASSERT_TRUE (w.writeHeader (48000, -1) && w.write (block, frames) && w.finish());
        EXPECT_EQ (le32 (sink.bytes, 4), sink.bytes.size() - 8);
        auto* in = new juce::MemoryInputStream (sink.bytes.data(), sink.bytes.size(), false);
        std::unique_ptr<juce::AudioFormatReader> r (juce::WavAudioFormat().createReaderFor (in, true));
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->lengthInSamples, frames);
        juce::AudioBuffer<float> back (2, frames);
        r->read (&back, 0, frames, 0, true, true);
        EXPECT_EQ (back.getSample (0, frames - 1), 0.5f);
        EXPECT_EQ (back.getSample (1, 0), -0.25f);
    }
}
