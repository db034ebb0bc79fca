#pragma once

#include <juce_core/juce_core.h>

namespace zu
{

/*  The standalone program's audio on its first start: JUCE opens the first device type that has
    devices, ALSA before JACK. A Linux musician who runs a JACK server (or PipeWire's JACK layer)
    routes audio through it, so on a first start (no audio set-up saved yet) with a JACK server
    running, the program takes JACK instead. A choice made later in the Audio/MIDI settings is
    saved and kept. Does nothing outside the standalone. Message thread.
*/
void preferJackOnFirstStart();

/*  The standalone program ends on SIGTERM (kill, logout, systemd), SIGHUP (its terminal closed) and
    SIGINT as on its window's close button: the state and settings are saved, the audio device and
    the web view closed, and it quits. Installed once, from the message thread, in the standalone
    only (a host's signals are its own); does nothing off Linux.
*/
void closeOnTerminationSignals();

/*  A settings file the standalone could not read (damaged, cut short, empty) starts the program
    with defaults, and the first save would overwrite it. Before anything is saved, it is moved
    aside as NAME.settings.bad (or the next free name of that kind) for the user to look at or
    mend. Returns the file it was kept as, the first time it is asked in a run; else File().
    Message thread, standalone only.
*/
juce::File keepDamagedSettings();

} // namespace zu
