/*
 * Plays a sound file in place of the live input by passing frames from a reader thread to the
 * audio thread through a lock-free ring. The reader's loop opens what open() asked for, then
 * fill() tops up the ring through produce(), which stages file frames and resamples them. New
 * files, seeks, rate changes and the end of playback go through restartAt(), which asks for a
 * flush; the reader writes nothing more until replaceInput() has emptied the ring and answered
 * with the same number. That handshake keeps `written` and `taken` counting from one common start.
 */
#include "FilePlayer.h"

#include "SoundFileReader.h"

#include <cmath>
#include <cstring>

namespace tape
{

namespace
{
    constexpr int chunkFrames = 2048;               // device frames written to the ring at a time
    constexpr int stagedCapacity = 4 * chunkFrames; // file frames read ahead of the resampler
    constexpr int idleWaitMs = 5;
    constexpr double minRate = 8000.0, maxRate = 384000.0; // as the renderer takes
} // namespace

FilePlayer::FilePlayer() : juce::Thread ("File player")
{
    ring.clear();
    startThread();
}

// Waits for the reader however long a file takes to open: a thread killed inside a decoder could
// leave anything behind.
FilePlayer::~FilePlayer() { stopThread (-1); }

void FilePlayer::open (const juce::File& f)
{
    // `playing` and `ready` go first so that play() is refused until the new file is ready.
    // `opening` is set before the request is visible; set later, it could overwrite the reader's
    // final false and stay true.
    playing.store (false);
    ready.store (false);
    opening.store (true);
    {
        const juce::ScopedLock sl (requestLock);
        wanted = f;
        openAsked = true;
        failure.clear();
    }
    notify();
}

juce::String FilePlayer::error() const
{
    const juce::ScopedLock sl (requestLock);
    return failure;
}

juce::File FilePlayer::file() const
{
    const juce::ScopedLock sl (requestLock);
    return current;
}

void FilePlayer::play()
{
    if (ready.load())
        playing.store (true);
}

void FilePlayer::stop() { playing.store (false); }

void FilePlayer::seek (double seconds)
{
    const auto frames = lengthFrames.load();
    if (! ready.load() || frames <= 0)
        return;
    // Held to the last frame: 12 s into a 10 s file at 44100 Hz gives 440999, not 529200. There is
    // one slot, so a newer seek replaces one not yet carried out.
    seekAsked.store (juce::jlimit<juce::int64> (0, frames - 1, (juce::int64) std::floor (seconds * fileRate.load())));
    notify();
}

double FilePlayer::position() const
{
    const auto frames = lengthFrames.load();
    const auto rate = fileRate.load();
    if (! ready.load() || frames <= 0 || rate <= 0.0)
        return 0.0;
    // Device frames taken, turned into file frames: from frame 44100, 48000 taken at ratio 0.91875
    // lead to frame 88200, which is 2 s at 44100 Hz.
    auto at = segmentStart.load() + (double) taken.load() * segmentRatio.load();
    if (at >= (double) frames) // played on past the end, looping
        at = std::fmod (at, (double) frames);
    return at / rate;
}

void FilePlayer::prepareFeed (double sampleRate)
{
    deviceRate.store (sampleRate);
    notify();
}

bool FilePlayer::replaceInput (float* const* channels, int numChannels, int n) noexcept
{
    // The acquire pairs with the release in restartAt(), so the new segment start, ratio and end
    // are visible along with the request. This comes before the `playing` test so that a stopped
    // player also empties its ring and can be filled ahead.
    const int asked = flushAsked.load (std::memory_order_acquire);
    if (asked != flushDone.load (std::memory_order_relaxed))
    {
        fifo.finishedRead (fifo.getNumReady());
        taken.store (0);
        // Published last: once the reader sees this number, the ring is empty and `taken` is back
        // at 0.
        flushDone.store (asked, std::memory_order_release);
    }
    if (! playing.load())
        return false;

    int got = 0;
    {
        // The read position moves on when `scope` is destroyed, so the copying has to stay inside
        // this block.
        const auto scope = fifo.read (n);
        for (int c = 0; c < numChannels; ++c)
        {
            // The ring holds two channels; any further output channel repeats the second.
            const auto* from = ring.getReadPointer (juce::jmin (c, 1));
            if (scope.blockSize1 > 0)
                std::memcpy (channels[c], from + scope.startIndex1, sizeof (float) * (size_t) scope.blockSize1);
            if (scope.blockSize2 > 0)
                std::memcpy (channels[c] + scope.blockSize1, from + scope.startIndex2,
                             sizeof (float) * (size_t) scope.blockSize2);
        }
        got = scope.blockSize1 + scope.blockSize2;
    }
    // Short of frames (the reader is late, or the file ends): silence, never the live input.
    for (int c = 0; c < numChannels; ++c)
        std::memset (channels[c] + got, 0, sizeof (float) * (size_t) (n - got));

    // A plain load and store is enough, as only the audio thread writes `taken`.
    const auto now = taken.load() + got;
    taken.store (now);
    const auto end = endAt.load();
    // Both counts are device frames since the last flush; `end` is -1 until the reader has reached
    // the file's end. `reachedEnd` then has fill() go back to the start, ready for the next
    // play().
    if (end >= 0 && now >= end)
    {
        playing.store (false);
        reachedEnd.store (true);
    }
    return true;
}

void FilePlayer::run()
{
    while (! threadShouldExit())
    {
        juce::File f;
        bool asked = false;
        {
            const juce::ScopedLock sl (requestLock);
            // Takes the request and clears it under the lock; several open() calls before this
            // point come down to the last file.
            std::swap (asked, openAsked);
            f = wanted;
        }
        if (asked)
            openNow (f);
        if (reader != nullptr)
            fill();
        // notify() ends the wait early, but the audio thread does not call it, so this timeout is
        // how freed room in the ring gets noticed.
        wait (idleWaitMs);
    }
}

void FilePlayer::openNow (const juce::File& f)
{
    reader.reset();
    watch.reset();
    lengthFrames.store (0);
    lengthSeconds.store (0.0);

    juce::String why;
    auto stream = std::make_unique<juce::FileInputStream> (f);
    if (f.isDirectory())
        why = "it is a folder";
    else if (! stream->openedOk())
        why = stream->getStatus().getErrorMessage().toLowerCase();
    else
    {
        auto w = std::make_unique<ReadWatch>();
        auto r = openSoundFile (std::move (stream), why, w.get());
        // Written as a negated range so that a NaN rate is refused too.
        if (r != nullptr && ! (r->sampleRate >= minRate && r->sampleRate <= maxRate))
            why = "it has an unusable sample rate";
        else if (r != nullptr && (r->numChannels < 1 || r->lengthInSamples <= 0))
            why = "it holds no sound";
        else if (r != nullptr)
        {
            watch = std::move (w);
            reader = std::move (r);
        }
    }

    {
        const juce::ScopedLock sl (requestLock);
        // `current` changes only on success, so file() goes on naming the earlier file after a
        // failed open.
        if (reader == nullptr)
            failure = "Cannot play " + f.getFileName() + ": " + why + ".";
        else
            current = f;
    }
    if (reader != nullptr)
    {
        staged.setSize (2, stagedCapacity);
        resampled.setSize (2, chunkFrames + 8);
        fileRate.store (reader->sampleRate);
        lengthFrames.store (reader->lengthInSamples);
        lengthSeconds.store ((double) reader->lengthInSamples / reader->sampleRate);
        restartAt (0);
        // Set after the rate, the lengths and the restart, since seek() and position() use those
        // once it is true.
        ready.store (true);
    }
    opening.store (false);
}

void FilePlayer::restartAt (juce::int64 fileFrame)
{
    const auto rate = deviceRate.load();
    preparedFor = rate;
    // File frames per device frame: 44100 over 48000 is 0.91875. With no device rate yet it is 1,
    // and fill() restarts when a rate arrives.
    ratio = rate > 0.0 ? reader->sampleRate / rate : 1.0;
    readAt = fileFrame;
    written = 0;
    stagedFrames = 0;
    atEnd = inputEnded = false;
    // Clears their history, so samples from before the jump do not blend into what follows.
    for (auto& i : interpolators)
        i.reset();
    endAt.store (-1);
    segmentStart.store ((double) fileFrame);
    segmentRatio.store (ratio);
    seenFlush = flushAsked.load() + 1;
    // Raised last, with release order, after everything the audio thread reads for the new
    // segment.
    flushAsked.store (seenFlush, std::memory_order_release);
}

void FilePlayer::fill()
{
    // One restart at most per pass. The end is handled before a seek, so a seek asked at the same
    // moment is carried out on the next pass and holds.
    if (reachedEnd.exchange (false))
    {
        restartAt (0);
        return;
    }
    if (const auto to = seekAsked.exchange (-1); to >= 0)
    {
        restartAt (to);
        return;
    }
    const auto rate = deviceRate.load();
    if (rate <= 0.0)
        return;
    if (rate != preparedFor)
    {
        // Keeps the place heard now across the rate change. The remainder brings a position
        // rounded up to the file's length back to 0.
        restartAt ((juce::int64) std::llround (position() * reader->sampleRate) % lengthFrames.load());
        return;
    }
    if (flushDone.load (std::memory_order_acquire) != seenFlush)
        return; // the audio thread has not yet dropped what the ring held

    // Waits for room for a whole chunk, so what produce() makes fits without being cut.
    while (! atEnd && ! threadShouldExit() && fifo.getFreeSpace() >= chunkFrames)
    {
        const int n = produce (chunkFrames);
        if (n < 0)
            return;
        if (n == 0)
        {
            atEnd = true;
            endAt.store (written);
            return;
        }
        const auto scope = fifo.write (n);
        for (int c = 0; c < 2; ++c)
        {
            ring.copyFrom (c, scope.startIndex1, resampled, c, 0, scope.blockSize1);
            if (scope.blockSize2 > 0)
                ring.copyFrom (c, scope.startIndex2, resampled, c, scope.blockSize1, scope.blockSize2);
        }
        written += n;
    }
}

// Up to `wanted` device frames into `resampled`; 0 at the end of a file that does not loop, -1
// when the file could no longer be read (the player then stops and says why).
int FilePlayer::produce (int wanted)
{
    const auto length = reader->lengthInSamples;
    while (stagedFrames < stagedCapacity && ! inputEnded)
    {
        if (readAt >= length)
        {
            // Looping wraps while staging, so the file's last and first frames lie side by side
            // and the interpolators run across the join without a reset.
            if (looping.load())
                readAt = 0;
            else
            {
                inputEnded = true;
                break;
            }
        }
        const int take = (int) std::min<juce::int64> (stagedCapacity - stagedFrames, length - readAt);
        if (! reader->read (&staged, stagedFrames, take, readAt, true, true) || watch->cameShort)
        {
            playing.store (false);
            // With no reader left, run() stops calling fill() until another file is opened.
            reader.reset();
            ready.store (false);
            const juce::ScopedLock sl (requestLock);
            failure = "Cannot play " + current.getFileName() + ": it came up short (was it changed or cut?).";
            return -1;
        }
        readAt += take;
        stagedFrames += take;
    }

    int made = 0, used = 0;
    if (ratio == 1.0)
    {
        made = used = juce::jmin (wanted, stagedFrames);
        for (int c = 0; c < 2; ++c)
            resampled.copyFrom (c, 0, staged, c, 0, made);
    }
    else
    {
        // Only as many as the staged frames surely cover; the interpolator keeps its own history.
        made = juce::jlimit (0, wanted, (int) std::floor ((stagedFrames - 4) / ratio));
        // At ratio 2 with 5 frames left, floor (1 / 2) is 0: too little for another device frame,
        // so the remainder is dropped and the file ends.
        if (inputEnded && made == 0)
            return 0;
        for (int c = 0; c < 2; ++c)
            used = interpolators[c].process (ratio, staged.getReadPointer (c), resampled.getWritePointer (c), made,
                                             stagedFrames, 0);
    }
    used = juce::jmin (used, stagedFrames);
    // Moves the unused frames to the front for the next call; memmove because the two ranges may
    // overlap.
    for (int c = 0; c < 2; ++c)
        std::memmove (staged.getWritePointer (c), staged.getReadPointer (c) + used,
                      sizeof (float) * (size_t) (stagedFrames - used));
    stagedFrames -= used;
    return made;
}

} // namespace tape
