/*
 * Makes, checks and moves preset files, from the folder under HOME to a vector of settings.
 * Reading goes through load, decode and settingsIn, and the first failure ends it with a phrase
 * the caller can build into a sentence. Writing goes through encode and writeAtomically, which
 * finishes in renameFile, so saving and renaming treat an existing target alike. Offsets and sizes
 * in a file count as outside input and are checked before use. The functions that take a path do
 * not check the name in it: callers run nameProblem first.
 */
#include "PresetFiles.h"

#include "StateBlock.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zu::presetfiles
{

namespace
{
    // The layout adds up to these numbers: 4 + 4 + 32 bytes put the list offset at 40, and its 8
    // bytes end the header at 48. An entry is 4 + 8 + 8 = 20 bytes.
    constexpr int headerBytes = 48; // id, version, class ID, list offset
    constexpr int classIdChars = 32;
    constexpr int listOffsetAt = 40;
    constexpr int entryBytes = 20; // id, offset, size
    constexpr juce::int32 fileVersion = 1;
    constexpr int maxNameBytes = 200; // UTF-8, leaving room for ".vstpreset" and a temporary name
    const char* const extension = ".vstpreset";
    // metaInfo writes this id and formatIn searches for it, so both must use the same text.
    const char* const formatAttribute = "ZuSonvel.Format";

    // The padding keeps leading zeros, 0x1234 giving "00001234", so that four words make exactly
    // 32 characters.
    juce::String hex8 (juce::uint32 v) { return juce::String::toHexString ((juce::int64) v).paddedLeft ('0', 8); }

    // Read as signed: a field of all one bits becomes -1, which decode's lower bounds refuse.
    juce::int32 int32At (const juce::uint8* p) { return (juce::int32) juce::ByteOrder::littleEndianInt (p); }
    juce::int64 int64At (const juce::uint8* p) { return (juce::int64) juce::ByteOrder::littleEndianInt64 (p); }

    juce::String metaInfo (const Identity& who, const juce::String& name)
    {
        juce::XmlElement root ("MetaInfo");
        auto attr = [&root] (const juce::String& id, const juce::String& value, const char* type)
        {
            auto* a = root.createNewChildElement ("Attr");
            // The id is set before the value because formatIn looks for the value after the id.
            // XmlElement escapes the text, so a name with "&" still gives valid XML.
            a->setAttribute ("id", id);
            a->setAttribute ("value", value);
            a->setAttribute ("type", type);
        };
        attr ("MediaType", "VstPreset", "string");
        attr ("PlugInName", who.product, "string");
        attr ("PlugInCategory", "Fx|Distortion", "string");
        attr ("Name", name, "string");
        attr (formatAttribute, juce::String (formatNumber), "int");
        return root.toString();
    }

    // Our format number in an 'Info' chunk, or 0. The chunk is outside bytes: searched as bytes,
    // never made a juce::String (whose UTF-8 reading runs past a truncated character).
    int formatIn (const juce::uint8* p, size_t n)
    {
        const std::string_view text (reinterpret_cast<const char*> (p), n);
        const auto at = text.find (std::string ("id=\"") + formatAttribute + "\"");
        // The first value after our id is taken as its own; without the id there is nothing to
        // search and the result is 0.
        const auto value = at == std::string_view::npos ? at : text.find ("value=\"", at);
        if (value == std::string_view::npos)
            return 0;
        int number = 0;
        constexpr size_t maxDigits = 6;
        // The 7 skips value=" itself. At most six digits are read, so the number cannot overflow
        // an int: "12" gives 1, then 1 * 10 + 2 = 12.
        for (size_t i = value + 7; i < text.size() && i < value + 7 + maxDigits && text[i] >= '0' && text[i] <= '9';
             ++i)
            number = number * 10 + (text[i] - '0');
        return number;
    }

    // The header's class ID against ours, letter case aside, byte by byte.
    bool sameClassId (const juce::uint8* p, const juce::String& classId)
    {
        const auto* ours = classId.toRawUTF8();
        // The loop reads 32 characters of ours, so a shorter ID must be turned away first. The
        // caller guarantees the bytes at p.
        if (std::strlen (ours) != (size_t) classIdChars)
            return false;
        for (int i = 0; i < classIdChars; ++i)
            if (std::toupper (p[i]) != std::toupper ((unsigned char) ours[i]))
                return false;
        return true;
    }

    // Has to be called directly after the failed call, before another one can set errno.
    juce::String errnoText() { return juce::String (std::strerror (errno)); }
} // namespace

// Packs the first character into the highest byte and pads with spaces: "AB" gives 0x41422020.
// Characters after the fourth are ignored.
juce::uint32 fourCharCode (const juce::String& code)
{
    juce::uint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | (juce::uint32) (juce::uint8) (i < code.length() ? code[i] : ' ');
    return v;
}

juce::String componentClassId (juce::uint32 manufacturerCode, juce::uint32 pluginCode)
{
    // JUCE's words for a component (VST3ClientExtensions::convertJucePluginId), then the codes.
    return (hex8 (0xABCDEF01) + hex8 (0x9182FAEB) + hex8 (manufacturerCode) + hex8 (pluginCode)).toUpperCase();
}

juce::File folderFor (const Identity& who)
{
    const auto* home = std::getenv ("HOME");
    // A HOME that is unset, empty or relative gives an empty File, which callers test for; a
    // relative one would depend on the working directory.
    if (home == nullptr || *home != '/')
        return {};
    return juce::File (juce::CharPointer_UTF8 (home))
        .getChildFile (".vst3")
        .getChildFile ("presets")
        .getChildFile (who.vendor)
        .getChildFile (who.product);
}

juce::String nameProblem (const juce::String& name)
{
    const auto n = name.trim();
    if (n.isEmpty())
        return "Give the preset a name.";
    // Characters and bytes are limited separately, because a file system counts bytes: 70
    // characters of three bytes each are 210 and are refused.
    if (n.length() > maxNameLength || n.getNumBytesAsUTF8() > (size_t) maxNameBytes)
        return "A preset's name can have at most " + juce::String (maxNameLength) + " characters.";
    // list leaves hidden files out, so a preset with such a name would not show up after saving.
    if (n.startsWithChar ('.'))
        return "A preset's name cannot start with a dot.";
    if (n.endsWithChar ('.'))
        return "A preset's name cannot end with a dot.";
    if (n.containsAnyOf ("/\\:*?\"<>|"))
        return "A preset's name cannot contain / \\ : * ? \" < > or |.";
    for (auto p = n.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return "A preset's name cannot contain control characters.";

    // Names other systems keep for devices, so that a shared file opens everywhere.
    const auto stem = n.upToFirstOccurrenceOf (".", false, false).trim().toUpperCase();
    static const juce::StringArray reserved{ "CON", "PRN", "AUX", "NUL" };
    // "com1.old" has the stem "COM1" and is refused; "COM10" has five characters and passes.
    const bool numbered = stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) &&
                          juce::CharacterFunctions::isDigit (stem[3]);
    if (reserved.contains (stem) || numbered)
        return "\"" + n + "\" is a device name on some systems; choose another name.";
    return {};
}

juce::MemoryBlock encode (const Identity& who, const juce::String& name, const juce::MemoryBlock& componentState)
{
    const auto info = metaInfo (who, name);
    juce::MemoryBlock out;
    juce::MemoryOutputStream s (out, false);

    s.write ("VST3", 4);
    s.writeInt (fileVersion);
    // Writes 32 bytes whatever the string's length, so the class ID must be complete.
    s.write (who.classId.toRawUTF8(), classIdChars);
    const auto compAt = (juce::int64) headerBytes;
    const auto compSize = (juce::int64) componentState.getSize();
    const auto infoAt = compAt + compSize;
    const auto infoSize = (juce::int64) info.getNumBytesAsUTF8();
    // The header needs the list's place before the chunks are written, hence the sizes are worked
    // out first. With 100 bytes of state and 300 of XML, 'Info' starts at 148 and the list at 448.
    s.writeInt64 (infoAt + infoSize);
    s.write (componentState.getData(), componentState.getSize());
    s.write (info.toRawUTF8(), (size_t) infoSize);

    s.write ("List", 4);
    s.writeInt (2);
    s.write ("Comp", 4);
    s.writeInt64 (compAt);
    s.writeInt64 (compSize);
    s.write ("Info", 4);
    s.writeInt64 (infoAt);
    s.writeInt64 (infoSize);
    // The stream may have grown the block beyond what was written; flush trims it to size before
    // it is returned.
    s.flush();
    return out;
}

// Checks from the outside in, each test making the next read possible. On an error componentState
// may already be filled, so callers must look at error first.
Decoded decode (const Identity& who, const void* data, size_t size)
{
    Decoded d;
    const auto* p = static_cast<const juce::uint8*> (data);

    // The size is tested before any byte is compared, and 48 bytes cover every header read below.
    if (p == nullptr || size < (size_t) headerBytes || std::memcmp (p, "VST3", 4) != 0)
    {
        d.error = "it is not a VST3 preset file";
        return d;
    }
    if (const auto version = int32At (p + 4); version != fileVersion)
    {
        d.error = version > fileVersion ? "it was made by a newer version" : "it is damaged (its header)";
        return d;
    }
    if (! sameClassId (p + 8, who.classId))
    {
        d.error = "it belongs to another plug-in";
        return d;
    }

    const auto listAt = int64At (p + listOffsetAt);
    // The 8 bytes kept free at the end hold 'List' and the count, so both can be read after this
    // test.
    if (listAt < headerBytes || listAt > (juce::int64) size - 8 || std::memcmp (p + listAt, "List", 4) != 0)
    {
        d.error = "it is damaged (its list of chunks)";
        return d;
    }
    const auto count = int32At (p + listAt + 4);
    // Dividing the room that is left avoids a product of the count. In a file of 496 bytes with
    // its list at 448, (496 - 448 - 8) / 20 = 2 entries fit, and a count of 3 is refused.
    if (count < 0 || (juce::int64) count > ((juce::int64) size - listAt - 8) / entryBytes)
    {
        d.error = "it is damaged (its list of chunks)";
        return d;
    }

    bool haveComp = false;
    for (juce::int32 i = 0; i < count; ++i)
    {
        const auto* e = p + listAt + 8 + (juce::int64) i * entryBytes;
        const auto at = int64At (e + 4), n = int64At (e + 12);
        // Chunks must lie between the header and the list. The size is compared with listAt - at,
        // since at + n could overflow; with the list at 448, a chunk at 148 may have up to 300
        // bytes.
        if (at < headerBytes || n < 0 || at > listAt || n > listAt - at)
        {
            d.error = "it is damaged (a chunk lies outside the file)";
            return d;
        }
        // An 'Info' chunk without our attribute counts as format 0 and is accepted.
        if (std::memcmp (e, "Info", 4) == 0 && formatIn (p + at, (size_t) n) > formatNumber)
        {
            d.error = "it was made by a newer version";
            return d;
        }
        // The first 'Comp' chunk counts and later ones are ignored.
        if (std::memcmp (e, "Comp", 4) == 0 && ! haveComp)
        {
            d.componentState.replaceAll (p + at, (size_t) n);
            haveComp = true;
        }
    }

    if (! haveComp)
        d.error = "it holds no settings";
    return d;
}

std::optional<std::vector<float>> settingsIn (const Identity& who, const juce::MemoryBlock& componentState,
                                              const std::vector<ParamSpec>& params)
{
    // The size is narrowed to int, which load's file limit keeps far within range.
    auto state = readSavedState (componentState.getData(), (int) componentState.getSize(), who.stateRoot);
    if (! state)
        return std::nullopt;

    std::vector<float> defaults;
    for (const auto& p : params)
        defaults.push_back (p.def);
    cleanParameters (state->tree, params, defaults);

    std::vector<float> values;
    for (const auto& p : params)
    {
        const double v = state->tree.getChildWithProperty ("id", p.id).getProperty ("value");
        // Held in range first, then rounded for any kind but Number: 1.6 becomes 2 where the range
        // reaches that far.
        auto x = juce::jlimit (p.min, p.max, (float) v);
        if (p.kind != ParamSpec::Number)
            x = (float) juce::roundToInt (x);
        values.push_back (x);
    }
    return values;
}

Loaded load (const Identity& who, const juce::File& file, const std::vector<ParamSpec>& params)
{
    Loaded l;
    if (! file.existsAsFile())
    {
        l.error = "there is no such preset";
        return l;
    }
    // Asked before reading, so that a huge file is never pulled into memory.
    if ((size_t) file.getSize() > maxFileBytes)
    {
        l.error = "it is too large to be a preset";
        return l;
    }
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        l.error = "it cannot be read";
        return l;
    }
    auto d = decode (who, bytes.getData(), bytes.getSize());
    if (d.error.isNotEmpty())
    {
        l.error = d.error;
        return l;
    }
    // values is filled only when no error is set; callers test error, not the vector.
    if (auto values = settingsIn (who, d.componentState, params))
        l.values = std::move (*values);
    else
        l.error = "its settings are damaged or belong to another plug-in";
    return l;
}

juce::StringArray list (const juce::File& folder)
{
    juce::StringArray names;
    if (folder == juce::File() || ! folder.isDirectory())
        return names;
    // Names that nameProblem refuses are left out, since loading, renaming and deleting would
    // refuse them too. Temporary files do not match either, as they end in ".tmp".
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension))
        if (! f.getFileName().startsWithChar ('.') && nameProblem (f.getFileNameWithoutExtension()).isEmpty())
            names.add (f.getFileNameWithoutExtension());
    names.sortNatural();
    return names;
}

juce::String writeAtomically (const juce::File& target, const juce::MemoryBlock& bytes, bool replace)
{
    const auto folder = target.getParentDirectory();
    // This also succeeds when the folder is there already.
    if (! folder.createDirectory())
        return "the folder " + folder.getFullPathName() + " cannot be made";

    // In the target's own folder, because neither a hard link nor a rename crosses file systems.
    // With the longest name of 200 bytes and a seven-digit process number this makes 1 + 200 + 10
    // + 1 + 7 + 1 + 16 + 4 = 240 bytes, below the usual limit of 255.
    const auto temp =
        folder.getChildFile ("." + target.getFileName() + "." + juce::String ((int) ::getpid()) + "-" +
                             juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
    {
        // The inner block closes the stream before the file is renamed.
        juce::FileOutputStream out (temp);
        if (! out.openedOk())
            return "the folder " + folder.getFullPathName() + " cannot be written";
        // The result is not looked at here, because a failed write stays in the stream's status,
        // which is tested after the flush.
        out.write (bytes.getData(), bytes.getSize());
        out.flush(); // and to the disk: the rename must not publish a half-written file
        if (out.getStatus().failed())
        {
            temp.deleteFile();
            return "the file cannot be written (" + out.getStatus().getErrorMessage() + ")";
        }
    }

    const auto error = renameFile (temp, target, replace);
    // This covers "exists" too: when the caller has to ask first, the bytes are written again on
    // the next try.
    if (error.isNotEmpty())
        temp.deleteFile();
    return error;
}

juce::String renameFile (const juce::File& from, const juce::File& to, bool replace)
{
    // Kept as named strings because the raw pointers below point into them.
    const auto fromPath = from.getFullPathName(), toPath = to.getFullPathName();
    const char* a = fromPath.toRawUTF8();
    const char* b = toPath.toRawUTF8();

    // Without this, a file renamed to its own name would be reported as "exists" when replace is
    // false.
    if (from == to)
        return {};
    // On POSIX systems rename swaps the target in one step, so a reader finds either the old file
    // or the new one.
    if (replace)
        return ::rename (a, b) == 0 ? juce::String() : errnoText();

    // A hard link makes the new name only where there is none, so that two saves never both win.
    if (::link (a, b) == 0)
    {
        ::unlink (a);
        // Between link and unlink the file has both names; an interruption there leaves a second
        // name, not a damaged file.
        return {};
    }
    // Any other failure of link goes on to the fallback below.
    if (errno == EEXIST)
        return "exists";
    // A file system without hard links: the check and the rename are two steps there.
    if (to.exists())
        return "exists";
    return ::rename (a, b) == 0 ? juce::String() : errnoText();
}

} // namespace zu::presetfiles
