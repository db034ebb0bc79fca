/*
 * Turns blocks of audio into the bytes of a 32-bit float WAV and passes them to a sink. The header
 * goes straight to the sink while samples collect in a buffer, so writeHeader has to come before
 * the first write. The last samples stay in the buffer until flush is called, and a false result
 * from any of the three means that the sink refused bytes.
 */
#include "FloatWavWriter.h"

#include <cmath>
#include <cstring>

#if ! JUCE_LITTLE_ENDIAN
#error "samples are copied as they lie in memory: little-endian only"
#endif

namespace tape
{

namespace
{
    constexpr size_t bufferBytes = 1 << 18;
    constexpr int bytesPerSample = 4;
    constexpr std::uint16_t ieeeFloat = 3; // WAVE_FORMAT_IEEE_FLOAT
    constexpr int fmtBytes = 18;           // the PCM fields plus cbSize (0: no extension)
    constexpr int ds64Bytes = 28;          // riffSize, dataSize, sampleCount, tableLength
    constexpr int riffHeaderBytes = 12 + (8 + fmtBytes) + (8 + 4) + 8;

    struct Bytes
    {
        std::vector<char> out;

        void tag (const char* t) { out.insert (out.end(), t, t + 4); }
        // Lowest byte first; bits above the n bytes are dropped.
        void le (std::uint64_t v, int n)
        {
            for (int i = 0; i < n; ++i)
                out.push_back ((char) ((v >> (8 * i)) & 0xff));
        }
    };

    std::uint64_t dataBytes (int channels, std::int64_t frames)
    {
        return (std::uint64_t) frames * (std::uint64_t) channels * bytesPerSample;
    }
} // namespace

bool floatWavNeedsRf64 (int channels, std::int64_t frames)
{
    // The RIFF size leaves out the first 8 bytes of the file, so 50 of the 58 header bytes count.
    // In stereo, 536870905 frames give 4294967290 and still fit; one frame more gives 4294967298
    // and needs RF64.
    return dataBytes (channels, frames) + riffHeaderBytes - 8 > 0xffffffffull;
}

std::vector<char> floatWavHeader (int channels, double sampleRate, std::int64_t frames)
{
    const bool rf64 = floatWavNeedsRf64 (channels, frames);
    const auto data = dataBytes (channels, frames);
    const auto rate = (std::uint32_t) std::lround (sampleRate);
    const std::uint32_t blockAlign = (std::uint32_t) channels * bytesPerSample;
    // The ds64 chunk adds 36 bytes, 94 in all, and the RIFF size has to include them.
    const std::uint64_t headerBytes = riffHeaderBytes + (rf64 ? 8 + ds64Bytes : 0);
    const std::uint64_t riffSize = headerBytes + data - 8;
    constexpr std::uint32_t inDs64 = 0xffffffffu; // RF64: the real value is in the ds64 chunk

    Bytes b;
    b.tag (rf64 ? "RF64" : "RIFF");
    b.le (rf64 ? inDs64 : riffSize, 4);
    b.tag ("WAVE");
    if (rf64)
    {
        b.tag ("ds64");
        b.le (ds64Bytes, 4);
        b.le (riffSize, 8);
        b.le (data, 8);
        b.le ((std::uint64_t) frames, 8);
        // The table length: no further chunk sizes follow.
        b.le (0, 4);
    }
    b.tag ("fmt ");
    b.le (fmtBytes, 4);
    b.le (ieeeFloat, 2);
    b.le ((std::uint64_t) channels, 2);
    b.le (rate, 4);
    b.le ((std::uint64_t) rate * blockAlign, 4);
    b.le (blockAlign, 2);
    b.le (8 * bytesPerSample, 2);
    b.le (0, 2); // cbSize
    b.tag ("fact");
    b.le (4, 4);
    b.le (rf64 ? inDs64 : (std::uint64_t) frames, 4);
    b.tag ("data");
    b.le (rf64 ? inDs64 : data, 4);
    return b.out;
}

FloatWavWriter::FloatWavWriter (ByteSink& s, int numChannels) : sink (s), channels (numChannels), buffer (bufferBytes)
{
}

bool FloatWavWriter::writeHeader (double sampleRate, std::int64_t frames)
{
    const auto header = floatWavHeader (channels, sampleRate, frames);
    return sink.write (header.data(), header.size());
}

bool FloatWavWriter::write (const juce::AudioBuffer<float>& block, int frames)
{
    const size_t frameBytes = (size_t) channels * bytesPerSample;
    for (int at = 0; at < frames;)
    {
        // Flushes when not even one whole frame fits, so a frame is never split between two sink
        // writes. With six channels a frame is 24 bytes: 10922 frames fill 262128 of the 262144
        // bytes and the last 16 stay unused.
        if (used + frameBytes > buffer.size() && ! flush())
            return false;
        const int n = std::min (frames - at, (int) ((buffer.size() - used) / frameBytes));
        char* dest = buffer.data() + used;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
            {
                std::memcpy (dest, block.getReadPointer (c, at + i), bytesPerSample);
                dest += bytesPerSample;
            }
        used += (size_t) n * frameBytes;
        at += n;
    }
    return true;
}

bool FloatWavWriter::flush()
{
    // An empty buffer succeeds without touching the sink. The count is cleared after a failure
    // too, so those bytes are not offered again.
    const bool ok = used == 0 || sink.write (buffer.data(), used);
    used = 0;
    return ok;
}

} // namespace tape
