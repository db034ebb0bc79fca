#include "RenderOptions.h"

#include "dsp/FactoryPresets.h"
#include "dsp/TapeSettings.h"

namespace tape
{

namespace
{
    constexpr int maxBlock = 65536;
    // Longer than any input; its frame at the highest rate still fits a 64-bit count with room.
    constexpr double maxAtSeconds = 1e10;

    bool parseNumber (const juce::String& text, double& value)
    {
        const auto t = text.trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
            return false;
        const char* start = t.toRawUTF8();
        char* end = nullptr;
        value = std::strtod (start, &end);
        return end != nullptr && *end == '\0' && std::isfinite (value);
    }

    juce::String squeeze (const juce::String& s) { return s.removeCharacters (" ").toLowerCase(); }

    // A setting's value from its text: a number in range, an option by index or name, a switch as 0/1.
    bool parseValue (const zu::ParamSpec& p, const juce::String& text, float& value, juce::String& error)
    {
        double v = 0.0;
        const bool numeric = parseNumber (text, v);
        if (p.kind == zu::ParamSpec::Options)
        {
            if (numeric && v == std::floor (v) && v >= 0 && v < p.choices.size())
            {
                value = (float) v;
                return true;
            }
            for (int i = 0; i < p.choices.size(); ++i)
            {
                const auto name = squeeze (p.choices[i]);
                if (squeeze (text) == name || squeeze (text) == name.upToFirstOccurrenceOf ("ips", false, false))
                {
                    value = (float) i;
                    return true;
                }
            }
            error = "--" + p.id + " takes an index 0.." + juce::String (p.choices.size() - 1) +
                    " or one of: " + p.choices.joinIntoString (", ") + " (got \"" + text + "\")";
            return false;
        }
        if (p.kind == zu::ParamSpec::Bool)
        {
            if (numeric && (v == 0.0 || v == 1.0))
            {
                value = (float) v;
                return true;
            }
            error = "--" + p.id + " is a switch: 0 or 1 (got \"" + text + "\")";
            return false;
        }
        // The bounds are floats and printed as such: "0.1" means the float 0.1f, not the double.
        if (! numeric || (float) v < p.min || (float) v > p.max)
        {
            error = "--" + p.id + " takes a number from " + juce::String (p.min) + " to " + juce::String (p.max) +
                    (p.unit.isNotEmpty() ? " " + p.unit : juce::String()) + " (got \"" + text + "\")";
            return false;
        }
        value = (float) v;
        return true;
    }

    int findSetting (const std::vector<zu::ParamSpec>& list, const juce::String& id)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return (int) i;
        return -1;
    }

    // --at SECONDS ID=VALUE: the time (0 or later) and a change of one setting, as --ID VALUE takes it.
    bool parseChange (const std::vector<zu::ParamSpec>& list, const juce::String& time, const juce::String& change,
                      ScheduledChange& c, juce::String& error)
    {
        const auto where = "--at " + time + " " + change + ": ";
        if (! parseNumber (time, c.seconds) || c.seconds < 0.0 || c.seconds > maxAtSeconds)
        {
            error = "--at takes a time in seconds from 0 to " + juce::String ((juce::int64) maxAtSeconds) + " (got \"" +
                    time + "\")";
            return false;
        }
        if (! change.containsChar ('='))
        {
            error = where + "give the change as ID=VALUE";
            return false;
        }
        const auto id = change.upToFirstOccurrenceOf ("=", false, false);
        c.index = findSetting (list, id);
        if (c.index < 0)
        {
            error = where + "unknown setting " + id + " (try --help)";
            return false;
        }
        juce::String inner;
        if (! parseValue (list[(size_t) c.index], change.fromFirstOccurrenceOf ("=", false, false), c.value, inner))
        {
            error = where + inner;
            return false;
        }
        return true;
    }

    bool parseCount (const juce::String& name, const juce::String& text, double lo, double hi, double& v,
                     juce::String& error)
    {
        if (! parseNumber (text, v) || v != std::floor (v) || v < lo || v > hi)
        {
            error = name + " takes a whole number from " + juce::String ((int) lo) + " to " + juce::String ((int) hi) +
                    " (got \"" + text + "\")";
            return false;
        }
        return true;
    }
} // namespace

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& o, juce::String& error)
{
    const auto list = settingsList();
    o.settings.clear();
    for (auto& p : list)
        o.settings.push_back (p.def);

    // A preset is where the settings start, wherever it stands on the line: the others go on top.
    for (int a = 0; a + 1 < args.size(); ++a)
        if (args[a] == "--preset")
        {
            o.preset = args[a + 1];
            const auto index = findFactoryPreset (o.preset);
            if (index < 0)
            {
                juce::StringArray names;
                for (const auto& p : factoryPresets())
                    names.add (p.name);
                error = "unknown preset \"" + o.preset + "\"; the factory presets are: " + names.joinIntoString (", ");
                return false;
            }
            const auto preset = factoryPresets()[(size_t) index];
            for (size_t i = 0; i < list.size(); ++i)
                o.settings[i] = preset.valueFor (list[i].id, list[i].def);
        }

    bool rateGiven = false;
    for (int a = 0; a < args.size(); ++a)
    {
        const auto arg = args[a];
        auto next = [&] (juce::String& value)
        {
            if (a + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            value = args[++a];
            return true;
        };
        juce::String value;
        if (arg == "-h" || arg == "--help")
        {
            o.help = true;
            return true;
        }
        if (arg == "--version")
        {
            o.version = true;
            return true;
        }
        if (arg == "-o" || arg == "--output")
        {
            if (! next (value))
                return false;
            o.output = value;
        }
        else if (arg == "--block")
        {
            double v = 0;
            if (! next (value) || ! parseCount ("--block", value, 1, maxBlock, v, error))
                return false;
            o.block = (int) v;
        }
        else if (arg == "--rate")
        {
            double v = 0;
            if (! next (value) || ! parseCount ("--rate", value, 8000, 384000, v, error))
                return false;
            o.rate = v;
            rateGiven = true;
        }
        else if (arg == "--print-latency")
            o.printLatency = true;
        else if (arg == "--preset")
        {
            if (! next (value))
                return false; // taken before the loop
        }
        else if (arg == "--at")
        {
            juce::String time;
            if (a + 2 >= args.size())
            {
                error = "--at needs a time and a change: --at SECONDS ID=VALUE";
                return false;
            }
            time = args[++a];
            value = args[++a];
            ScheduledChange c;
            if (! parseChange (list, time, value, c, error))
                return false;
            o.changes.push_back (c);
        }
        else if (arg.startsWith ("--"))
        {
            const int index = findSetting (list, arg.substring (2));
            if (index < 0)
            {
                error = "unknown option " + arg + " (try --help)";
                return false;
            }
            if (! next (value) || ! parseValue (list[(size_t) index], value, o.settings[(size_t) index], error))
                return false;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option " + arg + " (try --help)";
            return false;
        }
        else if (o.input.isEmpty())
            o.input = arg;
        else
        {
            error = "more than one input file: " + o.input + ", " + arg;
            return false;
        }
    }

    if (o.printLatency)
        return true;
    if (rateGiven)
    {
        error = "--rate only goes with --print-latency (a render keeps the input's rate)";
        return false;
    }
    if (o.output.isEmpty())
    {
        error = "no output file: give -o OUTPUT";
        return false;
    }
    return true;
}

namespace
{
    juce::String presetNames()
    {
        juce::StringArray names;
        for (const auto& p : factoryPresets())
            names.add ("\"" + p.name + "\"");
        return names.joinIntoString ("\n  ");
    }
} // namespace

juce::String renderUsage()
{
    juce::String s;
    s << "Usage: dozu-render [--preset NAME] [--ID VALUE]... [--at SECONDS ID=VALUE]... [--block N] [INPUT] -o OUTPUT\n"
      << "       dozu-render [--ID VALUE]... --print-latency --rate R\n"
      << "       dozu-render --help | --version\n\n"
      << "Runs INPUT (WAV or AIFF, mono or stereo) through the tape engine and writes a 32-bit float WAV\n"
      << "with the input's rate and channels, delayed by the declared latency. Without INPUT it renders\n"
      << "a built-in two-bar drum loop at 48 kHz. --block N sets the samples per engine call (default 512).\n"
      << "Files of any length stream through in blocks; outputs past 4 GiB are RF64. A damaged or\n"
      << "truncated input is refused, and so is an OUTPUT that is the input, a folder or a block device;\n"
      << "an existing file is replaced only once the render is complete.\n\n"
      << "--preset NAME starts from one of Verdel Tape's factory presets (the other settings go on top):\n"
      << "  " << presetNames() << "\n"
      << "--at SECONDS ID=VALUE (repeatable) changes a setting that far into the input, as a host\n"
      << "automating it would: the engine call is split so that the change lands on the first frame at\n"
      << "or after SECONDS (a granularity of one frame), and the engine glides to it as it does for any\n"
      << "change. Changes at the same time apply in the order given. --at 2.5 stop=1 stops the tape.\n\n"
      << "Settings (unset ones keep their defaults):\n";
    for (auto& p : settingsList())
    {
        juce::String line = "  --" + p.id.paddedRight (' ', 10);
        if (p.kind == zu::ParamSpec::Options)
        {
            juce::StringArray c;
            for (int i = 0; i < p.choices.size(); ++i)
                c.add (juce::String (i) + "=" + p.choices[i]);
            line << c.joinIntoString (", ") << "  (default " << (int) p.def << ")";
        }
        else if (p.kind == zu::ParamSpec::Bool)
            line << "0 or 1  (default " << (int) p.def << ")";
        else
            line << juce::String (p.min) << " .. " << juce::String (p.max)
                 << (p.unit.isNotEmpty() ? " " + p.unit : juce::String()) << "  (default " << juce::String (p.def)
                 << ")";
        s << line << "   " << p.label << "\n";
    }
    return s;
}

} // namespace tape
