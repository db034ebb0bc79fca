/*
 * Hands arbitrary bytes to the preset decoder and, when it accepts them, reads the settings out of
 * the component state and traps if their count or values break the promise. The seeds take the
 * opposite way: XML is wrapped into a component state, encoded as a preset file and returned as
 * bytes. Both directions share the identity from tape(), so the seeds are encoded for the same
 * plug-in that the target decodes for.
 */
#include "FuzzTargets.h"

#include "ZuShell/PresetFiles.h"

#include <cmath>

namespace fuzz
{

namespace
{
    namespace pf = zu::presetfiles;

    // Built on the first call and then reused for each run. Its last field is the root tag of the
    // XML that belongs to this plug-in; the "another root" seed carries ZUPLUGIN instead.
    const pf::Identity& tape()
    {
        static const pf::Identity who{ "Zu Sonvel", "Verdel Tape",
                                       pf::componentClassId (pf::fourCharCode ("ZuSo"), pf::fourCharCode ("VTap")),
                                       "VERDELTAPE" };
        return who;
    }

    // The ranges differ, so a value checked against the wrong setting can show: 20 fits input (up
    // to 24) but not machine (up to 3). presetFile pairs values with settings by index, in this
    // order.
    std::vector<zu::ParamSpec> someSettings()
    {
        std::vector<zu::ParamSpec> params;
        // The tuples must all deduce to one type, so each bound needs its f suffix.
        for (const auto& [id, lo, hi, def, kind] :
             { std::tuple{ "input", -12.0f, 24.0f, 3.0f, 0 }, std::tuple{ "sat", 0.0f, 100.0f, 50.0f, 0 },
               std::tuple{ "machine", 0.0f, 3.0f, 0.0f, 1 }, std::tuple{ "auto", 0.0f, 1.0f, 1.0f, 2 } })
        {
            zu::ParamSpec p;
            p.id = id;
            p.min = lo;
            p.max = hi;
            p.def = def;
            p.kind = kind;
            params.push_back (p);
        }
        return params;
    }

    // A preset file around a component state, as the plug-in writes it.
    std::vector<char> presetOf (const std::string& xml, const char* name)
    {
        juce::MemoryBlock comp;
        juce::MemoryOutputStream s (comp, false);
        s.write ("VC2!", 4);
        // Little-endian, and without the zero byte written after the text: 100 bytes of XML give a
        // length of 100 and a state of 4 + 4 + 100 + 1 = 109 bytes.
        s.writeInt ((int) xml.size());
        s.write (xml.data(), xml.size());
        s.writeByte (0);
        // The stream grows the block ahead of what is written; flushing trims it to the real size,
        // which encode needs while the stream is still alive.
        s.flush();
        const auto file = pf::encode (tape(), name, comp);
        const auto* p = static_cast<const char*> (file.getData());
        return { p, p + file.getSize() };
    }

    // Turns each pair of digits into one byte, so "56" becomes 0x56. An odd digit at the end is
    // dropped, and a pair that starts with no hex digit makes stoi throw.
    std::vector<char> fromHex (const char* hex)
    {
        std::vector<char> out;
        for (const char* p = hex; p[0] != 0 && p[1] != 0; p += 2)
            out.push_back ((char) std::stoi (std::string (p, 2), nullptr, 16));
        return out;
    }
} // namespace

int presetFile (const std::uint8_t* data, std::size_t size)
{
    static const auto params = someSettings();
    const auto d = pf::decode (tape(), data, size);
    if (d.error.isNotEmpty())
        return 0;
    // Whatever the file holds, what loads is one value per setting, finite and in its range.
    if (const auto values = pf::settingsIn (tape(), d.componentState, params))
    {
        // Checked before the loop, which indexes values by the settings' count.
        if (values->size() != params.size())
            __builtin_trap();
        // The finite test is needed beside the bounds: NaN compares false with both min and max
        // and would slip through them.
        for (size_t i = 0; i < params.size(); ++i)
            if (! std::isfinite ((*values)[i]) || (*values)[i] < params[i].min || (*values)[i] > params[i].max)
                __builtin_trap();
    }
    return 0;
}

std::vector<Seed> presetFileSeeds()
{
    const std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    std::vector<Seed> seeds{
        { "saved", presetOf (d + "<VERDELTAPE user=\"A\"><PARAM id=\"sat\" value=\"70\"/>"
                                 "<PARAM id=\"machine\" value=\"3\"/></VERDELTAPE>",
                             "Saved") },
        { "out of range and text",
          presetOf (d + "<VERDELTAPE><PARAM id=\"input\" value=\"1e30\"/><PARAM id=\"sat\" value=\"abc\"/>"
                        "<PARAM id=\"auto\" value=\"0.6\"/></VERDELTAPE>",
                    "Odd") },
        { "another root", presetOf (d + "<ZUPLUGIN><PARAM id=\"sat\" value=\"1\"/></ZUPLUGIN>", "Other") },
    };
    // Found by the fuzzer: a format number, then a UTF-8 lead byte at the chunk's end.
    seeds.push_back (
        { "Info ends inside a character",
          fromHex ("565354330100000041424344454630313931383246414542354137353533364635363534363137303402000000000000"
                   "564332219a0000003c3f786d6ce42d38223f3e0d0a0d0a3c4d657461496e666f3e0d0a20203c417474722069643d224d"
                   "6564696154797065222076616c75653d225673745072657365742220747970653d22737472694e67222f7e0d0a20203c"
                   "417474722069643d22506c7567496e4e616d65222076616c75653d22566973746f7274696f6e2220747970653d227374"
                   "72696e67222f3e0d0a20203c417474722069643d224e616d65222076616c75653d2253617665642220747970653d2273"
                   "7472696e67222f3e0d0a20203c417474722069643d225a75536f6e76656c2e466f726d6174222076616c75653d223022"
                   "207065222076616c7565f02256737450354137353533364635363534363137303402000000000000564332219a000000"
                   "3c3f786d6c202d38223f3e0d0a0d0a3c4d657461496e666f3e0d0a20203c417474722069643d224d65647472696e6722"
                   "2f3e0d0a20203c417474722069643d224e616d65222076616c75653d2253617665642220747970653d22737472696e67"
                   "222f3e0d0a20203c417474722069643d225a75536f6e76656c2e466f726d6174222076616c75653d2230222074797065"
                   "3d22696e74222f3e0d0a3c2f4d657461496e666f3e0d0a4c69737402000000436e74222f3e0d0a3c2f4d657461496e66"
                   "6f3e0d0a4c69737402000000436f6d7030000000000000008c00000000006e666f3e0d0a4c69737402000000436f6d70"
                   "3000000000000000a300000000000000496e666fd3000000000000006101000000000000") });
    // A copy, so the whole seed stays in the list beside its shortened twin.
    auto cut = seeds[0];
    cut.first += ", cut";
    // The size is unsigned, so the seed copied here must be longer than 25 bytes.
    cut.second.resize (cut.second.size() - 25);
    seeds.push_back (cut);
    return seeds;
}

} // namespace fuzz
