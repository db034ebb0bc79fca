// The tape settings list, the configuration record that speed, machine and standard decide, the
// rounding of Options values and the shared formulas. Figures given to n decimals are checked to
// half a unit of their last place.
#include <dsp/TapeSettings.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

namespace
{
using zu::ParamSpec;

// Fills the array in list order, so a value can be found by its tape::k... position. The list must
// not be longer than kNumSettings, or the loop would write past the array; ListEntries asserts
// that the two sizes agree.
std::array<float, tape::kNumSettings> defaults()
{
    std::array<float, tape::kNumSettings> s{};
    const auto list = tape::settingsList();
    for (size_t i = 0; i < list.size(); ++i)
        s[i] = list[i].def;
    return s;
}

// The three choices are passed as raw floats and stored unrounded, so a test can hand in
// fractions, out-of-range values or NaN and leave the rounding to the code under test.
std::array<float, tape::kNumSettings> withConfig (float speed, float machine, float eq)
{
    auto s = defaults();
    s[tape::kSpeed] = speed;
    s[tape::kMachine] = machine;
    s[tape::kEq] = eq;
    return s;
}
} // namespace

TEST (TapeSettings, ListEntries)
{
    struct Row
    {
        const char* id;
        const char* label;
        int kind;
        float min, max, def;
        const char* unit;
        int scale;
    };
    constexpr int N = ParamSpec::Number, O = ParamSpec::Options, B = ParamSpec::Bool;
    constexpr int Lin = ParamSpec::Linear, Db = ParamSpec::Decibel, Tm = ParamSpec::Time, Au = ParamSpec::Auto;
    // Row order is part of the check: row i is compared with list entry i, so a reordered list
    // fails even when its entries are unchanged.
    const Row rows[] = {
        { "input", "INPUT", N, -12, 24, 3, "dB", Db },
        { "bias", "BIAS", N, 0, 200, 100, "%", Lin },
        { "sat", "SATURATION", N, 0, 100, 50, "", Lin },
        { "wow", "WOW", N, 0, 400, 100, "%", Lin },
        { "flutter", "FLUTTER", N, 0, 400, 100, "%", Lin },
        { "hiss", "HISS", N, -40, 30, 0, "dB", Db },
        { "mix", "MIX", N, 0, 100, 100, "%", Lin },
        { "out", "OUTPUT", N, -24, 24, 0, "dB", Db },
        { "bump", "HEAD BUMP", N, 0, 200, 100, "%", Lin },
        { "high", "HF LOSS", N, 0, 300, 100, "%", Lin },
        { "hum", "HUM", N, -100, -40, -100, "dB", Db },
        { "xtalk", "CROSSTALK", N, -70, -20, -50, "dB", Db },
        { "width", "WOBBLE WIDTH", N, 0, 100, 20, "%", Lin },
        { "drop", "DROPOUTS", N, 0, 100, 0, "%", Lin },
        { "print", "PRINT-THROUGH", N, -70, -30, -70, "dB", Db },
        { "stoptime", "STOP TIME", N, 0.1f, 2, 0.8f, "s", Tm },
        { "speed", "Speed", O, 0, 2, 1, "", Au },
        { "machine", "Machine", O, 0, 3, 0, "", Au },
        { "eq", "Standard", O, 0, 1, 0, "", Au },
        { "auto", "Auto gain", B, 0, 1, 1, "", Au },
        { "noise", "Noise", B, 0, 1, 1, "", Au },
        { "stop", "Tape stop", B, 0, 1, 0, "", Au },
        { "bypass", "Bypass", B, 0, 1, 0, "", Au },
        { "quality", "Quality", O, 0, 2, 0, "", Au },
    };

    const auto list = tape::settingsList();
    // ASSERT rather than EXPECT: the loop below indexes rows by list position and would read past
    // the end if the list were longer.
    ASSERT_EQ (list.size(), std::size (rows));
    ASSERT_EQ ((int) list.size(), tape::kNumSettings);

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        const auto& r = rows[i];
        SCOPED_TRACE (r.id);
        EXPECT_EQ (p.id, r.id);
        EXPECT_EQ (p.label, r.label);
        EXPECT_EQ (p.kind, r.kind);
        EXPECT_EQ (p.min, r.min);
        EXPECT_EQ (p.max, r.max);
        EXPECT_EQ (p.def, r.def);
        EXPECT_EQ (p.unit, r.unit);
        EXPECT_EQ (p.scale, r.scale);
    }

    // The order of the choices gives each its number: speed 1 is "15 ips", the default. ConfigRows
    // uses the same numbers.
    EXPECT_EQ (list[tape::kSpeed].choices, juce::StringArray ({ "7.5 ips", "15 ips", "30 ips" }));
    EXPECT_EQ (list[tape::kMachine].choices, juce::StringArray ({ "Studio", "Master", "Tube", "Cassette" }));
    EXPECT_EQ (list[tape::kEq].choices, juce::StringArray ({ "NAB", "IEC" }));
    EXPECT_EQ (list[tape::kQuality].choices, juce::StringArray ({ "Live", "High", "Live, High when rendering" }));
    EXPECT_EQ (list[tape::kBypass].id, "bypass");
    EXPECT_EQ (list[tape::kStoptime].effectiveScale(), ParamSpec::Time);
}

TEST (TapeSettings, ConfigRows)
{
    // machine, speed choice; v; tau NAB / IEC; lf NAB / IEC; lift (1 decimal); fb; fhp (2 decimals); hiss.
    struct Row
    {
        int machine, speed;
        double v, tauNab, tauIec, lfNab, lfIec, lift, fb, fhp, hiss;
    };
    // On machine 3 the speed choice does not give the speed in its label: choice 0 runs at 1.875
    // ips and choice 2 at 7.5.
    const Row rows[] = {
        { 0, 0, 7.5, 50, 70, 1, 0, 8.4, 27.5, 7.15, -80 },   { 0, 1, 15, 50, 35, 1, 0, 5.7, 55, 14.3, -83 },
        { 0, 2, 30, 17.5, 17.5, 0, 0, 3.0, 110, 28.6, -85 }, { 2, 2, 30, 17.5, 17.5, 0, 0, 3.0, 130, 35, -78 },
        { 3, 0, 1.875, 120, 70, 1, 1, 13.8, 45, 31.5, -63 }, { 3, 2, 7.5, 120, 70, 1, 1, 8.4, 180, 34, -68 },
    };

    for (const auto& r : rows)
    {
        for (int eq = 0; eq < 2; ++eq)
        {
            SCOPED_TRACE (juce::String (r.machine) + " " + juce::String (r.speed) + " eq " + juce::String (eq));
            const auto s = withConfig ((float) r.speed, (float) r.machine, (float) eq);
            tape::TapeConfig c;
            tape::fill (c, s.data());

            EXPECT_EQ (c.si, r.speed);
            EXPECT_EQ (c.mi, r.machine);
            EXPECT_EQ (c.eqi, eq);
            EXPECT_DOUBLE_EQ (c.ips, r.v);
            // 25400 micrometres to the inch: 15 ips gives 381000.
            EXPECT_DOUBLE_EQ (c.um, r.v * 25400.0);
            EXPECT_DOUBLE_EQ (c.tau, eq == 1 ? r.tauIec : r.tauNab);
            EXPECT_EQ (c.lf, eq == 1 ? r.lfIec : r.lfNab);
            EXPECT_NEAR (c.lift, r.lift, 0.05);
            EXPECT_NEAR (c.fb, r.fb, 0.05);
            EXPECT_NEAR (c.fhp, r.fhp, 0.005);
            EXPECT_DOUBLE_EQ (c.hiss, r.hiss);
            EXPECT_DOUBLE_EQ (c.mains, eq == 1 ? 50.0 : 60.0);
            // With three speeds and four machines, the factors 3 and 12 give each combination its
            // own number from 0 to 23. Machine 3, speed 2, IEC gives 2 + 9 + 12 = 23.
            EXPECT_EQ (tape::code (s.data()), r.speed + 3 * r.machine + 12 * eq);
            // These limits are exact, whereas the figure check above would still accept 2.95 for a
            // lift of 3.0.
            EXPECT_GE (c.lift, 3.0);
            EXPECT_LE (c.lift, 14.0);
        }
    }
}

TEST (TapeSettings, DefaultConfigFigures)
{
    const auto s = defaults();
    // One value per machine, indexed by machine number; the default machine 0 must pick 0.79.
    const double g0[tape::kNumMachines] = { 0.79, 0.78, 0.76, 0.78 };
    tape::TapeConfig c;
    const auto& r = tape::fill (c, s.data(), g0);

    // fill returns the very record it was given, not a copy.
    EXPECT_EQ (&r, &c);
    EXPECT_DOUBLE_EQ (c.tau, 50.0);
    EXPECT_EQ (c.lf, 1.0);
    // The corner frequency of the time constant: 1 / (2 pi x 50 us) = 3183.1 Hz.
    EXPECT_NEAR (c.fz, 3183.1, 0.05);
    EXPECT_NEAR (c.lift, 5.70, 0.005);
    // Equals fz raised by the lift: 3183.1 x 10^(5.70 / 20), about 3183.1 x 1.9275.
    EXPECT_NEAR (c.fp, 6135.5, 0.05);
    EXPECT_DOUBLE_EQ (c.fb, 55.0);
    EXPECT_NEAR (c.fhp, 14.3, 1e-9);
    EXPECT_DOUBLE_EQ (c.hiss, -83.0);
    EXPECT_NEAR (c.wow, 0.0003, 1e-15);
    EXPECT_NEAR (c.flut, 0.0002, 1e-15);
    EXPECT_DOUBLE_EQ (c.mains, 60.0);
    EXPECT_DOUBLE_EQ (c.print, 0.55);
    EXPECT_DOUBLE_EQ (c.fw, 1.1);
    EXPECT_DOUBLE_EQ (c.ff, 8.5);
    EXPECT_DOUBLE_EQ (c.fsc, 3400.0);
    EXPECT_DOUBLE_EQ (c.href, 0.3);
    EXPECT_DOUBLE_EQ (c.acal, 0.45);
    EXPECT_DOUBLE_EQ (c.g0, 0.79);
    EXPECT_EQ (tape::code (s.data()), 1);
    EXPECT_DOUBLE_EQ (tape::REF, std::pow (10.0, -18.0 / 20.0));
}

TEST (TapeSettings, OptionsRoundHalfToEvenAndClamp)
{
    struct Case
    {
        float speed, machine, eq;
        int si, mi, eqi;
    };
    // Speed and machine clamp to their last choice, so machine 7 becomes 3. The standard does not:
    // 1.5 and 2.0 both round to 2 and give 0, so IEC needs a value that rounds to exactly 1. NaN
    // gives 0 for all three. Machine 2.5 shows the tie going to even, since 3 would also be in
    // range; speed 2.5 would end at 2 either way.
    const Case cases[] = {
        { 1.4f, 0, 0, 1, 0, 0 },  { 1.5f, 0, 0, 2, 0, 0 },
        { 2.5f, 0, 0, 2, 0, 0 },  { 0.5f, 0, 0, 0, 0, 0 },
        { -1.0f, 0, 0, 0, 0, 0 }, { 1, 7.0f, 0, 1, 3, 0 },
        { 1, 2.5f, 0, 1, 2, 0 },  { 1, 0, 0.4f, 1, 0, 0 },
        { 1, 0, 1.4f, 1, 0, 1 },  { 1, 0, 0.5f, 1, 0, 0 },
        { 1, 0, 1.5f, 1, 0, 0 },  { 1, 0, 2.0f, 1, 0, 0 },
        { 1, 0, -1.0f, 1, 0, 0 }, { std::nanf (""), std::nanf (""), std::nanf (""), 0, 0, 0 },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.speed) + " " + juce::String (k.machine) + " " + juce::String (k.eq));
        const auto s = withConfig (k.speed, k.machine, k.eq);
        tape::TapeConfig c;
        tape::fill (c, s.data());
        EXPECT_EQ (c.si, k.si);
        EXPECT_EQ (c.mi, k.mi);
        EXPECT_EQ (c.eqi, k.eqi);
        // code must round and clamp as fill does, or the two would disagree on the configuration:
        // machine 7 at speed 1 gives 1 + 3 x 3 = 10.
        EXPECT_EQ (tape::code (s.data()), k.si + 3 * k.mi + 12 * k.eqi);
    }

    EXPECT_EQ (tape::roundHalfEven (-0.5), 0);
    EXPECT_EQ (tape::roundHalfEven (-1.5), -2);
    EXPECT_EQ (tape::roundHalfEven (3.5), 4);
    // Huge values stop at 2^20, since converting a double beyond int's range is undefined in C++.
    EXPECT_EQ (tape::roundHalfEven (1e30), 1048576);
}

TEST (TapeSettings, QualityRoundsAndClampsLikeTheOtherChoices)
{
    // value, High?
    const std::pair<float, bool> cases[] = {
        { 0, false },   { 0.5f, false }, { 0.6f, true }, { 1, true },
        { 1.5f, true }, { 7, true },     { -1, false },  { std::nanf (""), false },
    };
    for (const auto& [v, high] : cases)
    {
        auto s = defaults();
        s[tape::kQuality] = v;
        EXPECT_EQ (tape::isHigh (s.data()), high) << v;
    }
    EXPECT_FALSE (tape::isHigh (defaults().data())); // Live by default
}

TEST (TapeSettings, ThirtyIpsIgnoresTheStandardForTheTimeConstantOnly)
{
    tape::TapeConfig nab, iec;
    // The settings array is a temporary that ends with this statement, so its pointer must not be
    // used afterwards.
    tape::fill (nab, withConfig (2, 1, 0).data());
    tape::fill (iec, withConfig (2, 1, 1).data());
    EXPECT_EQ (nab.tau, iec.tau);
    EXPECT_EQ (nab.lf, iec.lf);
    EXPECT_EQ (nab.fz, iec.fz);
    // The standard still sets the mains frequency, 60 Hz for NAB and 50 Hz for IEC, and still adds
    // 12 to the code, so the two configurations stay distinct although their time constants match.
    EXPECT_NE (nab.mains, iec.mains);
    EXPECT_EQ (tape::code (withConfig (2, 1, 1).data()) - tape::code (withConfig (2, 1, 0).data()), 12);
}

TEST (TapeSettings, Formulas)
{
    const double acal = 0.45;
    EXPECT_EQ (tape::biasAmp (acal, 0), 0.0);
    // Up to 100 the points fit a square law, 0.5 squared being 1/4. Above 100 the rise is much
    // slower: 200 gives 1.4 times acal, not 4.
    EXPECT_DOUBLE_EQ (tape::biasAmp (acal, 50), acal / 4);
    EXPECT_DOUBLE_EQ (tape::biasAmp (acal, 100), acal);
    EXPECT_DOUBLE_EQ (tape::biasAmp (acal, 200), 1.4 * acal);

    EXPECT_DOUBLE_EQ (tape::biasTilt (0), 2.5);
    EXPECT_EQ (tape::biasTilt (100), 0.0);
    EXPECT_DOUBLE_EQ (tape::biasTilt (200), -6.0);
    // A quarter of the way below 100 gives 0.3125, which fits 2.5 x d^1.5 with d = 0.25. The sign
    // changes at 100, with a steeper end above it.
    EXPECT_DOUBLE_EQ (tape::biasTilt (75), 2.5 * 0.25 * 0.5);

    EXPECT_DOUBLE_EQ (tape::satShift (50), 0.0);
    // 0.16 dB per point away from 50: ten points up give 1.6, fifty down give -8.
    EXPECT_DOUBLE_EQ (tape::satShift (60), 1.6);
    EXPECT_DOUBLE_EQ (tape::satShift (0), -8.0);

    EXPECT_EQ (tape::dropRate (0), 0.0);
    EXPECT_EQ (tape::dropRate (-3), 0.0);
    // The rate jumps from 0 to just above 0.15 as soon as the setting leaves zero; 0.15 + 3.85 x
    // (1 / 100)^2 = 0.150385 fits, as does 4 at 100. Zero and negative settings give no dropouts.
    EXPECT_GT (tape::dropRate (1), 0.15);
    EXPECT_NEAR (tape::dropRate (1), 0.150385, 5e-7);
    EXPECT_DOUBLE_EQ (tape::dropRate (100), 4.0);
    EXPECT_DOUBLE_EQ (tape::dropDepth (100), 16.0);
    EXPECT_DOUBLE_EQ (tape::dropDepth (0), 2.0);

    auto s = defaults();
    tape::TapeConfig c;
    tape::fill (c, s.data());
    // The record's wow scaled by the percentage: 0.0003 x 2.5 = 0.00075.
    EXPECT_NEAR (tape::wowPk (c, 250), 0.00075, 1e-15);
    EXPECT_NEAR (tape::flutPk (c, 0), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ (tape::hissDb (c, s.data()), -83.0);
    s[tape::kHiss] = 6.0f;
    s[tape::kSat] = 60.0f;
    // c is not refilled after the two changes: hissDb takes HISS and SATURATION from the settings
    // and the machine's level from the record. The saturation shift is subtracted, giving -78.6
    // dB.
    EXPECT_DOUBLE_EQ (tape::hissDb (c, s.data()), -83.0 + 6.0 - 1.6);
}
