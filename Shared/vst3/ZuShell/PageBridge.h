#pragma once

#include "ShellProcessor.h"

namespace zu
{

/*  The editor's end of the page bridge: the handler for the page's `zu` messages ("ready", "set",
    "grab", "ui", "msg", "zoom", "program", "preset",
    "ab", "quiet"; anything else is ignored without a reply) and the builder of the
    `zuState` message. Nothing is pushed before the page has sent "ready"; the UI fields ("ui",
    "sr", "standalone") travel after "ready" and after each loaded state, never as an echo of the
    page's own "ui". Everything runs on the message thread; the figures read from the processor
    are its atomics, the UI text is read under its lock.

    While the editor's page is not showing (a hidden or minimised window) nothing is pushed; the
    page hears `zuView` {"shown": false} then, and {"shown": true} when it shows again, so that
    it rests meanwhile. A page that becomes ready while hidden hears it after its first state.

    A page whose face shows nothing of live data under some level asks for quiet ({"t": "quiet",
    "v": {"peak": P, "ms": M}}): while the engine's report holds no peak above P, the tick's
    state waits, for up to M ms (at most a second), as long as nothing else in it (values,
    program, presets, A/B, transport, UI) changed since the last one sent. The first quiet state
    after a louder one still goes out, so the page sees the level fall; a louder one goes at once.
    Messages travel to the page as ASCII only: text outside ASCII is written as \u escapes, since
    the Linux web view's channel counts lengths in characters and loses its framing otherwise.
*/
class PageBridge
{
public:
    /** What the bridge needs of the editor that shows the page. */
    struct Host
    {
        virtual ~Host() = default;
        /** Hands one `zuState` message, ASCII JSON text, to the page. */
        virtual void sendState (const juce::String& json) = 0;
        /** Hands one `zuView` message, ASCII JSON text, to the page. */
        virtual void sendView (const juce::String& json) = 0;
        /** The largest scale at which the design fits the screen. */
        virtual double fitScale() = 0;
        /** Resizes the editor to the design size times the scale, keeping its position. */
        virtual void zoomTo (double scale) = 0;
        /** The fraction of the page that really shows (0.2..1). */
        virtual double visibleFraction() = 0;
    };

    PageBridge (ShellProcessor& processor, Host& host);

    /** The listener for the page's `zu` event. */
    void handlePageMessage (const juce::var& message);

    /** Builds and sends one `zuState` message, with or without the UI fields; nothing before "ready". */
    void pushState (bool withUi);

    /** The editor's tick's period. */
    static constexpr int tickMs = 33;
    /** The editor's tick: one push, with the UI fields when a state was loaded since the last
        push, unless the page asked for quiet and the state may wait; nothing while the page is
        not showing. */
    void tick();

    /** Whether the page shows on screen; a change is told to a ready page at once. */
    void setShown (bool shown);

    /** Ends every change gesture the page left open (the editor is closing). */
    void endGestures();

    /** The `zuState` object, fields in their order (resets the processor's peak). */
    juce::var buildState (bool withUi);

    bool isPageReady() const { return pageReady; }
    bool isShown() const { return shown; }
    const juce::StringArray& getGrabbedIds() const { return grabbedIds; }

    static constexpr int maxIdLength = 64;

private:
    void setParameter (const juce::String& id, const juce::var& v);
    void grabParameter (const juce::String& id, const juce::var& v);
    void zoom (const juce::var& v);
    void setQuiet (const juce::var& v);
    bool waits (const juce::var& state);
    void send (const juce::var& state);

    ShellProcessor& shell;
    Host& host;
    juce::StringArray grabbedIds;
    void sendView();

    bool pageReady = false;
    bool shown = true;
    int lastUiGeneration = -1;
    std::vector<float> values;
    juce::var presetReply; // for the next push: the desk's answer to the page
    // Quiet, as the page asked: the peak that shows nothing, how many ticks a state may wait,
    // how many the last sent one has waited so far, whether its report was quiet and what of it
    // is not live data.
    double quietPeak = 0.0;
    int quietTicks = 0, waited = 0;
    bool lastQuiet = false;
    juce::String lastSettled;

    JUCE_DECLARE_NON_COPYABLE (PageBridge)
};

/** JSON text of a value with every character outside ASCII written as a \u escape. */
juce::String toAsciiJson (const juce::var& value);

/** The script that hands one event (ASCII JSON text) to the page's listeners for its id. */
juce::String eventScript (const juce::String& eventId, const juce::String& asciiJson);

} // namespace zu
