#include "SoundSource.h"

#include "DrumLoop.h"
#include "SoundFileReader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tape
{

namespace
{
    class FileSource : public SoundSource
    {
    public:
        FileSource (std::unique_ptr<ReadWatch> w, std::unique_ptr<juce::AudioFormatReader> r, const juce::String& input)
            : watch (std::move (w)), reader (std::move (r))
        {
            channels = (int) reader->numChannels;
            sampleRate = reader->sampleRate;
            frames = reader->lengthInSamples;
            name = input;
        }

        int read (juce::AudioBuffer<float>& dest, int n) override
        {
            const bool ok = reader->read (&dest, 0, n, at, true, true);
            at += n;
            return ok && ! watch->cameShort ? n : -1;
        }

    private:
        std::unique_ptr<ReadWatch> watch; // outlives the reader, whose stream notes short reads in it
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::int64 at = 0;
    };

    class LoopSource : public SoundSource
    {
    public:
        explicit LoopSource (double rate) : loop (drumLoop (rate))
        {
            channels = 2;
            sampleRate = rate;
            frames = (juce::int64) loop.left.size();
            name = "drum loop";
        }

        int read (juce::AudioBuffer<float>& dest, int n) override
        {
            dest.copyFrom (0, 0, loop.left.data() + at, n);
            dest.copyFrom (1, 0, loop.right.data() + at, n);
            at += n;
            return n;
        }

    private:
        const StereoBuffer loop;
        juce::int64 at = 0;
    };

    // A WAV stream on standard input, read as it comes: its header in order (format, then any
    // chunks up to the sound data, skipped as they pass), then frames. Sizes that streaming tools
    // write when they cannot know the length (0, sox's 0x7ffff000 and up, 0xffffffff) mean "until
    // the stream ends"; any other declared length must all arrive.
    class StreamSource : public SoundSource
    {
    public:
        bool open (int descriptor, juce::String& error)
        {
            fd = descriptor;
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
                const auto length = (juce::uint64) juce::ByteOrder::littleEndianInt (b + 4);
                if (is (b, "data"))
                {
                    if (format.isEmpty())
                        return fail ("the sound data comes before the format chunk", error);
                    return describe (format, rf64 ? rf64Data : length, rf64, error);
                }
                if (is (b, "fmt ") || is (b, "ds64"))
                {
                    if (length > maxHeaderChunk || ! format.isEmpty())
                        return fail ("the stream's header is damaged", error);
                    juce::MemoryBlock body (length + (length & 1));
                    if (! take (body.getData(), body.getSize()))
                        return fail ("the stream ends inside its header", error);
                    if (is (b, "ds64") && length >= 28)
                        rf64Data = juce::ByteOrder::littleEndianInt64 (static_cast<char*> (body.getData()) + 8);
                    else if (is (b, "fmt "))
                        format = body;
                }
                else if (! skip (length + (length & 1)))
                    return fail ("the stream ends inside its header", error);
            }
        }

        int read (juce::AudioBuffer<float>& dest, int n) override
        {
            const auto wanted = frames < 0 ? n : (int) std::min<juce::int64> (n, frames - at);
            raw.resize ((size_t) (wanted * frameBytes));
            const auto got = takeSome (raw.data(), raw.size());
            if (got < 0 || (frames >= 0 && got < (juce::int64) raw.size()) || got % frameBytes != 0)
                return -1; // a declared length that did not all come, or half a frame
            const int count = (int) (got / frameBytes);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    dest.setSample (c, i, sample (raw.data() + (i * channels + c) * sampleBytes));
            at += count;
            return count;
        }

    private:
        static constexpr juce::uint64 maxHeaderChunk = 1 << 16;
        int fd = -1;
        int frameBytes = 0, sampleBytes = 0;
        bool isFloat = false;
        juce::int64 at = 0;
        std::vector<char> raw;

        static bool is (const juce::uint8* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }
        static bool fail (const char* why, juce::String& error) { return (error = why).isEmpty(); }

        // As JUCE's WAV reader gives them: whole numbers left-justified to 32 bits, times 2^-31.
        float sample (const char* p) const
        {
            if (isFloat)
            {
                float v;
                std::memcpy (&v, p, 4);
                return v;
            }
            std::int32_t v = 0;
            if (sampleBytes == 1)
                v = (std::int32_t) ((std::uint32_t) ((juce::uint8) p[0] - 128) << 24);
            else
                for (int k = 0; k < sampleBytes; ++k)
                    v |= (std::int32_t) ((std::uint32_t) (juce::uint8) p[k] << (8 * (4 - sampleBytes + k)));
            return (float) v * (1.0f / (float) 0x7fffffff);
        }

        // The format, checked by the file reader's own rules through a WAV made of it and no data.
        bool describe (const juce::MemoryBlock& format, juce::uint64 dataBytes, bool rf64, juce::String& error)
        {
            juce::MemoryOutputStream w;
            w.write ("RIFF", 4);
            w.writeInt ((int) (4 + 8 + format.getSize() + 8));
            w.write ("WAVEfmt ", 8);
            w.writeInt ((int) format.getSize());
            w << format;
            w.write ("data\0\0\0\0", 8);
            const auto bytes = w.getMemoryBlock();
            juce::MemoryInputStream in (bytes, false);
            const auto layout = inspectSoundFile (in, error);
            if (! layout)
                return false;
            channels = layout->channels;
            sampleRate = layout->sampleRate;
            isFloat = layout->isFloat;
            frameBytes = layout->frameBytes;
            sampleBytes = layout->bitsPerSample / 8;
            const bool untilTheEnd = dataBytes == 0 || (dataBytes >= 0x7ffff000u && ! rf64) || dataBytes == ~0ull;
            frames = untilTheEnd ? -1 : (juce::int64) (dataBytes / (juce::uint64) frameBytes);
            name = "standard input";
            return true;
        }

        // Up to `n` bytes, fewer only at the end of the stream; -1 on an error.
        juce::int64 takeSome (void* to, size_t n)
        {
            size_t done = 0;
            while (done < n)
            {
                const auto r = ::read (fd, static_cast<char*> (to) + done, n - done);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    return -1;
                if (r == 0)
                    break;
                done += (size_t) r;
            }
            return (juce::int64) done;
        }

        bool take (void* to, size_t n) { return takeSome (to, n) == (juce::int64) n; }

        bool skip (juce::uint64 n)
        {
            char scratch[4096];
            for (; n > 0; n -= std::min<juce::uint64> (n, sizeof (scratch)))
                if (! take (scratch, (size_t) std::min<juce::uint64> (n, sizeof (scratch))))
                    return false;
            return true;
        }
    };

    juce::String whyNotReadable (const juce::String& input, struct stat& s)
    {
        if (::stat (input.toRawUTF8(), &s) != 0)
            return errno == ENOENT || errno == ENOTDIR ? juce::String ("no such file")
                                                       : juce::String (std::strerror (errno)).toLowerCase();
        if (S_ISDIR (s.st_mode))
            return "it is a folder";
        if (! S_ISREG (s.st_mode))
            return "not a regular file (a sound file's length must be known before it is read)";
        if (::access (input.toRawUTF8(), R_OK) != 0)
            return "permission denied";
        return {};
    }
} // namespace

std::unique_ptr<SoundSource> SoundSource::open (const juce::String& input, double loopRate, struct stat& status,
                                                juce::String& error)
{
    if (input.isEmpty())
        return std::make_unique<LoopSource> (loopRate);
    if (input == "-")
    {
        ::fstat (STDIN_FILENO, &status);
        auto stream = std::make_unique<StreamSource>();
        return stream->open (STDIN_FILENO, error) ? std::move (stream) : nullptr;
    }

    error = whyNotReadable (input, status);
    if (error.isNotEmpty())
        return nullptr;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (input);
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
    {
        error = stream->getStatus().getErrorMessage().toLowerCase();
        return nullptr;
    }
    auto watch = std::make_unique<ReadWatch>();
    auto reader = openSoundFile (std::move (stream), error, watch.get());
    if (reader == nullptr)
        return nullptr;

    return std::make_unique<FileSource> (std::move (watch), std::move (reader), input);
}

} // namespace tape
