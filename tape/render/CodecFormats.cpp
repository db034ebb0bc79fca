// The codec formats JUCE's shared build leaves out: this file alone turns them on, with the
// system's codec libraries in place of the sources Debian's JUCE tree strips. The format classes
// are reached only through CodecFormats.h, so no other file sees a different JUCE configuration.
// MP3 is read with the system's libmpg123 rather than JUCE's own decoder, which the fuzzer caught
// writing past its sample arrays on hostile frames (intensity stereo, juce_MP3AudioFormat.cpp).
#undef JUCE_USE_FLAC
#undef JUCE_USE_OGGVORBIS
// The codec switches have to be settled before any JUCE header is read, because the audio formats
// header declares the FLAC and Ogg classes only where they are on. The two zeros make the codec
// sources below use the installed library headers, so the program must link against those
// libraries.
#define JUCE_USE_FLAC 1
#define JUCE_INCLUDE_FLAC_CODE 0
#define JUCE_USE_OGGVORBIS 1
#define JUCE_INCLUDE_OGGVORBIS_CODE 0

#include "CodecFormats.h"

#include <juce_audio_formats/codecs/juce_FlacAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_OggVorbisAudioFormat.cpp>

#include <mpg123.h>

namespace tape
{

std::unique_ptr<juce::AudioFormat> makeFlacFormat() { return std::make_unique<juce::FlacAudioFormat>(); }
std::unique_ptr<juce::AudioFormat> makeOggVorbisFormat() { return std::make_unique<juce::OggVorbisAudioFormat>(); }

namespace
{
    namespace flac = juce::FlacNamespace;

    // What a decode of the whole stream found.
    struct FlacCheck
    {
        juce::InputStream& in;
        flac::FLAC__StreamMetadata_StreamInfo info{};
        bool haveInfo = false;
        // Frames seen so far, one per sample instant whatever the channel count; it also gives the
        // position in the messages.
        juce::int64 decoded = 0;
        juce::String problem;

        // libFLAC's request for input. No bytes and a failed read are both reported as the end of
        // the stream; verifyFlac then judges from the counts whether anything is missing.
        static flac::FLAC__StreamDecoderReadStatus read (const flac::FLAC__StreamDecoder*, flac::FLAC__byte* buffer,
                                                         size_t* bytes, void* self)
        {
            auto& in = static_cast<FlacCheck*> (self)->in;
            // The cap of 1 MiB keeps the size_t request within an int; libFLAC simply asks again
            // for the rest.
            const int n = in.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20));
            *bytes = (size_t) std::max (n, 0);
            return n > 0 ? flac::FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                         : flac::FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        // Takes each decoded frame, checks its header and counts it. The samples are ignored here,
        // since libFLAC computes the MD5 itself.
        static flac::FLAC__StreamDecoderWriteStatus write (const flac::FLAC__StreamDecoder*,
                                                           const flac::FLAC__Frame* frame,
                                                           const flac::FLAC__int32* const*, void* self)
        {
            auto& c = *static_cast<FlacCheck*> (self);
            const auto& h = frame->header;
            // haveInfo comes first because the comparison means nothing until metadata() has
            // filled info.
            if (! c.haveInfo || h.channels != c.info.channels || h.bits_per_sample != c.info.bits_per_sample ||
                h.sample_rate != c.info.sample_rate)
            {
                c.problem = "a frame at sample " + juce::String (c.decoded) +
                            " does not match the stream's header (channels, bits or rate)";
                // Aborting makes the process call in verifyFlac return false, so no later frame is
                // counted.
                return flac::FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            }
            // blocksize is per channel: a stereo frame of 4096 samples a side adds 4096, not 8192.
            c.decoded += h.blocksize;
            return flac::FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void metadata (const flac::FLAC__StreamDecoder*, const flac::FLAC__StreamMetadata* m, void* self)
        {
            auto& c = *static_cast<FlacCheck*> (self);
            if (m->type == flac::FLAC__METADATA_TYPE_STREAMINFO)
            {
                // A copy, because the metadata block belongs to the decoder, while info is still
                // read after the decoder is deleted.
                c.info = m->data.stream_info;
                c.haveInfo = true;
            }
        }

        static void error (const flac::FLAC__StreamDecoder*, flac::FLAC__StreamDecoderErrorStatus status, void* self)
        {
            auto& c = *static_cast<FlacCheck*> (self);
            const char* what = status == flac::FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC    ? "lost sync"
                               : status == flac::FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER ? "a bad frame header"
                               : status == flac::FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH
                                   ? "a frame's checksum does not match"
                                   : "it cannot be parsed";
            // libFLAC can resynchronise after damage and call this repeatedly; the first report is
            // kept, as it lies nearest to the cause.
            if (c.problem.isEmpty())
                c.problem = "it is damaged at sample " + juce::String (c.decoded) + " (" + what + ")";
        }
    };
} // namespace

// `error` must be empty on entry: it is never cleared here, and the result is simply whether it is
// still empty at the end.
bool verifyFlac (juce::InputStream& in, juce::int64& frames, juce::String& error)
{
    FlacCheck c{ in };
    auto* decoder = flac::FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return (error = "out of memory").isEmpty();
    // This has to precede the init call, as libFLAC refuses settings on a decoder that is already
    // initialised.
    flac::FLAC__stream_decoder_set_md5_checking (decoder, true);
    // The four null callbacks are seek, tell, length and end-of-file: the stream is read once,
    // straight through. &c comes back as `self` in each callback, so c must outlive the decoder.
    bool ok = flac::FLAC__stream_decoder_init_stream (decoder, FlacCheck::read, nullptr, nullptr, nullptr, nullptr,
                                                      FlacCheck::write, FlacCheck::metadata, FlacCheck::error,
                                                      &c) == flac::FLAC__STREAM_DECODER_INIT_STATUS_OK;
    ok = ok && flac::FLAC__stream_decoder_process_until_end_of_stream (decoder);
    // The MD5 comparison happens in finish, so its result must be taken before delete. It is
    // looked at last below, because a truncated or damaged stream would fail it too and deserves
    // the more exact message.
    const bool signatureMatches = flac::FLAC__stream_decoder_finish (decoder);
    flac::FLAC__stream_decoder_delete (decoder);

    // A total of 0 in STREAMINFO means the length is unknown, which is why each length test below
    // first asks for declared > 0.
    const auto declared = c.haveInfo ? (juce::int64) c.info.total_samples : 0;
    // Set even when the check fails. For example, with 441000 declared, 438272 decoded and the
    // input used up, the file is called truncated even if error() recorded a lost sync; with input
    // left over, the recorded problem is reported instead.
    frames = c.decoded;
    // A file cut inside a frame ends in a decoding error: the missing frames are the news.
    if (! c.haveInfo)
        error = "not a FLAC stream (no STREAMINFO)";
    else if (declared > 0 && c.decoded < declared && in.isExhausted())
        error =
            "the file is truncated: " + juce::String (c.decoded) + " of " + juce::String (declared) + " frames present";
    else if (c.problem.isNotEmpty())
        error = c.problem;
    else if (! ok)
        error = "it cannot be decoded";
    else if (declared > 0 && c.decoded < declared)
        error = "it holds " + juce::String (c.decoded) + " frames where its header declares " + juce::String (declared);
    else if (declared > 0 && c.decoded > declared)
        error = "it holds " + juce::String (c.decoded) + " frames where its header declares " + juce::String (declared);
    else if (! signatureMatches)
        error = "the decoded sound does not match the file's MD5 signature (it is damaged)";
    else if (c.decoded == 0 || c.decoded > 0xffffffffll) // JUCE's FLAC reader counts in 32 bits
        error = "it holds " + juce::String (c.decoded) + " frames (1 to 4294967295 are read)";
    return error.isEmpty();
}

namespace
{
    namespace ogg = juce::OggVorbisNamespace;

    // Follows fread: the result counts items of `size` bytes, not bytes. A zero size is answered
    // before the division, and a failed read counts as 0 items.
    size_t oggRead (void* to, size_t size, size_t count, void* in)
    {
        const auto bytes = std::min<size_t> (size * count, 1 << 20);
        return size == 0 ? 0
                         : (size_t) std::max (static_cast<juce::InputStream*> (in)->read (to, (int) bytes), 0) / size;
    }

    // Follows fseek: 0 for success, -1 for failure. Seeking must work for libvorbisfile to find
    // the total length that verifyOggVorbis compares with.
    int oggSeek (void* source, ogg::ogg_int64_t offset, int whence)
    {
        auto& in = *static_cast<juce::InputStream*> (source);
        const auto base = whence == SEEK_CUR ? in.getPosition() : whence == SEEK_END ? in.getTotalLength() : 0;
        return in.setPosition (base + offset) ? 0 : -1;
    }

    long oggTell (void* in) { return (long) static_cast<juce::InputStream*> (in)->getPosition(); }
} // namespace

namespace
{
    // An Ogg page has 27 fixed header bytes, up to 255 segment lengths and up to 255 bytes in each
    // segment: 27 + 255 + 65025 = 65307. A tail of that size therefore holds any last page whole.
    constexpr int oggPageHead = 27, largestOggPage = oggPageHead + 255 + 255 * 255;

    // Whether the last Ogg page ends the file exactly and marks the end of its stream: a file cut
    // anywhere (inside a page or between two) fails one or the other.
    bool endsItsStream (juce::InputStream& in)
    {
        const auto length = in.getTotalLength();
        // A file shorter than one largest page is read entire, from position 0.
        const auto tail = (int) std::min<juce::int64> (length, largestOggPage);
        std::vector<juce::uint8> b ((size_t) tail);
        if (! in.setPosition (length - tail) || in.read (b.data(), tail) != tail)
            return false;
        // Searches backwards, starting where a whole fixed header still fits, so bytes 5 and 26 of
        // a candidate are inside the buffer. With fewer than 27 bytes the loop does not run and
        // the answer is false.
        for (int p = tail - oggPageHead; p >= 0; --p)
        {
            if (std::memcmp (&b[(size_t) p], "OggS", 4) != 0)
                continue;
            // Byte 26 counts the segments, and their lengths follow the fixed header. Two segments
            // of 255 and 40 bytes end the page at p + 27 + 2 + 295 = p + 324. The loop's second
            // condition stops at the buffer's end when the table itself is cut off.
            const int segments = b[(size_t) p + 26];
            juce::int64 end = p + oggPageHead + segments;
            for (int k = 0; k < segments && p + oggPageHead + k < tail; ++k)
                end += b[(size_t) (p + oggPageHead + k)];
            // "OggS" may also turn up inside sound data, so a candidate that does not end exactly
            // at the file's end is passed over and the search goes on.
            if (end == tail)
                return (b[(size_t) p + 5] & 0x04) != 0; // the header type's end-of-stream flag
        }
        return false;
    }
} // namespace

// As with verifyFlac, `error` must come in empty: the loops below run only while it is, and the
// result is read from it.
bool verifyOggVorbis (juce::InputStream& in, juce::int64& frames, juce::String& error)
{
    // endsItsStream leaves the position at the end of the file; libvorbisfile has to start from
    // the beginning.
    if (! endsItsStream (in) || ! in.setPosition (0))
    {
        error = "the file is truncated (its last Ogg page is cut short or does not end the stream)";
        return false;
    }
    ogg::OggVorbis_File file;
    // There is no close callback, so ov_clear leaves the stream open; it stays the caller's.
    const ogg::ov_callbacks callbacks{ oggRead, oggSeek, nullptr, oggTell };
    if (const int opened = ogg::ov_open_callbacks (&in, &file, nullptr, 0, callbacks); opened != 0)
    {
        error = opened == OV_ENOTVORBIS
                    ? "not an Ogg Vorbis file, or its headers are cut short (only Vorbis is read from Ogg)"
                    : "it is damaged or truncated (its pages do not hold together)";
        return false;
    }
    const auto* first = ogg::ov_info (&file, 0);
    // Link -1 asks for the sum over all chained streams. A negative answer is an error code,
    // caught by the declared < 0 test after decoding.
    const auto declared = (juce::int64) ogg::ov_pcm_total (&file, -1);
    // Starts at 1 because link 0 is the reference; an ordinary file has one link and skips the
    // loop.
    for (long link = 1; link < ogg::ov_streams (&file) && error.isEmpty(); ++link)
    {
        const auto* info = ogg::ov_info (&file, (int) link);
        if (info == nullptr || info->channels != first->channels || info->rate != first->rate)
            error = "its chained streams differ in channels or rate";
    }
    frames = 0;
    // Decodes to the end or to the first error. A call may return fewer than the 4096 frames asked
    // for, so only 0 means the end. pcm points into the decoder's own memory and must not be
    // freed.
    for (int section = 0; error.isEmpty();)
    {
        float** pcm = nullptr;
        const long n = ogg::ov_read_float (&file, &pcm, 4096, &section);
        if (n == 0)
            break;
        if (n < 0)
            error = "it is damaged at frame " + juce::String (frames) + " (a hole or a bad packet)";
        // Keeps a negative error code out of the count.
        frames += std::max (n, 0l);
    }
    // Reached on every path after a successful open, as the loops above leave by setting `error`
    // rather than returning. `first` is invalid from here on.
    ogg::ov_clear (&file);
    if (error.isEmpty() && (declared < 0 || frames != declared))
        error = "it decodes to " + juce::String (frames) + " frames where its index says " + juce::String (declared) +
                ": it is damaged or truncated";
    else if (error.isEmpty() && (frames == 0 || frames > 0xffffffffll)) // JUCE's reader counts in 32 bits
        error = "it holds " + juce::String (frames) + " frames (1 to 4294967295 are read)";
    return error.isEmpty();
}

} // namespace tape

namespace tape
{

namespace
{
    // Follows read(2), except that a failed read is turned into 0, which libmpg123 takes as the
    // end of the stream.
    ssize_t mp3Read (void* in, void* to, size_t n)
    {
        return std::max (static_cast<juce::InputStream*> (in)->read (to, (int) std::min<size_t> (n, 1 << 20)), 0);
    }

    // Follows lseek: the new position or -1, unlike oggSeek, which answers 0 on success.
    off_t mp3Seek (void* source, off_t offset, int whence)
    {
        auto& in = *static_cast<juce::InputStream*> (source);
        const auto base = whence == SEEK_CUR ? in.getPosition() : whence == SEEK_END ? in.getTotalLength() : 0;
        const auto to = base + offset;
        // Targets outside the stream are refused outright. In a stream of 1000 bytes, SEEK_END
        // with -128 gives 872, while -1200 gives -1.
        return to >= 0 && to <= in.getTotalLength() && in.setPosition (to) ? (off_t) to : -1;
    }

    // libmpg123 as a JUCE reader: float samples, the encoder's delay and padding trimmed (gapless),
    // its length counted by a scan of every frame.
    class Mp3Reader : public juce::AudioFormatReader
    {
    public:
        explicit Mp3Reader (juce::InputStream* in) : AudioFormatReader (in, "MP3 file") {}
        // The base class deletes the input stream after this body has run, so the handle goes
        // while its stream still exists.
        ~Mp3Reader() override { mpg123_delete (handle); }

        // Opens the stream and decodes it whole once: the frames it really holds, no change of
        // format on the way, and as many as a VBR header (when `declared`) says.
        bool open (bool declared, juce::String& error)
        {
            int status = MPG123_OK;
            handle = mpg123_new (nullptr, &status);
            if (handle == nullptr)
                return fail (status, error);
            mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
            // Clears the accepted formats, then allows only 32-bit float at each supported rate,
            // mono or stereo. next() and readSamples() rely on this when they treat the output as
            // floats.
            mpg123_format_none (handle);
            const long* rates = nullptr;
            size_t rateCount = 0;
            mpg123_rates (&rates, &rateCount);
            for (size_t i = 0; i < rateCount; ++i)
                mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
            long rate = 0;
            int channels = 0, encoding = 0;
            // The callbacks must be installed before the handle is opened. The null cleanup leaves
            // `input` to the base class.
            if ((status = mpg123_replace_reader_handle (handle, mp3Read, mp3Seek, nullptr)) != MPG123_OK ||
                (status = mpg123_open_handle (handle, input)) != MPG123_OK)
                return fail (status, error);
            // Must be read before the scan, which replaces it with a counted length. Without a VBR
            // header it may be only an estimate, so it is used below only when `declared` is set.
            const auto claimed = (juce::int64) mpg123_length (handle);
            if ((status = mpg123_scan (handle)) != MPG123_OK ||
                (status = mpg123_getformat (handle, &rate, &channels, &encoding)) != MPG123_OK)
                return fail (status, error);
            // These must be set before decodeWhole(), because next() sizes its buffer from
            // numChannels and compares both rate and channels with the decoder's.
            numChannels = (unsigned) channels;
            sampleRate = (double) rate;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            lengthInSamples = (juce::int64) mpg123_length (handle);
            // This leaves the decoder at the end, so the last test below also rewinds it to match
            // `position`, still 0. As an example of the size limit, a file of 2400 bytes may give
            // at most (2400 / 24 + 1) * 1152 = 116352 frames.
            const auto decoded = decodeWhole();
            if (decoded < 0)
                error = "it cannot be decoded (its format changes on the way, or a frame is damaged)";
            else if (decoded > (input->getTotalLength() / smallestFrameBytes + 1) * largestFrameSamples)
                error =
                    "it decodes to " + juce::String (decoded) + " frames, more than its bytes can hold: it is damaged";
            else if (decoded != lengthInSamples || decoded == 0)
                error = "it decodes to " + juce::String (decoded) + " frames where its scan counts " +
                        juce::String (lengthInSamples) + ": it is damaged";
            else if (declared && claimed > decoded)
                error = "the file is truncated: " + juce::String (decoded) + " of " + juce::String (claimed) +
                        " frames (as its VBR header declares) present";
            else if (mpg123_seek (handle, 0, SEEK_SET) != 0)
                error = "it cannot be read again from its start";
            return error.isEmpty();
        }

        // Fills the request in blocks from next(). If a seek fails or the stream ends early, the
        // rest is silenced and the result is false; blocks already copied stay.
        bool readSamples (int* const* dest, int destChannels, int offset, juce::int64 start, int count) override
        {
            // usesFloatingPointData is set, so JUCE's int pointers really address float buffers.
            auto* const* out = reinterpret_cast<float* const*> (dest);
            // Reads that follow on from each other skip the seek.
            if (start != position && mpg123_seek (handle, (off_t) start, SEEK_SET) != (off_t) start)
                return clear (out, destChannels, offset, count);
            position = start;
            while (count > 0)
            {
                const int got = next (std::min (count, bufferFrames));
                if (got <= 0)
                    return clear (out, destChannels, offset, count);
                // Null destinations are skipped, and channels beyond the file's repeat its last
                // one: for a mono file, channel 1 takes index min(1, 0) = 0, so both sides carry
                // the sound. In stereo, frame 10 of channel 1 is buffer[21].
                for (int c = 0; c < destChannels; ++c)
                    if (out[c] != nullptr)
                        for (int i = 0; i < got; ++i)
                            out[c][offset + i] =
                                buffer[(size_t) (i * (int) numChannels + std::min (c, (int) numChannels - 1))];
                offset += got;
                count -= got;
                position += got;
            }
            return true;
        }

    private:
        static constexpr int bufferFrames = 4096;
        // No MP3 frame holds more than 1152 samples, nor takes fewer than 24 bytes (MPEG-2 layer III
        // at 8 kbit/s and 24 kHz): more frames than that from the file's bytes were made up.
        static constexpr juce::int64 largestFrameSamples = 1152, smallestFrameBytes = 24;
        mpg123_handle* handle = nullptr;
        // Interleaved samples of the latest next() call, overwritten by the following one.
        std::vector<float> buffer;
        // The frame the decoder will deliver next; it must move with each block read, or the seek
        // test in readSamples() would compare with the wrong place.
        juce::int64 position = 0;

        // Returns false in every case, so that open() can set the reason and leave in one
        // statement.
        static bool fail (int status, juce::String& error)
        {
            error = status == MPG123_DONE ? juce::String ("it holds no MP3 frames")
                                          : "it cannot be decoded as MP3 (" +
                                                juce::String (mpg123_plain_strerror (status)).toLowerCase() + ")";
            return false;
        }

        static bool clear (float* const* out, int destChannels, int offset, int count)
        {
            for (int c = 0; c < destChannels; ++c)
                if (out[c] != nullptr)
                    std::fill (out[c] + offset, out[c] + offset + count, 0.0f);
            return false;
        }

        // Up to `frames` decoded frames into the buffer: how many, 0 at the end, -1 on an error or
        // a change of format.
        int next (int frames)
        {
            // The size in bytes is passed to mpg123_read, so the buffer must hold exactly the
            // frames wanted.
            buffer.resize ((size_t) (frames * (int) numChannels));
            for (;;)
            {
                size_t bytes = 0;
                const int status = mpg123_read (handle, buffer.data(), buffer.size() * sizeof (float), &bytes);
                // Bytes to frames: 8192 bytes of stereo float are 8192 / (4 * 2) = 1024.
                const auto got = (int) (bytes / (sizeof (float) * numChannels));
                // libmpg123 also announces the format at the start of decoding, so this status
                // alone is no error. If rate and channels are as open() found them, any samples
                // that came along are returned, otherwise the read is repeated.
                if (status == MPG123_NEW_FORMAT)
                {
                    long rate = 0;
                    int channels = 0, encoding = 0;
                    mpg123_getformat (handle, &rate, &channels, &encoding);
                    if ((double) rate != sampleRate || channels != (int) numChannels)
                        return -1;
                    if (got == 0)
                        continue;
                }
                // Samples go out before the end is reported: a short last block that arrives with
                // MPG123_DONE is returned first, and the call after it gives 0.
                if (got > 0 || status == MPG123_DONE)
                    return got;
                if (status != MPG123_OK)
                    return -1;
            }
        }

        // Counts through the same next() that serves readSamples(), so the total is what a reader
        // will really get. A negative result returns before the loop's addition can use it.
        juce::int64 decodeWhole()
        {
            juce::int64 frames = 0;
            for (int got; (got = next (bufferFrames)) != 0; frames += got)
                if (got < 0)
                    return -1;
            return frames;
        }
    };
} // namespace

std::unique_ptr<juce::AudioFormatReader> openMp3 (juce::InputStream* in, bool declared, juce::String& error)
{
    // The reader takes `in` before anything can be refused, so when open() fails, destroying the
    // reader deletes the stream as well.
    auto reader = std::make_unique<Mp3Reader> (in);
    return reader->open (declared, error) ? std::move (reader) : nullptr;
}

} // namespace tape
