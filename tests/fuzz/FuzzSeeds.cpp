#include "FuzzTargets.h"

#include "CodecFormats.h"
#include "SoundFixtures.h"

namespace fuzz
{

namespace
{
    // A block as the plug-in writes it: "VC2!", the text's length, the text, a 0 byte.
    std::vector<char> wrap (const std::string& xml)
    {
        // The length goes in low byte first and leaves out the closing 0: a text of 300 bytes
        // gives 2c 01 00 00.
        std::string b = "VC2!";
        const auto n = (std::uint32_t) xml.size();
        for (int i = 0; i < 4; ++i)
            b += (char) (n >> (8 * i));
        b += xml;
        b += '\0';
        return { b.begin(), b.end() };
    }

    const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
} // namespace

std::vector<Seed> soundFileSeeds()
{
    std::vector<Seed> seeds;
    for (auto& c : fixtures::soundFileCases())
        seeds.push_back ({ c.name, c.bytes });
    return seeds;
}

namespace
{
    // A tenth of a second of a stereo sine through JUCE's writer for `format`.
    std::vector<char> encoded (juce::AudioFormat& format, int bits)
    {
        constexpr double rate = 44100.0;
        constexpr int frames = 4410;
        juce::AudioBuffer<float> sine (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                sine.setSample (c, i, 0.25f * std::sin (0.05f * (float) i + (float) c));
        juce::MemoryBlock bytes;
        {
            auto* out = new juce::MemoryOutputStream (bytes, false);
            std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (out, rate, 2, bits, {}, 0));
            if (w == nullptr)
                return {};
            w->writeFromAudioSampleBuffer (sine, 0, frames);
        }
        return { static_cast<const char*> (bytes.getData()),
                 static_cast<const char*> (bytes.getData()) + bytes.getSize() };
    }

    // Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, stereo: 417 bytes each) after an ID3v2 tag.
    std::vector<char> silentMp3()
    {
        std::vector<char> b = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0 };
        for (int frame = 0; frame < 8; ++frame)
        {
            const char head[4] = { (char) 0xff, (char) 0xfb, (char) 0x90, 0 };
            b.insert (b.end(), head, head + 4);
            b.insert (b.end(), 417 - 4, 0);
        }
        return b;
    }
} // namespace

std::vector<Seed> codecFileSeeds()
{
    const auto flac = tape::makeFlacFormat(), vorbis = tape::makeOggVorbisFormat();
    std::vector<Seed> seeds = { { "FLAC", encoded (*flac, 24) },
                                { "Ogg Vorbis", encoded (*vorbis, 16) },
                                { "MP3", silentMp3() } };
    // found by the fuzzer: 23 bytes that libmpg123 decoded to a frame of 1536 samples
    const char madeUp[] =
        "\xff\xff\xff\x01\x7f\xff\xff\xff\x01\x7f\xff\xff\xff\xff\x00\x7f\x00\xff\xff\xff\x00\x7f\x00";
    seeds.push_back ({ "MP3 frames made up", std::vector<char> (madeUp, madeUp + sizeof (madeUp) - 1) });
    for (size_t i = 0, n = seeds.size() - 1; i < n; ++i)
    {
        auto cut = seeds[i];
        cut.first += ", half";
        cut.second.resize (cut.second.size() / 2);
        seeds.push_back (cut);
    }
    return seeds;
}

std::vector<Seed> wavStreamSeeds()
{
    // Each WAV fixture as a stream in pieces of 7 bytes (the first byte says so).
    std::vector<Seed> seeds;
    for (auto& c : fixtures::soundFileCases())
        if (c.bytes.size() >= 4 && std::string (c.bytes.data(), 4) != "FORM")
        {
            std::vector<char> stream{ 6 };
            stream.insert (stream.end(), c.bytes.begin(), c.bytes.end());
            seeds.push_back ({ c.name, stream });
        }
    // found by the fuzzer: an empty format chunk was copied through JUCE's MemoryBlock as a null pointer
    const char empty[] = "\x06RIFF\x24\0\0\0WAVEfmt \0\0\0\0data\0\0\0\0";
    seeds.push_back ({ "empty format chunk", std::vector<char> (empty, empty + sizeof (empty) - 1) });
    return seeds;
}

std::vector<Seed> savedStateSeeds()
{
    const std::string params = "<PARAM id=\"input\" value=\"7.5\"/><PARAM id=\"sat\" value=\"80.0\"/>"
                               "<PARAM id=\"age\" value=\"250.0\"/><PARAM id=\"out\" value=\"-6.0\"/>"
                               "<PARAM id=\"bypass\" value=\"1.0\"/>";
    const std::string d = declaration;
    return {
        { "saved", wrap (d + "<ZUPLUGIN ui=\"{&quot;slot&quot;:&quot;B&quot;} &#233;\" winScale=\"1.25\" eng=\"\">" +
                         params + "</ZUPLUGIN>") },
        { "not numbers",
          wrap (d + "<ZUPLUGIN ui=\"\" winScale=\"nan\" eng=\"\"><PARAM id=\"age\" value=\"nan\"/>"
                    "<PARAM id=\"out\" value=\"abc\"/><PARAM id=\"input\" value=\"1e999\"/></ZUPLUGIN>") },
        { "missing and unknown",
          wrap (d + "<ZUPLUGIN><PARAM id=\"input\" value=\"-3\"/><PARAM id=\"gone\" value=\"5\"/></ZUPLUGIN>") },
        { "repeated and without an id", wrap (d + "<ZUPLUGIN>" + params +
                                              "<PARAM id=\"sat\" value=\"1\"/><PARAM value=\"2\"/>"
                                              "<OTHER id=\"age\" value=\"3\"/></ZUPLUGIN>") },
        { "other root", wrap (d + "<OTHERPLUGIN ui=\"x\"/>") },
        { "length beyond",
          [&]
          {
              auto b = wrap (d + "<ZUPLUGIN ui=\"a\" eng=\"\"/>");
              b[5] = 0x7f;
              return b;
          }() },
        { "not xml", wrap ("not xml!!") },
        // found by the fuzzer: a UTF-8 lead byte at the end once made the XML parser read past the text
        { "lead byte at the end", wrap ("<ZUPLUGIN ui=\"\xe2") },
        { "processing instruction before text", wrap (d + "<ZUPLUGIN><?x?>text</ZUPLUGIN>") },
        { "exponent of ten digits",
          wrap (d + "<ZUPLUGIN winScale=\"1.25E5555555555\"><PARAM id=\"age\" value=\"-1e5555555555\"/></ZUPLUGIN>") },
        { "character reference cut at the end", wrap ("<ZUPLUGIN>&#x") },
        { "deep nesting", wrap (d + std::string (2000, '<')) },
        { "an attribute twice", wrap (d + "<ZUPLUGIN><PARAM id=\"age\" value=\"x\" value=\"2.0\"/></ZUPLUGIN>") },
        { "lead bytes without continuation",
          wrap ("<?xml version=\"1.0\" encoding=\"U\xf2\xf2\xf2\xf2=\"?><ZUPLUGIN/>") },
    };
}

} // namespace fuzz
