// dozu-render: runs a sound file (or the built-in drum loop) through the tape engine, frame
// included, and writes a 32-bit float WAV. See renderUsage() for the command line and
// dozu-render.1 for the manual page.

#include "Render.h"
#include "RenderOptions.h"

#include "dsp/HostedEngine.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    tape::RenderOptions options;
    juce::String error;
    if (! tape::parseRenderOptions (args, options, error))
    {
        std::fprintf (stderr, "dozu-render: %s\n", error.toRawUTF8());
        return 1;
    }
    if (options.help)
    {
        std::printf ("%s", tape::renderUsage().toRawUTF8());
        return 0;
    }
    if (options.version)
    {
        std::printf ("dozu-render %s\n", ZU_VERSION);
        return 0;
    }
    if (options.printLatency)
    {
        tape::Engine engine;
        engine.prepare (options.rate, options.block, 2);
        std::printf ("%d\n", engine.latencyForSettings (options.settings.data()));
        return 0;
    }
    if (options.output.endsWith ("/"))
        return tape::runBatch (options);
    return tape::runRender (options);
}
