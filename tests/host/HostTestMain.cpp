#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The tests run on the main thread, which JUCE's initialiser makes the message thread: VST3
// hosting wants state and editor calls there.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
