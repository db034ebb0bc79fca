#include "ParameterText.h"

#include <cctype>
#include <cmath>

namespace zu
{

juce::String valueToText (float value, int /*maximumLength*/)
{
    const auto a = std::abs (value);

    if (a >= 100.0f)
        return juce::String ((long long) std::nearbyint ((double) value)); // ties to even

    // The decimals follow the unrounded magnitude, so 9.996 prints as "10.00" and 99.96 as
    // "100.0".
    return juce::String ((double) value, a >= 10.0f ? 1 : 2);
}

// Unreadable text counts as 0 and is then clamped like any number. With the unit "s", "250 ms"
// gives 0.25; "1.5k" gives 1500 if the range allows it.
float textToValue (const ParamSpec& p, const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    const auto utf8 = t.toStdString();

    // The number at the start: optional sign, digits, decimal point, exponent.
    double v = 0.0;
    {
        size_t i = 0;
        const auto digitsFrom = [&utf8] (size_t k)
        {
            while (k < utf8.size() && std::isdigit ((unsigned char) utf8[k]))
                ++k;
            return k;
        };

        if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
            ++i;

        auto end = digitsFrom (i);
        // Digits on either side of the point are enough, so "5." and ".5" are numbers while "-"
        // and "." are not.
        bool anyDigit = end > i;

        if (end < utf8.size() && utf8[end] == '.')
        {
            const auto frac = digitsFrom (end + 1);
            anyDigit = anyDigit || frac > end + 1;
            end = frac;
        }

        if (anyDigit && end < utf8.size() && (utf8[end] == 'e' || utf8[end] == 'E'))
        {
            auto e = end + 1;
            if (e < utf8.size() && (utf8[e] == '+' || utf8[e] == '-'))
                ++e;
            const auto expEnd = digitsFrom (e);
            // An exponent counts only when digits follow it; "5e" is read as 5.
            if (expEnd > e)
                end = expEnd;
        }

        if (anyDigit)
        {
            // Only the scanned part reaches strtod, which keeps out forms such as "inf", "nan" and
            // hexadecimal: "0x10" reads as 0.
            v = std::strtod (utf8.substr (0, end).c_str(), nullptr);
            if (! std::isfinite (v))
                v = 0.0;
        }
    }

    // Strips the number's characters to reach the unit. For "1e3" this leaves "e3", which matches
    // no unit below and so does not scale the value.
    const auto suffix = t.trimCharactersAtStart ("+-0123456789., ").trim();
    const auto u = p.unit.trim().toLowerCase();

    if (suffix.startsWith ("k"))
        v *= 1000.0;
    else if (u == "ms" && (suffix == "s" || suffix.startsWith ("sec")))
        v *= 1000.0;
    else if (u == "s" && suffix.startsWith ("ms"))
        v /= 1000.0;

    return juce::jlimit (p.min, p.max, (float) v);
}

namespace
{
    bool isGeometric (const ParamSpec& p, ParamSpec::Scale s)
    {
        // A geometric curve needs a minimum above 0, since it divides by it; a Time range starting
        // at 0 takes the square curve instead.
        return s == ParamSpec::Log || (s == ParamSpec::Time && p.min > 0.0f);
    }
} // namespace

float curveFrom01 (const ParamSpec& p, float n)
{
    n = juce::jlimit (0.0f, 1.0f, n);
    const auto s = p.effectiveScale();
    const double lo = p.min, hi = p.max;

    // Equal steps of n multiply by equal factors: from 20 to 20000, n = 0.5 gives 20 * sqrt(1000),
    // about 632.5.
    if (isGeometric (p, s))
        return juce::jlimit (p.min, p.max, (float) (lo * std::pow (hi / lo, (double) n)));

    // From 0 to 4, n = 0.5 gives 4 * 0.25 = 1, so half the travel covers the lowest quarter of the
    // range.
    if (s == ParamSpec::Time)
        return juce::jlimit (p.min, p.max, (float) (lo + (hi - lo) * (double) n * (double) n));

    return (float) (lo + (hi - lo) * (double) n);
}

float curveTo01 (const ParamSpec& p, float v)
{
    // An empty range would make the divisions below divide by zero.
    if (p.max <= p.min)
        return 0.0f;

    v = juce::jlimit (p.min, p.max, v);
    const auto s = p.effectiveScale();
    const double lo = p.min, hi = p.max;
    double n;

    if (isGeometric (p, s))
        n = std::log ((double) v / lo) / std::log (hi / lo);
    else if (s == ParamSpec::Time)
        n = std::sqrt (((double) v - lo) / (hi - lo));
    else
        n = ((double) v - lo) / (hi - lo);

    return juce::jlimit (0.0f, 1.0f, (float) n);
}

// Limits to the range only; there is no step grid.
float curveSnap (const ParamSpec& p, float v) { return juce::jlimit (p.min, p.max, v); }

juce::NormalisableRange<float> rangeFor (const ParamSpec& p)
{
    const auto s = p.effectiveScale();

    if (s == ParamSpec::Log || s == ParamSpec::Time)
    {
        // The entry is captured by value because the functions live on in the parameter, beyond
        // the reference passed here.
        return { p.min, p.max, [p] (float, float, float n) { return curveFrom01 (p, n); },
                 [p] (float, float, float v) { return curveTo01 (p, v); },
                 [p] (float, float, float v) { return curveSnap (p, v); } };
    }

    return { p.min, p.max, 0.0f, 1.0f };
}

namespace
{
    // JUCE's switch keeps the raw value a host sends (0.567) and hands it back, to the host and to
    // a state restore that does not move it; this one reports only its two steps.
    class SwitchParameter final : public juce::AudioParameterBool
    {
    public:
        using juce::AudioParameterBool::AudioParameterBool;
        float getValue() const override { return get() ? 1.0f : 0.0f; }
    };
} // namespace

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& p)
{
    const juce::ParameterID pid{ p.id, 1 };

    if (p.kind == ParamSpec::Options)
        return std::make_unique<juce::AudioParameterChoice> (pid, p.label, p.choices, (int) p.def);

    if (p.kind == ParamSpec::Bool)
        return std::make_unique<SwitchParameter> (pid, p.label, p.def > 0.5f);

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (p.unit)
                          .withStringFromValueFunction ([] (float v, int len) { return valueToText (v, len); })
                          .withValueFromStringFunction ([p] (const juce::String& t) { return textToValue (p, t); });

    return std::make_unique<juce::AudioParameterFloat> (pid, p.label, rangeFor (p), p.def, attributes);
}

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout (const std::vector<ParamSpec>& params)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : params)
        layout.add (makeParameter (p));

    return layout;
}

} // namespace zu
