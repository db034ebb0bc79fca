#pragma once

namespace zu
{

/*  Something that plays in place of the processor's input (the standalone's file player): asked
    on the audio thread at the start of every block while it is attached. Both calls must be
    lock-free and allocation-free.
*/
class InputFeed
{
public:
    virtual ~InputFeed() = default;

    /** While no block runs, when the processor is prepared and when the feed is attached to a
        prepared processor: the rate its blocks run at. */
    virtual void prepareFeed (double sampleRate) = 0;

    /** Audio thread: writes n frames into channels [0, numChannels) and returns true while it
        plays; returns false, touching nothing, when the input should pass as it is. */
    virtual bool replaceInput (float* const* channels, int numChannels, int n) noexcept = 0;
};

} // namespace zu
