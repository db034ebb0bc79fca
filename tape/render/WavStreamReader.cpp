/*
 * Walks a WAV header chunk by chunk from a callback that only moves forward, then turns
 * interleaved sample bytes into floats one block at a time. open() has to succeed before read(),
 * because it stores the callback and, through describe(), the frame layout and declared length
 * that read() works from. `frames` and `at` together limit what read() asks for, so bytes after a
 * declared length of sound data stay unread.
 */
#include "WavStreamReader.h"

#include "SoundFileReader.h"

#include <cstring>

namespace tape
{

namespace
{
    constexpr juce::uint64 maxHeaderChunk = 1 << 16; // a format or ds64 chunk is a few dozen bytes

    bool is (const juce::uint8* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }
    // Stores the reason and gives false in one go: the reasons passed here are not empty, so
    // isEmpty() is false.
    bool fail (const char* why, juce::String& error) { return (error = why).isEmpty(); }
} // namespace

bool WavStreamReader::open (ReadBytes read, juce::String& error)
{
    readBytes = std::move (read);
    juce::uint8 b[12];
    if (! take (b, 12) || (! is (b, "RIFF") && ! is (b, "RF64")) || ! is (b + 8, "WAVE"))
        return fail ("standard input is not a WAV stream", error);
    const bool rf64 = is (b, "RF64");
    juce::uint64 rf64Data = 0;
    juce::MemoryBlock format;
    for (;;)
    {
        if (! take (b, 8))
            return fail (format.isEmpty() ? "the stream ends before its format chunk"
                                          : "the stream ends before its sound data",
                         error);
        // Widened to 64 bits so that adding the pad byte to 0xffffffff gives 0x100000000 rather
        // than wrapping to 0.
        const auto length = (juce::uint64) juce::ByteOrder::littleEndianInt (b + 4);
        if (is (b, "data"))
        {
            if (format.isEmpty())
                return fail ("the sound data comes before the format chunk", error);
            // An RF64 stream's own 32-bit data size is ignored. Without a ds64 chunk rf64Data is
            // still 0, which describe() takes as "until the stream ends".
            return describe (format, rf64 ? rf64Data : length, rf64, error);
        }
        if (is (b, "fmt ") || is (b, "ds64"))
        {
            // The limit comes before the allocation below, so a false length cannot claim memory.
            // A second format chunk, or a ds64 chunk after the format, is refused too.
            if (length > maxHeaderChunk || ! format.isEmpty())
                return fail ("the stream's header is damaged", error);
            if (length < (is (b, "ds64") ? 28u : 16u))
                return fail (is (b, "ds64") ? "the ds64 chunk is too short" : "the format chunk is too short", error);
            // Chunks are padded to an even length: one of 17 bytes takes 18 from the stream.
            juce::MemoryBlock body (length + (length & 1));
            if (! take (body.getData(), body.getSize()))
                return fail ("the stream ends inside its header", error);
            if (is (b, "ds64"))
                rf64Data = juce::ByteOrder::littleEndianInt64 (static_cast<char*> (body.getData()) + 8);
            else if (is (b, "fmt "))
                format = body;
        }
        else if (! skip (length + (length & 1)))
            return fail ("the stream ends inside its header", error);
    }
}

int WavStreamReader::read (juce::AudioBuffer<float>& dest, int n)
{
    // With 1000 frames declared and 900 read, a request for 512 becomes 100; at the end it becomes
    // 0.
    const auto wanted = frames < 0 ? n : (int) std::min<juce::int64> (n, frames - at);
    raw.resize ((size_t) (wanted * frameBytes));
    const auto got = readBytes (raw.data(), raw.size());
    if (got < 0 || (frames >= 0 && got < (juce::int64) raw.size()) || got % frameBytes != 0)
        return -1; // a declared length that did not all come, or half a frame
    const int count = (int) (got / frameBytes);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            dest.setSample (c, i, sample (raw.data() + (i * channels + c) * sampleBytes));
    at += count;
    return count;
}

// As JUCE's WAV reader gives them: whole numbers left-justified to 32 bits, times 2^-31.
float WavStreamReader::sample (const char* p) const
{
    if (isFloat)
    {
        float v;
        std::memcpy (&v, p, 4);
        return v;
    }
    std::int32_t v = 0;
    // 8-bit samples are unsigned around 128, so byte 128 gives 0 and byte 0 gives -128 << 24.
    // Wider ones are signed: 24-bit bytes are shifted by 8, 16 and 24, which puts their sign bit
    // at bit 31.
    if (sampleBytes == 1)
        v = (std::int32_t) ((std::uint32_t) ((juce::uint8) p[0] - 128) << 24);
    else
        for (int k = 0; k < sampleBytes; ++k)
            v |= (std::int32_t) ((std::uint32_t) (juce::uint8) p[k] << (8 * (4 - sampleBytes + k)));
    // 0x7fffffff rounds to 2^31 as a float, so the factor is exactly 2^-31: 0x40000000 gives 0.5.
    return (float) v * (1.0f / (float) 0x7fffffff);
}

// The format, checked by the file reader's own rules through a WAV made of it and no data.
bool WavStreamReader::describe (const juce::MemoryBlock& format, juce::uint64 dataBytes, bool rf64, juce::String& error)
{
    juce::MemoryOutputStream w;
    w.write ("RIFF", 4);
    w.writeInt ((int) (4 + 8 + format.getSize() + 8));
    w.write ("WAVEfmt ", 8);
    w.writeInt ((int) format.getSize());
    w << format;
    w.write ("data\0\0\0\0", 8);
    const auto bytes = w.getMemoryBlock();
    // The stream reads `bytes` in place without a copy, so `bytes` has to outlive it.
    juce::MemoryInputStream in (bytes, false);
    const auto layout = inspectSoundFile (in, error);
    if (! layout)
        return false;
    channels = layout->channels;
    sampleRate = layout->sampleRate;
    isFloat = layout->isFloat;
    frameBytes = layout->frameBytes;
    sampleBytes = layout->bitsPerSample / 8;
    // The 0x7ffff000 limit is for plain RIFF only, since an RF64 size may really be that large.
    const bool untilTheEnd = dataBytes == 0 || (dataBytes >= 0x7ffff000u && ! rf64) || dataBytes == ~0ull;
    // A cut last frame is left out: 1003 bytes at 8 per frame make 125 frames.
    frames = untilTheEnd ? -1 : (juce::int64) (dataBytes / (juce::uint64) frameBytes);
    return true;
}

bool WavStreamReader::skip (juce::uint64 n)
{
    char scratch[4096];
    for (; n > 0; n -= std::min<juce::uint64> (n, sizeof (scratch)))
        if (! take (scratch, (size_t) std::min<juce::uint64> (n, sizeof (scratch))))
            return false;
    return true;
}

} // namespace tape
