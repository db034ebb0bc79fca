#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// HOME pointed at a fresh folder for one test, put back after: where the user presets go.
struct TempHome
{
    juce::TemporaryFile dir;
    juce::String old;
    bool had;

    TempHome()
        : old (juce::String::fromUTF8 (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")),
          had (std::getenv ("HOME") != nullptr)
    {
        dir.getFile().createDirectory();
        ::setenv ("HOME", dir.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~TempHome()
    {
        if (had)
            ::setenv ("HOME", old.toRawUTF8(), 1);
        dir.getFile().deleteRecursively();
    }
    juce::File presets() const { return dir.getFile().getChildFile (".vst3/presets/Zu Sonvel/Verdel Tape"); }
};
