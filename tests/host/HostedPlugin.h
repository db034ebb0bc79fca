#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zu::host
{

/*  The built VST3 bundle loaded through JUCE's own VST3 hosting classes, as a host loads it.
    Everything here runs on the calling thread, which must be the test program's message thread;
    processing is driven block by block from that thread too (no audio device).
*/
/** The bundle under test (the staged install when the tests run under CTest). */
juce::File bundleUnderTest();

struct HostedPlugin
{
    /** Scans the bundle (the one under test by default) and keeps its one description; fails the
        calling test when it cannot. */
    static juce::PluginDescription describe (const juce::File& bundle = bundleUnderTest());
    /** A fresh instance of the bundle's effect, or null (the error is in errorText). */
    static std::unique_ptr<juce::AudioPluginInstance> create (double rate, int blockSize, juce::String& errorText,
                                                              const juce::File& bundle = bundleUnderTest());

    /** The host parameter whose VST3 ID is id, or null. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, juce::uint32 id);
    /** Runs input through the instance in blocks of blockSize (stereo, in place on a copy). */
    static juce::AudioBuffer<float> process (juce::AudioPluginInstance&, const juce::AudioBuffer<float>& input,
                                             int blockSize);
    /** The plug-in's own saved state (its component state), as the XML it wraps, or null. */
    static std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance&);
};

/** The host at work with the editor open, until killed: opens a JACK client (where built with JACK),
    an instance and its editor, waits for the page, then writes readyFile. For the checks of what a
    killed host leaves behind. An exit code other than 0 says what failed. */
int holdEditorOpen (const juce::File& readyFile);

} // namespace zu::host
