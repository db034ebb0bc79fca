#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

// The tests run on the main thread, which JUCE's initialiser makes the message thread: VST3
// hosting wants state and editor calls there.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
#if ZU_HOST_EDITOR_CHECKS
    if (argc == 3 && std::strcmp (argv[1], "--hold-editor") == 0)
        return zu::host::holdEditorOpen (juce::File (argv[2]));
#endif
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
