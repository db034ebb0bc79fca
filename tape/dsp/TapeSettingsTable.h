#pragma once

#include "TapeConfig.h"

namespace tape
{

/*  The tape engine's 24 settings as plain constants: id, name, range, default, unit and choices,
    in the positions TapeConfig.h names. The one table behind the parameter list (settingsList() in
    TapeSettings.h, which turns each row into a zu::ParamSpec) and behind whatever needs the
    settings without JUCE (the plain DSP library's tests). Constant: safe on any thread.
*/

/** One setting. Kind and scale count as zu::ParamSpec's do (TapeSettings.cpp holds them equal). */
struct SettingRow
{
    enum Kind
    {
        number = 0,
        options = 1,
        boolean = 2
    };
    enum Scale
    {
        automatic = 0,
        linear = 1,
        log = 2,
        time = 3,
        decibel = 4
    };
    static constexpr int maxChoices = 4;

    const char* id;
    const char* label;
    int kind;
    float min, max, def;               // an option's default is its index; a switch's is 0 or 1
    const char* choices[maxChoices]{}; // options only, the unused ones null
    const char* unit = "";             // numbers only
    int scale = automatic;
};

/** The 24 settings, in position order. */
inline constexpr SettingRow settingsTable[kNumSettings] = {
    { "input", "INPUT", SettingRow::number, -12.0f, 24.0f, 3.0f, {}, "dB", SettingRow::decibel },
    { "bias", "BIAS", SettingRow::number, 0.0f, 200.0f, 100.0f, {}, "%", SettingRow::linear },
    { "sat", "SATURATION", SettingRow::number, 0.0f, 100.0f, 50.0f, {}, "", SettingRow::linear },
    { "wow", "WOW", SettingRow::number, 0.0f, 400.0f, 100.0f, {}, "%", SettingRow::linear },
    { "flutter", "FLUTTER", SettingRow::number, 0.0f, 400.0f, 100.0f, {}, "%", SettingRow::linear },
    { "hiss", "HISS", SettingRow::number, -40.0f, 30.0f, 0.0f, {}, "dB", SettingRow::decibel },
    { "mix", "MIX", SettingRow::number, 0.0f, 100.0f, 100.0f, {}, "%", SettingRow::linear },
    { "out", "OUTPUT", SettingRow::number, -24.0f, 24.0f, 0.0f, {}, "dB", SettingRow::decibel },
    { "bump", "HEAD BUMP", SettingRow::number, 0.0f, 200.0f, 100.0f, {}, "%", SettingRow::linear },
    { "high", "HF LOSS", SettingRow::number, 0.0f, 300.0f, 100.0f, {}, "%", SettingRow::linear },
    { "hum", "HUM", SettingRow::number, -100.0f, -40.0f, -100.0f, {}, "dB", SettingRow::decibel },
    { "xtalk", "CROSSTALK", SettingRow::number, -70.0f, -20.0f, -50.0f, {}, "dB", SettingRow::decibel },
    { "width", "WOBBLE WIDTH", SettingRow::number, 0.0f, 100.0f, 20.0f, {}, "%", SettingRow::linear },
    { "drop", "DROPOUTS", SettingRow::number, 0.0f, 100.0f, 0.0f, {}, "%", SettingRow::linear },
    { "print", "PRINT-THROUGH", SettingRow::number, -70.0f, -30.0f, -70.0f, {}, "dB", SettingRow::decibel },
    { "stoptime", "STOP TIME", SettingRow::number, 0.1f, 2.0f, 0.8f, {}, "s", SettingRow::time },
    { "speed", "Speed", SettingRow::options, 0.0f, 2.0f, 1.0f, { "7.5 ips", "15 ips", "30 ips" } },
    { "machine", "Machine", SettingRow::options, 0.0f, 3.0f, 0.0f, { "Studio", "Master", "Tube", "Cassette" } },
    { "eq", "Standard", SettingRow::options, 0.0f, 1.0f, 0.0f, { "NAB", "IEC" } },
    { "auto", "Auto gain", SettingRow::boolean, 0.0f, 1.0f, 1.0f },
    { "noise", "Noise", SettingRow::boolean, 0.0f, 1.0f, 1.0f },
    { "stop", "Tape stop", SettingRow::boolean, 0.0f, 1.0f, 0.0f },
    { "bypass", "Bypass", SettingRow::boolean, 0.0f, 1.0f, 0.0f },
    { "quality", "Quality", SettingRow::options, 0.0f, 2.0f, 0.0f, { "Live", "High", "Live, High when rendering" } },
};

/** The rows agree with themselves: an option's range is its choices (at least 0..1), a switch's
    0..1, every default within its range. */
constexpr bool settingsTableHolds()
{
    for (const SettingRow& r : settingsTable)
    {
        int n = 0;
        while (n < SettingRow::maxChoices && r.choices[n] != nullptr)
            ++n;
        const bool range = r.kind == SettingRow::number    ? r.min < r.max && n == 0
                           : r.kind == SettingRow::options ? r.min == 0.0f && r.max == (float) (n > 2 ? n - 1 : 1)
                                                           : r.min == 0.0f && r.max == 1.0f && n == 0;
        if (! range || r.def < r.min || r.def > r.max)
            return false;
    }
    return true;
}
static_assert (settingsTableHolds(), "a settings row out of its own range");

} // namespace tape
