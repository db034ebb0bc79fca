#pragma once

#include <ZuFx/LiteEngine.h>
#include <ZuFx/ParamSpec.h>

namespace zu
{

/** The Ravu map over a tape settings list: the list's defaults, machine, speed, standard and noise
    pinned, and the five host values (Input, Saturation, Age, Output, Bypass) written in. */
LiteMap makeRavuMap (const std::vector<ParamSpec>& tapeSettings);

/** This product's engine factory: the tape engine behind the Ravu adapter. */
std::unique_ptr<Engine> makeLiteEngine();

} // namespace zu
