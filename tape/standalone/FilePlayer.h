#pragma once

#include <ZuShell/InputFeed.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace tape
{

struct ReadWatch;

/*  The standalone's file player: a sound file (any the renderer reads, through its guarded
    readers) played in place of the live input. A thread of its own opens the file, reads it,
    brings it to the device's rate and keeps a ring of about a second filled ahead; the audio
    thread only copies out of the ring (no lock, no allocation, no system call).
    Seeking, stopping and a change of the device's rate empty the ring: the audio thread drops
    what it holds at its next block, the reader then fills it from the new place.
    Message thread: open, play, stop, setLoop, seek and the queries; the audio thread: the feed.
*/
class FilePlayer : public zu::InputFeed, private juce::Thread
{
public:
    FilePlayer();
    ~FilePlayer() override;

    /** Starts opening `file` on the reader's thread (a long MP3 or FLAC is decoded whole first
        to check it); stops what played. isReady() or error() tell how it went. */
    void open (const juce::File& file);
    bool isOpening() const { return opening.load(); }
    bool isReady() const { return ready.load(); }
    /** Why the file last asked for could not be opened, or empty. */
    juce::String error() const;
    juce::File file() const;

    void play();
    void stop();
    bool isPlaying() const { return playing.load(); }
    void setLoop (bool on) { looping.store (on); }
    bool isLooping() const { return looping.load(); }
    /** Moves to `seconds` into the file (held inside it), playing or not. */
    void seek (double seconds);
    /** Where what is heard now lies in the file. */
    double position() const;
    double length() const { return lengthSeconds.load(); }
    /** Device frames read ahead and not yet played. */
    int framesAhead() const { return fifo.getNumReady(); }

    // InputFeed
    void prepareFeed (double sampleRate) override;
    bool replaceInput (float* const* channels, int numChannels, int n) noexcept override;

    static constexpr int ringFrames = 1 << 16;

private:
    void run() override;
    void openNow (const juce::File& f);
    void fill();
    void restartAt (juce::int64 fileFrame);
    int produce (int wanted);

    // Ring: two channels, one writer (the reader's thread), one reader (the audio thread).
    juce::AbstractFifo fifo{ ringFrames };
    juce::AudioBuffer<float> ring{ 2, ringFrames };

    std::atomic<bool> playing{ false }, looping{ false }, opening{ false }, ready{ false };
    std::atomic<double> deviceRate{ 0.0 }, lengthSeconds{ 0.0 }, fileRate{ 0.0 };
    std::atomic<juce::int64> lengthFrames{ 0 };
    std::atomic<bool> reachedEnd{ false }; // set by the audio thread when a file that does not loop ended
    // A request to empty the ring (counted), and the last one the audio thread carried out.
    std::atomic<int> flushAsked{ 0 }, flushDone{ 0 };
    // Frames the audio thread took since the ring was last emptied; where they began in the file
    // (file frames) and how many file frames one device frame spans.
    std::atomic<juce::int64> taken{ 0 };
    std::atomic<double> segmentStart{ 0.0 }, segmentRatio{ 1.0 };
    // Device frames written since the ring was last emptied up to the file's end (-1: not there yet).
    std::atomic<juce::int64> endAt{ -1 };
    // A seek asked from the message thread (file frames, -1: none).
    std::atomic<juce::int64> seekAsked{ -1 };

    // The reader's thread only.
    std::unique_ptr<ReadWatch> watch; // outlives the reader, whose stream notes short reads in it
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 readAt = 0, written = 0;
    double ratio = 1.0, preparedFor = 0.0;
    int seenFlush = 0;
    bool atEnd = false, inputEnded = false;
    juce::AudioBuffer<float> staged, resampled;
    int stagedFrames = 0;
    juce::LagrangeInterpolator interpolators[2];

    juce::CriticalSection requestLock; // the message thread's file request and what it tells back
    juce::File wanted, current;
    bool openAsked = false;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlayer)
};

} // namespace tape
