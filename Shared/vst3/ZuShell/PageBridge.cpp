#include "PageBridge.h"
#include "WindowFit.h"

#include <cmath>

namespace zu
{

namespace
{
    // Booleans and numeric strings are refused, so "5" is not converted silently.
    bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

    // A report with no peak above the level (and a number for each).
    bool quietReport (const juce::var& x, double peak)
    {
        for (const auto* key : { "inPk", "outPk" })
        {
            const auto v = x.getProperty (key, {});
            if (! isNumber (v) || ! ((double) v <= peak))
                return false;
        }
        return true;
    }

    // What of a state is not live data: all but the engine's report, the levels and the song position.
    juce::String settledPart (const juce::var& state)
    {
        auto* o = state.getDynamicObject();
        if (o == nullptr)
            return {};
        juce::DynamicObject rest (*o);
        for (const auto* key : { "x", "peak", "rms", "ppq" })
            rest.removeProperty (key);
        return juce::JSON::toString (juce::var (new juce::DynamicObject (rest)), true);
    }
} // namespace

PageBridge::PageBridge (ShellProcessor& p, Host& h)
    : shell (p), host (h), values (p.getDefinition().params.size(), 0.0f)
{
}

void PageBridge::handlePageMessage (const juce::var& message)
{
    if (! message.isObject())
        return;

    const auto type = message.getProperty ("t", {}).toString();
    const auto id = message.getProperty ("id", {}).toString().substring (0, maxIdLength);
    const auto v = message.getProperty ("v", {});

    if (type == "ready")
    {
        pageReady = true;
        pushState (true);
        // A page starts out showing; a reload behind a hidden window is told otherwise.
        if (! shown)
            sendView();
    }
    else if (type == "set")
    {
        setParameter (id, v);
    }
    else if (type == "grab")
    {
        grabParameter (id, v);
    }
    else if (type == "ui")
    {
        if (v.isString())
            shell.setUiText (v.toString());
    }
    else if (type == "msg")
    {
        shell.getEngine().handleMessage (v);
    }
    else if (type == "zoom")
    {
        zoom (v);
    }
    else if (type == "quiet")
    {
        setQuiet (v);
    }
    else if (type == "program")
    {
        // A factory preset chosen on the page: the processor sets the host parameters.
        if (isNumber (v) && (double) v == std::floor ((double) v) && (double) v >= 0.0 &&
            (double) v < (double) shell.getDefinition().presets.size())
            shell.setCurrentProgram ((int) v);
    }
    else if (type == "preset" && shell.getPresetDesk().enabled() && v.isObject())
    {
        presetReply = shell.getPresetDesk().handle (v);
        pushState (false);
    }
    else if (type == "ab" && shell.getPresetDesk().enabled() && v.isString())
    {
        shell.getPresetDesk().ab (v.toString());
        presetReply = shell.getPresetDesk().describe(); // the preset now showing, with its settings
        pushState (false);
    }
}

void PageBridge::setParameter (const juce::String& id, const juce::var& v)
{
    if (! (isNumber (v) || v.isBool()))
        return;

    const int index = shell.findParameterIndex (id);
    if (index < 0)
        return;

    // A boolean is accepted for a parameter of any kind and becomes 1 or 0 before clamping.
    const double value = v.isBool() ? (v ? 1.0 : 0.0) : (double) v;
    if (! std::isfinite (value))
        return;

    auto* parameter = shell.getParameterTree().getParameter (id);
    if (parameter == nullptr)
        return;

    const auto& param = shell.getDefinition().params[(size_t) index];
    // Clamping happens in the parameter's own units, before normalising: with a range of 0 to 10,
    // -3 becomes 0 and 25 becomes 10.
    const float clamped = value < param.min ? param.min : juce::jmin ((float) value, param.max);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (clamped));
}

void PageBridge::grabParameter (const juce::String& id, const juce::var& v)
{
    if (! v.isBool())
        return;

    auto* parameter = shell.getParameterTree().getParameter (id);
    if (parameter == nullptr)
        return;

    if ((bool) v)
    {
        // The list pairs each begin with one end: a repeated grab opens no second gesture, and a
        // release without a grab closes none.
        if (! grabbedIds.contains (id))
        {
            grabbedIds.add (id);
            parameter->beginChangeGesture();
        }
    }
    else if (grabbedIds.contains (id))
    {
        grabbedIds.removeString (id);
        parameter->endChangeGesture();
    }
}

void PageBridge::zoom (const juce::var& v)
{
    if (! isNumber (v))
        return;

    const double requested = v;
    if (! std::isfinite (requested))
        return;

    const double scale = windowfit::zoomScale (requested, host.fitScale());
    if (std::isfinite (scale))
        host.zoomTo (scale);
}

void PageBridge::setQuiet (const juce::var& v)
{
    const auto peak = v.getProperty ("peak", {}), ms = v.getProperty ("ms", {});
    if (! isNumber (peak) || ! isNumber (ms))
        return;

    const double p = peak, m = ms;
    if (! (p >= 0.0 && p <= 1.0 && m >= 0.0 && m <= 1000.0))
        return;

    quietPeak = p;
    quietTicks = (int) (m / tickMs);
}

void PageBridge::endGestures()
{
    // Clearing the list afterwards makes a second call do nothing, so no gesture is ended twice.
    for (const auto& id : grabbedIds)
        if (auto* parameter = shell.getParameterTree().getParameter (id))
            parameter->endChangeGesture();

    grabbedIds.clear();
}

juce::var PageBridge::buildState (bool withUi)
{
    const auto& params = shell.getDefinition().params;
    shell.readParameterValues (values.data());

    auto* p = new juce::DynamicObject();
    for (size_t i = 0; i < params.size(); ++i)
    {
        const float value = values[i];

        if (params[i].kind == ParamSpec::Bool)
            p->setProperty (params[i].id, value > 0.5f);
        else if (params[i].kind == ParamSpec::Options)
            p->setProperty (params[i].id, juce::roundToInt (value));
        else
            p->setProperty (params[i].id, (double) value);
    }

    auto* x = new juce::DynamicObject();
    shell.getEngine().writeReport (*x);

    auto* d = new juce::DynamicObject();
    d->setProperty ("p", juce::var (p));
    d->setProperty ("x", juce::var (x));
    d->setProperty ("peak", (double) shell.peakLevel.exchange (0.0f));
    d->setProperty ("rms", (double) shell.rmsLevel.load());
    d->setProperty ("clip", host.visibleFraction());
    d->setProperty ("bpm", (double) shell.bpm.load());
    d->setProperty ("playing", shell.playing.load());
    d->setProperty ("ppq", shell.ppq.load());
    d->setProperty ("hasPos", shell.hasPosition.load());

    // A product with factory presets: the one last chosen (by the host or the page).
    if (! shell.getDefinition().presets.empty())
        d->setProperty ("prog", shell.getCurrentProgram());

    // A product with user presets: the one active, which of A and B shows, and the list and the
    // answer to the page's last request when there is one (or a page starts, or a state loaded).
    if (auto& desk = shell.getPresetDesk(); desk.enabled())
    {
        d->setProperty ("user", desk.userPreset());
        d->setProperty ("ab", desk.showsB() ? "B" : "A");
        if (withUi && presetReply.isVoid())
            presetReply = desk.describe();
        if (! presetReply.isVoid())
            d->setProperty ("presets", presetReply);
        presetReply = juce::var();
    }

    if (withUi)
    {
        d->setProperty ("ui", shell.getUiText());
        d->setProperty ("sr", shell.getSampleRate());
        d->setProperty ("standalone", shell.wrapperType == juce::AudioProcessor::wrapperType_Standalone);
    }

    return juce::var (d);
}

void PageBridge::pushState (bool withUi)
{
    if (! pageReady)
        return;

    send (buildState (withUi));
}

void PageBridge::tick()
{
    if (! shown)
        return;

    const int generation = shell.uiGeneration.load();
    const bool withUi = generation != lastUiGeneration;
    lastUiGeneration = generation;
    if (! pageReady)
        return;

    // Built either way: the report's peaks are read (and reset) each tick, and those a waiting
    // state drops were quiet.
    const auto state = buildState (withUi);
    if (! waits (state))
        send (state);
}

bool PageBridge::waits (const juce::var& state)
{
    if (quietTicks <= 0 || waited + 1 >= quietTicks || ! lastQuiet)
        return false;
    if (! quietReport (state["x"], quietPeak) || state.hasProperty ("ui") || state.hasProperty ("presets"))
        return false;
    if (settledPart (state) != lastSettled)
        return false;

    ++waited;
    return true;
}

void PageBridge::send (const juce::var& state)
{
    if (quietTicks > 0)
    {
        lastQuiet = quietReport (state["x"], quietPeak);
        lastSettled = settledPart (state);
    }
    waited = 0;
    host.sendState (toAsciiJson (state));
}

void PageBridge::setShown (bool nowShown)
{
    if (nowShown == shown)
        return;

    // Set first, because sendView reports the member's current value.
    shown = nowShown;
    if (pageReady)
        sendView();
}

void PageBridge::sendView()
{
    auto* v = new juce::DynamicObject();
    v->setProperty ("shown", shown);
    host.sendView (toAsciiJson (juce::var (v)));
}

juce::String toAsciiJson (const juce::var& value)
{
    return juce::JSON::toString (
        value,
        juce::JSON::FormatOptions{}.withSpacing (juce::JSON::Spacing::none).withEncoding (juce::JSON::Encoding::ascii));
}

// Backslashes are doubled before quotes are escaped; the other order would double the backslash
// added for a quote and end the script string early. With it, it's becomes it\'s. The event id is
// only wrapped in double quotes, so it must contain no quote or backslash itself.
juce::String eventScript (const juce::String& eventId, const juce::String& asciiJson)
{
    // The JSON travels as a single-quoted script string, which the page's backend parses again.
    const auto escaped = asciiJson.replace ("\\", "\\\\").replace ("'", "\\'");
    return "window.__JUCE__.backend.emitByBackend(" + eventId.quoted() + ", " + escaped.quoted ('\'') + ");";
}

} // namespace zu
