#include "FuzzTargets.h"

#include "SoundFileReader.h"
#include "WavStreamReader.h"

#include <cstring>

namespace fuzz
{

namespace
{
    // Opens the bytes as a sound file and reads every frame; traps where a promise is broken.
    // Returns the reader's length, or -1 when the file was refused.
    juce::int64 openAndReadWhole (const std::uint8_t* data, std::size_t size)
    {
        juce::String error;
        auto in = std::make_unique<juce::MemoryInputStream> (data, size, false);
        const auto reader = tape::openSoundFile (std::move (in), error);
        if (reader == nullptr)
        {
            if (error.isEmpty())
                __builtin_trap(); // a refusal always says why
            return -1;
        }
        constexpr int block = 4096;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, block);
        for (juce::int64 at = 0; at < reader->lengthInSamples; at += block)
        {
            const int n = (int) std::min<juce::int64> (block, reader->lengthInSamples - at);
            if (! reader->read (&buffer, 0, n, at, true, true))
                break; // reported as a failed read by the renderer
        }
        return reader->lengthInSamples;
    }

    bool chunked (const std::uint8_t* data, std::size_t size)
    {
        return size >= 4 && (std::memcmp (data, "RIFF", 4) == 0 || std::memcmp (data, "RF64", 4) == 0 ||
                             std::memcmp (data, "FORM", 4) == 0);
    }
} // namespace

int soundFile (const std::uint8_t* data, std::size_t size)
{
    if (! chunked (data, size))
        return 0; // the codecs have a target of their own
    juce::String error;
    juce::MemoryInputStream in (data, size, false);
    const auto layout = tape::inspectSoundFile (in, error);
    const auto frames = openAndReadWhole (data, size);
    // Every declared frame is in the file, so a file cannot claim more than it holds.
    if (frames >= 0 && (! layout || layout->frameBytes <= 0 || frames * layout->frameBytes > (juce::int64) size))
        __builtin_trap();
    return 0;
}

int codecFile (const std::uint8_t* data, std::size_t size)
{
    if (chunked (data, size))
        return 0;
    // No frame of these codecs holds more than FLAC's largest block (65535 samples) per byte.
    if (openAndReadWhole (data, size) > ((juce::int64) size + 1) * 65535)
        __builtin_trap();
    return 0;
}

int wavStream (const std::uint8_t* data, std::size_t size)
{
    // The first byte sets the size of the pieces the stream arrives in, as a pipe would cut it.
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    size_t at = 1;
    tape::WavStreamReader stream;
    juce::String error;
    const auto readBytes = [&] (void* to, size_t n) -> juce::int64
    {
        size_t done = 0;
        while (done < n && at < size)
        {
            const auto k = std::min ({ n - done, piece, size - at });
            std::memcpy (static_cast<char*> (to) + done, data + at, k);
            done += k;
            at += k;
        }
        return (juce::int64) done;
    };
    if (! stream.open (readBytes, error))
    {
        if (error.isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    juce::AudioBuffer<float> block (stream.channels, 4096);
    juce::int64 delivered = 0;
    for (int got; (got = stream.read (block, 4096)) > 0;)
        delivered += got;
    if (delivered > (juce::int64) size || (stream.frames >= 0 && delivered > stream.frames))
        __builtin_trap();
    return 0;
}

} // namespace fuzz
