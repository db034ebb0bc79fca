#pragma once

// The engine interface, the processing frame and the Ravu adapter.
#include "ZuFx/ParamSpec.h"
#include "ZuFx/Preset.h"
#include "ZuFx/HostInfo.h"
#include "ZuFx/Engine.h"
