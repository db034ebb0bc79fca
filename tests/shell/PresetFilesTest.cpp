// Verdel Tape's user presets: the file as written (header, class ID, chunks), read back into a
// fresh processor, the files refused whole (damaged, another plug-in's, a newer one's), settings
// missing or unknown, the names refused, saving over, renaming, deleting and the list; A and B
// through the saved state; the renderer starting from a user preset.
#include "DefineVerdelTape.h"
#include "ZuShell/PresetFiles.h"
#include "TempHome.h"
#include "ParamAccess.h"
#include "ZuShell/ShellProcessor.h"

#include <RenderOptions.h>

#include <gtest/gtest.h>

namespace
{
using zu::ShellProcessor;
namespace pf = zu::presetfiles;

// JUCE's own words for Verdel Tape's component ("ZuSo", "VTap").
constexpr const char* tapeClassId = "ABCDEF019182FAEB5A75536F56546170";

// The message the preset desk takes, with each field present whatever the op, so a load also
// carries replace = false and an empty "to". The var holds the new object by reference count and
// frees it.
juce::var request (const char* op, const juce::String& name, bool replace = false, const juce::String& to = {})
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("op", op);
    o->setProperty ("name", name);
    o->setProperty ("replace", replace);
    o->setProperty ("to", to);
    return juce::var (o);
}

// A reply without a "names" array gives an empty list. The array is reference counted and also
// held by the reply, so the pointer stays good after the temporary var is gone.
juce::StringArray namesIn (const juce::var& reply)
{
    juce::StringArray out;
    if (auto* a = reply.getProperty ("names", {}).getArray())
        for (const auto& n : *a)
            out.add (n.toString());
    return out;
}

// One value per parameter in the definition's order, so an index here matches the same index in
// params. The vector is sized first because readParameterValues writes through the bare pointer.
std::vector<float> valuesOf (ShellProcessor& p)
{
    std::vector<float> v (p.getDefinition().params.size());
    p.readParameterValues (v.data());
    return v;
}

// Reads the 64-bit offsets and sizes of the preset layout, which are stored little-endian. The
// offset is in bytes, and eight bytes must be there to read.
juce::int64 int64At (const juce::MemoryBlock& b, size_t at)
{
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (b.getData()) + at);
}

// A file in the layout, with chunks as given (hosts may order and choose them as they like).
juce::MemoryBlock fileWith (const juce::String& classId, std::vector<std::pair<const char*, juce::MemoryBlock>> chunks,
                            int version = 1)
{
    // The header takes 4 + 4 + 32 + 8 = 48 bytes, the chunks follow back to back, and the list
    // comes last. With one chunk of 100 bytes the list starts at 148, its entry says offset 48 and
    // size 100, and the file ends at 148 + 8 + 20 = 176.
    juce::MemoryBlock out;
    juce::MemoryOutputStream s (out, false);
    s.write ("VST3", 4);
    s.writeInt (version);
    // Exactly 32 bytes are taken from the text, so the class ID must be that long for the offsets
    // after it to hold.
    s.write (classId.toRawUTF8(), 32);
    juce::int64 at = 48, listAt = 48;
    for (auto& c : chunks)
        listAt += (juce::int64) c.second.getSize();
    // Written before the chunks, which is why their sizes are added up first.
    s.writeInt64 (listAt);
    for (auto& c : chunks)
        s.write (c.second.getData(), c.second.getSize());
    s.write ("List", 4);
    s.writeInt ((int) chunks.size());
    for (auto& c : chunks)
    {
        // Each entry takes 20 bytes: a four-letter id, then the chunk's offset and its size.
        s.write (c.first, 4);
        s.writeInt64 (at);
        s.writeInt64 ((juce::int64) c.second.getSize());
        at += (juce::int64) c.second.getSize();
    }
    // The stream grows the block in larger steps than it needs and trims it to the written length
    // on flush. Without this the returned block could carry spare bytes at its end.
    s.flush();
    return out;
}

// Wraps XML in JUCE's binary form of a state, a marker and a length ahead of the text. The XML
// must be well formed, as the parse result is dereferenced directly.
juce::MemoryBlock stateOf (const char* xml)
{
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (juce::String (xml)), b);
    return b;
}
} // namespace

TEST (PresetFiles, ClassIdIsTheOneJuceGivesTheComponent)
{
    // JUCE's own conversion gives the ID as bytes, and each becomes two capital hex digits, padded
    // so that a small byte keeps its leading zero. The shell's function must give the same text,
    // or hosts and the preset files would disagree on whose preset it is.
    const auto id = juce::VST3ClientExtensions::convertJucePluginId (
        pf::fourCharCode ("ZuSo"), pf::fourCharCode ("VTap"), juce::VST3ClientExtensions::InterfaceType::component);
    juce::String hex;
    for (auto b : id)
        hex << juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase();
    EXPECT_EQ (hex, tapeClassId);
    EXPECT_EQ (pf::componentClassId (pf::fourCharCode ("ZuSo"), pf::fourCharCode ("VTap")), tapeClassId);
}

TEST (PresetFiles, SavedFileHasTheLayoutAndLoadsIntoAFreshProcessor)
{
    TempHome home;
    ShellProcessor a (&zu::defineVerdelTape);
    setParam (a, "sat", 72.0f);
    setParam (a, "machine", 3.0f);
    setParam (a, "hiss", -12.5f);
    // Saved away from its default so that the load below can show that the file's value is not
    // applied.
    setParam (a, "quality", 1.0f);
    // The spaces around the name are there to be trimmed, in the reply and in the file's name.
    const auto reply = a.getPresetDesk().handle (request ("save", "  Night Bus  "));
    ASSERT_TRUE ((bool) reply.getProperty ("done", false)) << reply.getProperty ("error", {}).toString();
    EXPECT_EQ (reply.getProperty ("user", {}).toString(), "Night Bus");

    const auto file = home.presets().getChildFile ("Night Bus.vstpreset");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* p = static_cast<const char*> (bytes.getData());
    EXPECT_EQ (juce::String (p, 4), "VST3");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (p + 4), 1u);
    EXPECT_EQ (juce::String (p + 8, 32), tapeClassId);
    // Byte 40 is where the header keeps the list's offset, after the 4-byte id, the 4-byte version
    // and the 32-character class ID.
    const auto listAt = (size_t) int64At (bytes, 40);
    ASSERT_LT (listAt + 8, bytes.getSize());
    EXPECT_EQ (juce::String (p + listAt, 4), "List");
    EXPECT_EQ (juce::String (p + listAt + 8, 4), "Comp"); // the first entry, the component state
    // Past the list's id and count (8 bytes) and the entry's own id (4) lies its offset. 48 means
    // that the state follows the header directly.
    EXPECT_EQ (int64At (bytes, listAt + 12), 48);
    // The marker that opens a state made by JUCE's copyXmlToBinary.
    EXPECT_EQ (juce::String (p + 48, 4), "VC2!");
    // No temporary file is left beside it.
    EXPECT_EQ (
        home.presets().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    // Counted again with hidden files included, since a leftover whose name starts with a dot
    // would escape the first count.
    EXPECT_EQ (home.presets().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    ShellProcessor b (&zu::defineVerdelTape);
    // The file was saved with bypass off, so a load that applied it would turn this back to 0.
    setParam (b, "bypass", 1.0f);
    const auto loaded = b.getPresetDesk().handle (request ("load", "Night Bus"));
    ASSERT_TRUE ((bool) loaded.getProperty ("done", false)) << loaded.getProperty ("error", {}).toString();
    EXPECT_FLOAT_EQ (valueOf (b, "sat"), 72.0f);
    EXPECT_FLOAT_EQ (valueOf (b, "machine"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (b, "hiss"), -12.5f);
    EXPECT_FLOAT_EQ (valueOf (b, "bypass"), 1.0f) << "a preset never switches the effect on or off";
    EXPECT_FLOAT_EQ (valueOf (b, "quality"), 0.0f) << "nor how it renders";
    EXPECT_EQ (b.getPresetDesk().userPreset(), "Night Bus");
    // The reply carries the new values by parameter id, as well as setting them in the processor.
    EXPECT_EQ ((double) loaded.getProperty ("values", {}).getProperty ("sat", 0), 72.0);
}

TEST (PresetFiles, RefusedFilesChangeNothingAndSayWhy)
{
    TempHome home;
    ShellProcessor writer (&zu::defineVerdelTape);
    // Saved with the settings at their defaults; the damaged cases below are copies of this file
    // with one thing spoiled.
    writer.getPresetDesk().handle (request ("save", "Good"));
    juce::MemoryBlock good;
    ASSERT_TRUE (home.presets().getChildFile ("Good.vstpreset").loadFileAsData (good));
    juce::MemoryBlock ours;
    writer.writeState (ours, "x");

    // Only the end is cut off. The header and its list offset still describe the longer file.
    auto truncated = good;
    truncated.setSize (good.getSize() - 30);
    auto badList = good;
    // Spoils the first letter of "List" at the place the header points to, leaving the rest as it
    // was.
    static_cast<char*> (badList.getData())[int64At (good, 40)] = 'X';
    auto outside = good;
    // A size of 1 GiB, far beyond the end of the file. It goes 20 bytes into the list: 8 for the
    // list's id and count, 4 for the entry's id and 8 for its offset.
    juce::int64 huge = 1 << 30;
    outside.copyFrom (&huge, (int) int64At (good, 40) + 20, 8); // the Comp chunk's size

    // Each layer is refused on its own. A foreign class ID fails even around our own state, and
    // the right class ID fails around a state with another root tag. The header's version and the
    // format number in the Info chunk are separate checks. The last state claims 16 bytes of text
    // (0x10) but only 11 follow; its zeros are why the length 19 is given by hand.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* says;
    } cases[] = {
        { "ten zero bytes", juce::MemoryBlock (10, true), "not a VST3 preset" },
        { "text", juce::MemoryBlock ("hello there, this is not a preset at all, really not", 52), "not a VST3 preset" },
        { "cut short", truncated, "damaged" },
        { "list id broken", badList, "damaged" },
        { "chunk outside the file", outside, "damaged" },
        { "another plug-in", fileWith ("ABCDEF019182FAEB5A75536F56696441", { { "Comp", ours } }), "another plug-in" },
        { "newer header", fileWith (tapeClassId, { { "Comp", ours } }, 2), "newer version" },
        { "newer format",
          fileWith (tapeClassId, { { "Comp", ours },
                                   { "Info", juce::MemoryBlock ("<Attr id=\"ZuSonvel.Format\" value=\"2\"/>", 39) } }),
          "newer version" },
        { "no settings", fileWith (tapeClassId, { { "Cont", ours } }), "holds no settings" },
        { "Rare's state",
          fileWith (tapeClassId, { { "Comp", stateOf ("<ZUPLUGIN><PARAM id=\"sat\" value=\"9\"/></ZUPLUGIN>") } }),
          "another plug-in" },
        { "damaged state", fileWith (tapeClassId, { { "Comp", juce::MemoryBlock ("VC2!\x10\0\0\0<VERDELTAPE", 19) } }),
          "damaged" },
    };

    ShellProcessor p (&zu::defineVerdelTape);
    setParam (p, "sat", 33.0f);
    // Makes "Good" the active preset, so that a refused load can be seen to leave the name alone
    // too.
    p.getPresetDesk().handle (request ("load", "Good"));
    // Moved off the loaded value afterwards: if a refusal put back the preset or the defaults, sat
    // would no longer be 34.
    setParam (p, "sat", 34.0f);
    for (const auto& c : cases)
    {
        ASSERT_TRUE (
            home.presets().getChildFile ("Bad.vstpreset").replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Taken afresh for each case, so that a failure points at the file that caused it.
        const auto before = valuesOf (p);
        const auto reply = p.getPresetDesk().handle (request ("load", "Bad"));
        const auto error = reply.getProperty ("error", {}).toString();
        EXPECT_TRUE (error.contains (c.says)) << c.what << ": " << error;
        EXPECT_TRUE (error.contains ("Nothing was changed")) << c.what;
        EXPECT_EQ (valuesOf (p), before) << c.what;
        EXPECT_EQ (p.getPresetDesk().userPreset(), "Good") << c.what;
    }
}

TEST (PresetFiles, AHostsFileWithSettingsMissingOrUnknownTakesDefaults)
{
    TempHome home;
    // A Cont chunk first, Comp after it, and JUCE's own trailing data on the state, as hosts write.
    auto comp = stateOf ("<VERDELTAPE><PARAM id=\"sat\" value=\"71\"/><PARAM id=\"zzz\" value=\"5\"/>"
                         "<PARAM id=\"input\" value=\"abc\"/><PARAM id=\"bias\" value=\"999\"/></VERDELTAPE>");
    // 8 zeros and 15 letters make 23. The length is given because the literal starts with a zero
    // and would otherwise count as empty. The reader has to stop at the state's own length and
    // ignore this tail.
    comp.append ("\0\0\0\0\0\0\0\0JUCEPrivateData", 23);
    // No preset has been saved in this test, so the folder is made here before the file is written
    // by hand.
    home.presets().createDirectory();
    const auto bytes = fileWith (tapeClassId, { { "Cont", juce::MemoryBlock ("xyz", 3) }, { "Comp", comp } });
    ASSERT_TRUE (
        home.presets().getChildFile ("From Host.vstpreset").replaceWithData (bytes.getData(), bytes.getSize()));

    ShellProcessor p (&zu::defineVerdelTape);
    // Both are set away from their defaults of 3 and 100, so a load that merely skipped the bad or
    // missing settings would leave 10 and 300 behind.
    setParam (p, "input", 10.0f);
    setParam (p, "wow", 300.0f);
    const auto reply = p.getPresetDesk().handle (request ("load", "From Host"));
    ASSERT_TRUE ((bool) reply.getProperty ("done", false)) << reply.getProperty ("error", {}).toString();
    EXPECT_FLOAT_EQ (valueOf (p, "sat"), 71.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "input"), 3.0f) << "text where a number belongs: the default";
    EXPECT_FLOAT_EQ (valueOf (p, "wow"), 100.0f) << "missing: the default";
    EXPECT_FLOAT_EQ (valueOf (p, "bias"), 200.0f) << "out of range: held at the end";
}

TEST (PresetFiles, NamesAreFileNamesThatStayInTheFolder)
{
    // "../../etc" breaks two rules, and the dot is the one reported. A device name is refused with
    // an ending as well, as in "lpt1.x". The last two names are 80 and 81 characters long, either
    // side of the limit.
    const struct
    {
        const char* name;
        const char* says; // empty: accepted
    } cases[] = {
        { "Warm Bus", "" },
        { "  Trimmed  ", "" },
        { "Caf\xc3\xa9 7\xc2\xbd ips", "" },
        { "", "Give the preset a name" },
        { "   ", "Give the preset a name" },
        { "a/b", "cannot contain" },
        { "../../etc", "cannot start with a dot" },
        { "..", "cannot start with a dot" },
        { ".hidden", "cannot start with a dot" },
        { "back\\slash", "cannot contain" },
        { "what?", "cannot contain" },
        { "tab\there", "control characters" },
        { "end.", "cannot end with a dot" },
        { "CON", "device name" },
        { "lpt1.x", "device name" },
        { "x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789", "" },
        { "x123456789x123456789x123456789x123456789x123456789x123456789x123456789x1234567890", "at most 80" },
    };
    for (const auto& c : cases)
    {
        // Decoded as UTF-8 because one name has letters outside ASCII, which must count as
        // characters and be accepted.
        const auto problem = pf::nameProblem (juce::String::fromUTF8 (c.name));
        if (*c.says == 0)
            EXPECT_TRUE (problem.isEmpty()) << c.name << ": " << problem;
        else
            EXPECT_TRUE (problem.contains (c.says)) << c.name << ": " << problem;
    }
}

TEST (PresetFiles, SavingOverAsksRenamingAndDeletingKeepTheListSorted)
{
    TempHome home;
    ShellProcessor p (&zu::defineVerdelTape);
    auto& desk = p.getPresetDesk();
    // Saved out of order and in mixed case, so the order of the list has to come from sorting.
    for (const char* n : { "beta", "Alpha", "gamma 10", "gamma 9" })
        ASSERT_TRUE ((bool) desk.handle (request ("save", n)).getProperty ("done", false)) << n;
    // A temporary file another process is writing is no preset.
    home.presets().getChildFile (".beta.vstpreset.123-abc.tmp").replaceWithText ("x");
    // Case is ignored, which puts "Alpha" before "beta", and numbers compare by value, which puts
    // 9 before 10. The temporary file does not appear.
    EXPECT_EQ (namesIn (desk.describe()), juce::StringArray ({ "Alpha", "beta", "gamma 9", "gamma 10" }));

    setParam (p, "sat", 90.0f);
    // The name is taken and replace is false, so the reply asks and has no "done" at all. The file
    // must still hold the 50 it was saved with, although the processor is already at 90. Index 2
    // is sat's place in the parameter order.
    auto reply = desk.handle (request ("save", "beta"));
    EXPECT_EQ (reply.getProperty ("ask", {}).toString(), "replace");
    EXPECT_FALSE (reply.hasProperty ("done"));
    EXPECT_FLOAT_EQ (
        pf::load (desk.identity(), home.presets().getChildFile ("beta.vstpreset"), p.getDefinition().params).values[2],
        50.0f)
        << "nothing written before the answer";
    // The same request with replace = true is the answer "yes", and only this one writes the 90.
    EXPECT_TRUE ((bool) desk.handle (request ("save", "beta", true)).getProperty ("done", false));
    EXPECT_FLOAT_EQ (
        pf::load (desk.identity(), home.presets().getChildFile ("beta.vstpreset"), p.getDefinition().params).values[2],
        90.0f);

    // A rename onto a taken name asks in the same way and moves nothing, so beta is still there
    // for the next request.
    reply = desk.handle (request ("rename", "beta", false, "Alpha"));
    EXPECT_EQ (reply.getProperty ("ask", {}).toString(), "replace");
    reply = desk.handle (request ("rename", "beta", false, "Delta"));
    EXPECT_TRUE ((bool) reply.getProperty ("done", false));
    EXPECT_EQ (desk.userPreset(), "Delta") << "the active preset follows its file";
    // The new name goes through the same rules as a name for saving.
    reply = desk.handle (request ("rename", "Delta", false, "x/y"));
    EXPECT_TRUE (reply.getProperty ("error", {}).toString().contains ("cannot contain"));

    // The reply to a delete carries the list as it now stands, so the caller need not ask for it
    // again.
    reply = desk.handle (request ("delete", "Alpha"));
    EXPECT_EQ (namesIn (reply), juce::StringArray ({ "Delta", "gamma 9", "gamma 10" }));
    // The file's place, to show or share it (without a file manager here: no "open").
    reply = desk.handle (request ("reveal", "Delta"));
    EXPECT_EQ (reply.getProperty ("path", {}).toString(),
               home.presets().getChildFile ("Delta.vstpreset").getFullPathName());
    // Only a plain preset name is accepted, not a path that leaves the folder and comes back. The
    // file it might reach must still be there.
    reply = desk.handle (request ("delete", "../Verdel Tape/Delta"));
    EXPECT_TRUE (reply.getProperty ("error", {}).toString().contains ("no preset"));
    EXPECT_TRUE (home.presets().getChildFile ("Delta.vstpreset").existsAsFile());
}

TEST (PresetFiles, AAndBAndThePresetNameLiveInTheSavedState)
{
    TempHome home;
    ShellProcessor p (&zu::defineVerdelTape);
    auto& desk = p.getPresetDesk();
    setParam (p, "sat", 70.0f);
    desk.handle (request ("save", "Seventy"));
    // The first switch copies A's settings, so nothing is heard to change. The edits after it
    // belong to B alone, and A comes back with 70 and machine 0.
    desk.ab ("B"); // B starts as A
    EXPECT_FLOAT_EQ (valueOf (p, "sat"), 70.0f);
    setParam (p, "sat", 20.0f);
    setParam (p, "machine", 2.0f);
    desk.ab ("A");
    EXPECT_FLOAT_EQ (valueOf (p, "sat"), 70.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "machine"), 0.0f);
    desk.ab ("B");
    EXPECT_FLOAT_EQ (valueOf (p, "sat"), 20.0f);

    juce::MemoryBlock state;
    // Saved while B shows. The state has to hold both sets of settings, which side is showing and
    // the preset's name.
    p.getStateInformation (state);
    ShellProcessor q (&zu::defineVerdelTape);
    q.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (q.getPresetDesk().showsB());
    EXPECT_FLOAT_EQ (valueOf (q, "sat"), 20.0f);
    // Proves that the hidden side travelled too: B alone would have given 20 and machine 2.
    q.getPresetDesk().ab ("A");
    EXPECT_FLOAT_EQ (valueOf (q, "sat"), 70.0f);
    EXPECT_FLOAT_EQ (valueOf (q, "machine"), 0.0f);
    EXPECT_EQ (q.getPresetDesk().userPreset(), "Seventy");

    // Copying: A onto B while A shows, then B shows A's settings.
    q.getPresetDesk().ab ("AtoB");
    // Before the copy B held 20, so 70 here can only have come from A.
    q.getPresetDesk().ab ("B");
    EXPECT_FLOAT_EQ (valueOf (q, "sat"), 70.0f);
    // A factory program leaves the user preset behind.
    q.setCurrentProgram (1);
    EXPECT_EQ (q.getPresetDesk().userPreset(), "");
}

TEST (PresetFiles, TheRendererStartsFromAUserPresetByNameOrPath)
{
    TempHome home;
    ShellProcessor p (&zu::defineVerdelTape);
    setParam (p, "machine", 3.0f);
    setParam (p, "sat", 81.0f);
    setParam (p, "stoptime", 1.25f);
    ASSERT_TRUE ((bool) p.getPresetDesk().handle (request ("save", "Late Tape")).getProperty ("done", false));
    // The plug-in's values at the time of saving, which the renderer's settings must match index
    // by index.
    const auto plugin = valuesOf (p);
    const auto path = home.presets().getChildFile ("Late Tape.vstpreset").getFullPathName();

    // The name finds the file in the preset folder, while the full path names it directly. A name
    // with no file makes the parse fail.
    const struct
    {
        juce::StringArray args;
        bool ok;
    } cases[] = {
        { { "--preset", "Late Tape", "-o", "o.wav" }, true },
        { { "--preset", path, "-o", "o.wav" }, true },
        { { "--preset", "Missing", "-o", "o.wav" }, false },
    };
    for (const auto& c : cases)
    {
        tape::RenderOptions o;
        juce::String error;
        EXPECT_EQ (tape::parseRenderOptions (c.args, o, error), c.ok) << c.args[1] << ": " << error;
        // After a failed parse there are no settings worth comparing.
        if (! c.ok)
            continue;
        // Every setting as the plug-in had it, bypass and quality too (they were at their defaults).
        ASSERT_EQ (o.settings.size(), plugin.size());
        for (size_t i = 0; i < plugin.size(); ++i)
            EXPECT_FLOAT_EQ (o.settings[i], plugin[i]) << p.getDefinition().params[i].id;
    }

    // A damaged file is refused with its reason, and nothing renders.
    home.presets().getChildFile ("Broken.vstpreset").replaceWithText ("VST3 but not really a preset at all, no");
    // The text opens with the same four letters as a real preset, so the refusal has to come from
    // what follows them.
    tape::RenderOptions o;
    juce::String error;
    EXPECT_FALSE (tape::parseRenderOptions ({ "--preset", "Broken", "-o", "o.wav" }, o, error));
    EXPECT_TRUE (error.contains ("cannot be used")) << error;
}
