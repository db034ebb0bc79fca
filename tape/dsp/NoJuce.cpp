// Compiled into the plain DSP library (zu_tape_dsp) only, and there it fails the build as soon as
// JUCE is in reach: an include path to JUCE's modules or JUCE's definitions, directly or through
// a library linked. The library's sources then cannot lean on JUCE without notice.
#if __has_include(<juce_core/juce_core.h>) || __has_include(<juce_audio_basics/juce_audio_basics.h>)
#error "JUCE's headers are in reach of the plain DSP library"
#endif
#if defined(JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED) || defined(JUCE_MODULE_AVAILABLE_juce_core) ||                       \
    defined(JUCE_STANDALONE_APPLICATION) || defined(JUCE_WEB_BROWSER) || defined(JUCE_APP_CONFIG_HEADER)
#error "JUCE's definitions reach the plain DSP library"
#endif
