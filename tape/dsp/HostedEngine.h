#pragma once

#include "TapeEngine.h"

#include <ZuFx/Processor.h>

namespace tape
{

/*  The tape engine as the shell, the tests and the renderer take it: tape::Engine (the plain DSP
    library) as a zu::Engine, its live data written into the page's report.

    Threads: as zu::Engine tags them; report on the message thread, reading only the published
    snapshot.
*/
class HostedEngine : public zu::fx::Hosted<Engine>
{
public:
    /** Adds the tape's eleven live values, when a fresh snapshot exists. */
    void report (juce::DynamicObject& x) override;
};

} // namespace tape
