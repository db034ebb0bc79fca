/*
 * Builds the shell's parameter list by walking the constant settings table once and turning each
 * row into a zu::ParamSpec, so the list keeps the table's order.
 */
#include "TapeSettings.h"
#include "TapeSettingsTable.h"

namespace tape
{

static_assert ((int) SettingRow::number == (int) zu::ParamSpec::Number &&
                   (int) SettingRow::options == (int) zu::ParamSpec::Options &&
                   (int) SettingRow::boolean == (int) zu::ParamSpec::Bool,
               "the table's kinds are the parameter list's");
// specOf copies a row's scale across as a plain number, so reordering either enum alone would give
// settings the wrong scale.
static_assert ((int) SettingRow::automatic == (int) zu::ParamSpec::Auto &&
                   (int) SettingRow::linear == (int) zu::ParamSpec::Linear &&
                   (int) SettingRow::log == (int) zu::ParamSpec::Log &&
                   (int) SettingRow::time == (int) zu::ParamSpec::Time &&
                   (int) SettingRow::decibel == (int) zu::ParamSpec::Decibel,
               "the table's scales are the parameter list's");

namespace
{
    zu::ParamSpec specOf (const SettingRow& r)
    {
        if (r.kind == SettingRow::options)
        {
            juce::StringArray choices;
            // Unused slots are null and skipped: the row "eq" yields two choices, NAB and IEC,
            // from its four slots.
            for (const char* c : r.choices)
                if (c != nullptr)
                    choices.add (c);
            return zu::ParamSpec::options (r.id, r.label, choices, (int) r.def);
        }
        if (r.kind == SettingRow::boolean)
            return zu::ParamSpec::boolean (r.id, r.label, r.def != 0.0f);

        auto p = zu::ParamSpec::number (r.id, r.label, r.min, r.max, r.def, r.unit);
        // Only number rows carry their scale over; the other two kinds have returned by here.
        p.scale = r.scale;
        return p;
    }
} // namespace

std::vector<zu::ParamSpec> settingsList()
{
    std::vector<zu::ParamSpec> list;
    list.reserve ((size_t) kNumSettings);
    for (const SettingRow& r : settingsTable)
        list.push_back (specOf (r));
    return list;
}

} // namespace tape
