// End to end in the real web view: a real processor and its real editor on a virtual display.
// The program waits for the page's "ready", records the zuState stream inside the page, sends
// messages from the page as the page's own script would, and closes the editor. It prints what
// it measured and exits with 0 only when every step passed.
//
//   zu_editor_check                    the bridge, the state stream, hiding and showing, sizes,
//                                      closing and reopening
//   zu_editor_check --broken-webview   the web view's process fails to start: the editor must
//                                      show its message and push nothing
#include "WindowMapping.h"
#include "plugin/DefinePlugin.h"
#include "ZuShell/ShellEditor.h"
#include "ZuShell/ShellProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdlib>
#include <iostream>

namespace
{
// Shared by the parent, which sets it in initialise, and by the child process, which looks for it
// in main.
constexpr const char* brokenWebViewVariable = "ZU_EDITOR_CHECK_BROKEN_WEBVIEW";
constexpr double sampleRate = 48000.0;
// 480 frames at 48000 Hz last 10 ms, the same as pollMs, so one block per timer tick feeds the
// processor at about real-time speed.
constexpr int blockSize = 480;
constexpr double collectSeconds = 3.0;
constexpr double stillSeconds = 1.0; // how long a hidden page is watched for anything moving
// "About thirty a second" (a 33 ms timer), within 10 %.
constexpr double minRate = 27.0, maxRate = 33.0;

// Text outside ASCII, plus the characters that need escaping inside scripts and JSON.
const juce::String uiSample = juce::String::fromUTF8 ("\xc3\xa9 \xc2\xb5 \xe2\x86\x92 \xc2\xb7 ' \\ \" end");

// Page-side helpers, ASCII only: a recorder of every zuState and a sender that writes text
// outside ASCII as \u escapes (what the page's own bridge script has to do).
const char* const recorderScript = R"JS(
(function () {
  var ascii = function (s) {
    return s.replace(/[\u007f-\uffff]/g, function (c) {
      return '\\u' + ('000' + c.charCodeAt(0).toString(16)).slice(-4);
    });
  };
  var t = window.__zuCheck = { n: 0, first: 0, last: 0, keys: '', uiKeys: '', pkeys: '', p: null,
                               ui: null, uiCount: 0, sr: 0, maxPeak: 0, bad: 0, views: [], asked: 0 };
  document.fonts.ready.then(function () { t.fontsReadyMs = Math.round(performance.now()); });
  window.__JUCE__.backend.addEventListener('zuState', function (d) {
    var now = performance.now();
    if (t.n === 0) t.first = now;
    t.last = now;
    t.n++;
    var k = Object.keys(d).join(',');
    if ('ui' in d) { t.uiKeys = k; t.ui = d.ui; t.uiCount++; t.sr = d.sr; } else { t.keys = k; }
    if (typeof d.p !== 'object') t.bad++;
    t.pkeys = Object.keys(d.p).join(',');
    t.p = d.p;
    t.maxPeak = Math.max(t.maxPeak, d.peak);
  });
  window.__JUCE__.backend.addEventListener('zuView', function (d) { t.views.push(d.shown); });
  // A digest of the scene's pixels: it stays the same exactly while nothing is drawn.
  t.scene = function () {
    var c = document.getElementById('scene'), h = 0;
    var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (var i = 0; i < d.length; i += 3) h = (h * 31 + d[i]) | 0;
    return h;
  };
  t.report = function () {
    t.asked++;
    t.sceneDigest = t.scene();
    t.fonts = Array.from(document.fonts).map(function (f) {
      return f.family + ' ' + f.weight + ' ' + f.status;
    }).join(', ');
    return ascii(JSON.stringify(t));
  };
  t.send = function (m) {
    window.__JUCE__.postMessage(ascii(JSON.stringify({ eventId: 'zu', payload: m })));
    return 1;
  };
  return 1;
})()
)JS";

// Counts change gestures, to see that closing ends an open one.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Totals over the whole run, never reset, so a check on them has to hold across both editors
    // that the normal run opens.
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
};

// Runs a list of steps on the message thread. begin calls a step's start once, then timerCallback
// polls its done until that returns true or the timeout passes. Nothing here blocks, because the
// web view, its script callbacks and the editor's own timers all need the same message loop to
// keep turning.
class EditorCheck : private juce::Timer
{
public:
    explicit EditorCheck (bool brokenWebView)
    {
        // prepareToPlay does not store the rate in the base class, so it is set here first.
        // pageHasUi later compares the rate the page receives with this one.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        audio.setSize (2, blockSize);
        // The same parameter that sendGrab holds. The listener is added before any editor exists,
        // so no gesture on it goes uncounted.
        processor.getParameterTree().getParameter ("age")->addListener (&gestures);

        // The steps depend on their order: later ones use the size, the record and the counts that
        // earlier ones left behind, so moving or inserting a step can change what another one
        // measures.
        if (brokenWebView)
            steps = {
                { "web view reported as not running", &EditorCheck::openEditor, &EditorCheck::showsMessage, 5.0 },
                { "no page, no ready", &EditorCheck::startCounting, &EditorCheck::neverReady, 30.0 },
                { "and it closes", &EditorCheck::closeEditor, &EditorCheck::always, 1.0 },
            };
        else
            steps = {
                { "editor opens at 100 % and records its scale", &EditorCheck::openEditor,
                  &EditorCheck::openedAtDesignSize, 1.0 },
                { "page says ready", nullptr, &EditorCheck::pageReady, 60.0 },
                { "recorder installed", &EditorCheck::installRecorder, &EditorCheck::recorderInstalled, 10.0 },
                { "zuState stream", &EditorCheck::startCollecting, &EditorCheck::collected, collectSeconds + 1.0 },
                { "stream rate and field order", &EditorCheck::askRecord, &EditorCheck::streamChecked, 5.0 },
                { "set from the page reaches the processor", &EditorCheck::sendSet, &EditorCheck::processorHasSet,
                  5.0 },
                { "the page sees the new value", nullptr, &EditorCheck::pageHasSet, 5.0 },
                { "UI text outside ASCII reaches the processor", &EditorCheck::sendUi, &EditorCheck::processorHasUi,
                  5.0 },
                { "and comes back to the page after a loaded state", &EditorCheck::loadState, &EditorCheck::pageHasUi,
                  5.0 },
                { "the channel still carries messages", nullptr, &EditorCheck::channelAlive, 5.0 },
                { "hiding the editor tells the page", &EditorCheck::hideEditor, &EditorCheck::pageHidden, 5.0 },
                { "nothing moves while hidden", &EditorCheck::startWatching, &EditorCheck::stayedStill,
                  stillSeconds + 5.0 },
                { "showing it again brings the scene back", &EditorCheck::showEditor, &EditorCheck::sceneBack, 5.0 },
                { "a window the host unmaps counts as hidden", &EditorCheck::unmapWindow, &EditorCheck::pageHidden,
                  5.0 },
                { "and mapped again as shown", &EditorCheck::mapWindow, &EditorCheck::sceneBack, 5.0 },
                { "script results stay paired with their scripts", &EditorCheck::startPairing, &EditorCheck::paired,
                  10.0 },
                { "zoom from the page", &EditorCheck::sendZoom, &EditorCheck::zoomed, 5.0 },
                { "host resize", &EditorCheck::hostResize, &EditorCheck::always, 1.0 },
                { "a knob held while the editor closes", &EditorCheck::sendGrab, &EditorCheck::grabbed, 5.0 },
                { "closing ends the gesture", &EditorCheck::closeEditor, &EditorCheck::always, 1.0 },
                { "a new editor opens at the last scale", &EditorCheck::openEditor, &EditorCheck::openedAtLastScale,
                  1.0 },
                { "its page says ready", nullptr, &EditorCheck::pageReady, 60.0 },
                { "and it closes again", &EditorCheck::closeEditor, &EditorCheck::always, 1.0 },
            };

        startTimer (pollMs);
        // The first step's start, openEditor, runs inside this constructor. Its done is polled
        // from the first timer tick on.
        begin (0);
    }

    ~EditorCheck() override
    {
        // The editor goes first: a gesture it ends while being destroyed still reaches the
        // listener, and its web view callbacks, which hold this object, go before the members they
        // use.
        editor.reset();
        processor.getParameterTree().getParameter ("age")->removeListener (&gestures);
    }

    std::function<void (int)> onFinished;

private:
    // Also sets the pace of the audio, since each tick runs one block. See blockSize before
    // changing it.
    static constexpr int pollMs = 10;

    // One entry of the script: an action and the condition that shows it worked.
    struct Step
    {
        const char* name;
        // May be null when an earlier step already set things going and this one only has to wait.
        void (EditorCheck::*start)();
        // Polled on each tick, so it must return quickly and give false for "not yet". A wrong
        // value is reported through expect while still returning true, so that the run goes on to
        // the next step.
        bool (EditorCheck::*done)();
        double timeoutSeconds;
    };

    // --- the page ---

    void evaluate (const juce::String& script, std::function<void (const juce::var&)> then)
    {
        // Counted before the call and taken back in the callback, so pending is the number of
        // scripts still waiting for an answer. refreshRecord and paired send only when it is 0.
        ++pending;
        editor->getWebView()->evaluateJavascript (script,
                                                  [this, then] (juce::WebBrowserComponent::EvaluationResult r)
                                                  {
                                                      // Lowered before the answer is handled, so that code
                                                      // run by `then` already sees this script as
                                                      // finished.
                                                      --pending;
                                                      if (const auto* v = r.getResult())
                                                          then (*v);
                                                      else if (const auto* e = r.getError())
                                                          fail ("script failed: " + e->message);
                                                  });
    }

    void sendFromPage (const juce::String& messageJson)
    {
        // The JSON text is pasted into the script as an object literal, so it must be valid
        // JavaScript as it stands. The answer is ignored, but the script still counts as pending,
        // which holds back refreshRecord until the message has been handed over.
        evaluate ("window.__zuCheck.send(" + messageJson + ")", [] (const juce::var&) {});
    }

    // Asks the page for its record; the answer lands in `record`.
    void refreshRecord()
    {
        // At most one request is under way, however often the steps poll. The answer arrives in a
        // later callback, so a caller that reads `record` straight after this call sees the
        // previous answer, or an empty value if the record was just cleared.
        if (pending == 0)
            evaluate ("window.__zuCheck.report()",
                      [this] (const juce::var& v) { record = juce::JSON::parse (v.toString()); });
    }

    // --- the steps ---

    void openEditor()
    {
        // Close the old editor before calling this. While one is active, createEditorIfNeeded
        // returns that same object, and reset would then delete the editor it had just been given.
        editor.reset (dynamic_cast<zu::ShellEditor*> (processor.createEditorIfNeeded()));
        editor->setTopLeftPosition (10, 10);
        // Makes the editor a top-level window of its own, with the peer whose native handle
        // setMapped needs.
        editor->addToDesktop (0);
        editor->setVisible (true);
        opened = now();
    }

    bool openedAtDesignSize()
    {
        expect (editor->isWebViewRunning(), "the web view runs");
        // expect only counts a failure, so one wrong value here does not hide the results of the
        // checks below it.
        expectSize (1.0, "opening size");
        expect (processor.winScale.load() == 1.0, "winScale recorded");

        const auto* c = editor->getConstrainer();
        // The limits are 0.4 and 2 times the 900 x 560 design size: 900 * 0.4 = 360 and 560 * 2 =
        // 1120.
        expect (c->getMinimumWidth() == 360 && c->getMinimumHeight() == 224 && c->getMaximumWidth() == 1800 &&
                    c->getMaximumHeight() == 1120,
                "host limits 360 x 224 to 1800 x 1120");
        expect (std::abs (c->getFixedAspectRatio() - 900.0 / 560.0) < 1e-12, "aspect ratio 900 : 560");
        expect (editor->isResizable() && editor->getNumChildComponents() == 1, "host-resizable, no resize corner");
        return true;
    }

    bool pageReady()
    {
        if (! editor->getBridge().isPageReady())
            return false;
        std::cout << "    page ready " << juce::String (now() - opened, 2) << " s after opening" << std::endl;
        return true;
    }

    void installRecorder()
    {
        // Run only after the page is ready, because the script uses the page's bridge object. It
        // ends by returning 1, which is what sets `installed`. The recorder lives in the page, so
        // a reopened editor has none and the steps after reopening must not ask for a record.
        evaluate (recorderScript, [this] (const juce::var& v) { installed = (int) v == 1; });
    }

    bool recorderInstalled() { return installed; }

    void startCollecting() { collectStart = now(); }
    // Only waits: the page does the counting, and has done so since the recorder was installed.
    bool collected() { return now() - collectStart > collectSeconds; }

    void askRecord()
    {
        // Cleared so that streamChecked can tell the answer from nothing. This sends the only
        // request for that step. It does go out, because pending fell back to 0 before `installed`
        // became true.
        record = juce::var();
        refreshRecord();
    }

    bool streamChecked()
    {
        if (! record.isObject())
            return false;

        const int n = record["n"];
        // Both times are taken in the page with performance.now(), in milliseconds, so delays in
        // fetching the record do not affect the rate.
        const double span = (double) record["last"] - (double) record["first"];
        // n messages have n - 1 gaps between them: 91 messages over 3000 ms give 90 / 3 = 30 per
        // second. Fewer than two messages give 0, which fails the range check instead of dividing
        // by zero.
        const double rate = n > 1 ? (n - 1) / (span / 1000.0) : 0.0;
        std::cout << "    fonts: " << record["fonts"].toString() << "; settled " << record["fontsReadyMs"].toString()
                  << " ms after the page began" << std::endl;
        std::cout << "    zuState: " << n << " messages in " << juce::String (span / 1000.0, 3) << " s, "
                  << juce::String (rate, 1) << " per second" << std::endl;

        expect (rate >= minRate && rate <= maxRate, "rate " + juce::String (rate, 2) + " per second");
        // The page joins the keys in the order they arrive, so a reordered field fails here just
        // as a missing one does.
        expect (record["keys"].toString() == "p,x,peak,rms,clip,bpm,playing,ppq,hasPos",
                "fields: " + record["keys"].toString());
        expect (record["pkeys"].toString() == "input,sat,age,out,bypass", "parameters: " + record["pkeys"].toString());
        // pageHasUi relies on this zero when it expects a count of exactly 1 after loading a
        // state.
        expect ((int) record["uiCount"] == 0, "no UI fields without a loaded state");
        // The sine from runAudioBlock is the source of these levels.
        expect ((double) record["maxPeak"] > 0.0, "levels arrive");
        expect ((int) record["bad"] == 0, "every message has its parameters");
        return true;
    }

    void sendSet() { sendFromPage (R"({"t":"set","id":"sat","v":77})"); }
    bool processorHasSet() { return std::abs (valueOf ("sat") - 77.0f) < 1e-3f; }

    bool pageHasSet()
    {
        refreshRecord();
        // Indexing an empty record gives an empty value, which converts to 0. The type test below
        // keeps a missing field from being read as a number.
        const auto sat = record["p"]["sat"];
        return (sat.isInt() || sat.isDouble()) && std::abs ((double) sat - 77.0) < 1e-3;
    }

    void sendUi()
    {
        // Reference counted: the var built from it below takes ownership, so it is not deleted by
        // hand.
        auto* m = new juce::DynamicObject();
        m->setProperty ("t", "ui");
        m->setProperty ("v", uiSample);
        // The script itself must be ASCII too: the library's JSON writer escapes the rest.
        const auto ascii = juce::JSON::FormatOptions{}
                               .withEncoding (juce::JSON::Encoding::ascii)
                               .withSpacing (juce::JSON::Spacing::none);
        sendFromPage (juce::JSON::toString (juce::var (m), ascii));
    }

    bool processorHasUi() { return processor.getUiText() == uiSample; }

    void loadState()
    {
        // Saves and reloads the processor's own state. The UI text stored by the previous step is
        // in it, and the reload is what should send that text to the page.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        record = juce::var();
    }

    bool pageHasUi()
    {
        refreshRecord();
        // An answer to a request made before the reload may still land here. It has a uiCount of
        // 0, so the step keeps waiting.
        if (! record.isObject() || (int) record["uiCount"] < 1)
            return false;

        expect (record["ui"].toString() == uiSample, "round trip: " + record["ui"].toString());
        expect ((int) record["uiCount"] == 1, "UI fields once per loaded state");
        expect (record["uiKeys"].toString() == "p,x,peak,rms,clip,bpm,playing,ppq,hasPos,ui,sr,standalone",
                "fields with UI: " + record["uiKeys"].toString());
        expect ((double) record["sr"] == sampleRate, "sample rate");
        // The starting point for channelAlive, which wants ten more messages after this one. At
        // about 30 a second that takes a third of a second.
        messagesAfterUi = record["n"];
        return true;
    }

    bool channelAlive()
    {
        refreshRecord();
        return (int) record["n"] >= messagesAfterUi + 10;
    }

    // --- hidden and shown ---

    // The last zuView the page heard: "shown", "hidden" or "none".
    juce::String lastView() const
    {
        const auto* views = record["views"].getArray();
        // Covers a record that has not arrived yet as well as a page that has heard no zuView.
        if (views == nullptr || views->isEmpty())
            return "none";
        return (bool) views->getLast() ? "shown" : "hidden";
    }

    void hideEditor()
    {
        // Cleared before the change, so an old record cannot answer for the new state. A late
        // answer from before hiding does not end in "hidden" either, so pageHidden waits past it.
        record = juce::var();
        editor->setVisible (false);
    }

    bool pageHidden()
    {
        refreshRecord();
        if (lastView() != "hidden")
            return false;
        // The baseline for stayedStill and sceneBack. It is replaced at each hiding, so the step
        // that maps the window again compares with the unmapped page and not with the first
        // hiding.
        hiddenRecord = record;
        return true;
    }

    void startWatching()
    {
        watchStart = now();
        record = juce::var();
    }

    // A record asked for after the watch: no state pushed and no frame drawn since hiding.
    bool stayedStill()
    {
        if (now() - watchStart < stillSeconds)
            return false;
        refreshRecord();
        // pageHidden sends one more request in the same call that accepts its record, and that
        // answer may predate the watch. If the accepted record has asked = 12, the leftover one
        // has 13, so only 14 or more was surely requested after stillSeconds had passed.
        if (! record.isObject() || (int) record["asked"] <= (int) hiddenRecord["asked"] + 1)
            return false;
        expect ((int) record["n"] == (int) hiddenRecord["n"],
                "no zuState while hidden: " + record["n"].toString() + " after " + hiddenRecord["n"].toString());
        expect ((int) record["sceneDigest"] == (int) hiddenRecord["sceneDigest"],
                "the scene is not drawn while hidden");
        return true;
    }

    void showEditor()
    {
        record = juce::var();
        editor->setVisible (true);
    }

    bool sceneBack()
    {
        refreshRecord();
        // All three must hold: the page was told, new state arrived, and the scene's pixels
        // changed since hiding. Until then the step keeps polling, so a late first frame is not a
        // failure.
        if (lastView() != "shown" || (int) record["n"] <= (int) hiddenRecord["n"] ||
            (int) record["sceneDigest"] == (int) hiddenRecord["sceneDigest"])
            return false;
        std::cout << "    the page heard: " << juce::JSON::toString (record["views"], true) << std::endl;
        return true;
    }

    void setMapped (bool mapped)
    {
        record = juce::var();
        // Works on the native window behind JUCE's back, so the component still counts itself as
        // visible. That is what sets this apart from hideEditor.
        auto* peer = editor->getPeer();
        if (peer == nullptr || ! zu::check::setWindowMapped (peer->getNativeHandle(), mapped))
            fail ("no X display or no window for the editor");
    }

    void unmapWindow() { setMapped (false); }
    void mapWindow() { setMapped (true); }

    // Scripts of our own between the state pushes: a push without a callback would hand its
    // result to the next waiting script, and the tokens would come back shifted.
    void startPairing()
    {
        pairedAnswers = 0;
        pairingSent = 0;
    }

    bool paired()
    {
        // One token at a time, each sent only after the last was answered. The scripts that can
        // get in between are then the editor's own, and a shifted answer shows up as the wrong
        // token.
        if (pairingSent < pairingRounds && pending == 0)
        {
            const auto token = "token-" + juce::String (pairingSent++);
            evaluate ("'" + token + "'",
                      [this, token] (const juce::var& v)
                      {
                          if (v.toString() == token)
                              ++pairedAnswers;
                          else
                              expect (false, "answer " + v.toString() + " for " + token);
                      });
        }

        // Also waits for the last answer; otherwise the final count could be one short.
        if (pairingSent < pairingRounds || pending > 0)
            return false;

        expect (pairedAnswers == pairingRounds,
                juce::String (pairedAnswers) + " of " + juce::String (pairingRounds) + " answers paired");
        return true;
    }

    void sendZoom() { sendFromPage (R"({"t":"zoom","v":1.1})"); }

    bool zoomed()
    {
        // 1.1 times 900 x 560 is 990 x 616.
        if (! hasSize (1.1))
            return false;
        // Compared with a tolerance because 1.1 has no exact binary form, unlike the 1.25 in
        // hostResize.
        expect (std::abs (processor.winScale.load() - 1.1) < 1e-9, "winScale 1.1 after zoom");
        return true;
    }

    void hostResize()
    {
        editor->setSize (1125, 700);
        // 1125 / 900 and 700 / 560 are both exactly 1.25, so the size keeps the aspect ratio and
        // can be compared without a tolerance. openedAtLastScale expects this value again.
        expect (processor.winScale.load() == 1.25, "a host resize to 1125 x 700 records 1.25");
    }

    void sendGrab() { sendFromPage (R"({"t":"grab","id":"age","v":true})"); }
    // The page never sends the release, so the gesture is still open when the next step closes the
    // editor.
    bool grabbed() { return gestures.begins == 1; }

    void closeEditor()
    {
        const auto t0 = now();
        editor.reset();
        std::cout << "    editor closed in " << juce::String (now() - t0, 2) << " s" << std::endl;
        // Checked right after the reset, so the gesture has to end during destruction and not in
        // some later callback. After the grab this means begins = 1 and ends = 1.
        expect (gestures.begins == gestures.ends, "no gesture left open");
    }

    bool openedAtLastScale()
    {
        expectSize (1.25, "opening size");
        return true;
    }

    bool showsMessage()
    {
        expect (! editor->isWebViewRunning(), "the web view is reported as not running");
        expect (! editor->getWebView()->isVisible(), "the empty web view is hidden");

        // The message is drawn: the editor is not one flat colour.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), false);
        // The top left corner is taken as the background colour, so the message must not reach
        // into it.
        const auto background = image.getPixelAt (0, 0);
        int differing = 0;
        // Every second pixel in each direction, a quarter of them all: 450 * 280 = 126000 samples
        // at 900 x 560. More than 100 must differ, so a few stray pixels do not pass for a
        // message.
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                differing += image.getPixelAt (x, y) != background ? 1 : 0;
        std::cout << "    fallback: " << differing << " sampled pixels differ from the background" << std::endl;
        expect (differing > 100, "a message is drawn");

        return true;
    }

    // Nothing is pushed: no page ever says ready while the message loop turns, the bridge's timer
    // among its callbacks, as many times as it takes a page to answer (a loaded machine only takes
    // longer to get there).
    static constexpr int quietTurns = 60;
    void startCounting() { turns = 0; }
    bool neverReady()
    {
        if (editor->getBridge().isPageReady())
        {
            fail ("a page said ready without a web view");
            // The run is already over. Returning false keeps timerCallback from starting the next
            // step.
            return false;
        }
        // One turn per timer tick, so 60 turns take at least about 0.6 s. The step's 30 s limit
        // leaves room for a slow machine.
        if (++turns < quietTurns)
            return false;
        expect (true, "no page, no ready over " + juce::String (turns) + " turns of the message loop");
        return true;
    }

    // For steps whose start does all the checking itself. The next one begins on the following
    // tick, so the message loop turns in between.
    bool always() { return true; }

    // --- running them ---

    void begin (size_t index)
    {
        current = index;
        if (current >= steps.size())
        {
            // Reaching the end is not enough: failures counted by expect along the way still make
            // the exit code 1.
            finish (failures == 0 ? 0 : 1);
            return;
        }

        std::cout << "- " << steps[current].name << std::endl;
        // Taken before start runs, so time spent inside start counts towards the step's timeout.
        stepStart = now();
        if (steps[current].start != nullptr)
            (this->*steps[current].start)();
    }

    void timerCallback() override
    {
        if (finished || current >= steps.size())
            return;

        // Runs in every step, hidden ones included, so the processor always has fresh levels and a
        // quiet stream cannot be put down to idle audio.
        runAudioBlock();

        // done is asked before the time is checked, so a condition met on a late tick still
        // passes.
        if ((this->*steps[current].done)())
            begin (current + 1);
        else if (now() - stepStart > steps[current].timeoutSeconds)
            fail (juce::String ("timed out: ") + steps[current].name);
    }

    void runAudioBlock()
    {
        // Refilled for each block because processBlock works in place and leaves its output in the
        // buffer.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (ch, i, 0.5f * (float) std::sin (phase + 0.05 * i));
        // Moves on by 0.05 * 480 = 24 radians, where the last block stopped, so the sine of about
        // 382 Hz runs on without a jump between blocks.
        phase += 0.05 * blockSize;
        processor.processBlock (audio, midi);
    }

    // Prints and counts, but never stops the run. Use fail when the later steps could not go on.
    void expect (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "    ok: " : "    FAILED: ") << what << std::endl;
        failures += ok ? 0 : 1;
    }

    bool hasSize (double scale)
    {
        // Rounds each side by itself, starting from the size in the plugin's definition, so the
        // scale is not repeated as pixel counts in the steps.
        const auto& d = processor.getDefinition();
        return editor->getBounds().getWidth() == juce::roundToInt (d.editorWidth * scale) &&
               editor->getBounds().getHeight() == juce::roundToInt (d.editorHeight * scale);
    }

    void expectSize (double scale, const juce::String& what)
    {
        expect (hasSize (scale),
                what + " " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));
    }

    void fail (const juce::String& why)
    {
        expect (false, why);
        finish (1);
    }

    void finish (int code)
    {
        // Only the first call counts. A script error may arrive after the run has ended, and must
        // not report a second result or quit twice.
        if (std::exchange (finished, true))
            return;
        stopTimer();
        std::cout << (code == 0 ? "PASSED" : "FAILED") << std::endl;
        if (onFinished)
            onFinished (code);
    }

    // The id must be one of the plugin's parameters, as an unknown one gives a null pointer. The
    // value is in the parameter's own range, such as 77, not scaled to 0..1.
    float valueOf (const char* id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }
    static double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

    // Declared before the editor and so destroyed after it, since an editor refers to its
    // processor for as long as it lives.
    zu::ShellProcessor processor{ &zu::definePlugin };
    GestureCounter gestures;
    std::unique_ptr<zu::ShellEditor> editor;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    double phase = 0.0;
    int turns = 0;

    std::vector<Step> steps;
    size_t current = 0;
    double stepStart = 0.0, collectStart = 0.0, opened = 0.0, watchStart = 0.0;
    static constexpr int pairingRounds = 60;
    int pending = 0, failures = 0, messagesAfterUi = 0, pairingSent = 0, pairedAnswers = 0;
    bool installed = false, finished = false;
    juce::var record, hiddenRecord;
};

class EditorCheckApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "zu_editor_check"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        const bool broken = commandLine.contains ("--broken-webview");
        // Must come before EditorCheck is built: its constructor opens the editor, which starts
        // the child process, and the child inherits the environment as it is at that moment.
        if (broken)
            setenv (brokenWebViewVariable, "1", 1); // read by the web view's child, in main below

        check = std::make_unique<EditorCheck> (broken);
        check->onFinished = [this] (int code)
        {
            setApplicationReturnValue (code);
            // finish is called from inside the check's own timer or script callback. Posting the
            // quit lets that callback return before shutdown destroys the check.
            juce::MessageManager::callAsync ([] { quit(); });
        };
    }

    // Destroys the editor and the processor while JUCE's message system still exists.
    void shutdown() override { check.reset(); }
    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::unique_ptr<EditorCheck> check;
};

juce::JUCEApplicationBase* createApplication() { return new EditorCheckApp(); }
} // namespace

// The web view's child process starts from this entry point too (JUCE passes it a flag); with the
// variable set it fails at once, as a web view without WebKitGTK would.
int main (int argc, char* argv[])
{
    // Both conditions are needed. Without the variable the child goes on to JUCE's main and runs
    // as a normal web view, and the parent, which has no such flag, never exits here.
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child" &&
        std::getenv (brokenWebViewVariable) != nullptr)
        return 1;

    // JUCE's main calls this to build the application object, so it has to be set first.
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
