/*
 * Turns the command line into RenderOptions and writes the usage text, both driven by the list
 * from settingsList(). Values are laid down in layers: defaults, then a preset wherever it stands
 * on the line, then the arguments from left to right, and last a check of the combination.
 * Settings live in a plain vector in list order, and the index findSetting() returns is used for
 * that vector and for scheduled changes alike. The parsing helpers return false on failure and
 * leave the message in a shared error string, which has to be empty at the start because some
 * steps test it to tell success from failure.
 */
#include "RenderOptions.h"

#include "dsp/FactoryPresets.h"
#include "UserPreset.h"
#include "dsp/TapeSettings.h"

namespace tape
{

namespace
{
    constexpr int maxBlock = 65536;
    constexpr int maxJobs = 1024;
    // Longer than any input; its frame at the highest rate still fits a 64-bit count with room.
    constexpr double maxAtSeconds = 1e10;

    // Accepts plain decimal numbers, with spaces around them allowed. The value may be written
    // even when this returns false, so test the result before using it.
    bool parseNumber (const juce::String& text, double& value)
    {
        const auto t = text.trim();
        // The character list keeps out forms strtod would take, such as "inf", "nan" and
        // hexadecimal. The empty test is needed because strtod would stop at once on the
        // terminator, and "" would pass as 0.
        if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
            return false;
        const char* start = t.toRawUTF8();
        char* end = nullptr;
        value = std::strtod (start, &end);
        // The end must be reached, so "1-2" and "1.2.3" are refused although they start with a
        // number. The finite test refuses an overflow such as "1e999".
        return end != nullptr && *end == '\0' && std::isfinite (value);
    }

    // Lets a choice be typed without its spaces or capitals: "7.5 IPS" becomes "7.5ips".
    juce::String squeeze (const juce::String& s) { return s.removeCharacters (" ").toLowerCase(); }

    // A setting's value from its text: a number in range, an option by index or name, a switch as 0/1.
    bool parseValue (const zu::ParamSpec& p, const juce::String& text, float& value, juce::String& error)
    {
        double v = 0.0;
        const bool numeric = parseNumber (text, v);
        if (p.kind == zu::ParamSpec::Options)
        {
            // An index is tried before the names, so a whole number below the number of choices is
            // read as an index even if a name looks the same. With three choices, "2" is the last
            // one, while "15" falls through to the names.
            if (numeric && v == std::floor (v) && v >= 0 && v < p.choices.size())
            {
                value = (float) v;
                return true;
            }
            for (int i = 0; i < p.choices.size(); ++i)
            {
                const auto name = squeeze (p.choices[i]);
                // The second comparison lets the unit be left off: "7.5" matches a choice named
                // "7.5 ips". Where the name has no "ips", the call returns it whole and both
                // comparisons are the same.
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
            // The number is compared, not its spelling: "1.0" works as well as "1", but a word
            // such as "true" does not.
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
        // The same rounding as in the range test. A typed 0.1 is, as a double, slightly below
        // 0.1f, so against a minimum of 0.1f it would be refused if it were not rounded first.
        value = (float) v;
        return true;
    }

    // The match is exact, capitals included. Callers test for -1 before they use the index.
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
        // Checked first for the sake of the message: without "=", the text before it would be the
        // whole string and the value empty, and the user would be told of an unknown setting or a
        // bad value instead.
        if (! change.containsChar ('='))
        {
            error = where + "give the change as ID=VALUE";
            return false;
        }
        // "stop=1" splits into the id "stop" and the value "1". The cut is at the first "=", so a
        // later one stays in the value and is judged there.
        const auto id = change.upToFirstOccurrenceOf ("=", false, false);
        c.index = findSetting (list, id);
        if (c.index < 0)
        {
            error = where + "unknown setting " + id + " (try --help)";
            return false;
        }
        // Kept apart so that the value's own message can follow the text that names the --at
        // change it came from.
        juce::String inner;
        if (! parseValue (list[(size_t) c.index], change.fromFirstOccurrenceOf ("=", false, false), c.value, inner))
        {
            error = where + inner;
            return false;
        }
        return true;
    }

    // Tests the value and not the spelling, so "512", "512.0" and "5.12e2" are the same count. The
    // double holds every whole number in the ranges used here exactly.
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

// Factory presets are looked up before user presets, so a factory name wins. The vector must
// already hold one value per listed setting, because the factory branch assigns by index.
bool applyPreset (const juce::String& name, std::vector<float>& settings, juce::String& error)
{
    const auto list = settingsList();
    const auto index = findFactoryPreset (name);
    if (index < 0)
    {
        // Three outcomes: settings found, a preset that failed with its reason in error, or no
        // such preset, which leaves error empty. The last two are told apart by error alone, so it
        // must be empty on entry.
        if (auto user = userPresetSettings (name, list, error))
        {
            settings = *user;
            return true;
        }
        if (error.isNotEmpty())
            return false;
        juce::StringArray names;
        for (const auto& p : factoryPresets())
            names.add (p.name);
        error = "unknown preset \"" + name + "\"; the factory presets are: " + names.joinIntoString (", ") +
                " (and it is no user preset's name, nor a .vstpreset file)";
        return false;
    }
    const auto preset = factoryPresets()[(size_t) index]; // a copy: the list is made per call
    // Each setting is written, with its default where the preset has no value, so nothing of an
    // earlier preset remains.
    for (size_t i = 0; i < list.size(); ++i)
        settings[i] = preset.valueFor (list[i].id, list[i].def);
    return true;
}

namespace
{
    // The command line read one argument after another; "--name=value" is "--name value".
    struct CommandLine
    {
        const juce::StringArray& args;
        const std::vector<zu::ParamSpec>& list;
        RenderOptions& o;
        juce::String& error;
        // The index of the last argument used. value() moves it forward when it takes the next
        // argument, and the loop in parseRenderOptions() then steps past it.
        int at = 0;
        juce::String name;                 // the option being read, without its inline value
        std::optional<juce::String> given; // its "=value", not yet taken
        bool rateGiven = false, done = false;

        // Returns false so that a caller can set the message and leave in one statement.
        bool fail (const juce::String& why)
        {
            error = why;
            return false;
        }

        // The option's value: the inline one, else the next argument.
        bool value (juce::String& v)
        {
            if (given)
            {
                v = *given;
                // Emptied once used: take() treats an inline value still here afterwards as given
                // to an option that takes none.
                given.reset();
                return true;
            }
            if (at + 1 >= args.size())
                return fail (name + " needs a value");
            // The next argument is taken whatever it looks like, so "-o -" names standard output
            // and a negative number can follow a setting.
            v = args[++at];
            return true;
        }

        bool count (double lo, double hi, double& v)
        {
            juce::String text;
            return value (text) && parseCount (name, text, lo, hi, v, error);
        }

        bool takeAt()
        {
            juce::String time, change;
            // With --at at index 0, the line needs three arguments; two give 0 + 2 >= 2 and fail
            // here. In "--at=2.5 stop=1" the time is inline, so the first value() takes it and the
            // second takes the next argument.
            if (! given && at + 2 >= args.size())
                return fail ("--at needs a time and a change: --at SECONDS ID=VALUE");
            if (! value (time) || ! value (change))
                return false;
            ScheduledChange c;
            if (! parseChange (list, time, change, c, error))
                return false;
            // Appended in the order given, which decides between changes at the same time.
            o.changes.push_back (c);
            return true;
        }

        bool takeStart()
        {
            juce::String text;
            double v = 0.0;
            if (! value (text))
                return false;
            if (! parseNumber (text, v) || v < 0.0 || v > maxAtSeconds)
                return fail ("--start takes a song position in seconds from 0 to " +
                             juce::String ((juce::int64) maxAtSeconds) + " (got \"" + text + "\")");
            // The option is empty until set here, so "--start 0" differs from no --start at all:
            // it gives the engine a host position.
            o.start = v;
            return true;
        }

        bool takeBits()
        {
            juce::String text;
            if (! value (text))
                return false;
            // The text must match exactly; "32" without the f is refused.
            if (text == "16" || text == "24" || text == "32f")
            {
                o.bits = text == "16" ? SampleBits::int16 : text == "24" ? SampleBits::int24 : SampleBits::float32;
                return true;
            }
            return fail ("--bits takes 16, 24 or 32f (got \"" + text + "\")");
        }

        // The options of the program rather than of the sound; `known` is false for any other.
        bool takeProgramOption (bool& known)
        {
            known = true;
            double v = 0;
            juce::String text;
            // Setting done ends the reading, so later arguments are not looked at and no output is
            // asked for.
            if (name == "-h" || name == "--help")
                return o.help = done = true;
            if (name == "--version")
                return o.version = done = true;
            if (name == "--print-latency")
                return o.printLatency = true;
            if (name == "-q" || name == "--quiet")
                return o.quiet = true;
            if (name == "-o" || name == "--output")
                return value (o.output);
            // The name is read and dropped, since startFromPreset() has already applied it; left
            // unread, it would be taken for an input file.
            if (name == "--preset")
                return value (text); // applied before the others
            if (name == "--at")
                return takeAt();
            if (name == "--bits")
                return takeBits();
            if (name == "--start")
                return takeStart();
            // The assignment is itself part of the result and counts as true because the value is
            // at least 1. A lower bound of 0 would make a valid "0" fail without a message; the
            // same holds for --jobs and --rate.
            if (name == "--block")
                return count (1, maxBlock, v) && (o.block = (int) v);
            if (name == "-j" || name == "--jobs")
                return count (1, maxJobs, v) && (o.jobs = (int) v);
            if (name == "--rate")
                return count (8000, 384000, v) && (o.rate = v) && (rateGiven = true);
            known = false;
            return false;
        }

        bool takeSetting()
        {
            // Drops the two dashes, "--stop" becoming "stop"; take() lets only names that start
            // with "--" get this far.
            const int index = findSetting (list, name.substring (2));
            juce::String text;
            if (index < 0)
                return fail ("unknown option " + name + " (try --help)");
            // The value goes straight into its slot, which parseValue() leaves untouched when it
            // fails.
            return value (text) && parseValue (list[(size_t) index], text, o.settings[(size_t) index], error);
        }

        CommandLine (const juce::StringArray& a, const std::vector<zu::ParamSpec>& l, RenderOptions& options,
                     juce::String& e)
            : args (a), list (l), o (options), error (e)
        {
        }

        bool take()
        {
            const auto arg = args[at];
            given.reset();
            name = arg;
            // Only arguments with two dashes are split, so a file named "a=b.wav" stays whole.
            if (arg.startsWith ("--") && arg.containsChar ('='))
            {
                name = arg.upToFirstOccurrenceOf ("=", false, false);
                given = arg.fromFirstOccurrenceOf ("=", false, false);
            }
            // A lone "-" is an input, standard input, and must be caught before the dash tests
            // below.
            if (arg == "-" || ! arg.startsWith ("-"))
                return o.inputs.add (arg), true;
            bool known = false;
            const bool ok = takeProgramOption (known);
            // Catches a value given to a switch: "--quiet=1" leaves its "1" untaken and is
            // refused. An option that failed by itself keeps its own message, as ok is tested
            // first.
            if (known)
                return ok && (! given || fail (name + " takes no value (got \"" + arg + "\")"));
            // Refused here because takeSetting() cuts two characters, which would eat a letter of
            // a name with a single dash.
            if (! arg.startsWith ("--"))
                return fail ("unknown option " + arg + " (try --help)");
            return takeSetting();
        }
    };

    // A preset is where the settings start, wherever it stands on the line: the others go on top.
    bool startFromPreset (const juce::StringArray& args, RenderOptions& o, juce::String& error)
    {
        for (int a = 0; a < args.size(); ++a)
        {
            const bool inlineName = args[a].startsWith ("--preset=");
            // A --preset that ends the line is passed over here; take() reaches it later and
            // reports the missing value.
            if ((args[a] == "--preset" && a + 1 < args.size()) || inlineName)
            {
                // The separate form also steps over the name. With several presets the last one
                // decides, as each replaces all the settings.
                o.preset = inlineName ? args[a].fromFirstOccurrenceOf ("=", false, false) : args[++a];
                if (! applyPreset (o.preset, o.settings, error))
                    return false;
            }
        }
        return true;
    }

    // What only makes sense together, once every argument is read.
    bool checkCombination (RenderOptions& o, bool rateGiven, juce::String& error)
    {
        // Printing the latency needs no input or output, so none of the rules below apply to it,
        // and --rate is allowed with it.
        if (o.printLatency)
            return true;
        // The first rule broken gives the message. Success is read from error being empty, so
        // nothing may be left in it from earlier steps.
        if (rateGiven)
            error = "--rate only goes with --print-latency (a render keeps the input's rate)";
        else if (o.output.isEmpty())
            error = "no output file: give -o OUTPUT";
        else if (o.inputs.size() > 1 && ! o.output.endsWith ("/"))
            error = "more than one input file: " + o.inputs.joinIntoString (", ") +
                    "; several inputs go to a folder: -o FOLDER/";
        else if (o.output.endsWith ("/") && o.inputs.contains ("-"))
            error = "standard input (-) is an input of its own: give it an output file, not a folder";
        else if (o.output.endsWith ("/") && o.inputs.isEmpty())
            error = "-o FOLDER/ takes input files (the drum loop needs an output file)";
        // An empty input selects the built-in drum loop; with several inputs this is the first,
        // and the full list stays in inputs.
        o.input = o.inputs.isEmpty() ? juce::String() : o.inputs[0];
        return error.isEmpty();
    }
} // namespace

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& o, juce::String& error)
{
    const auto list = settingsList();
    // Starts from fresh options, so nothing from an earlier parse into the same object carries
    // over. The defaults must be in place before the preset, which writes into them by index.
    o = RenderOptions();
    error.clear();
    for (auto& p : list)
        o.settings.push_back (p.def);
    if (! startFromPreset (args, o, error))
        return false;

    CommandLine line (args, list, o, error);
    // One turn may use several arguments: "--at 2.5 stop=1" moves at by two inside take() and by
    // one here.
    for (; line.at < args.size() && ! line.done; ++line.at)
        if (! line.take())
            return false;
    // Help and version skip the check, which would otherwise ask for an output file.
    return line.done || checkCombination (o, line.rateGiven, error);
}

namespace
{
    juce::String presetNames()
    {
        juce::StringArray names;
        for (const auto& p : factoryPresets())
            names.add ("\"" + p.name + "\"");
        // The separator carries the two-space indent of the usage text; the caller supplies it for
        // the first name.
        return names.joinIntoString ("\n  ");
    }
} // namespace

// The preset names and the settings table come from the lists, so new entries appear by
// themselves. The numbers in the prose, such as the default block of 512 and the time limit
// 10000000000, are typed in and must be changed along with the code.
juce::String renderUsage()
{
    juce::String s;
    s << "Usage: dozu-render [--preset NAME] [--ID VALUE]... [--at SECONDS ID=VALUE]... [--block N]\n"
      << "                   [--start SECONDS] [--bits 16|24|32f] [-q] [INPUT | -] -o OUTPUT|-\n"
      << "       dozu-render [OPTIONS] INPUT... [-j N] -o FOLDER/\n"
      << "       dozu-render [--ID VALUE]... --print-latency --rate R\n"
      << "       dozu-render --help | --version\n\n"
      << "Runs INPUT (WAV, AIFF, FLAC, Ogg Vorbis or MP3, mono or stereo, known by its content) through the\n"
      << "tape engine and writes it with the input's rate and channels, delayed by the declared latency.\n"
      << "Without INPUT it renders a built-in two-bar drum loop at 48 kHz. --block N sets the samples per\n"
      << "engine call (default 512). Files of any length stream through in blocks; outputs past 4 GiB are RF64.\n"
      << "A damaged, truncated or lying input is refused (FLAC, Ogg Vorbis and MP3 are decoded whole and\n"
      << "checked first), and so is one cut short while it renders. OUTPUT is refused when it is the input,\n"
      << "a folder or a block device; an existing file is replaced only once the render is complete.\n"
      << "Temporary files that killed renders left are removed by the next render into that folder.\n\n"
      << "OUTPUT's name chooses the kind: .flac writes a 24-bit FLAC (16 with --bits 16; files only), any\n"
      << "other name a WAV: 32-bit float, or 16 or 24-bit PCM with --bits (rounded, not dithered).\n"
      << "INPUT - reads a WAV stream from standard input (read to its end when its header gives no length);\n"
      << "-o - writes a WAV to standard output, the report then going to standard error.\n"
      << "Several INPUTs go to -o FOLDER/ (ending in /), each named after its input (.flac kept for a FLAC,\n"
      << ".wav otherwise); -j N renders N at once (default: one per core); a file that fails is reported,\n"
      << "the others are rendered, and the exit status is 1 if any failed.\n"
      << "On a terminal, long renders show their progress (percentage, speed, time left) on standard error;\n"
      << "-q (--quiet) turns it off. Every --option VALUE may also be written --option=VALUE.\n\n"
      << "--preset NAME starts from one of Verdel Tape's factory presets (the other settings go on top):\n"
      << "  " << presetNames() << "\n"
      << "  or from a user preset: its name (in ~/.vst3/presets/Zu Sonvel/Verdel Tape) or a .vstpreset path.\n"
      << "--at SECONDS ID=VALUE (repeatable) changes a setting that far into the input, as a host\n"
      << "automating it would: the engine call is split so that the change lands on the first frame at\n"
      << "or after SECONDS (a granularity of one frame), and the engine glides to it as it does for any\n"
      << "change. Changes at the same time apply in the order given. --at 2.5 stop=1 stops the tape.\n"
      << "A time past the input's end is said and not applied; times beyond 10000000000 s are refused.\n"
      << "--start SECONDS renders as a host whose transport starts at that song position: the input's first\n"
      << "frame lies there, and wow, flutter, drift, hiss, hum and dropouts start from the state that\n"
      << "position gives, as Verdel Tape's do when a host starts playing, so that a render of a range\n"
      << "nulls against the host's bounce of it. Without it the engine starts as if no host gave a position.\n\n"
      << "Settings (unset ones keep their defaults):\n";
    for (auto& p : settingsList())
    {
        // Pads short ids to ten characters so the columns line up; a longer id is not cut.
        juce::String line = "  --" + p.id.paddedRight (' ', 10);
        if (p.kind == zu::ParamSpec::Options)
        {
            juce::StringArray c;
            // Shows index and name together because parseValue() accepts either.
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
