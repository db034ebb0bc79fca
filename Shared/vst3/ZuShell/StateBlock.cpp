#include "StateBlock.h"

#include "PlainXml.h"

#include <algorithm>
#include <cstring>

namespace zu
{

namespace
{
    const juce::Identifier uiAttribute{ "ui" };
    const juce::Identifier winScaleAttribute{ "winScale" };
    const juce::Identifier engineAttribute{ "eng" };
    const juce::Identifier parameterType{ "PARAM" };
    const juce::Identifier idAttribute{ "id" };
    const juce::Identifier valueAttribute{ "value" };

    // JUCE's binary-wrapped XML, as juce::AudioProcessor writes and reads it.
    constexpr juce::uint32 xmlMagic = 0x21324356; // "VC2!"
    constexpr int wrapHeader = 8;                 // the magic and the text's length

    // Strict UTF-8 (RFC 3629): every lead byte followed by the continuation bytes it announces, no
    // overlong forms, surrogates or code points past U+10FFFF. (JUCE's own check lets a lead byte
    // be followed by anything.)
    bool isValidUtf8 (const unsigned char* p, size_t n)
    {
        for (size_t i = 0; i < n;)
        {
            const unsigned c = p[i];
            const int extra = c < 0x80                 ? 0
                              : c >= 0xc2 && c <= 0xdf ? 1
                              : c >= 0xe0 && c <= 0xef ? 2
                              : c >= 0xf0 && c <= 0xf4 ? 3
                                                       : -1;
            if (extra < 0 || i + (size_t) extra >= n)
                return false;
            juce::uint32 code = c & (0x3fu >> extra);
            for (int k = 1; k <= extra; ++k)
            {
                if ((p[i + (size_t) k] & 0xc0) != 0x80)
                    return false;
                code = (code << 6) | (p[i + (size_t) k] & 0x3fu);
            }
            static constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
            if (code < smallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            i += (size_t) extra + 1;
        }
        return true;
    }

    // XML allows an attribute once per element; JUCE's parser keeps both copies, and the value tree
    // made from them reads the first while the next save writes the last.
    bool hasRepeatedAttributes (const juce::XmlElement& root)
    {
        std::vector<const juce::XmlElement*> pending{ &root };
        while (! pending.empty())
        {
            const auto* e = pending.back();
            pending.pop_back();
            juce::StringArray names;
            for (int i = 0; i < e->getNumAttributes(); ++i)
                names.add (e->getAttributeName (i));
            names.sort (false);
            for (int i = 1; i < names.size(); ++i)
                if (names[i] == names[i - 1])
                    return true;
            for (const auto* child : e->getChildIterator())
                pending.push_back (child);
        }
        return false;
    }

    // The value as a finite number: a number already, or text that is one number as a whole (read
    // without the locale, as the tree writes numbers). Nothing for "nan", "inf", "abc" or "".
    std::optional<double> numberIn (const juce::var& v)
    {
        if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        {
            const double d = v;
            return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
        }
        if (! v.isString())
            return std::nullopt;
        const auto text = v.toString().trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return std::nullopt;
        // JUCE's reader overflows an int on an exponent of ten digits; four take any double
        const auto exponent = text.fromFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-");
        if (exponent.length() > 4)
            return std::nullopt;
        auto p = text.getCharPointer();
        const double d = juce::CharacterFunctions::readDoubleValue (p);
        return p.isEmpty() && std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }
} // namespace

void writeSavedState (juce::ValueTree treeCopy, const juce::String& uiText, double winScale,
                      const juce::String& engineText, juce::MemoryBlock& dest)
{
    treeCopy.setProperty (uiAttribute, uiText, nullptr);

    // A scale of 0 means no editor has sized itself yet; a loaded state may have carried one in.
    if (winScale > 0.0)
        treeCopy.setProperty (winScaleAttribute, winScale, nullptr);
    else
        treeCopy.removeProperty (winScaleAttribute, nullptr);

    treeCopy.setProperty (engineAttribute, engineText, nullptr);

    dest.reset();

    if (const auto xml = treeCopy.createXml())
    {
        {
            juce::MemoryOutputStream out (dest, false);
            out.writeInt ((int) xmlMagic);
            out.writeInt (0);
            xml->writeTo (out, juce::XmlElement::TextFormat().singleLine());
            out.writeByte (0);
        }
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) dest.getSize() - wrapHeader - 1);
        dest.copyFrom (&length, 4, 4);
    }
}

std::optional<SavedState> readSavedState (const void* data, int size, const juce::Identifier& rootType)
{
    if (data == nullptr || size <= wrapHeader)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4); // 2^31 and above: negative

    if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagic || length <= 0)
        return std::nullopt;

    // The text up to its end or its first 0 byte. It must be valid UTF-8: JUCE's UTF-8 strings step
    // over the bytes a lead byte announces, so a lead byte near the end reads past the text.
    const auto* text = bytes + wrapHeader;
    const auto textBytes = (int) ::strnlen (text, (size_t) std::min (size - wrapHeader, length));

    if (! isValidUtf8 (reinterpret_cast<const unsigned char*> (text), (size_t) textBytes) ||
        ! isPlainXml ({ text, (size_t) textBytes }))
        return std::nullopt;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, textBytes));

    if (xml == nullptr || ! xml->hasTagName (rootType.toString()) || hasRepeatedAttributes (*xml))
        return std::nullopt;

    SavedState s;
    s.tree = juce::ValueTree::fromXml (*xml);

    if (! s.tree.isValid())
        return std::nullopt;

    s.uiText = s.tree.getProperty (uiAttribute).toString();
    s.engineText = s.tree.getProperty (engineAttribute).toString();
    s.winScale = numberIn (s.tree.getProperty (winScaleAttribute));

    return s;
}

void cleanParameters (juce::ValueTree& tree, const std::vector<ParamSpec>& params, const std::vector<float>& current)
{
    // What the parameter tree never reads would be saved again as it came: a PARAM whose id names
    // no parameter, and every child after the first with a parameter's id.
    const auto isParameter = [&params] (const juce::String& id)
    { return std::any_of (params.begin(), params.end(), [&id] (const ParamSpec& p) { return p.id == id; }); };
    juce::StringArray seen;
    std::vector<int> unread;

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        const auto id = child.getProperty (idAttribute).toString();
        const bool known = isParameter (id);

        if (known && ! seen.contains (id))
            seen.add (id);
        else if (known || child.hasType (parameterType))
            unread.push_back (i);
    }

    for (auto i = unread.rbegin(); i != unread.rend(); ++i)
        tree.removeChild (*i, nullptr);

    for (size_t i = 0; i < params.size() && i < current.size(); ++i)
    {
        // the child the parameter tree takes: the first with this id, whatever its type
        auto child = tree.getChildWithProperty (idAttribute, params[i].id);

        if (! child.isValid())
        {
            child = juce::ValueTree (parameterType);
            child.setProperty (idAttribute, params[i].id, nullptr);
            tree.appendChild (child, nullptr);
        }
        else if (numberIn (child.getProperty (valueAttribute)))
            continue;

        child.setProperty (valueAttribute, current[i], nullptr);
    }
}

} // namespace zu
