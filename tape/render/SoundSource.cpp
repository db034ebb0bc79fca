/*
 * Delivers a render's input from a sound file, a WAV arriving on standard input or a loop made in
 * memory, all behind the same read(). open() chooses by the input string, and a source has its
 * channels, rate, length and name filled in before it is handed out. Reading only moves forward,
 * block after block. For a file, the path is checked first, then the stream is opened, and
 * openSoundFile has the last word on the content.
 */
#include "SoundSource.h"

#include "DrumLoop.h"
#include "SoundFileReader.h"
#include "WavStreamReader.h"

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
            // The reader's own result is not enough: a short read is noted in `watch`, and samples
            // delivered after one are not the file's. So a block counts whole or not at all, as n
            // or -1.
            const bool ok = reader->read (&dest, 0, n, at, true, true);
            at += n;
            return ok && ! watch->cameShort ? n : -1;
        }

    private:
        // Declared before the reader because members are destroyed in reverse order.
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

        // Copies without checking `n`, so the caller must stop at `frames`: with 1000 frames and
        // blocks of 512, the second call may ask for 488 at most. `dest` needs two channels.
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

    // A WAV stream on a file descriptor (standard input), read as it comes.
    class StreamSource : public SoundSource
    {
    public:
        bool open (int descriptor, juce::String& error)
        {
            fd = descriptor;
            // The callback uses `fd`, which is therefore set first, and holds `this`, so the
            // object must not move; SoundSource::open keeps it on the heap and passes on only the
            // pointer.
            if (! stream.open ([this] (void* to, size_t n) { return takeSome (to, n); }, error))
                return false;
            channels = stream.channels;
            sampleRate = stream.sampleRate;
            frames = stream.frames;
            name = "standard input";
            return true;
        }

        int read (juce::AudioBuffer<float>& dest, int n) override { return stream.read (dest, n); }

    private:
        WavStreamReader stream;
        int fd = -1;

        // Up to `n` bytes, fewer only at the end of the stream; -1 on an error.
        juce::int64 takeSome (void* to, size_t n)
        {
            size_t done = 0;
            while (done < n)
            {
                // A pipe may give less than was asked, say 1000 bytes of 4096, so the loop goes on
                // for the other 3096. The leading :: is needed because the class's own read()
                // hides the system call.
                const auto r = ::read (fd, static_cast<char*> (to) + done, n - done);
                // A signal interrupted the call before any byte came; nothing is lost by asking
                // again.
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
    };

    // Returns an empty string when the path passes, and fills `s` on the way for the caller. The
    // file type is settled before anything is opened, since opening a named pipe could wait for a
    // writer.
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
    // On the heap so that its address, which the reader's stream keeps, stays the same when
    // ownership moves into the FileSource.
    auto watch = std::make_unique<ReadWatch>();
    auto reader = openSoundFile (std::move (stream), error, watch.get());
    if (reader == nullptr)
        return nullptr;

    return std::make_unique<FileSource> (std::move (watch), std::move (reader), input);
}

} // namespace tape
