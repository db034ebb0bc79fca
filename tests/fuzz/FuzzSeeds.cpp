#include "FuzzTargets.h"

#include "SoundFixtures.h"

namespace fuzz
{

namespace
{
    // A block as the plug-in writes it: "VC2!", the text's length, the text, a 0 byte.
    std::vector<char> wrap (const std::string& xml)
    {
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
