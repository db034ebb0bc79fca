/*
 * Reads arbitrary bytes as a saved state, cleans the parameters of what loaded, then writes it out
 * and reads it back to compare the two. Both passes run cleanParameters before valuesOf, because
 * valuesOf traps on a parameter that is missing, doubled or not a number. It therefore serves both
 * as the check and as the source of the values compared.
 */
#include "FuzzTargets.h"

#include "ZuShell/StateBlock.h"

#include <algorithm>
#include <cmath>

namespace fuzz
{

namespace
{
    const juce::Identifier root{ "ZUPLUGIN" };

    std::vector<zu::ParamSpec> productParameters()
    {
        std::vector<zu::ParamSpec> params;
        for (const auto* id : { "input", "sat", "age", "out", "bypass" })
        {
            zu::ParamSpec p;
            p.id = id;
            params.push_back (p);
        }
        return params;
    }

    // Every listed parameter's value, as the parameter tree would read it; traps on one that is not
    // a finite number.
    std::vector<double> valuesOf (const juce::ValueTree& tree, const std::vector<zu::ParamSpec>& params)
    {
        std::vector<double> values;
        for (const auto& p : params)
        {
            const auto child = tree.getChildWithProperty ("id", p.id);
            const auto text = child.getProperty ("value").toString().trim();
            // Tested on the text because the conversion to double below turns words such as "abc"
            // into 0, which would pass as finite.
            if (! child.isValid() || text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
                __builtin_trap();
            const double v = child.getProperty ("value");
            if (! std::isfinite (v))
                __builtin_trap();
            values.push_back (v);
        }
        // and no PARAM under another id, nor a parameter's id twice
        juce::StringArray ids;
        // The lookup above finds only the first child with an id, so a second "sat" shows up only
        // in this walk. A child of another type with an unknown id is let through.
        for (const auto& child : tree)
        {
            const auto id = child.getProperty ("id").toString();
            const bool known =
                std::any_of (params.begin(), params.end(), [&id] (const zu::ParamSpec& p) { return p.id == id; });
            if ((child.hasType ("PARAM") && ! known) || (known && ids.contains (id)))
                __builtin_trap();
            if (known)
                ids.add (id);
        }
        return values;
    }
} // namespace

int savedState (const std::uint8_t* data, std::size_t size)
{
    static const auto params = productParameters();
    // Both cleanings get these same values, so anything taken from them agrees between the passes.
    const std::vector<float> current (params.size(), 0.5f);

    // The cap keeps the cast positive: 3 GiB would not fit an int, 1 << 30 does.
    auto state = zu::readSavedState (data, (int) std::min<std::size_t> (size, 1 << 30), root);
    if (! state)
        return 0;
    if (state->winScale && ! std::isfinite (*state->winScale))
        __builtin_trap();
    zu::cleanParameters (state->tree, params, current);
    const auto values = valuesOf (state->tree, params);

    // What loaded saves into a block that loads again, to the same values and text.
    juce::MemoryBlock block;
    // A missing window scale is written as 0.0; the scale is not among the things compared
    // afterwards.
    zu::writeSavedState (state->tree, state->uiText, state->winScale.value_or (0.0), state->engineText, block);
    auto again = zu::readSavedState (block.getData(), (int) block.getSize(), root);
    if (! again || again->uiText != state->uiText || again->engineText != state->engineText)
        __builtin_trap();
    zu::cleanParameters (again->tree, params, current);
    // Exact comparison works here since valuesOf has already trapped on NaN, which would differ
    // from itself.
    if (valuesOf (again->tree, params) != values)
        __builtin_trap();
    return 0;
}

} // namespace fuzz
