/*
 * Builds RIFF and RF64 headers and encodes float blocks as interleaved bytes, gathered in a fixed
 * buffer before they go to a ByteSink. The order is writeHeader(), any number of write() calls,
 * then finish(), which needs the rate kept by the first and the frame count kept by the second.
 * The free functions and the class share header(), so equal arguments give equal bytes. For an
 * unknown length the header reserves the room a ds64 chunk needs, so the real sizes can be put in
 * later without moving the samples.
 */
#include "WavWriter.h"

#include <cmath>
#include <cstring>

#if ! JUCE_LITTLE_ENDIAN
#error "samples are copied as they lie in memory: little-endian only"
#endif

namespace tape
{

namespace
{
    // At least one frame has to fit, since write() moves on by whole frames.
    constexpr size_t bufferBytes = 1 << 18;
    constexpr std::uint16_t pcm = 1, ieeeFloat = 3;    // WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT
    constexpr int ds64Bytes = 28;                      // riffSize, dataSize, sampleCount, tableLength
    constexpr std::uint32_t untilTheEnd = 0xffffffffu; // a size not known when the header was written

    int bytesPerSample (SampleBits bits) { return bits == SampleBits::int16 ? 2 : bits == SampleBits::int24 ? 3 : 4; }

    // fmt with cbSize and a fact chunk for float; the plain fmt for PCM.
    int riffHeaderBytes (SampleBits bits)
    {
        // 58 bytes for float, 44 for PCM. This has to match what header() writes, because the RIFF
        // size and the choice of RF64 are worked out from it.
        return bits == SampleBits::float32 ? 12 + (8 + 18) + (8 + 4) + 8 : 12 + (8 + 16) + 8;
    }

    struct Bytes
    {
        std::vector<char> out;

        void tag (const char* t) { out.insert (out.end(), t, t + 4); }
        // Appends the n lowest bytes of v, lowest first: le (0x1234, 2) gives 34 12. Higher bytes
        // are dropped.
        void le (std::uint64_t v, int n)
        {
            for (int i = 0; i < n; ++i)
                out.push_back ((char) ((v >> (8 * i)) & 0xff));
        }
    };

    std::uint64_t dataBytes (int channels, std::int64_t frames, SampleBits bits)
    {
        return (std::uint64_t) frames * (std::uint64_t) channels * (std::uint64_t) bytesPerSample (bits);
    }

    bool needsRf64 (int channels, std::int64_t frames, SampleBits bits)
    {
        // The RIFF size leaves out the file's first 8 bytes. For stereo float, 536870905 frames
        // give 4294967290 and stay RIFF; one frame more gives 4294967298 and needs RF64.
        return dataBytes (channels, frames, bits) + (std::uint64_t) riffHeaderBytes (bits) - 8 > 0xffffffffull;
    }

    // The header; `frames` < 0 for one whose sizes say "until the end", with a JUNK chunk the size
    // of a ds64 chunk that finish() can turn into one.
    std::vector<char> header (int channels, double sampleRate, std::int64_t frames, SampleBits bits)
    {
        const bool unknown = frames < 0;
        const bool rf64 = ! unknown && needsRf64 (channels, frames, bits);
        // Zero for an unknown length, as a negative count cast to unsigned would give a huge size.
        const auto data = unknown ? 0 : dataBytes (channels, frames, bits);
        const auto rate = (std::uint32_t) std::lround (sampleRate);
        const int sampleBytes = bytesPerSample (bits);
        const std::uint32_t blockAlign = (std::uint32_t) (channels * sampleBytes);
        // The ds64 or JUNK chunk adds 36 bytes: its 8-byte chunk header and 28 bytes of body.
        const std::uint64_t headerBytes =
            (std::uint64_t) riffHeaderBytes (bits) + (rf64 || unknown ? 8 + ds64Bytes : 0);
        const std::uint64_t riffSize = headerBytes + data - 8;
        const bool isFloat = bits == SampleBits::float32;

        Bytes b;
        b.tag (rf64 ? "RF64" : "RIFF");
        b.le (rf64 || unknown ? untilTheEnd : riffSize, 4); // RF64: the real value is in the ds64 chunk
        b.tag ("WAVE");
        if (rf64 || unknown)
        {
            b.tag (rf64 ? "ds64" : "JUNK"); // JUNK: room for a ds64 chunk, empty
            b.le (ds64Bytes, 4);
            b.le (rf64 ? riffSize : 0, 8);
            b.le (rf64 ? data : 0, 8);
            b.le (rf64 ? (std::uint64_t) frames : 0, 8);
            // Table length 0: no 64-bit sizes of other chunks follow.
            b.le (0, 4);
        }
        b.tag ("fmt ");
        b.le (isFloat ? 18 : 16, 4);
        b.le (isFloat ? ieeeFloat : pcm, 2);
        b.le ((std::uint64_t) channels, 2);
        b.le (rate, 4);
        // Bytes per second: 48000 Hz stereo float gives 48000 * 8 = 384000.
        b.le ((std::uint64_t) rate * blockAlign, 4);
        b.le (blockAlign, 2);
        b.le ((std::uint64_t) (8 * sampleBytes), 2);
        if (isFloat)
        {
            b.le (0, 2); // cbSize
            b.tag ("fact");
            b.le (4, 4);
            b.le (rf64 || unknown ? untilTheEnd : (std::uint64_t) frames, 4);
        }
        b.tag ("data");
        b.le (rf64 || unknown ? untilTheEnd : data, 4);
        return b.out;
    }

    // A sample as a whole number of `bits` (rounded, clipped at full scale).
    std::int32_t whole (float v, int bits)
    {
        const double scale = std::ldexp (1.0, bits - 1);
        // NaN and infinities become silence here, before the conversion to an integer. At 16 bits
        // 1.0 scales to 32768 and is clipped to 32767, while -1.0 fits as -32768.
        const double q = std::nearbyint ((double) (std::isfinite (v) ? v : 0.0f) * scale);
        return (std::int32_t) juce::jlimit (-scale, scale - 1.0, q);
    }
} // namespace

bool floatWavNeedsRf64 (int channels, std::int64_t frames) { return needsRf64 (channels, frames, SampleBits::float32); }

std::vector<char> wavHeader (int channels, double sampleRate, std::int64_t frames, SampleBits bits)
{
    return header (channels, sampleRate, frames, bits);
}

std::vector<char> floatWavHeader (int channels, double sampleRate, std::int64_t frames)
{
    return header (channels, sampleRate, frames, SampleBits::float32);
}

WavWriter::WavWriter (ByteSink& s, int numChannels, SampleBits sampleBits)
    : sink (s), channels (numChannels), bits (sampleBits), buffer (bufferBytes)
{
}

bool WavWriter::writeHeader (double sampleRate, std::int64_t frames)
{
    // Kept with the unknown-length flag because finish() builds the header a second time.
    rate = sampleRate;
    lengthUnknown = frames < 0;
    const auto h = header (channels, sampleRate, frames, bits);
    // Goes straight to the sink, past the buffer, so it has to come before any samples are
    // flushed.
    return sink.write (h.data(), h.size());
}

bool WavWriter::write (const juce::AudioBuffer<float>& block, int frames)
{
    const int sampleBytes = bytesPerSample (bits);
    const size_t frameBytes = (size_t) (channels * sampleBytes);
    for (int at = 0; at < frames;)
    {
        // Flushes when not even one more frame fits, so a frame is not split between two sink
        // writes and n below is at least 1. With 6-byte frames the buffer takes 43690 and leaves 4
        // bytes free.
        if (used + frameBytes > buffer.size() && ! flush())
            return false;
        const int n = std::min (frames - at, (int) ((buffer.size() - used) / frameBytes));
        char* dest = buffer.data() + used;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const float v = block.getSample (c, at + i);
                if (bits == SampleBits::float32)
                    std::memcpy (dest, &v, 4);
                else
                {
                    const auto q = whole (v, 8 * sampleBytes);
                    // Low byte first, in two's complement: -1 at 24 bits becomes ff ff ff.
                    for (int k = 0; k < sampleBytes; ++k)
                        dest[k] = (char) ((q >> (8 * k)) & 0xff);
                }
                dest += sampleBytes;
            }
        used += (size_t) n * frameBytes;
        at += n;
    }
    // Counted only once the whole block is in; a failed flush leaves the count as it was.
    written += frames;
    return true;
}

bool WavWriter::finish()
{
    if (! flush())
        return false;
    if (lengthUnknown)
    {
        // the same length of header either way: RF64's ds64 chunk lies where the JUNK chunk was
        auto h = header (channels, rate, written, bits);
        // Below the RF64 limit the new header has no ds64 chunk and is 36 bytes too short for the
        // room reserved. The JUNK header is kept instead, and everything from "fmt " on is copied
        // in after its first 48 bytes.
        if (! needsRf64 (channels, written, bits))
        {
            auto junk = header (channels, rate, -1, bits);
            std::copy (h.begin() + 12, h.end(), junk.begin() + 12 + 8 + ds64Bytes);
            // Worked out again because header() did not count the JUNK chunk for a known length:
            // 1000 stereo float frames give 94 - 8 + 8000 = 8086.
            const auto riff = (std::uint32_t) (junk.size() - 8 + dataBytes (channels, written, bits));
            std::memcpy (junk.data() + 4, &riff, 4);
            h = junk;
        }
        sink.rewrite (0, h.data(), h.size()); // a pipe keeps "until the end"
    }
    return true;
}

// An empty buffer succeeds without a call to the sink. After a failed write the bytes are dropped,
// so a later flush does not send them twice.
bool WavWriter::flush()
{
    const bool ok = used == 0 || sink.write (buffer.data(), used);
    used = 0;
    return ok;
}

} // namespace tape
