/*
 * Opens a sound file from a stream after checking its structure. The first bytes pick the route:
 * WAV and AIFF have their chunks walked into a layout, and JUCE's reader is then given a rebuilt
 * minimal header followed by the file's sound data, while FLAC, Ogg Vorbis and MP3 reach a decoder
 * through a stream of fixed length. What a check found is compared with what the reader reports,
 * and a mismatch is refused. Failures come back as an empty result with the reason in error. Data
 * that goes missing later, while the reader runs, is noted in the optional ReadWatch.
 */
#include "SoundFileReader.h"

#include "CodecFormats.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
    // Sane bounds for any file, well beyond what a recording uses.
    constexpr int maxChannels = 64;
    constexpr double minRate = 1000.0, maxRate = 768000.0;
    constexpr juce::uint64 maxClaim = 1ull << 62; // no file system holds a file this large

    // The state of one inspection, passed to each step of it. It holds references, so it must not
    // outlive the caller's stream and error string.
    struct Header
    {
        juce::InputStream& in;
        juce::int64 fileEnd;
        juce::String& error;

        // The constant false lets a check record its reason and give up in one return statement.
        bool fail (const juce::String& why)
        {
            error = why;
            return false;
        }

        // Reads exactly n bytes at an absolute position or returns false. The bounds are tested
        // first, so nothing is asked for past the end. No message is set here, which leaves the
        // wording to the caller.
        bool bytes (juce::int64 at, void* dest, int n)
        {
            return at >= 0 && at + n <= fileEnd && in.setPosition (at) && in.read (dest, n) == n;
        }
    };

    juce::uint32 le32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
    juce::uint16 le16 (const juce::uint8* p) { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint64 le64 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt64 (p); }
    juce::uint32 be32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
    juce::uint16 be16 (const juce::uint8* p) { return juce::ByteOrder::bigEndianShort (p); }
    bool is (const juce::uint8* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }
    // Bytes outside 32 to 126 become question marks, so a damaged tag cannot put control
    // characters into a message.
    juce::String tagText (const juce::uint8* p)
    {
        juce::String s;
        for (int i = 0; i < 4; ++i)
            s << (p[i] >= 32 && p[i] < 127 ? (char) p[i] : '?');
        return "'" + s + "'";
    }

    bool usablePcmBits (int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

    juce::String bitsRefusal (int bits, bool isFloat)
    {
        return juce::String (bits) + "-bit " + (isFloat ? "float" : "PCM") +
               " samples are not supported (only 8, 16, 24 and 32-bit PCM and 32-bit float)";
    }

    // The frames declared against those the file holds.
    bool checkFrames (Header& h, juce::int64 dataStart, juce::uint64 dataBytes, int frameBytes, SoundFileLayout& l)
    {
        // Only whole frames count, and frameBytes must be above zero, which the channel and bit
        // depth checks ensure beforehand. With 4-byte frames, 1002 data bytes declare 250 frames;
        // if the file ends 600 bytes after dataStart, only 150 are present and it is refused.
        const auto declared = (juce::int64) (dataBytes / (juce::uint64) frameBytes);
        const auto available = std::max<juce::int64> (0, h.fileEnd - dataStart);
        const auto present = std::min<juce::int64> (declared, available / frameBytes);
        if (present < declared)
            return h.fail ("the file is truncated: " + juce::String (present) + " of " + juce::String (declared) +
                           " frames present");
        l.frames = declared;
        return true;
    }

    bool checkCommon (Header& h, const SoundFileLayout& l)
    {
        if (l.channels < 1 || l.channels > maxChannels)
            return h.fail ("the header declares " + juce::String (l.channels) + " channels");
        // The negated range test also catches NaN, which compares false with both limits.
        if (! (l.sampleRate >= minRate && l.sampleRate <= maxRate))
            return h.fail ("the header declares a sample rate of " + juce::String (l.sampleRate) + " Hz");
        return true;
    }

    // The body of a format chunk as the reader reads it, `keep` bytes.
    bool keepFormatChunk (Header& h, juce::int64 body, int keep, SoundFileLayout& l)
    {
        // The raw bytes are kept beside the parsed fields because the header builders copy them
        // into the file that JUCE's reader is shown.
        l.formatChunk.setSize ((size_t) keep, true);
        return h.bytes (body, l.formatChunk.getData(), keep);
    }

    juce::String claims (const juce::uint8* tag, juce::int64 length, juce::int64 present)
    {
        return "the file is truncated: its " + tagText (tag) + " chunk claims " + juce::String (length) + " bytes, " +
               juce::String (std::max<juce::int64> (present, 0)) + " are present";
    }

    // The RIFF or RF64 header: where the chunks end, where the first one starts, and the ds64
    // chunk's size of the sound data (0 for a RIFF).
    bool inspectRiffHeader (Header& h, bool rf64, juce::int64& walkEnd, juce::int64& at, juce::uint64& rf64Data)
    {
        juce::uint8 b[36];
        if (! rf64)
        {
            h.bytes (4, b, 4);
            const auto riff = (juce::int64) le32 (b);
            // The RIFF size counts from byte 8, so it includes the 4 bytes of the WAVE tag. With 8
            // more for one chunk head, 12 is the smallest size that leaves room for a chunk; a
            // size left at 0 ends here.
            if (riff < 4 + 8)
                return h.fail ("the RIFF header declares a size of " + juce::String (riff) +
                               " bytes, too small for any chunk (the file holds " + juce::String (h.fileEnd) +
                               "): it was never finished or is damaged");
            // The RIFF size keeps bytes appended behind the form out of the walk, and the file's
            // length stops it in a truncated file. A size of 1000 in a 5000-byte file ends the
            // walk at 1008.
            walkEnd = std::min (8 + riff, h.fileEnd);
            at = 12;
            return true;
        }
        // The 64-bit sizes have to be known before the walk starts, so ds64 is accepted only as
        // the first chunk, at byte 12.
        if (! h.bytes (12, b, 8) || ! is (b, "ds64"))
            return h.fail ("the RF64 file has no ds64 chunk");
        const auto length = (juce::int64) le32 (b + 4);
        if (length < 28)
            return h.fail ("the ds64 chunk is too short (" + juce::String (length) + " bytes)");
        if (20 + length > h.fileEnd)
            return h.fail (claims (b, length, h.fileEnd - 20));
        h.bytes (20, b, 16);
        const auto riff = le64 (b);
        rf64Data = le64 (b + 8);
        // Compared while still unsigned: a huge value could turn negative in the signed casts, or
        // overflow when 8 is added to it below.
        for (const auto& [what, size] : { std::pair ("a file", riff), std::pair ("sound data", rf64Data) })
            if (size > maxClaim)
                return h.fail ("the ds64 chunk declares " + juce::String (what) + " of " + juce::String (size) +
                               " bytes, more than any file holds");
        walkEnd = std::min ((juce::int64) riff + 8, h.fileEnd);
        // Chunks start at even offsets, so an odd length is followed by a pad byte: a length of 29
        // puts the next chunk at 20 + 29 + 1 = 50.
        at = 20 + length + (length & 1);
        return true;
    }

    // Fills in the layout's sample format and keeps the raw chunk; where the data starts and how
    // many frames it has are left to inspectWav. Nothing is guessed from contradictory fields:
    // they end the inspection.
    bool inspectWavFormat (Header& h, juce::int64 body, juce::int64 length, SoundFileLayout& l)
    {
        juce::uint8 b[40];
        // A plain chunk may have as few as 16 bytes and an extensible one needs 40, so up to 40
        // are read. The length is tested again before the fields past the first 16 bytes are used.
        if (length < 16 || ! h.bytes (body, b, (int) std::min<juce::int64> (length, 40)))
            return h.fail ("the format chunk is too short");
        auto tag = le16 (b);
        if (tag == 0xfffe)
        {
            // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID's first field is the plain tag
            static const juce::uint8 guidTail[12] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0xaa, 0x00, 0x38 };
            if (length < 40)
                return h.fail ("the extensible format chunk is too short");
            // Bytes 26 to 39 have to match the fixed rest of the GUID. The first two of them are
            // the upper half of the 32-bit field at 24 and must be zero, so the cast to 16 bits
            // below loses nothing.
            if (std::memcmp (b + 26, guidTail, 12) != 0 || b[38] != 0x9b || b[39] != 0x71)
                return h.fail ("the file's sample encoding (an extensible sub-format) is not supported");
            tag = (juce::uint16) le32 (b + 24);
        }
        if (tag != 1 && tag != 3)
            return h.fail ("the file's sample encoding (WAV format 0x" + juce::String::toHexString ((int) tag) +
                           ") is not supported; only PCM and float samples are read");
        l.isFloat = tag == 3;
        l.channels = le16 (b + 2);
        l.sampleRate = le32 (b + 4);
        l.bitsPerSample = le16 (b + 14);
        if (! checkCommon (h, l))
            return false;
        if (l.isFloat ? l.bitsPerSample != 32 : ! usablePcmBits (l.bitsPerSample))
            return h.fail (bitsRefusal (l.bitsPerSample, l.isFloat));
        l.frameBytes = l.channels * l.bitsPerSample / 8;
        // Two channels of 24 bits make 2 * 24 / 8 = 6 bytes. A header that says 8, as for samples
        // padded to 32 bits, is refused, because its frames would be counted and stepped through
        // at the wrong size.
        if (le16 (b + 12) != l.frameBytes)
            return h.fail ("the header's frame size (" + juce::String (le16 (b + 12)) + " bytes) does not match " +
                           juce::String (l.channels) + " channels of " + juce::String (l.bitsPerSample) + " bits");
        // The tag is read from the chunk again because the variable may now hold the sub-format.
        // An extensible chunk keeps its 40 bytes, and any other is cut to the 16 that were
        // checked.
        return keepFormatChunk (h, body, le16 (b) == 0xfffe ? 40 : 16, l);
    }

    // Requires one format chunk followed by one data chunk, and steps over chunks of other kinds
    // by their length. The walk goes on behind the sound data so that a second format or data
    // chunk is refused, instead of leaving open which one counts.
    bool inspectWav (Header& h, bool rf64, SoundFileLayout& l)
    {
        juce::int64 walkEnd = 0, at = 12;
        juce::uint64 rf64Data = 0;
        if (! inspectRiffHeader (h, rf64, walkEnd, at, rf64Data))
            return false;

        bool haveFormat = false, haveData = false;
        juce::uint64 dataBytes = 0;
        // Every chunk, empty ones too, also those after the sound data.
        while (at + 8 <= walkEnd)
        {
            juce::uint8 b[8];
            if (! h.bytes (at, b, 8))
                return h.fail ("the file cannot be read");
            auto length = (juce::int64) le32 (b + 4);
            const juce::int64 body = at + 8;
            if (is (b, "data"))
            {
                if (! haveFormat) // a WAV's format comes first, as its readers expect
                    return h.fail ("the sound data comes before the format chunk");
                if (haveData)
                    return h.fail ("the file has two sound data chunks");
                haveData = true;
                l.dataStart = body;
                // The chunk's own 32-bit field cannot hold the size of a large RF64 file's data,
                // so the size from ds64 wins. If that is 0, the field is used after all.
                dataBytes = rf64 && rf64Data > 0 ? rf64Data : (juce::uint64) length;
                // No message is set here, as checkFrames reports after the loop how many frames
                // are present. A size that passes is no larger than the file, which keeps the
                // offset arithmetic below in range; if it still runs past the end, the loop
                // condition stops the walk.
                if (dataBytes > (juce::uint64) h.fileEnd)
                    break; // truncated, and nothing after it to read
                length = (juce::int64) dataBytes;
            }
            else if (body + length > h.fileEnd)
                return h.fail (claims (b, length, h.fileEnd - body));
            else if (is (b, "fmt "))
            {
                if (haveFormat)
                    return h.fail ("the file has two format chunks");
                if (! inspectWavFormat (h, body, length, l))
                    return false;
                haveFormat = true;
            }
            // Even an empty chunk moves the walk on by the 8 bytes of its head, so the loop comes
            // to an end.
            at = body + length + (length & 1);
        }
        if (! haveFormat)
            return h.fail ("the file has no format chunk");
        if (! haveData)
            return h.fail ("the file has no sound data chunk");
        return checkFrames (h, l.dataStart, dataBytes, l.frameBytes, l);
    }

    // The 80-bit IEEE extended number AIFF stores its rate in.
    double extendedToDouble (const juce::uint8* p)
    {
        const int exponent = (int) (be16 (p) & 0x7fff);
        const auto mantissa = ((juce::uint64) be32 (p + 2) << 32) | be32 (p + 6);
        if (exponent == 0 && mantissa == 0)
            return 0.0;
        // The mantissa is a whole number with 63 fraction bits, hence the 63 subtracted after the
        // exponent's bias of 16383. For 48000 Hz the exponent field is 16398 and the mantissa
        // 48000 * 2^48, so the power is 16398 - 16383 - 63 = -48 and the result is 48000.
        const double v = std::ldexp ((double) mantissa, exponent - 16383 - 63);
        // A negative rate is passed on with its sign, for checkCommon to refuse.
        return (p[0] & 0x80) != 0 ? -v : v;
    }

    // The chunk's length decides its kind: 18 bytes are plain AIFF, 22 or more carry a compression
    // type, and 19 to 21 are refused. The frame count goes out separately because it can only be
    // held against the sound data once the walk is over.
    bool inspectComm (Header& h, bool aifc, juce::int64 body, juce::int64 length, SoundFileLayout& l,
                      juce::uint32& declaredFrames)
    {
        juce::uint8 b[22];
        const bool compressionType = length > 18; // JUCE's reader, like most, takes that as AIFF-C
        if (length < 18 || (compressionType && length < 22) || ! h.bytes (body, b, compressionType ? 22 : 18))
            return h.fail ("the COMM chunk is too short");
        // Read as signed, so a count of 0x8000 or more turns negative and fails the channel check.
        l.channels = (juce::int16) be16 (b);
        declaredFrames = be32 (b + 2);
        l.bitsPerSample = (juce::int16) be16 (b + 6);
        l.sampleRate = extendedToDouble (b + 8);
        if (compressionType)
        {
            // Only the kind of sample is settled here. The byte order, little-endian for sowt and
            // big-endian for NONE and twos, is left to JUCE's reader, which finds the type in the
            // kept chunk.
            if (is (b + 18, "fl32") || is (b + 18, "FL32"))
                l.isFloat = true;
            else if (! is (b + 18, "NONE") && ! is (b + 18, "twos") && ! is (b + 18, "sowt"))
                return h.fail ("the file's sample encoding (AIFF-C " + tagText (b + 18) + ") is not supported");
        }
        else if (aifc)
            return h.fail ("the AIFF-C COMM chunk has no compression type");
        if (! checkCommon (h, l))
            return false;
        if (l.isFloat ? l.bitsPerSample != 32 : ! usablePcmBits (l.bitsPerSample))
            return h.fail (bitsRefusal (l.bitsPerSample, l.isFloat));
        l.frameBytes = l.channels * l.bitsPerSample / 8;
        // Stopping at 22 keeps the compression type and drops the name behind it, which
        // plainAiffHeader replaces with an empty one.
        return keepFormatChunk (h, body, compressionType ? 22 : 18, l);
    }

    // The SSND chunk at `body`, once COMM is known: its offset and the frames it holds.
    bool inspectSsnd (Header& h, juce::int64 body, juce::int64 length, juce::uint32 declaredFrames, SoundFileLayout& l)
    {
        juce::uint8 b[8];
        if (length < 8 || ! h.bytes (body, b, 8))
            return h.fail ("the sound data chunk is too short");
        const auto offset = (juce::int64) be32 (b);
        // The 8 bytes are the offset and block size fields, and the offset is a gap before the
        // first frame. A length of 1008 with an offset of 100 and 4-byte frames holds (1008 - 8 -
        // 100) / 4 = 225. An offset beyond the chunk can make this negative, so the message clamps
        // it to 0.
        const auto held = (length - 8 - offset) / l.frameBytes;
        if (held < (juce::int64) declaredFrames)
            return h.fail ("the sound data chunk holds " + juce::String (std::max<juce::int64> (held, 0)) +
                           " frames where the header declares " + juce::String (declaredFrames));
        l.dataStart = body + 8 + offset;
        return true;
    }

    // COMM and SSND may come in either order, and the sound data can't be measured without the
    // frame size from COMM. The walk therefore only notes where SSND lies.
    bool inspectAiff (Header& h, bool aifc, SoundFileLayout& l)
    {
        juce::uint8 b[8];
        h.bytes (4, b, 4);
        const juce::int64 walkEnd = std::min (h.fileEnd, 8 + (juce::int64) be32 (b));
        bool haveCommon = false, haveData = false;
        juce::uint32 declaredFrames = 0;
        juce::int64 ssndBody = 0, ssndLength = 0;
        // Every chunk, in any order: the sound data is looked at once COMM is known.
        for (juce::int64 at = 12; at + 8 <= walkEnd;)
        {
            if (! h.bytes (at, b, 8))
                return h.fail ("the file cannot be read");
            const auto length = (juce::int64) be32 (b + 4);
            const juce::int64 body = at + 8;
            if (is (b, "SSND"))
            {
                if (haveData)
                    return h.fail ("the file has two sound data chunks");
                haveData = true;
                ssndBody = body;
                ssndLength = length;
                if (body + length > h.fileEnd)
                    break; // truncated, and nothing after it to read
            }
            else if (body + length > h.fileEnd)
                return h.fail (claims (b, length, h.fileEnd - body));
            else if (is (b, "COMM"))
            {
                if (haveCommon)
                    return h.fail ("the file has two COMM chunks");
                if (! inspectComm (h, aifc, body, length, l, declaredFrames))
                    return false;
                haveCommon = true;
            }
            at = body + length + (length & 1);
        }
        if (! haveCommon)
            return h.fail ("the file has no COMM chunk");
        if (! haveData)
            return h.fail ("the file has no sound data chunk");
        // The order matters, because inspectSsnd sets the dataStart that checkFrames is given. The
        // first holds the frame count against the length the chunk claims, the second against
        // where the file really ends, which is how a truncated SSND is found.
        return inspectSsnd (h, ssndBody, ssndLength, declaredFrames, l) &&
               checkFrames (h, l.dataStart, (juce::uint64) declaredFrames * (juce::uint64) l.frameBytes, l.frameBytes,
                            l);
    }
} // namespace

// Checks a WAV or AIFF file's chunks without decoding a sample, and returns the layout only when
// the whole check has passed. Positions are absolute, so the stream must be able to seek and know
// its length. It is left wherever the last read ended, so a caller has to set the position before
// reading on.
std::optional<SoundFileLayout> inspectSoundFile (juce::InputStream& in, juce::String& error)
{
    Header h{ in, in.getTotalLength(), error };
    juce::uint8 b[12];
    SoundFileLayout l;
    if (h.fileEnd < 0)
        h.fail ("the file's length is unknown");
    else if (! h.bytes (0, b, 12))
        h.fail ("not a WAV or AIFF file (too short)");
    else if ((is (b, "RIFF") || is (b, "RF64")) && is (b + 8, "WAVE"))
    {
        l.format = SoundFileLayout::Format::wav;
        if (inspectWav (h, is (b, "RF64"), l))
            return l;
    }
    else if (is (b, "RIFX") && is (b + 8, "WAVE"))
        h.fail ("big-endian WAV (RIFX) is not supported");
    else if (is (b, "FORM") && (is (b + 8, "AIFF") || is (b + 8, "AIFC")))
    {
        l.format = SoundFileLayout::Format::aiff;
        if (inspectAiff (h, is (b + 8, "AIFC"), l))
            return l;
    }
    else
        h.fail ("not a WAV or AIFF file");
    return std::nullopt;
}

namespace
{
    // The plain file JUCE's reader is shown: a header made from the checked format chunk, then the
    // sound data, read from where it lies in the file. A read of the data that comes up short of
    // the length the check found is noted in the watch.
    class PlainFileStream : public juce::InputStream
    {
    public:
        // Takes over the source and the header. The watch is not owned: it may be null, and
        // otherwise has to outlive the stream.
        PlainFileStream (std::unique_ptr<juce::InputStream> s, juce::MemoryBlock h, juce::int64 start,
                         juce::int64 bytes, ReadWatch* w)
            : source (std::move (s)), header (std::move (h)), dataStart (start), dataBytes (bytes), watch (w)
        {
        }

        // Only the header and the checked data bytes count, so chunks behind the sound data stay
        // out of the reader's sight.
        juce::int64 getTotalLength() override { return (juce::int64) header.getSize() + dataBytes; }
        bool isExhausted() override { return position >= getTotalLength(); }
        juce::int64 getPosition() override { return position; }
        // Moves only the position kept here, clamped to the length. The source is not touched
        // until read, where a seek that fails counts as a short read.
        bool setPosition (juce::int64 p) override
        {
            position = juce::jlimit<juce::int64> (0, getTotalLength(), p);
            return true;
        }

        // A single read may span both parts. With a 44-byte header, 100 bytes asked for at
        // position 40 are 4 from the header and then up to 96 from dataStart on.
        int read (void* dest, int n) override
        {
            auto* out = static_cast<char*> (dest);
            const auto headerBytes = (juce::int64) header.getSize();
            int done = 0;
            if (position < headerBytes && n > 0)
            {
                done = (int) std::min<juce::int64> (n, headerBytes - position);
                std::memcpy (out, static_cast<const char*> (header.getData()) + position, (size_t) done);
                position += done;
            }
            // A request beyond the end is cut here and does not set the watch; it is set only when
            // bytes within the checked length are missing.
            const auto wanted = (int) std::min<juce::int64> (n - done, getTotalLength() - position);
            if (wanted > 0)
            {
                const auto at = dataStart + position - headerBytes;
                const int got = source->setPosition (at) ? source->read (out + done, wanted) : 0;
                if (got < wanted && watch != nullptr)
                    watch->cameShort = true;
                // A negative result from the source counts as no bytes, so the position can't move
                // backwards.
                position += std::max (got, 0);
                done += std::max (got, 0);
            }
            return done;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        const juce::MemoryBlock header;
        const juce::int64 dataStart, dataBytes;
        ReadWatch* watch;
        juce::int64 position = 0;
    };

    // Writes no pad byte, so the body must have an even length. The bodies passed in do: 16 or 40
    // bytes for WAV, 18 or 24 for AIFF.
    void chunk (juce::MemoryOutputStream& o, const char* tag, const juce::MemoryBlock& body, bool bigEndian)
    {
        o.write (tag, 4);
        bigEndian ? o.writeIntBigEndian ((int) body.getSize()) : o.writeInt ((int) body.getSize());
        o << body;
    }

    // RIFF, or RF64 where the sizes need it: a ds64 chunk, the format chunk, the data chunk's head.
    juce::MemoryBlock plainWavHeader (const SoundFileLayout& l, juce::int64 dataBytes)
    {
        juce::MemoryOutputStream o;
        // The WAVE tag, the format chunk with its head, the data chunk's head and the data. A
        // 16-byte format chunk and 1000 bytes of data give 4 + 8 + 16 + 8 + 1000 = 1036.
        const auto riffSize = 4 + 8 + (juce::int64) l.formatChunk.getSize() + 8 + dataBytes;
        // The 36 bytes are the ds64 chunk, 8 of head and 28 of body. They are counted in the test
        // as well, so a file within 36 bytes of the 32-bit limit is already written as RF64.
        const bool rf64 = riffSize + 36 > 0xffffffffll;
        o.write (rf64 ? "RF64" : "RIFF", 4);
        // In an RF64 file, -1 fills the field with ones, which sends the reader to ds64 for the
        // real size. The data chunk's size below is marked in the same way.
        o.writeInt (rf64 ? -1 : (int) riffSize);
        o.write ("WAVE", 4);
        if (rf64)
        {
            o.write ("ds64", 4);
            // Three 64-bit numbers and an empty table's 32-bit length: 3 * 8 + 4 = 28.
            o.writeInt (28);
            o.writeInt64 (riffSize + 36);
            o.writeInt64 (dataBytes);
            o.writeInt64 (l.frames);
            o.writeInt (0);
        }
        chunk (o, "fmt ", l.formatChunk, false);
        o.write ("data", 4);
        o.writeInt (rf64 ? -1 : (int) dataBytes);
        return o.getMemoryBlock();
    }

    // FORM AIFF (or AIFC with its version chunk), COMM, and the SSND chunk's head.
    juce::MemoryBlock plainAiffHeader (const SoundFileLayout& l, juce::int64 dataBytes)
    {
        juce::MemoryOutputStream o;
        // More than 18 bytes were kept only if COMM had a compression type, so the chunk's content
        // decides the form and not the tag the file came with.
        const bool aifc = l.formatChunk.getSize() > 18;
        auto comm = l.formatChunk;
        if (aifc)
            comm.append ("\0\0", 2); // an empty name for the compression type
        // Built apart from the outer stream because the FORM size stands before the contents and
        // is known only once they are written. That size also includes the sound data, which
        // PlainFileStream supplies behind this header.
        juce::MemoryOutputStream body;
        body.write (aifc ? "AIFC" : "AIFF", 4);
        if (aifc)
        {
            body.write ("FVER", 4);
            body.writeIntBigEndian (4);
            body.writeIntBigEndian ((int) 0xa2805140);
        }
        chunk (body, "COMM", comm, true);
        body.write ("SSND", 4);
        body.writeIntBigEndian ((int) (8 + dataBytes));
        // Zero, because a gap in the file itself is already counted in the layout's dataStart.
        body.writeInt64 (0); // offset and block size
        o.write ("FORM", 4);
        o.writeIntBigEndian ((int) (body.getDataSize() + (size_t) dataBytes));
        o << body.getMemoryBlock();
        return o.getMemoryBlock();
    }
} // namespace

namespace
{
    // A stream whose length is fixed when it is opened: a read that comes up short of it (the
    // file shrank while it was read) is noted in the watch.
    class FixedLengthStream : public juce::InputStream
    {
    public:
        // The length is taken from the member source, since the parameter is empty after the move.
        // This relies on source being declared before length, as members are initialised in the
        // order of their declaration.
        FixedLengthStream (std::unique_ptr<juce::InputStream> s, ReadWatch* w)
            : source (std::move (s)), length (source->getTotalLength()), watch (w)
        {
        }

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return source->getPosition() >= length; }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 p) override
        {
            return source->setPosition (juce::jlimit<juce::int64> (0, length, p));
        }

        int read (void* dest, int n) override
        {
            // Cut to what is left of the fixed length, so reading at the end returns 0 without
            // setting the watch. A source positioned beyond the length gives a negative rest,
            // which becomes 0.
            const auto wanted = (int) juce::jlimit<juce::int64> (0, n, length - source->getPosition());
            const int got = wanted > 0 ? source->read (dest, wanted) : 0;
            if (got < wanted && watch != nullptr)
                watch->cameShort = true;
            return std::max (got, 0);
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        const juce::int64 length;
        ReadWatch* watch;
    };

    // The bytes an ID3v2 tag at the start takes (its 10-byte head and a syncsafe size), or 0.
    juce::int64 id3Length (const juce::uint8* b, int got)
    {
        if (got < 10 || std::memcmp (b, "ID3", 3) != 0)
            return 0;
        // Each size byte carries seven bits. The bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the
        // tag takes 267 bytes with its head.
        return 10 + ((juce::int64) (b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
    }

    // Decides the route in openSoundFile: riff and form get the chunk check, unknown is refused,
    // and the others go to the codecs.
    enum class Container
    {
        riff,
        form,
        flac,
        oggVorbis,
        mp3,
        unknown
    };

    // What the first bytes say the file is (after an ID3v2 tag, for FLAC and MP3).
    Container sniff (juce::InputStream& in)
    {
        juce::uint8 b[14] = {};
        const int got = in.read (b, sizeof (b));
        juce::int64 afterTag = 0;
        if (got >= 10 && is (b, "ID3\0") == false && std::memcmp (b, "ID3", 3) == 0)
            afterTag =
                10 + ((juce::int64) (b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
        // RIFX is sent the same way so that inspectSoundFile can refuse it with a message of its
        // own.
        if (got >= 4 && (is (b, "RIFF") || is (b, "RF64") || is (b, "RIFX")))
            return Container::riff;
        if (got >= 4 && is (b, "FORM"))
            return Container::form;
        if (got >= 4 && is (b, "OggS"))
            return Container::oggVorbis;
        juce::uint8 m[4] = {};
        // When fewer than four bytes can be read behind an ID3 tag, the file still counts as MP3
        // and its decoder has the last word; without a tag it is unknown.
        if (! in.setPosition (afterTag) || in.read (m, 4) != 4)
            return afterTag > 0 ? Container::mp3 : Container::unknown;
        if (is (m, "fLaC"))
            return Container::flac;
        // An MPEG audio frame starts with eleven set bits: 0xff and the top three of the next
        // byte. Behind an ID3 tag that test is skipped, and whatever is not FLAC is taken as MP3.
        if (afterTag > 0 || (m[0] == 0xff && (m[1] & 0xe0) == 0xe0))
            return Container::mp3;
        return Container::unknown;
    }

    // Whether the first frame (after any ID3v2 tag) carries a VBR header with the frame count.
    bool hasVbrHeader (juce::InputStream& in)
    {
        constexpr int largestFirstFrame = 2048;
        juce::uint8 head[10] = {};
        in.setPosition (0);
        const auto start = id3Length (head, in.read (head, 10));
        std::vector<char> frame (largestFirstFrame);
        in.setPosition (start);
        // A failed read must not give a negative count, which would put the end of the search
        // before its start.
        const int got = std::max (in.read (frame.data(), largestFirstFrame), 0);
        // The tag's offset varies with the frame's MPEG version and channel mode, so it is
        // searched for in all the bytes read instead of at a computed place.
        for (const auto* tag : { "Xing", "Info", "VBRI" })
            if (std::search (frame.begin(), frame.begin() + got, tag, tag + 4) != frame.begin() + got)
                return true;
        return false;
    }

    // FLAC or Ogg Vorbis through JUCE's reader once the file is known to decode whole; MP3 through
    // libmpg123, which decodes it whole as it opens.
    std::unique_ptr<juce::AudioFormatReader> openCodecFile (std::unique_ptr<juce::InputStream> source, Container kind,
                                                            juce::String& error, ReadWatch* watch)
    {
        // Wrapped before anything else is read, so the check and the reader work with the same
        // length.
        auto in = std::make_unique<FixedLengthStream> (std::move (source), watch);
        juce::int64 frames = -1;
        std::unique_ptr<juce::AudioFormatReader> reader;
        if (kind == Container::mp3)
        {
            // This moves the stream, so the position is set back to 0 before the decoder gets it.
            const bool declared = hasVbrHeader (*in);
            if (! in->setPosition (0) || (reader = openMp3 (in.release(), declared, error)) == nullptr)
                return nullptr;
            // MP3 has no separate checking pass: the count comes from the reader itself, so the
            // comparison of lengths below has no effect for it.
            frames = reader->lengthInSamples;
        }
        else
        {
            // The pass leaves its frame count in frames, for the reader to be compared with. It
            // also uses up the stream, which has to be rewound before the reader gets it.
            const bool checked =
                kind == Container::flac ? verifyFlac (*in, frames, error) : verifyOggVorbis (*in, frames, error);
            if (! checked || ! in->setPosition (0))
                return nullptr;
            const auto format = kind == Container::flac ? makeFlacFormat() : makeOggVorbisFormat();
            // Ownership goes to the reader, and true makes JUCE delete the stream if no reader can
            // be made.
            reader.reset (format->createReaderFor (in.release(), true));
        }
        if (reader == nullptr)
            error = "the file cannot be decoded";
        else if (reader->numChannels < 1 || reader->numChannels > maxChannels)
            error = "the file declares " + juce::String (reader->numChannels) + " channels";
        else if (! (reader->sampleRate >= minRate && reader->sampleRate <= maxRate))
            error = "the file declares a sample rate of " + juce::String (reader->sampleRate) + " Hz";
        else if (reader->lengthInSamples != frames)
            error = "the file's header is ambiguous (the reader takes it differently)";
        // The message doubles as the success flag, so error has to be empty on entry: text left
        // from an earlier call would discard a good reader.
        return error.isEmpty() ? std::move (reader) : nullptr;
    }

    // WAV or AIFF: checked, then shown to JUCE's reader as a plain file.
    std::unique_ptr<juce::AudioFormatReader> openChunkedFile (std::unique_ptr<juce::InputStream> source,
                                                              juce::String& error, ReadWatch* watch)
    {
        const auto layout = inspectSoundFile (*source, error);
        if (! layout)
            return nullptr;
        const bool wav = layout->format == SoundFileLayout::Format::wav;
        // Counted in whole frames, so leftover bytes at the end of the data chunk are not shown to
        // the reader.
        const auto dataBytes = layout->frames * layout->frameBytes;
        auto header = wav ? plainWavHeader (*layout, dataBytes) : plainAiffHeader (*layout, dataBytes);
        // The source is given away only now, because the inspection above still had to read from
        // it.
        auto in = std::make_unique<PlainFileStream> (std::move (source), std::move (header), layout->dataStart,
                                                     dataBytes, watch);

        std::unique_ptr<juce::AudioFormat> format;
        if (wav)
            format = std::make_unique<juce::WavAudioFormat>();
        else
            format = std::make_unique<juce::AiffAudioFormat>();
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (in.release(), true));

        // The reader must see the file as the check did, or the check proved nothing.
        if (reader == nullptr || (int) reader->numChannels != layout->channels ||
            (int) reader->bitsPerSample != layout->bitsPerSample || reader->usesFloatingPointData != layout->isFloat ||
            reader->lengthInSamples != layout->frames || std::abs (reader->sampleRate - layout->sampleRate) >= 1.0)
        {
            // Rates less than 1 Hz apart pass, which leaves room for an AIFF rate with a fraction;
            // the other properties compared have to match exactly.
            error = "the file's header is ambiguous (the reader takes it differently)";
            return nullptr;
        }
        return reader;
    }
} // namespace

// Takes the source over whatever the outcome, and expects it at its start, since sniff reads from
// the current position. Pass error empty, because the codec route judges success by it. A watch
// must live as long as the returned reader, whose stream may still write to it.
std::unique_ptr<juce::AudioFormatReader> openSoundFile (std::unique_ptr<juce::InputStream> source, juce::String& error,
                                                        ReadWatch* watch)
{
    const auto kind = sniff (*source);
    // Sniffing has read ahead, so the stream is rewound before a route takes it.
    if (! source->setPosition (0))
        error = "the file cannot be read";
    else if (kind == Container::riff || kind == Container::form)
        return openChunkedFile (std::move (source), error, watch);
    else if (kind != Container::unknown)
        return openCodecFile (std::move (source), kind, error, watch);
    else if (source->getTotalLength() < 12)
        error = "not a sound file (too short)";
    else
        error = "not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file";
    return nullptr;
}

} // namespace tape
