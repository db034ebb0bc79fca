/*
 * Checks the translation between a parameter's value, its text and its 0 to 1 position, and the
 * parameter table the plug-in gives its host. The text and curve tests build throwaway specs whose
 * range and unit decide the result, or take real ones from the plug-in's definition by id. The
 * scale derived from a spec's unit and range picks the curve, and the range handed to JUCE must
 * follow that same curve. The last test pins order, ranges and defaults of the real table, since
 * other values, such as the bypass index, are positions in it.
 */
#include "ZuShell/ParameterText.h"
#include "plugin/DefinePlugin.h"

#include "PageDesign.h"

#include <gtest/gtest.h>

namespace
{
// The default is set to the lower end, so a spec is fully described by its unit and its two
// limits.
zu::ParamSpec numberWithUnit (const char* unit, float lo, float hi)
{
    return zu::ParamSpec::number ("x", "X", lo, hi, lo, unit);
}

// Returns a reference into d.params, so the definition must outlive it; the tests keep theirs in a
// named local. An unknown id throws, which fails the test at once.
const zu::ParamSpec& hostParam (const zu::PluginDefinition& d, const char* id)
{
    for (const auto& p : d.params)
        if (p.id == id)
            return p;

    throw std::runtime_error ("no such parameter");
}
} // namespace

TEST (ValueToText, DecimalsFollowTheMagnitudeBeforeRounding)
{
    struct Case
    {
        float v;
        const char* text;
    };
    // 9.999 is below 10, so it gets two decimals and only then rounds, to "10.00" and not "10.0".
    // 100.5 and 101.5 are exact in binary and show that halves go to the even neighbour: 100 and
    // 102.
    const Case cases[] = {
        { 3.0f, "3.00" },    { 50.0f, "50.0" }, { 400.0f, "400" }, { -24.0f, "-24.0" }, { 9.999f, "10.00" },
        { -100.0f, "-100" }, { 0.0f, "0.00" },  { 100.5f, "100" }, { 101.5f, "102" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zu::valueToText (c.v, 3), juce::String (c.text)) << c.v;
}

TEST (TextToValue, ReadsNumbersUnitsAndMultipliers)
{
    const auto d = zu::definePlugin();
    const auto& input = hostParam (d, "input");
    const auto& out = hostParam (d, "out");
    const auto& age = hostParam (d, "age");
    const auto ms = numberWithUnit ("ms", 0.0f, 5000.0f);
    const auto seconds = numberWithUnit ("s", 0.0f, 10.0f);

    struct Case
    {
        const zu::ParamSpec* p;
        const char* text;
        float expected;
    };
    // The spec's own unit decides what the typed one means: "0.25 s" is 250 for a spec in ms, and
    // "250ms" is 0.25 for one in s. Results are held in the range, so -100 becomes input's lower
    // limit of -12. Text without a number reads as 0, not as the default, which for age is 100.
    const Case cases[] = {
        { &out, "1.5k", 24.0f }, // 1500, clamped
        { &input, "+3 dB", 3.0f },  { &input, "  -6.5db ", -6.5f }, { &age, "lots", 0.0f },
        { &ms, "0.25 s", 250.0f },  { &seconds, "250ms", 0.25f },   { &ms, "2 seconds", 2000.0f },
        { &input, "1e1", 10.0f },   { &input, "0x10", 0.0f }, // no hexadecimal: the number is the leading 0
        { &input, "-100", -12.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (zu::textToValue (*c.p, c.text), c.expected, 1e-6f) << c.text;
}

TEST (Curves, LogAndTimeMapBothWays)
{
    // Halfway on a log scale is the geometric mean of the ends: sqrt (20 * 20000) = 632.46. A
    // value below the range, here 10, maps to 0 and not to a negative position.
    const auto logP = numberWithUnit ("Hz", 20.0f, 20000.0f);
    EXPECT_EQ (logP.effectiveScale(), zu::ParamSpec::Log);
    EXPECT_NEAR (zu::curveFrom01 (logP, 0.5f), 632.46f, 0.01f);
    EXPECT_FLOAT_EQ (zu::curveTo01 (logP, 20000.0f), 1.0f);
    EXPECT_FLOAT_EQ (zu::curveTo01 (logP, 10.0f), 0.0f);

    // A range that starts at 0 has no geometric mean. Halfway gives 0.5, as 2 * 0.5 * 0.5 does,
    // where a linear scale would give 1.
    const auto timeP = numberWithUnit ("s", 0.0f, 2.0f);
    EXPECT_EQ (timeP.effectiveScale(), zu::ParamSpec::Time);
    EXPECT_FLOAT_EQ (zu::curveFrom01 (timeP, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ (zu::curveTo01 (timeP, 0.5f), 0.5f);

    // With a lower end above 0 the time scale is geometric too: sqrt (1 * 1000) = 31.6228.
    const auto geometricTime = numberWithUnit ("ms", 1.0f, 1000.0f);
    EXPECT_NEAR (zu::curveFrom01 (geometricTime, 0.5f), 31.6228f, 1e-3f);

    const auto range = zu::rangeFor (logP);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 632.46f, 0.01f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (30000.0f), 20000.0f);
}

TEST (ParamSpecScale, DerivedFromTheUnitAndDemotedWhereItCannotApply)
{
    using S = zu::ParamSpec;
    // A scale set by hand does not override the kind: a switch stays linear.
    auto boolWithDecibel = S::boolean ("b", "B", false);
    boolWithDecibel.scale = S::Decibel;

    struct Case
    {
        S p;
        S::Scale expected;
    };
    // Spaces around the unit are ignored. A log scale needs a lower end above 0, so Hz from 0
    // falls back to linear, and so does the empty range 5 to 5.
    const Case cases[] = {
        { numberWithUnit (" Hz ", 20.0f, 20000.0f), S::Log },   { numberWithUnit ("kHz", 1.0f, 20.0f), S::Log },
        { numberWithUnit (" Hz ", 0.0f, 20000.0f), S::Linear }, { numberWithUnit ("sec", -1.0f, 1.0f), S::Time },
        { numberWithUnit ("ms", 5.0f, 5.0f), S::Linear },       { numberWithUnit ("dB", -12.0f, 24.0f), S::Decibel },
        { numberWithUnit ("", 0.0f, 1.0f), S::Linear },         { boolWithDecibel, S::Linear },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.p.effectiveScale(), c.expected) << c.p.unit;

    // The upper limit is the last index, 2 for three options, but it never drops to 0 here: a
    // single option still gets 1, which keeps the range from being empty.
    EXPECT_EQ (S::options ("o", "O", { "a" }, 0).max, 1.0f);
    EXPECT_EQ (S::options ("o", "O", { "a", "b", "c" }, 0).max, 2.0f);
}

TEST (HostParameters, FiveInOrderWithTheirRanges)
{
    const auto d = zu::definePlugin();

    struct Row
    {
        const char* id;
        const char* label;
        int kind;
        float min, max, def;
        const char* unit;
    };
    const Row rows[] = {
        { "input", "Input", zu::ParamSpec::Number, -12.0f, 24.0f, 3.0f, "dB" },
        { "sat", "Saturation", zu::ParamSpec::Number, 0.0f, 100.0f, 50.0f, "" },
        { "age", "Age", zu::ParamSpec::Number, 0.0f, 400.0f, 100.0f, "%" },
        { "out", "Output", zu::ParamSpec::Number, -24.0f, 24.0f, 0.0f, "dB" },
        { "bypass", "Bypass", zu::ParamSpec::Bool, 0.0f, 1.0f, 0.0f, "" },
    };

    // Stops the test on a mismatch, because the loop indexes rows by the definition's own count.
    ASSERT_EQ (d.params.size(), std::size (rows));
    for (size_t i = 0; i < d.params.size(); ++i)
    {
        const auto& p = d.params[i];
        EXPECT_EQ (p.id, rows[i].id);
        EXPECT_EQ (p.label, rows[i].label);
        EXPECT_EQ (p.kind, rows[i].kind);
        EXPECT_EQ (p.min, rows[i].min);
        EXPECT_EQ (p.max, rows[i].max);
        EXPECT_EQ (p.def, rows[i].def);
        EXPECT_EQ (p.unit, rows[i].unit);
    }

    EXPECT_EQ (d.params[0].effectiveScale(), zu::ParamSpec::Decibel);
    EXPECT_EQ (d.params[1].effectiveScale(), zu::ParamSpec::Linear);
    EXPECT_EQ (d.params[2].effectiveScale(), zu::ParamSpec::Linear);
    EXPECT_EQ (d.params[3].effectiveScale(), zu::ParamSpec::Decibel);
    // Counted from 0, so this is the last row above; moving a parameter changes it.
    EXPECT_EQ (d.bypassIndex(), 4);
    // The editor opens at the chassis's design size, as its page lays the face out.
    EXPECT_EQ (zu::test::declaredDesignSize (d.resources, "zu-lite.js"),
               std::make_pair (d.editorWidth, d.editorHeight));
    EXPECT_TRUE (d.engineHandlesBypass);
    EXPECT_FALSE (d.acceptsMidi());
}
