#pragma once

#include "TapeConfig.h"

#include <ZuFx/ParamSpec.h>

#include <vector>

namespace tape
{

/*  The tape engine's settings list: every setting's id, name, range, default and unit, in the
    positions TapeConfig.h names, as the shell's parameters take them. The rows themselves are
    plain constants (TapeSettingsTable.h). settingsList() allocates; call it off the audio thread.
*/

/** The 24 settings, in position order, freshly built on each call. */
std::vector<zu::ParamSpec> settingsList();

} // namespace tape
