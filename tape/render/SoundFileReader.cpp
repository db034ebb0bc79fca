/*
 * Opens WAV, RF64 and AIFF streams with JUCE's readers, but only after its own walk over the
 * chunks has found the file whole and its encoding supported. openSoundFile calls
 * inspectSoundFile, which picks inspectWav or inspectAiff from the first twelve bytes; these fill
 * a SoundFileLayout with the format, the frame count and the places of chunks to hide.
 * MaskedStream then hides those chunks from JUCE's parser, and the resulting reader is accepted
 * only if it agrees with the layout. A refused header leaves its reason in error.
 */
#include "SoundFileReader.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
    // Sane bounds for any file, well beyond what a recording uses.
    constexpr int maxChannels = 64;
    constexpr double minRate = 1000.0, maxRate = 768000.0;
    constexpr juce::uint32 rf64Placeholder = 0xffffffffu;

    // What the checks share: the stream, its length as the limit for reads, and the caller's error
    // string. It holds references, so it must not outlive the call that made it.
    struct Header
    {
        juce::InputStream& in;
        juce::int64 fileEnd;
        juce::String& error;

        // Returns false so that a check can record its reason and leave in one statement.
        bool fail (const juce::String& why)
        {
            error = why;
            return false;
        }

        // Seeks on each call, so callers needn't track where the stream stands. A range that goes
        // past the end is refused before reading, and a short read counts as failure.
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
    // All four bytes count, so the space in "fmt " is part of the id.
    bool is (const juce::uint8* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }
    juce::String tagText (const juce::uint8* p)
    {
        // Bytes outside printable ASCII become '?', so a damaged id cannot garble the message.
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
        // frameBytes cannot be 0 here: both walks refuse sound data that comes before the format,
        // and the format needs at least one channel of 8 bits. Only whole frames count, so 1003
        // bytes at 4 per frame declare 250.
        const auto declared = (juce::int64) (dataBytes / (juce::uint64) frameBytes);
        // The start can lie past the end of the file, which would make this negative. With 4000
        // bytes declared, 3000 present and 4 per frame, 750 of 1000 frames are reported.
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
        // An AIFF rate too large for a double arrives here as infinity and fails the upper bound.
        if (! (l.sampleRate >= minRate && l.sampleRate <= maxRate))
            return h.fail ("the header declares a sample rate of " + juce::String (l.sampleRate) + " Hz");
        return true;
    }

    // Walks the chunks in file order; at is the position of the current chunk's header. RF64 takes
    // its sizes from the ds64 chunk, since a 32-bit field cannot hold them.
    bool inspectWav (Header& h, bool rf64, SoundFileLayout& l)
    {
        // Shared by chunk headers and the format chunk's body, so reading the format overwrites
        // the id. Length and body position are therefore kept in their own variables. 40 bytes is
        // the longest read.
        juce::uint8 b[40];
        juce::int64 walkEnd = 0, at = 12;
        juce::uint64 rf64Data = 0;
        if (rf64)
        {
            // 36 bytes are the chunk's 8-byte header and its 28 bytes of fixed fields.
            if (! h.bytes (12, b, 36) || ! is (b, "ds64") || le32 (b + 4) < 28)
                return h.fail ("the RF64 file has no ds64 chunk");
            // The 64-bit size is capped while still unsigned, so a huge value cannot turn negative
            // in the cast. The 8 stands for the id and size fields, which the size itself leaves
            // out.
            walkEnd = (juce::int64) std::min<juce::uint64> (le64 (b + 8), (juce::uint64) h.fileEnd) + 8;
            rf64Data = le64 (b + 16);
            // The smallest ds64 chunk, with 28 bytes, puts the next chunk at 48.
            at = 12 + 8 + le32 (b + 4) + (le32 (b + 4) & 1);
        }
        else
        {
            h.bytes (4, b, 4);
            walkEnd = 8 + (juce::int64) le32 (b);
        }
        // A size beyond the file is cut to what is there; bytes appended after the declared end
        // are not walked.
        walkEnd = std::min (walkEnd, h.fileEnd);

        bool haveFormat = false, haveData = false;
        int frameBytes = 0;
        juce::int64 dataStart = 0;
        juce::uint64 dataBytes = 0;
        // Every chunk, also those after the sound data: the reader parses them all.
        while (at + 8 <= walkEnd)
        {
            // Fewer than 8 bytes left over cannot hold a chunk header and have already ended the
            // loop without an error.
            if (! h.bytes (at, b, 8))
                return h.fail ("the file cannot be read");
            auto length = (juce::int64) le32 (b + 4);
            const juce::int64 body = at + 8;
            if (is (b, "data"))
            {
                // The frame size comes from the format chunk, and the data cannot be counted in
                // frames without it.
                if (! haveFormat)
                    return h.fail ("the sound data comes before the format chunk");
                if (haveData)
                    return h.fail ("the file has two sound data chunks");
                haveData = true;
                dataStart = body;
                // A zero size in ds64 falls back to the chunk's own 32-bit length.
                dataBytes = rf64 && rf64Data > 0 ? rf64Data : (juce::uint64) length;
                // Leaves the verdict to checkFrames, which can say how many frames are missing. It
                // also keeps the position sums below from overflowing on an absurd size.
                if (dataBytes > (juce::uint64) h.fileEnd)
                    break; // truncated, and nothing after it to read
                length = (juce::int64) dataBytes;
                // Chunks start on even offsets from one another, so an odd length is followed by a
                // pad byte: 5 bytes from 100 put the next chunk at 106.
                at = body + length + (length & 1);
                continue;
            }
            if (body + length > h.fileEnd)
                return h.fail ("the file is truncated: its " + tagText (b) + " chunk claims " + juce::String (length) +
                               " bytes, " + juce::String (h.fileEnd - body) + " are present");
            // What is neither format nor sound data is noted by the position of its id, which
            // MaskedStream later replaces. It still has to lie wholly inside the file, as checked
            // above.
            if (! is (b, "fmt "))
                l.hiddenChunks.push_back (at);
            if (is (b, "fmt "))
            {
                if (haveFormat)
                    return h.fail ("the file has two format chunks");
                // Capped at the size of b. A plain 16-byte chunk fills only the first 16 bytes;
                // the extensible fields are looked at only once the length is known to reach 40.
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
                    // Starts two bytes into the sub-format, leaving out just the 16 bits that hold
                    // the tag. The other half of that first field has to match as well, so the
                    // cast below drops nothing unchecked.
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
                frameBytes = l.channels * l.bitsPerSample / 8;
                // Refuses samples padded to a wider container: stereo 24-bit gives 6 bytes here,
                // while a header that stores each sample in 4 bytes says 8.
                if (le16 (b + 12) != frameBytes)
                    return h.fail ("the header's frame size (" + juce::String (le16 (b + 12)) +
                                   " bytes) does not match " + juce::String (l.channels) + " channels of " +
                                   juce::String (l.bitsPerSample) + " bits");
                haveFormat = true;
            }
            at = body + length + (length & 1);
        }
        if (! haveData)
            return h.fail (haveFormat ? "the file has no sound data chunk" : "the file has no format chunk");
        return checkFrames (h, dataStart, dataBytes, frameBytes, l);
    }

    // The 80-bit IEEE extended number AIFF stores its rate in.
    double extendedToDouble (const juce::uint8* p)
    {
        // The top bit is the sign, the other 15 the exponent with a bias of 16383. The mantissa
        // has its integer bit written out, so the extra 63 brings it down to 1..2. For 44100 the
        // exponent is 16398 and the mantissa 0xAC44 shifted up by 48; 16398 - 16383 - 63 is -48,
        // which undoes the shift.
        const int exponent = (int) (be16 (p) & 0x7fff);
        const auto mantissa = ((juce::uint64) be32 (p + 2) << 32) | be32 (p + 6);
        if (exponent == 0 && mantissa == 0)
            return 0.0;
        const double v = std::ldexp ((double) mantissa, exponent - 16383 - 63);
        return (p[0] & 0x80) != 0 ? -v : v;
    }

    // The same walk with big-endian sizes. Here the frame count comes from the COMM chunk and not
    // from the length of the sound data, so the two have to be compared.
    bool inspectAiff (Header& h, bool aifc, SoundFileLayout& l)
    {
        juce::uint8 b[26];
        h.bytes (4, b, 4);
        const juce::int64 walkEnd = std::min (h.fileEnd, 8 + (juce::int64) be32 (b));
        bool haveCommon = false, haveData = false;
        juce::uint32 declaredFrames = 0;
        int frameBytes = 0;
        juce::int64 dataStart = 0;
        for (juce::int64 at = 12; at + 8 <= walkEnd;)
        {
            if (! h.bytes (at, b, 8))
                return h.fail ("the file cannot be read");
            const auto length = (juce::int64) be32 (b + 4);
            const juce::int64 body = at + 8;
            if (is (b, "SSND"))
            {
                if (! haveCommon)
                    return h.fail ("the sound data comes before the COMM chunk");
                if (haveData)
                    return h.fail ("the file has two sound data chunks");
                if (length < 8 || ! h.bytes (body, b, 8))
                    return h.fail ("the sound data chunk is too short");
                // The chunk opens with 8 bytes, an offset and a block size, and the samples start
                // offset bytes after them. A length of 4008 with offset 0 and 4-byte frames holds
                // 1000 frames.
                const auto offset = (juce::int64) be32 (b);
                // An offset larger than the chunk can make this negative; the message then shows
                // 0.
                const auto held = (length - 8 - offset) / frameBytes;
                if (held < (juce::int64) declaredFrames)
                    return h.fail ("the sound data chunk holds " + juce::String (std::max<juce::int64> (held, 0)) +
                                   " frames where the header declares " + juce::String (declaredFrames));
                haveData = true;
                dataStart = body + 8 + offset;
                // A chunk that runs past the end is not refused by itself: checkFrames still
                // accepts it if all the frames COMM declares are present.
                if (body + length > h.fileEnd)
                    break; // truncated, and nothing after it to read
                at = body + length + (length & 1);
                continue;
            }
            if (body + length > h.fileEnd)
                return h.fail ("the file is truncated: its " + tagText (b) + " chunk claims " + juce::String (length) +
                               " bytes, " + juce::String (h.fileEnd - body) + " are present");
            // COMM and FVER stay visible to JUCE's reader, as does the sound data handled above;
            // the rest is masked.
            if (! is (b, "COMM") && ! is (b, "FVER"))
                l.hiddenChunks.push_back (at);
            if (is (b, "COMM"))
            {
                if (haveCommon)
                    return h.fail ("the file has two COMM chunks");
                // 22 bytes are the plain chunk's 18 and the 4-byte compression type that AIFF-C
                // adds.
                if (length < 18 || ! h.bytes (body, b, (int) std::min<juce::int64> (length, 22)))
                    return h.fail ("the COMM chunk is too short");
                // Read as signed, so a negative count stays negative and is refused by
                // checkCommon.
                l.channels = (juce::int16) be16 (b);
                declaredFrames = be32 (b + 2);
                l.bitsPerSample = (juce::int16) be16 (b + 6);
                l.sampleRate = extendedToDouble (b + 8);
                // JUCE's reader, like most, takes a COMM chunk longer than the plain one as AIFF-C
                if (length > 18)
                {
                    // The types let through are all uncompressed, so a frame is still channels
                    // times sample size.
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
                frameBytes = l.channels * l.bitsPerSample / 8;
                haveCommon = true;
            }
            at = body + length + (length & 1);
        }
        if (! haveData)
            return h.fail (haveCommon ? "the file has no sound data chunk" : "the file has no COMM chunk");
        // Multiplied in 64 bits, as the product can outgrow 32: 2147483648 frames of 4 bytes are 8
        // GiB.
        return checkFrames (h, dataStart, (juce::uint64) declaredFrames * (juce::uint64) frameBytes, frameBytes, l);
    }
} // namespace

std::optional<SoundFileLayout> inspectSoundFile (juce::InputStream& in, juce::String& error)
{
    Header h{ in, in.getTotalLength(), error };
    juce::uint8 b[12];
    SoundFileLayout l;
    // The later checks measure against the length, so a stream that cannot tell it is refused
    // first.
    if (h.fileEnd < 0)
        h.fail ("the file's length is unknown");
    else if (! h.bytes (0, b, 12))
        h.fail ("not a WAV or AIFF file (too short)");
    else if ((is (b, "RIFF") || is (b, "RF64")) && is (b + 8, "WAVE"))
    {
        l.format = SoundFileLayout::Format::wav;
        // On false the reason is already recorded, and control falls through to the empty result.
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
    // A stream with some 4-byte chunk ids shown as "JUNK".
    class MaskedStream : public juce::InputStream
    {
    public:
        MaskedStream (std::unique_ptr<juce::InputStream> s, std::vector<juce::int64> at)
            : source (std::move (s)), masks (std::move (at))
        {
            // read() finds its masks by binary search, which needs them in order.
            std::sort (masks.begin(), masks.end());
        }

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 p) override { return source->setPosition (p); }

        int read (void* dest, int n) override
        {
            // Taken before the read, which moves the position.
            const auto start = source->getPosition();
            const int got = source->read (dest, n);
            auto* bytes = static_cast<char*> (dest);
            // Begins 3 bytes early because an id that started before this read can reach into it.
            // Reading 4 bytes at 102 with an id at 100 turns the first two into "NK", so the
            // masking is the same however the parser splits its reads.
            for (auto m = std::lower_bound (masks.begin(), masks.end(), start - 3);
                 m != masks.end() && *m < start + got; ++m)
                for (int k = 0; k < 4; ++k)
                    if (*m + k >= start && *m + k < start + got)
                        bytes[*m + k - start] = "JUNK"[k];
            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        std::vector<juce::int64> masks;
    };
} // namespace

std::unique_ptr<juce::AudioFormatReader> openSoundFile (std::unique_ptr<juce::InputStream> source, juce::String& error)
{
    const auto layout = inspectSoundFile (*source, error);
    // The inspection has moved the stream, and the reader expects it at the start.
    if (! layout || ! source->setPosition (0))
        return nullptr;
    // Takes over the stream; source is empty from here on.
    auto in = std::make_unique<MaskedStream> (std::move (source), layout->hiddenChunks);

    std::unique_ptr<juce::AudioFormat> format;
    if (layout->format == SoundFileLayout::Format::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();
    // JUCE takes ownership of the released pointer, and true makes it delete the stream if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (in.release(), true));

    // The reader must see the file as the check did, or the check proved nothing.
    if (reader == nullptr || (int) reader->numChannels != layout->channels ||
        (int) reader->bitsPerSample != layout->bitsPerSample || reader->usesFloatingPointData != layout->isFloat ||
        reader->lengthInSamples != layout->frames || std::abs (reader->sampleRate - layout->sampleRate) >= 1.0)
    {
        // Rates less than 1 Hz apart count as equal, which leaves room for a fractional AIFF rate
        // that a reader keeps as a whole number; the other properties must match exactly.
        error = "the file's header is ambiguous (the reader takes it differently)";
        return nullptr;
    }
    return reader;
}

} // namespace tape
