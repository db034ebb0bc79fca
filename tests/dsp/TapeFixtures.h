#pragma once

#include "dsp/TapeSettingsTable.h"

#include <array>
#include <cmath>
#include <utility>

namespace tape::test
{

using Settings = std::array<float, kNumSettings>;

/** The settings' defaults, with any (position, value) pairs changed. */
inline Settings settingsWith (std::initializer_list<std::pair<int, float>> changes = {})
{
    Settings s{};
    for (int i = 0; i < kNumSettings; ++i)
        s[(size_t) i] = settingsTable[i].def;
    for (const auto& [pos, value] : changes)
        s[(size_t) pos] = value;
    return s;
}

/** The configuration those settings make. */
inline TapeConfig configFor (const Settings& s)
{
    TapeConfig cf;
    return fill (cf, s.data());
}

inline double toDb (double lin) { return 20.0 * std::log10 (lin); }

} // namespace tape::test
