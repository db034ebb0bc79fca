/*
 * Builds whole WAV and AIFF files in memory from short descriptions. A Wav or an Aiff starts out
 * describing a valid file, each case changes a few of its fields, and make() turns the result into
 * bytes. The sample data comes from the number of frames written, while the size fields come from
 * the number declared or from an explicit claim, which is how a file can lie about itself. A
 * Writer collects the bytes of each part, and the parts are then joined inside the outer header.
 * soundFileCases() pairs every file with the message or the frame count expected of it.
 */
#pragma once

// Small sound files made byte by byte, sound and hostile alike, each with the outcome the
// guarded reader must give. The reader tests run the table; the fuzz build writes it out as the
// sound-file fuzzer's seed corpus. Plain C++ so that both builds take it as it is.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures
{
using Bytes = std::vector<char>;

// A growing byte buffer whose numbers follow one byte order. `big` has to be set before the first
// number is written, and each new Writer starts little-endian, so the AIFF code sets it on every
// one it makes.
struct Writer
{
    Bytes b;
    bool big = false;

    // Copies exactly four characters without checking, so short types carry their trailing space,
    // as in "fmt " and "cue ".
    void tag (const char* t) { b.insert (b.end(), t, t + 4); }
    // Writes the low `bytes` bytes of v: 0x1234 in two bytes gives 34 12, or 12 34 when big.
    // Higher bits are dropped without a word.
    void n (std::uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
        {
            // A field may be wider than the 64 bits of v, as with samples of 2881 bytes. Shifting
            // by 64 or more is undefined in C++, so those bytes are written as zero.
            const int shift = 8 * (big ? bytes - 1 - i : i);
            b.push_back (shift < 64 ? (char) (v >> shift) : 0);
        }
    }
    void pad (size_t bytes, char c = 0) { b.insert (b.end(), bytes, c); }
    // The size counts the body without its pad byte: a body of 5 bytes is stored with size 5 but
    // takes 14 bytes in all, header and pad included. The pad keeps the next chunk on an even
    // offset, where readers look for it.
    void chunk (const char* t, const Bytes& body)
    {
        tag (t);
        n (body.size(), 4);
        b.insert (b.end(), body.begin(), body.end());
        if (body.size() & 1)
            b.push_back (0);
    }
};

// A quiet sine as samples of `bytes` each (the low byte first unless big-endian, as AIFF).
inline Bytes samples (int frames, int channels, int bytes, bool big, bool isFloat = false)
{
    Writer w;
    w.big = big;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            // The peak of 0.25 is what the reader test measures. A period is about 126 frames, so
            // 4800 frames pass the peak many times, and the offset by c makes the channels differ.
            const double v = 0.25 * std::sin (0.05 * i + c);
            if (isFloat)
            {
                // The float's bit pattern goes through n() so that it follows the byte order. It
                // takes 4 bytes whatever `bytes` says, so a file declared as 64-bit float holds
                // half the data its sizes claim.
                float f = (float) v;
                std::uint32_t u;
                std::memcpy (&u, &f, 4);
                w.n (u, 4);
            }
            else if (bytes == 1) // unsigned in WAV, signed in AIFF
                w.n ((std::uint64_t) ((big ? 0 : 128) + std::lround (v * 127)), 1);
            else
                w.n ((std::uint64_t) (std::int64_t) std::llround (v * std::ldexp (1.0, 8 * bytes - 1)), bytes);
        }
    return w.b;
}

// The defaults describe a valid file: 0.1 s of 16-bit stereo. In the size and count fields, -1
// asks make() to work the value out.
struct Wav
{
    std::uint16_t tag = 1; // 1 PCM, 3 float, 0xfffe extensible (sub-format from `subTag`)
    std::uint16_t subTag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    int blockAlign = -1;         // -1: channels * bits / 8
    int frames = 4800;           // frames declared
    int present = -1;            // frames actually written (-1: all)
    // Changes the claim and not the data written. It is signed and 64 bits wide so that it can
    // hold -1 as well as claims past 4 GiB for RF64.
    std::int64_t dataClaim = -1; // the data chunk's size field (-1: what the frames take)
    bool rf64 = false;
    bool dataFirst = false;         // the data chunk before the fmt chunk
    bool noData = false;            // no data chunk at all
    // make() looks at the first character of `before` and `after`, so neither may be null, unlike
    // `metadata`.
    const char* before = "";        // a chunk before the data claiming 4 GiB ("bext" etc.)
    const char* after = "";         // a chunk after the data claiming 4 GiB
    const char* metadata = nullptr; // a chunk of this type with 5 bytes, before the data
    bool bigEndian = false;         // RIFX
    bool emptyChunkFirst = false;   // a chunk of length 0 before fmt
    std::int64_t riffSize = -1;     // the RIFF size field (-1: the true size)
    std::int64_t ds64Length = -1;   // the ds64 chunk's length field (-1: 28)
};

inline Bytes make (const Wav& s)
{
    // Sample sizes are rounded up to whole bytes, at least one: 12 bits take 2 bytes and 4 bits
    // take 1.
    const int bytes = s.bits / 8 > 0 ? (s.bits + 7) / 8 : 1;
    // This does not round up: stereo at 12 bits gives 2 * 12 / 8 = 3, which is why the 12-bit case
    // sets its blockAlign to 4 itself.
    const int align = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8;
    Writer fmt;
    fmt.n (s.tag, 2);
    fmt.n (s.channels, 2);
    fmt.n (s.rate, 4);
    // Multiplied in 64 bits, of which the field keeps the low 32, so the absurd rates in the table
    // do not overflow.
    fmt.n ((std::uint64_t) s.rate * (std::uint64_t) align, 4);
    fmt.n ((std::uint64_t) align, 2);
    fmt.n (s.bits, 2);
    // The extension's 22 bytes are 2 for the valid bits, 4 for the channel mask and 16 for the
    // sub-format, which is subTag followed by the tail. Other formats than plain PCM get an
    // extension size of 0 instead.
    if (s.tag == 0xfffe)
    {
        static const unsigned char tail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        fmt.n (22, 2);
        fmt.n (s.bits, 2);
        fmt.n (s.channels == 1 ? 4 : 3, 4);
        fmt.n (s.subTag, 2);
        fmt.b.insert (fmt.b.end(), tail, tail + 14);
    }
    else if (s.tag != 1)
        fmt.n (0, 2);

    const auto data =
        samples (s.present >= 0 ? s.present : s.frames, s.channels, bytes, false, s.tag == 3 || s.subTag == 3);
    // Normally 4800 frames * 4 bytes = 19200. It does not depend on `present`, so writing fewer
    // frames gives a truncated file.
    const auto claim =
        s.dataClaim >= 0 ? (std::uint64_t) s.dataClaim : (std::uint64_t) s.frames * (std::uint64_t) align;

    Writer body;
    body.tag ("WAVE");
    // The ds64 chunk must come straight after WAVE, because the patch at the end relies on its
    // offset. Its 28 bytes (8 + 8 + 8 + 4) are written in full even when ds64Length claims another
    // size.
    if (s.rf64)
    {
        body.tag ("ds64");
        body.n (s.ds64Length >= 0 ? (std::uint64_t) s.ds64Length : 28, 4);
        body.n (0, 8); // riff size, patched below
        body.n (claim, 8);
        body.n ((std::uint64_t) s.frames, 8);
        body.n (0, 4);
    }
    // Kept as a lambda so that it can run on either side of the fmt chunk. It writes its header by
    // hand because chunk() would store the true size and not the claim.
    auto dataChunk = [&]
    {
        if (s.noData)
            return;
        body.tag ("data");
        // In RF64 the 32-bit field is filled with ones, and the real size stands in ds64.
        body.n (s.rf64 ? 0xffffffffu : claim, 4);
        body.b.insert (body.b.end(), data.begin(), data.end());
    };
    if (s.emptyChunkFirst)
        body.chunk ("JUNK", Bytes());
    if (s.dataFirst)
        dataChunk();
    body.chunk ("fmt ", fmt.b);
    // The header claims 4294967280 bytes, the number the refusal must quote, with 64 bytes behind
    // it.
    if (*s.before)
    {
        body.tag (s.before);
        body.n (0xfffffff0u, 4);
        body.pad (64, 'x');
    }
    // This chunk is honest about its size, but 5 bytes are too few for the fields its type calls
    // for. The sound must still read.
    if (s.metadata != nullptr)
        body.chunk (s.metadata, Bytes (5, 'A'));
    if (! s.dataFirst)
        dataChunk();
    if (*s.after)
    {
        body.tag (s.after);
        body.n (0xfffffff0u, 4);
        body.tag ("INFO");
        body.pad (60, 'x');
    }

    Writer file;
    file.tag (s.rf64 ? "RF64" : s.bigEndian ? "RIFX" : "RIFF");
    // a truncated file's header still claims the whole
    const auto missing = s.noData ? 0 : claim - std::min<std::uint64_t> (claim, data.size());
    // For the half-present file this is 9636 bytes of body + 9600 missing = 19236, the same as for
    // the whole file. A claim near 4 GiB would pass 32 bits once the headers are added, so the sum
    // is capped.
    const auto riff =
        s.riffSize >= 0 ? (std::uint64_t) s.riffSize : std::min<std::uint64_t> (body.b.size() + missing, 0xffffffffu);
    file.n (s.rf64 ? 0xffffffffu : riff, 4);
    file.b.insert (file.b.end(), body.b.begin(), body.b.end());
    if (s.rf64)
    {
        // The 64-bit size goes in at offset 20, after RF64, its size, WAVE, ds64 and that chunk's
        // length, 4 bytes each. It counts the bytes really present. The default RF64 file has
        // 19280 bytes, which leaves the 19260 after this offset that one refusal quotes.
        const auto riff = (std::uint64_t) file.b.size() - 8;
        for (int i = 0; i < 8; ++i)
            file.b[20 + (size_t) i] = (char) (riff >> (8 * i));
    }
    return file.b;
}

// Channels and bits are signed, as in the COMM chunk, so that a case can declare a sample size of
// -16.
struct Aiff
{
    std::int16_t channels = 2;
    std::uint32_t frames = 4800; // frames declared in COMM
    int present = -1;            // frames written (-1: all)
    std::int16_t bits = 16;
    double rate = 44100.0;
    const char* compression = nullptr; // AIFF-C with this type ("NONE", "sowt", "fl32", "ulaw")
    int ssndFrames = -1;               // frames the SSND chunk's size holds (-1: as written)
    const char* metadata = nullptr;    // a chunk of this type with 5 bytes, before COMM
    bool ssndFirst = false;            // the SSND chunk before COMM
};

inline Bytes make (const Aiff& s)
{
    // Sizes of zero or less still give one byte per sample, so such files carry sound data and are
    // refused for their sample size.
    const int bytes = s.bits > 0 ? std::max (1, (s.bits + 7) / 8) : 1;
    Writer comm;
    comm.big = true;
    comm.n ((std::uint64_t) (std::uint16_t) s.channels, 2);
    comm.n (s.frames, 4);
    comm.n ((std::uint64_t) (std::uint16_t) s.bits, 2);
    // the rate as an 80-bit extended number
    const int e = (int) std::floor (std::log2 (s.rate));
    // The exponent is biased by 16383 and the mantissa keeps its leading 1 bit. For 44100, e is
    // 15, so the exponent is 16398 and the mantissa 44100 * 2^48. The rate must be above zero for
    // the logarithm to exist.
    comm.n ((std::uint64_t) (16383 + e), 2);
    comm.n ((std::uint64_t) std::ldexp (s.rate, 63 - e), 8);
    if (s.compression != nullptr)
    {
        comm.tag (s.compression);
        comm.n (0, 2); // an empty Pascal string as the compression's name
    }

    const int written = s.present >= 0 ? s.present : (int) s.frames;
    const bool little = s.compression != nullptr && std::strcmp (s.compression, "sowt") == 0;
    const bool isFloat = s.compression != nullptr && std::strcmp (s.compression, "fl32") == 0;
    // At least one channel is written even when the header says 0, so that file has sound data and
    // only its channel count is at fault.
    const auto data = samples (written, std::max<int> (s.channels, 1), bytes, ! little, isFloat);
    const int frameBytes = std::max<int> (s.channels, 1) * bytes;
    // The 8 is for the offset and block size fields, which the chunk's size includes. Unless
    // ssndFrames is set, the size follows the declared frames, so lowering `present` alone gives a
    // truncated file. Lowering both gives a whole chunk that disagrees with COMM.
    const auto ssndBytes =
        8 + (std::uint64_t) (s.ssndFrames >= 0 ? s.ssndFrames : (int) s.frames) * (std::uint64_t) frameBytes;

    Writer body;
    body.big = true;
    body.tag (s.compression != nullptr ? "AIFC" : "AIFF");
    if (s.compression != nullptr)
    {
        Writer ver;
        ver.big = true;
        ver.n (0xa2805140u, 4);
        body.chunk ("FVER", ver.b);
    }
    if (s.metadata != nullptr)
        body.chunk (s.metadata, Bytes (5, 'A'));
    if (! s.ssndFirst)
        body.chunk ("COMM", comm.b);
    // Written by hand because the size may claim more than is there.
    body.tag ("SSND");
    body.n (ssndBytes, 4);
    body.n (0, 4); // offset
    body.n (0, 4); // block size
    body.b.insert (body.b.end(), data.begin(), data.end());
    if (s.ssndFirst)
    {
        // The size leaves this byte out, but without it a COMM after an odd number of bytes would
        // not be found.
        if (data.size() & 1)
            body.b.push_back (0);
        body.chunk ("COMM", comm.b);
    }

    Writer file;
    file.big = true;
    file.tag ("FORM");
    // The size still counts the missing samples: with half present, 9646 + 9600 = 19246. The min
    // keeps the unsigned subtraction from wrapping when more is written than claimed.
    file.n ((std::uint64_t) body.b.size() + (ssndBytes - 8 - std::min<std::uint64_t> (ssndBytes - 8, data.size())), 4);
    file.b.insert (file.b.end(), body.b.begin(), body.b.end());
    return file.b;
}

/** One file and what reading it must give: `says` empty for a file that reads, with `frames`;
    otherwise a part of the refusal's message. */
struct Case
{
    // Shown when a check fails, and also used for lookup: KnownByContentNotName picks two cases by
    // their exact names and takes a leading 'A' to mean AIFF. If either were renamed, that test
    // would find nothing and still pass.
    std::string name;
    Bytes bytes;
    std::string says;
    long long frames = 0;
};

inline std::vector<Case> soundFileCases()
{
    // Every case starts from a fresh valid description, so its changes cannot leak into another.
    // The generic parameter lets each one pass its own lambda.
    auto wav = [] (auto change)
    {
        Wav s;
        change (s);
        return make (s);
    };
    auto aiff = [] (auto change)
    {
        Aiff s;
        change (s);
        return make (s);
    };
    // Some messages depend on the arithmetic above. 0xfffffffc bytes at 4 per frame make
    // 1073741823 frames, and 23048 bits are 2881 bytes, so a stereo frame takes 5762. Changing a
    // default of Wav or Aiff shifts numbers such as 19244 and 4800 here.
    return {
        { "16-bit stereo WAV", wav ([] (Wav&) {}), "", 4800 },
        { "8-bit mono WAV", wav ([] (Wav& s) { s.channels = 1, s.bits = 8; }), "", 4800 },
        { "24-bit WAV", wav ([] (Wav& s) { s.bits = 24; }), "", 4800 },
        { "32-bit PCM WAV", wav ([] (Wav& s) { s.bits = 32; }), "", 4800 },
        { "32-bit float WAV", wav ([] (Wav& s) { s.tag = 3, s.bits = 32; }), "", 4800 },
        { "extensible float WAV", wav ([] (Wav& s) { s.tag = 0xfffe, s.subTag = 3, s.bits = 32; }), "", 4800 },
        { "extensible 24-bit WAV", wav ([] (Wav& s) { s.tag = 0xfffe, s.bits = 24; }), "", 4800 },
        { "RF64", wav ([] (Wav& s) { s.rf64 = true; }), "", 4800 },
        { "empty data", wav ([] (Wav& s) { s.frames = 0; }), "", 0 },
        { "half the data present", wav ([] (Wav& s) { s.present = 2400; }),
          "the file is truncated: 2400 of 4800 frames present" },
        { "data claims 4 GiB", wav ([] (Wav& s) { s.dataClaim = 0xfffffffcu, s.frames = 9600; }),
          "the file is truncated: 9600 of 1073741823 frames present" },
        { "RF64 data claims 1 TiB", wav ([] (Wav& s) { s.rf64 = true, s.dataClaim = 1ll << 40; }),
          "the file is truncated" },
        { "12-bit PCM", wav ([] (Wav& s) { s.bits = 12, s.blockAlign = 4; }), "12-bit PCM samples are not supported" },
        { "64-bit float", wav ([] (Wav& s) { s.tag = 3, s.bits = 64; }), "64-bit float samples are not supported" },
        { "ADPCM", wav ([] (Wav& s) { s.tag = 2, s.bits = 4, s.blockAlign = 1; }), "WAV format 0x2" },
        { "extensible ADPCM", wav ([] (Wav& s) { s.tag = 0xfffe, s.subTag = 2; }), "not supported" },
        { "frame size mismatch", wav ([] (Wav& s) { s.blockAlign = 6; }), "frame size" },
        { "0 channels", wav ([] (Wav& s) { s.channels = 0; }), "0 channels" },
        { "65535 channels", wav ([] (Wav& s) { s.channels = 65535, s.frames = 1; }), "65535 channels" },
        { "rate 0", wav ([] (Wav& s) { s.rate = 0; }), "sample rate" },
        { "rate 4 GHz", wav ([] (Wav& s) { s.rate = 0xffffffffu; }), "sample rate" },
        { "no data chunk", wav ([] (Wav& s) { s.noData = true; }), "no sound data chunk" },
        { "data before fmt", wav ([] (Wav& s) { s.dataFirst = true; }), "before the format chunk" },
        { "bext claims 4 GiB", wav ([] (Wav& s) { s.before = "bext"; }), "'bext' chunk claims 4294967280 bytes" },
        { "LIST after the data claims 4 GiB", wav ([] (Wav& s) { s.after = "LIST"; }), "'LIST' chunk claims" },
        { "WAV with short metadata chunks", wav ([] (Wav& s) { s.metadata = "smpl"; }), "", 4800 },
        { "WAV with a short 'cue ' chunk", wav ([] (Wav& s) { s.metadata = "cue "; }), "", 4800 },
        { "WAV with an empty chunk before fmt", wav ([] (Wav& s) { s.emptyChunkFirst = true; }), "", 4800 },
        { "RIFF size 0", wav ([] (Wav& s) { s.riffSize = 0; }),
          "the RIFF header declares a size of 0 bytes, too small for any chunk (the file holds 19244)" },
        { "ds64 length wraps", wav ([] (Wav& s) { s.rf64 = true, s.ds64Length = 0xffffffffu; }),
          "its 'ds64' chunk claims 4294967295 bytes, 19260 are present" },
        { "ds64 data size past any file", wav ([] (Wav& s) { s.rf64 = true, s.dataClaim = -2 & 0x7fffffffffffffff; }),
          "declares sound data of 9223372036854775806 bytes, more than any file holds" },
        { "big-endian RIFX", wav ([] (Wav& s) { s.bigEndian = true; }), "RIFX" },
        { "16-bit stereo AIFF", aiff ([] (Aiff&) {}), "", 4800 },
        { "8-bit mono AIFF", aiff ([] (Aiff& s) { s.channels = 1, s.bits = 8; }), "", 4800 },
        { "24-bit AIFF", aiff ([] (Aiff& s) { s.bits = 24; }), "", 4800 },
        { "AIFF-C NONE", aiff ([] (Aiff& s) { s.compression = "NONE"; }), "", 4800 },
        { "AIFF-C sowt", aiff ([] (Aiff& s) { s.compression = "sowt"; }), "", 4800 },
        { "AIFF-C fl32", aiff ([] (Aiff& s) { s.compression = "fl32", s.bits = 32; }), "", 4800 },
        { "AIFF frame of 5762 bytes (hung JUCE's reader)", aiff ([] (Aiff& s) { s.bits = 23048, s.frames = 3; }),
          "23048-bit PCM samples are not supported" },
        { "AIFF sample size 0", aiff ([] (Aiff& s) { s.bits = 0; }), "0-bit PCM" },
        { "AIFF sample size 4", aiff ([] (Aiff& s) { s.bits = 4; }), "4-bit PCM" },
        { "AIFF sample size 12", aiff ([] (Aiff& s) { s.bits = 12; }), "12-bit PCM" },
        { "AIFF sample size 64", aiff ([] (Aiff& s) { s.bits = 64; }), "64-bit PCM" },
        { "AIFF sample size -16", aiff ([] (Aiff& s) { s.bits = -16; }), "-16-bit PCM" },
        { "AIFF-C fl32 of 64 bits", aiff ([] (Aiff& s) { s.compression = "fl32", s.bits = 64; }), "64-bit float" },
        { "AIFF-C ulaw", aiff ([] (Aiff& s) { s.compression = "ulaw"; }), "AIFF-C 'ulaw'" },
        { "AIFF 0 channels", aiff ([] (Aiff& s) { s.channels = 0; }), "0 channels" },
        { "AIFF half the data present", aiff ([] (Aiff& s) { s.present = 2400; }),
          "the file is truncated: 2400 of 4800 frames present" },
        { "AIFF SSND smaller than COMM says", aiff ([] (Aiff& s) { s.ssndFrames = 100, s.present = 100; }),
          "holds 100 frames where the header declares 4800" },
        { "AIFF with SSND before COMM", aiff ([] (Aiff& s) { s.ssndFirst = true; }), "", 4800 },
        { "AIFF-C with SSND before COMM", aiff ([] (Aiff& s) { s.ssndFirst = true, s.compression = "sowt"; }), "",
          4800 },
        { "AIFF rate 0.5 Hz", aiff ([] (Aiff& s) { s.rate = 0.5; }), "sample rate" },
        { "AIFF with a short 'cate' chunk (JUCE's parser read past it)", aiff ([] (Aiff& s) { s.metadata = "cate"; }),
          "", 4800 },
        { "AIFF with a short 'INST' chunk", aiff ([] (Aiff& s) { s.metadata = "INST"; }), "", 4800 },
        { "text", Bytes{ 'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '!', '!', '!', '!' },
          "not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file" },
        { "empty", Bytes(), "too short" },
    };
}

} // namespace fixtures
