// Saved state: the block layout, a round trip into a fresh instance, the blocks that must be
// ignored without any change, and random damage that may never crash or change half a state.
#include "plugin/DefinePlugin.h"
#include "ZuShell/ShellProcessor.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using zu::ShellProcessor;

// Stored with the lowest byte first, the value reads 56 43 32 21 in the block, which are the
// characters V, C, 2 and !.
constexpr juce::uint32 magic = 0x21324356; // "VC2!"

void setParam (ShellProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getParameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float valueOf (ShellProcessor& p, const juce::String& id)
{
    // The raw value is in the parameter's own units, such as 250 for "age", not normalised to
    // 0..1.
    return p.getParameterTree().getRawParameterValue (id)->load();
}

juce::MemoryBlock save (ShellProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::String xmlText (const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes, magic and length, and leaves off the zero byte at the end, hence 9
    // fewer than the block. The block must have at least 9 bytes.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// A block with our magic and length around any text.
juce::MemoryBlock raw (const char* text)
{
    juce::MemoryBlock b;
    {
        // The inner scope matters: the stream may grow the block beyond what was written and trims
        // it to size when it is destroyed. The 9 characters of "not xml!!" give 4 + 4 + 9 + 1 = 18
        // bytes.
        juce::MemoryOutputStream out (b, false);
        out.writeInt ((int) magic);
        out.writeInt ((int) std::strlen (text));
        out.write (text, std::strlen (text));
        out.writeByte (0);
    }
    return b;
}

// Goes through JUCE's own parser and writer, so the text has to be well-formed, as the parsed
// document is used without a check. Broken text has to go through raw instead.
juce::MemoryBlock wrap (const juce::String& xml)
{
    juce::MemoryBlock block;
    const auto doc = juce::parseXML (xml);
    juce::AudioProcessor::copyXmlToBinary (*doc, block);
    return block;
}

// Everything a load may change, to prove that a rejected block changed nothing.
struct Snapshot
{
    std::vector<float> values;
    juce::String ui;
    double winScale;
    int generation;

    // values gets its size from the definition before the body runs, because readParameterValues
    // writes straight into that storage.
    explicit Snapshot (ShellProcessor& p)
        : values (p.getDefinition().params.size()), ui (p.getUiText()), winScale (p.winScale.load()),
          generation (p.uiGeneration.load())
    {
        p.readParameterValues (values.data());
    }

    bool operator== (const Snapshot& o) const
    {
        // Exact comparison, with no tolerance: a value that was not touched is still the same
        // number.
        return values == o.values && ui == o.ui && winScale == o.winScale && generation == o.generation;
    }
};

// The values are meant to differ from a new instance's, so that a load which did nothing would not
// pass for a good one.
void makeNonDefault (ShellProcessor& p)
{
    setParam (p, "input", 7.5f);
    setParam (p, "sat", 80.0f);
    setParam (p, "age", 250.0f);
    setParam (p, "out", -6.0f);
    setParam (p, "bypass", 1.0f);
    // Mixes characters that XML has to escape in an attribute with multi-byte UTF-8, so the round
    // trip covers both.
    p.setUiText ("{\"slot\":\"B\"} \xc3\xa9 \xc2\xb5 \xe2\x86\x92 \xc2\xb7 <&>\"'");
    p.winScale.store (1.25);
}
} // namespace

TEST (State, BlockLayoutRightAfterConstruction)
{
    ShellProcessor p (&zu::definePlugin);
    const auto block = save (p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Fatal, because the checks below read the header and the last byte, which need a block of
    // that size.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), magic);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length field counts the text alone, without the 8 header bytes and the final zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlText (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // Both attributes are written even when they are empty, while winScale is left out until there
    // is one to save.
    EXPECT_TRUE (xml->hasAttribute ("ui"));
    EXPECT_TRUE (xml->hasAttribute ("eng"));
    EXPECT_EQ (xml->getStringAttribute ("ui"), "");
    EXPECT_EQ (xml->getStringAttribute ("eng"), "");
    EXPECT_FALSE (xml->hasAttribute ("winScale"));

    juce::StringArray ids;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (child->getStringAttribute ("id"));
    // Sorted so that the test fixes which parameters are saved but not the order of the entries.
    ids.sort (false);
    EXPECT_EQ (ids.joinIntoString (","), "age,bypass,input,out,sat");
}

TEST (State, RoundTripIntoFreshInstance)
{
    ShellProcessor a (&zu::definePlugin);
    makeNonDefault (a);
    const auto block = save (a);

    const auto xml = juce::parseXML (xmlText (block));
    EXPECT_NEAR (xml->getDoubleAttribute ("winScale"), 1.25, 1e-12);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == "bypass")
        {
            // The entry holds the plain value, and 1.0 is the same for bypass whether normalised
            // or not.
            EXPECT_EQ (child->getDoubleAttribute ("value"), 1.0);
        }

    ShellProcessor b (&zu::definePlugin);
    b.setStateInformation (block.getData(), (int) block.getSize());

    for (const auto* id : { "input", "sat", "age", "out", "bypass" })
        EXPECT_NEAR (valueOf (b, id), valueOf (a, id), 1e-4) << id;
    EXPECT_EQ (b.getUiText(), a.getUiText());
    EXPECT_DOUBLE_EQ (b.winScale.load(), 1.25);
    // One load raises the generation by one; setUiText and the winScale store in makeNonDefault do
    // not touch it.
    EXPECT_EQ (b.uiGeneration.load(), 1);

    const auto again = save (b);
    // Saving what was loaded gives the same text, character for character, so repeated loads and
    // saves do not drift.
    EXPECT_EQ (xmlText (again), xmlText (block));
}

TEST (State, MalformedBlocksChangeNothing)
{
    const auto good = []
    {
        ShellProcessor source (&zu::definePlugin);
        makeNonDefault (source);
        return save (source);
    }();

    // Writes the length at byte 4 with the lowest byte first: 0x80000000 becomes 00 00 00 80,
    // which is negative when read as a signed 32-bit integer.
    const auto withLength = [&] (juce::uint32 length)
    {
        auto b = good;
        auto* field = static_cast<juce::uint8*> (b.getData()) + 4;
        for (int i = 0; i < 4; ++i)
            field[i] = (juce::uint8) (length >> (8 * i));
        return b;
    };

    auto otherMagic = good;
    static_cast<char*> (otherMagic.getData())[3] = '?';

    auto truncatedText = good;
    // Leaves 32 bytes of text after the header. The XML declaration alone has 38 characters, so
    // the cut falls inside it, while the length field still claims the full text.
    truncatedText.setSize (40);

    // The raw cases have a correct header, so they get as far as the text check. Some of them,
    // like the comment or the text between tags, are well-formed XML and must still be refused, so
    // the loader is stricter than XML itself. The other root is a proper block that fails by its
    // tag name.
    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        { "8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "length 0", withLength (0) },
        { "length 2^31", withLength (0x80000000u) },
        { "other magic", otherMagic },
        { "text cut mid-tag", truncatedText },
        { "not XML", raw ("not xml!!") },
        { "invalid UTF-8", raw ("<ZUPLUGIN ui=\"\xe2") },
        { "processing instruction before text (hung the XML parser)",
          raw ("<ZUPLUGIN><?x?>text<PARAM id=\"input\" value=\"2\"/></ZUPLUGIN>") },
        { "character reference cut at the end (read past the text)", raw ("<ZUPLUGIN>&#x") },
        { "text between the tags", raw ("<ZUPLUGIN>text<PARAM id=\"input\" value=\"2\"/></ZUPLUGIN>") },
        { "a comment", raw ("<ZUPLUGIN><!-- x --><PARAM id=\"input\" value=\"2\"/></ZUPLUGIN>") },
        { "nested 100 deep", raw (("<ZUPLUGIN>" + juce::String::repeatedString ("<a>", 100) +
                                   juce::String::repeatedString ("</a>", 100) + "</ZUPLUGIN>")
                                      .toRawUTF8()) },
        { "an attribute twice", raw ("<ZUPLUGIN><PARAM id=\"input\" value=\"x\" value=\"2.0\"/></ZUPLUGIN>") },
        { "lead bytes without continuation",
          raw ("<?xml version=\"1.0\" encoding=\"U\xf2\xf2\xf2\xf2=\"?><ZUPLUGIN/>") },
        { "other root",
          wrap ("<OTHERPLUGIN ui=\"x\" winScale=\"2\"><PARAM id=\"input\" value=\"-3\"/></OTHERPLUGIN>") },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        ShellProcessor p (&zu::definePlugin);
        // Moves the state away from a new instance's first, so that a rejected block which reset
        // things would show up, not just one that loaded something.
        setParam (p, "input", 1.0f);
        p.setUiText ("kept");
        p.winScale.store (0.8);
        const Snapshot before (p);

        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_TRUE (Snapshot (p) == before) << c.name;
    }

    ShellProcessor p (&zu::definePlugin);
    // A null pointer is ignored even when the size claims there is data.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (p.uiGeneration.load(), 0);
}

TEST (State, LengthBeyondTheDataUsesTheBytesPresent)
{
    ShellProcessor source (&zu::definePlugin);
    makeNonDefault (source);
    auto block = save (source);
    auto* length = static_cast<juce::uint8*> (block.getData()) + 4;
    // This byte counts in units of 256, so the length becomes at least 0x7f00, or 32512. Unlike
    // the cut text above, the whole document is still there, so reading to the end of the data is
    // enough to load it.
    length[1] = 0x7f; // a length far beyond the block

    ShellProcessor p (&zu::definePlugin);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.uiGeneration.load(), 1);
    EXPECT_NEAR (valueOf (p, "age"), 250.0f, 1e-3);
    EXPECT_EQ (p.getUiText(), source.getUiText());
}

TEST (State, LongUiTextKeepsItsFirst8000Characters)
{
    const auto text = juce::String::repeatedString ("ab\xc3\xa9", 3000); // 9000 characters
    ASSERT_EQ (juce::String::fromUTF8 (text.toRawUTF8()).length(), 9000);

    auto xml = juce::XmlElement ("ZUPLUGIN");
    // Built as an element rather than with setUiText, which would already have cut the text before
    // it reached the block.
    xml.setAttribute ("ui", juce::String::fromUTF8 (text.toRawUTF8()));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);

    ShellProcessor p (&zu::definePlugin);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getUiText().length(), 8000);
    // The limit counts characters, not bytes: these 9000 characters take 12000 bytes in UTF-8. The
    // kept text is 2666 whole groups of three and the "ab" of the next.
    EXPECT_EQ (p.getUiText(), juce::String::fromUTF8 (text.toRawUTF8()).substring (0, 8000));
}

TEST (State, MissingAttributesAndParameters)
{
    ShellProcessor p (&zu::definePlugin);
    p.winScale.store (0.9);
    p.setUiText ("old");
    setParam (p, "sat", 20.0f);

    // No "winScale", no "ui", one known and one unknown parameter.
    const auto block = wrap ("<ZUPLUGIN><PARAM id=\"input\" value=\"-3\"/><PARAM id=\"gone\" value=\"5\"/></ZUPLUGIN>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    // The two missing attributes are treated differently: without winScale the current scale
    // stays, without ui the text is emptied.
    EXPECT_DOUBLE_EQ (p.winScale.load(), 0.9);
    EXPECT_EQ (p.getUiText(), "");
    EXPECT_NEAR (valueOf (p, "input"), -3.0f, 1e-4);
    // A parameter that has no entry keeps its current value and does not go back to its default.
    EXPECT_NEAR (valueOf (p, "sat"), 20.0f, 1e-4);
    EXPECT_EQ (p.uiGeneration.load(), 1);

    p.setStateInformation (block.getData(), (int) block.getSize());
    // The generation counts loads, not changes, so the same block loaded twice still raises it.
    EXPECT_EQ (p.uiGeneration.load(), 2);

    // The parameter without a child of its own gets one, so the next save lists all five.
    const auto xml = juce::parseXML (xmlText (save (p)));
    int known = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        known += p.findParameterIndex (child->getStringAttribute ("id")) >= 0 ? 1 : 0;
    EXPECT_EQ (known, 5);
}

// Entries the parameter tree never reads are not saved again: each parameter once, with the
// value of its first entry (the one that loaded), and nothing under an unknown or missing id.
TEST (State, UnknownAndRepeatedEntriesAreNotSavedAgain)
{
    // The extras come after the full set, so "sat" has already had its first entry, 40, when a
    // repeat arrives. "Sat" differs in case and counts as an unknown id, and an OTHER element is
    // dropped in spite of its known id.
    const struct
    {
        const char* extra; // after a full set of the five parameters
        float sat;         // what loads and is saved
    } cases[] = {
        { "<PARAM id=\"gone\" value=\"5\"/>", 40.0f },
        { "<PARAM value=\"5\"/>", 40.0f },
        { "<PARAM id=\"sat\" value=\"90\"/>", 40.0f },
        { "<PARAM id=\"sat\" value=\"90\"/><PARAM id=\"sat\" value=\"10\"/><PARAM id=\"Sat\" value=\"1\"/>", 40.0f },
        { "<OTHER id=\"sat\" value=\"90\"/>", 40.0f },
    };
    for (const auto& c : cases)
    {
        ShellProcessor p (&zu::definePlugin);
        const auto block =
            wrap (juce::String ("<ZUPLUGIN><PARAM id=\"input\" value=\"1\"/><PARAM id=\"sat\" value=\"40\"/>"
                                "<PARAM id=\"age\" value=\"100\"/><PARAM id=\"out\" value=\"0\"/>"
                                "<PARAM id=\"bypass\" value=\"0\"/>") +
                  c.extra + "</ZUPLUGIN>");
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (valueOf (p, "sat"), c.sat, 1e-4) << c.extra;

        const auto xml = juce::parseXML (xmlText (save (p)));
        juce::StringArray ids;
        // Walks all children and not just the PARAM ones, so a saved OTHER element would show up
        // as a second "sat" in the list.
        for (auto* child : xml->getChildIterator())
            ids.add (child->getStringAttribute ("id"));
        ids.sort (false);
        EXPECT_EQ (ids.joinIntoString (","), "age,bypass,input,out,sat") << c.extra;
        EXPECT_NEAR (xml->getChildByAttribute ("id", "sat")->getDoubleAttribute ("value"), c.sat, 1e-4) << c.extra;
    }
}

TEST (State, LoadedWinScaleOfZeroIsNotSavedAgain)
{
    ShellProcessor p (&zu::definePlugin);
    const auto block = wrap ("<ZUPLUGIN ui=\"\" winScale=\"0\" eng=\"\"/>");
    p.setStateInformation (block.getData(), (int) block.getSize());
    // Zero is taken over as it is, but a save then leaves the attribute out, as it does for a new
    // instance. Loading that save elsewhere keeps the scale already in use there.
    EXPECT_EQ (p.winScale.load(), 0.0);
    EXPECT_FALSE (juce::parseXML (xmlText (save (p)))->hasAttribute ("winScale"));
}

// Random bytes, and random damage to a good block: never a crash; a rejected block changes
// nothing, an accepted one bumps the generation by exactly one.
TEST (State, RandomBlocksNeverChangeHalfAState)
{
    ShellProcessor source (&zu::definePlugin);
    makeNonDefault (source);
    const auto good = save (source);

    // The fixed seed and the generator's standard-defined sequence make a failing round number
    // repeatable.
    std::mt19937 rng (20261220);
    // One instance goes through all the rounds, so an accepted block becomes the state that the
    // next round starts from.
    ShellProcessor p (&zu::definePlugin);
    int accepted = 0;

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block;

        if (round % 3 == 0)
        {
            // Every third round is pure noise of 0 to 63 bytes. Where there is room, about half of
            // these get the right magic, so that noise also reaches the checks behind it.
            block.setSize ((size_t) (rng() % 64));
            for (size_t i = 0; i < block.getSize(); ++i)
                block[(int) i] = (char) rng();
            if (block.getSize() >= 4 && (rng() & 1))
                std::memcpy (block.getData(), "VC2!", 4);
        }
        else
        {
            block = good;
            // One to four bytes of the good block are overwritten, and about a quarter of these
            // rounds also cut it to a random shorter length, possibly to nothing.
            const int damage = 1 + (int) (rng() % 4);
            for (int k = 0; k < damage; ++k)
                block[(int) (rng() % block.getSize())] = (char) rng();
            if (rng() % 4 == 0)
                block.setSize (rng() % block.getSize());
        }

        const Snapshot before (p);
        p.setStateInformation (block.getData(), (int) block.getSize());
        const Snapshot after (p);

        if (after.generation == before.generation)
            ASSERT_TRUE (after == before) << "round " << round;
        else
        {
            ASSERT_EQ (after.generation, before.generation + 1) << "round " << round;
            ++accepted;
        }
    }

    // Shows that the accepting branch ran at least once; with every block refused, the loop would
    // have tested only half of the rule.
    EXPECT_GT (accepted, 0);
}

// Values that are not numbers (a damaged or hand-edited state, such as the standalone's settings
// file) load as the parameter's current value, never as text, a NaN or an infinity, and the next
// save writes numbers; a winScale that is not a number is taken as missing.
TEST (State, ValuesThatAreNotNumbersLoadAsNumbers)
{
    ShellProcessor p (&zu::definePlugin);
    // None of these values should come from the block below, so each one found again afterwards
    // was kept.
    setParam (p, "input", 4.0f);
    setParam (p, "sat", 30.0f);
    setParam (p, "age", 120.0f);
    setParam (p, "out", -2.0f);
    p.winScale.store (1.1);
    // "1e999" is written like a number but is too large for a double. The bypass value, with its
    // blanks, does count as a number and is the one entry here that changes its parameter.
    const auto block = wrap ("<ZUPLUGIN ui=\"\" winScale=\"nan\" eng=\"\">"
                             "<PARAM id=\"age\" value=\"nan\"/><PARAM id=\"out\" value=\"abc\"/>"
                             "<PARAM id=\"input\" value=\"1e999\"/><PARAM id=\"sat\" value=\"\"/>"
                             "<PARAM id=\"bypass\" value=\" 1 \"/></ZUPLUGIN>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    const struct
    {
        const char* id;
        float value;
    } kept[] = { { "age", 120.0f }, { "out", -2.0f }, { "input", 4.0f }, { "sat", 30.0f }, { "bypass", 1.0f } };
    for (const auto& k : kept)
        EXPECT_NEAR (valueOf (p, k.id), k.value, 1e-4) << k.id;
    EXPECT_DOUBLE_EQ (p.winScale.load(), 1.1);

    const auto xml = juce::parseXML (xmlText (save (p)));
    int numbers = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto text = child->getStringAttribute ("value").trim();
        // The check for empty text is needed as well, because containsOnly is also true for a
        // string with no characters.
        EXPECT_TRUE (text.isNotEmpty() && text.containsOnly ("0123456789+-.eE"))
            << child->getStringAttribute ("id") << "=" << text;
        ++numbers;
    }
    // Without the count, a save with no PARAM entries would pass the loop above unnoticed.
    EXPECT_EQ (numbers, 5);

    // exponents no double has (JUCE's own number reader overflows on them)
    const auto huge =
        wrap ("<ZUPLUGIN winScale=\"1.25E5555555555\"><PARAM id=\"age\" value=\"-1e5555555555\"/></ZUPLUGIN>");
    // The exponent 5555555555 does not fit a 32-bit integer, whose largest value is 2147483647.
    // Both values are treated like the ones above, so age and winScale stay at 120 and 1.1.
    p.setStateInformation (huge.getData(), (int) huge.getSize());
    EXPECT_NEAR (valueOf (p, "age"), 120.0f, 1e-4);
    EXPECT_DOUBLE_EQ (p.winScale.load(), 1.1);
}
