#pragma once

#include "ZuShell/PluginDefinition.h"

namespace zu
{

/** Verdel Dozu Rare, the Ravu edition: its five host parameters, page and engine. Builds a fresh
    record on every call. */
PluginDefinition definePlugin();

} // namespace zu
