// End to end in the real web view: a real processor and its real editor on a virtual display.
// The program waits for the page's "ready", records the zuState stream inside the page, sends
// messages from the page as the page's own script would, and closes the editor. It prints what
// it measured and exits with 0 only when every step passed.
//
//   zu_editor_check                    the bridge, the state stream, zoom and closing
//   zu_editor_check --broken-webview   the web view's process fails to start: the editor must
//                                      show its message and push nothing
#include "ZuShell/ShellEditor.h"
#include "ZuShell/ShellProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdlib>
#include <iostream>

namespace
{
    constexpr const char* brokenWebViewVariable = "ZU_EDITOR_CHECK_BROKEN_WEBVIEW";
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    constexpr double collectSeconds = 3.0;
    // "About thirty a second" (a 33 ms timer), within 10 %.
    constexpr double minRate = 27.0, maxRate = 33.0;

    // Text outside ASCII, plus the characters that need escaping inside scripts and JSON.
    const juce::String uiSample = juce::String::fromUTF8 ("\xc3\xa9 \xc2\xb5 \xe2\x86\x92 \xc2\xb7 ' \\ \" end");

    // Page-side helpers, ASCII only: a recorder of every zuState and a sender that writes text
    // outside ASCII as \u escapes (what the page's own bridge script has to do).
    const char* const recorderScript = R"JS(
(function () {
  var ascii = function (s) {
    return s.replace(/[\u007f-\uffff]/g, function (c) { return '\\u' + ('000' + c.charCodeAt(0).toString(16)).slice(-4); });
  };
  var t = window.__zuCheck = { n: 0, first: 0, last: 0, keys: '', uiKeys: '', pkeys: '', p: null,
                               ui: null, uiCount: 0, sr: 0, maxPeak: 0, bad: 0 };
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
  t.report = function () { return ascii(JSON.stringify(t)); };
  t.send = function (m) { window.__JUCE__.postMessage(ascii(JSON.stringify({ eventId: 'zu', payload: m }))); return 1; };
  return 1;
})()
)JS";

    // Counts change gestures per parameter, to see that closing ends an open one.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    };

    struct Step
    {
        juce::String name;
        std::function<void()> start;
        std::function<bool()> done;
        double timeoutSeconds;
    };

    class EditorCheck : private juce::Timer
    {
    public:
        explicit EditorCheck (bool brokenWebView) : broken (brokenWebView)
        {
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
            audio.setSize (2, blockSize);
            processor.getParameterTree().getParameter ("age")->addListener (&gestures);

            editor.reset (dynamic_cast<zu::ShellEditor*> (processor.createEditorIfNeeded()));
            editor->setTopLeftPosition (10, 10);
            editor->addToDesktop (0);
            editor->setVisible (true);

            if (broken)
                addBrokenSteps();
            else
                addSteps();

            startTimer (pollMs);
            begin (0);
        }

        ~EditorCheck() override
        {
            processor.getParameterTree().getParameter ("age")->removeListener (&gestures);
        }

        std::function<void (int)> onFinished;

    private:
        static constexpr int pollMs = 10;

        // --- the page ---

        void evaluate (const juce::String& script, std::function<void (const juce::var&)> then)
        {
            ++pending;
            editor->getWebView()->evaluateJavascript (script, [this, then] (juce::WebBrowserComponent::EvaluationResult r)
            {
                --pending;
                if (const auto* v = r.getResult())
                    then (*v);
                else
                    fail ("script failed: " + (r.getError() != nullptr ? r.getError()->message : juce::String()));
            });
        }

        void sendFromPage (const juce::String& messageJson)
        {
            evaluate ("window.__zuCheck.send(" + messageJson + ")", [] (const juce::var&) {});
        }

        // Asks the page for its record; the answer lands in `record`.
        void refreshRecord()
        {
            if (pending == 0)
                evaluate ("window.__zuCheck.report()", [this] (const juce::var& v) { record = juce::JSON::parse (v.toString()); });
        }

        // --- the steps ---

        void addSteps()
        {
            const auto& d = processor.getDefinition();

            steps.push_back ({ "editor opens at 100 % and records its scale", [this, &d] {
                expect (editor->isWebViewRunning(), "the web view runs");
                expect (editor->getWidth() == d.editorWidth && editor->getHeight() == d.editorHeight,
                        "opening size " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));
                expect (processor.winScale.load() == 1.0, "winScale recorded");
            }, [] { return true; }, 1.0 });

            steps.push_back ({ "page says ready", {}, [this] { return editor->getBridge().isPageReady(); }, 60.0 });

            steps.push_back ({ "recorder installed", [this] {
                evaluate (recorderScript, [this] (const juce::var& v) { installed = (int) v == 1; });
            }, [this] { return installed; }, 10.0 });

            steps.push_back ({ "zuState stream", [this] { collectStart = now(); },
                               [this] { return now() - collectStart > collectSeconds; }, collectSeconds + 1.0 });

            steps.push_back ({ "stream rate and field order", [this] { record = juce::var(); refreshRecord(); }, [this] {
                if (! record.isObject())
                    return false;

                const int n = record["n"];
                const double span = (double) record["last"] - (double) record["first"];
                rate = n > 1 ? (n - 1) / (span / 1000.0) : 0.0;
                std::cout << "zuState: " << n << " messages in " << span / 1000.0 << " s, "
                          << juce::String (rate, 1) << " per second" << std::endl;

                expect (rate >= minRate && rate <= maxRate, "rate " + juce::String (rate, 2) + " per second");
                expect (record["keys"].toString() == "p,x,peak,rms,clip,bpm,playing,ppq,hasPos", "fields: " + record["keys"].toString());
                expect (record["pkeys"].toString() == "input,sat,age,out,bypass", "parameters: " + record["pkeys"].toString());
                expect ((int) record["uiCount"] == 0, "no UI fields without a loaded state");
                expect ((double) record["maxPeak"] > 0.0, "levels arrive");
                expect ((int) record["bad"] == 0, "every message has its parameters");
                return true;
            }, 5.0 });

            steps.push_back ({ "set from the page reaches the processor", [this] {
                sendFromPage (R"({"t":"set","id":"sat","v":77})");
            }, [this] { return std::abs (valueOf ("sat") - 77.0f) < 1e-3f; }, 5.0 });

            steps.push_back ({ "the page sees the new value", {}, [this] {
                refreshRecord();
                const auto sat = record["p"]["sat"];
                return (sat.isInt() || sat.isDouble()) && std::abs ((double) sat - 77.0) < 1e-3;
            }, 5.0 });

            steps.push_back ({ "UI text outside ASCII reaches the processor", [this] {
                auto* m = new juce::DynamicObject();
                m->setProperty ("t", "ui");
                m->setProperty ("v", uiSample);
                sendFromPage (zu::toAsciiJson (juce::var (m)));
            }, [this] { return processor.getUiText() == uiSample; }, 5.0 });

            steps.push_back ({ "and comes back to the page after a loaded state", [this] {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), (int) state.getSize());
                record = juce::var();
            }, [this] {
                refreshRecord();
                if (! record.isObject() || (int) record["uiCount"] < 1)
                    return false;
                expect (record["ui"].toString() == uiSample, "round trip: " + record["ui"].toString());
                expect ((int) record["uiCount"] == 1, "UI fields once per loaded state");
                expect (record["uiKeys"].toString() == "p,x,peak,rms,clip,bpm,playing,ppq,hasPos,ui,sr,standalone",
                        "fields with UI: " + record["uiKeys"].toString());
                expect ((double) record["sr"] == sampleRate, "sample rate");
                messagesAfterUi = record["n"];
                return true;
            }, 5.0 });

            steps.push_back ({ "the channel still carries messages", {}, [this] {
                refreshRecord();
                return (int) record["n"] >= messagesAfterUi + 10;
            }, 5.0 });

            steps.push_back ({ "zoom from the page", [this] { sendFromPage (R"({"t":"zoom","v":1.1})"); }, [this, &d] {
                const auto want = zu::windowfit::scaledSize (d.editorWidth, d.editorHeight, 1.1);
                if (editor->getWidth() != want.x || editor->getHeight() != want.y)
                    return false;
                expect (std::abs (processor.winScale.load() - 1.1) < 1e-9, "winScale after zoom");
                return true;
            }, 5.0 });

            steps.push_back ({ "a knob held while the editor closes", [this] {
                sendFromPage (R"({"t":"grab","id":"age","v":true})");
            }, [this] { return gestures.begins == 1; }, 5.0 });

            steps.push_back ({ "closing ends the gesture", [this] {
                stopAudio = true;
                const auto t0 = now();
                editor.reset();
                std::cout << "editor closed in " << juce::String (now() - t0, 2) << " s" << std::endl;
                expect (gestures.ends == 1, "gesture ended on close");
            }, [] { return true; }, 1.0 });
        }

        void addBrokenSteps()
        {
            steps.push_back ({ "web view reported as not running", [this] {
                expect (! editor->isWebViewRunning(), "the web view is reported as not running");
                expect (! editor->getWebView()->isVisible(), "the empty web view is hidden");
                collectStart = now();
            }, [this] { return now() - collectStart > 2.0; }, 3.0 });

            steps.push_back ({ "message shown, nothing pushed", [this] {
                expect (! editor->getBridge().isPageReady(), "no page, no ready");

                // The message is drawn: the editor is not one flat colour.
                const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), false);
                const auto background = image.getPixelAt (0, 0);
                int differing = 0;
                for (int y = 0; y < image.getHeight(); y += 2)
                    for (int x = 0; x < image.getWidth(); x += 2)
                        differing += image.getPixelAt (x, y) != background ? 1 : 0;
                std::cout << "fallback: " << differing << " sampled pixels differ from the background" << std::endl;
                expect (differing > 100, "a message is drawn");

                editor.reset();
            }, [] { return true; }, 1.0 });
        }

        // --- running them ---

        void begin (size_t index)
        {
            current = index;
            if (current >= steps.size())
            {
                finish (failures == 0 ? 0 : 1);
                return;
            }

            std::cout << "- " << steps[current].name << std::endl;
            stepStart = now();
            if (steps[current].start)
                steps[current].start();
        }

        void timerCallback() override
        {
            if (finished)
                return;

            if (! stopAudio)
                runAudioBlock();

            if (current >= steps.size())
                return;

            if (steps[current].done())
                begin (current + 1);
            else if (now() - stepStart > steps[current].timeoutSeconds)
                fail ("timed out: " + steps[current].name);
        }

        void runAudioBlock()
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    audio.setSample (ch, i, 0.5f * (float) std::sin (phase + 0.05 * i));
            phase += 0.05 * blockSize;
            processor.processBlock (audio, midi);
        }

        void expect (bool ok, const juce::String& what)
        {
            std::cout << (ok ? "    ok: " : "    FAILED: ") << what << std::endl;
            failures += ok ? 0 : 1;
        }

        void fail (const juce::String& why)
        {
            expect (false, why);
            editor.reset();
            finish (1);
        }

        void finish (int code)
        {
            if (std::exchange (finished, true))
                return;
            stopTimer();
            std::cout << (code == 0 ? "PASSED" : "FAILED") << std::endl;
            if (onFinished)
                onFinished (code);
        }

        float valueOf (const char* id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }
        static double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

        bool broken;
        zu::ShellProcessor processor;
        GestureCounter gestures;
        std::unique_ptr<zu::ShellEditor> editor;
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
        double phase = 0.0;
        bool stopAudio = false;

        std::vector<Step> steps;
        size_t current = 0;
        double stepStart = 0.0, collectStart = 0.0, rate = 0.0;
        int pending = 0, failures = 0, messagesAfterUi = 0;
        bool installed = false, finished = false;
        juce::var record;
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
            if (broken)
                setenv (brokenWebViewVariable, "1", 1); // read by the web view's child, below

            check = std::make_unique<EditorCheck> (broken);
            check->onFinished = [this] (int code)
            {
                setApplicationReturnValue (code);
                juce::MessageManager::callAsync ([] { quit(); });
            };
        }

        void shutdown() override { check.reset(); }
        void systemRequestedQuit() override { quit(); }
        void anotherInstanceStarted (const juce::String&) override {}

    private:
        std::unique_ptr<EditorCheck> check;
    };

    juce::JUCEApplicationBase* createApplication() { return new EditorCheckApp(); }
}

// The web view's child process starts from this entry point too (JUCE passes it a flag).
int main (int argc, char* argv[])
{
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child" && std::getenv (brokenWebViewVariable) != nullptr)
        return 1;

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
