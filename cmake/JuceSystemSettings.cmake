# Debian's JUCE tree has no bundled codecs or compression code, and nothing here fetches from the
# network; every JUCE build of the project (also the test host's own and the fuzz build) uses these
# settings.
set(ZU_JUCE_SYSTEM_SETTINGS
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0)
