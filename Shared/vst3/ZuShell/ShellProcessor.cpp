#include "ShellProcessor.h"
#include "ParameterText.h"
#include "ShellEditor.h"
#include "StateBlock.h"

#include "../ZuFx/AtomicPeak.h"

#include <cmath>
#include <thread>

namespace zu
{

namespace
{
    bool isMonoOrStereo (const juce::AudioChannelSet& s)
    {
        return s == juce::AudioChannelSet::mono() || s == juce::AudioChannelSet::stereo();
    }

    constexpr int timerMs = 50;
    constexpr double crossfadeSeconds = 0.02;
} // namespace

// Needs only the definition, as it runs before any member exists. The side-chain must stay the
// second input bus, because copySidechain and isBusesLayoutSupported look for it at index 1; it
// starts switched off.
juce::AudioProcessor::BusesProperties ShellProcessor::busesFor (const PluginDefinition& d)
{
    BusesProperties buses;

    if (d.isMidiEffect)
        return buses;

    if (d.isSynth)
        return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);

    if (d.hasSidechain)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);

    return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

// define runs twice: the base class needs the buses before the definition member is built, and the
// parameter tree then takes its layout from that member.
ShellProcessor::ShellProcessor (PluginDefinition (*define)())
    : juce::AudioProcessor (busesFor (define())), definition (define()),
      parameters (*this, nullptr, definition.stateType, makeParameterLayout (definition.params))
{
    // Pointers are kept in the order of definition.params, so one index means the same parameter
    // here, in settingValues, in idleValues and for bypassIndex.
    for (const auto& p : definition.params)
        parameterValues.push_back (parameters.getRawParameterValue (p.id));

    settingValues.assign (definition.params.size(), 0.0f);
    idleValues.assign (definition.params.size(), 0.0f);

    bypassIndex = definition.bypassIndex();
    if (bypassIndex >= 0)
        bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (definition.bypassId));

    if (definition.engineFactory)
        engine = definition.engineFactory();

    jassert (engine != nullptr);

    // Some hosts read the latency before they prepare (JUCE's VST3 host, validators): they get the
    // default settings' delay at the likeliest rate rather than 0.
    copyParameterValues (settingValues.data());
    engine->prepare (assumedRate, assumedBlockSize, definition.isMidiEffect ? 0 : getTotalNumOutputChannels());
    setLatencySamples (engine->latencyForSettings (settingValues.data()));

    startTimer (timerMs);
}

ShellProcessor::~ShellProcessor()
{
    stopTimer();
    cancelPendingUpdate();
}

const juce::String ShellProcessor::getProgramName (int index)
{
    if (juce::isPositiveAndBelow (index, (int) definition.presets.size()))
        return definition.presets[(size_t) index].name;

    // Hosts list the single program in their preset menus; a nameless one fails VST3 validation.
    return "Default";
}

void ShellProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) definition.presets.size()))
        return;

    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages == nullptr || messages->isThisTheMessageThread())
    {
        const juce::ScopedLock lock (settingsLock);
        pendingProgram.store (-1);
        applyProgram (index);
        return;
    }

    pendingProgram.store (index);
    triggerAsyncUpdate();
}

void ShellProcessor::handleAsyncUpdate()
{
    // The decision is taken under the lock: a state loaded since the program was chosen has
    // cleared it.
    const juce::ScopedLock lock (settingsLock);

    if (const auto index = pendingProgram.exchange (-1); index >= 0)
        applyProgram (index);
}

void ShellProcessor::applyProgram (int index)
{
    currentProgram.store (index);
    presetDesk.forgetUserPreset();
    const auto& preset = definition.presets[(size_t) index];

    std::vector<float> values;
    for (const auto& setting : definition.params)
        values.push_back (preset.valueFor (setting.id, setting.def));
    applySettings (values);
}

void ShellProcessor::applySettings (const std::vector<float>& values)
{
    const juce::ScopedLock lock (settingsLock);

    for (size_t i = 0; i < definition.params.size() && i < values.size(); ++i)
    {
        if (statesWaiting.load() > 0)
            break; // the state replaces them all as soon as it has the lock

        const auto& setting = definition.params[i];
        auto* param = parameters.getParameter (setting.id);

        if (param == nullptr || setting.id == definition.bypassId || definition.keptByPrograms.contains (setting.id))
            continue; // a program never switches the effect off or on, nor changes how it renders

        const auto normalised = param->convertTo0to1 (values[i]);
        if (param->getValue() == normalised)
            continue;

        param->beginChangeGesture();
        param->setValueNotifyingHost (normalised);
        param->endChangeGesture();
    }
}

// Needs room in out for one float per parameter, in definition order. Each value is loaded on its
// own, so a change made meanwhile may show in some entries and not in others. An id without a
// parameter reads as 0.
void ShellProcessor::copyParameterValues (float* out) const
{
    for (size_t i = 0; i < parameterValues.size(); ++i)
        out[i] = parameterValues[i] != nullptr ? parameterValues[i]->load (std::memory_order_relaxed) : 0.0f;
}

void ShellProcessor::readParameterValues (float* out) const { copyParameterValues (out); }

int ShellProcessor::findParameterIndex (const juce::String& id) const
{
    for (size_t i = 0; i < definition.params.size(); ++i)
        if (definition.params[i].id == id)
            return (int) i;

    return -1;
}

void ShellProcessor::setUiText (const juce::String& text)
{
    const juce::ScopedLock lock (uiTextLock);
    uiText = text.substring (0, maxUiTextLength);
}

juce::String ShellProcessor::getUiText() const
{
    const juce::ScopedLock lock (uiTextLock);
    return uiText;
}

// Uses a local vector because settingValues belongs to the processing calls, which may be
// refilling it while the host asks for the tail.
double ShellProcessor::getTailLengthSeconds() const
{
    std::vector<float> values (parameterValues.size());
    copyParameterValues (values.data());
    return engine->tailSeconds (values.data());
}

void ShellProcessor::prepareToPlay (double sampleRate, int maxBlockSize)
{
    copyParameterValues (settingValues.data());

    engine->prepare (sampleRate, maxBlockSize, definition.isMidiEffect ? 0 : getTotalNumOutputChannels());
    engine->setOffline (isNonRealtime());
    setLatencySamples (engine->latencyForSettings (settingValues.data()));

    const auto block = juce::jmax (1, maxBlockSize);
    dryCopy.setSize (2, block, false, true, false);
    sideCopy.setSize (2, block, false, true, false);

    bypassRamp = (bypassIndex >= 0 && settingValues[(size_t) bypassIndex] > 0.5f) ? 1.0f : 0.0f;
    rampStep = 1.0f / (float) (sampleRate * crossfadeSeconds);
    preparedRate = sampleRate;
    if (auto* feed = inputFeed.load())
        feed->prepareFeed (sampleRate);

    // The dry line for the shell's own bypass holds the longest delay an engine may report, since
    // the delay can change after this. Where the engine carries the bypass, only the fade out of a
    // start with Bypass on reads it, within 20 ms, at the delay of now.
    const int latency = engine->latency();
    dryDelay.setSize (2, (definition.engineHandlesBypass ? latency : Engine::latencyLimit) + 1, false, true, false);
    dryDelay.clear();
    delayWriteIndex = 0;
    dryLatency.store (latency);

    prepared = true;
}

void ShellProcessor::setInputFeed (InputFeed* feed)
{
    if (feed != nullptr && prepared.load())
        feed->prepareFeed (preparedRate);
    inputFeed.store (feed);
    while (feedInUse.load())
        std::this_thread::yield();
}

HostInfo ShellProcessor::readSong()
{
    HostInfo host;
    host.offline = isNonRealtime();

    if (auto* head = getPlayHead())
    {
        if (const auto pos = head->getPosition())
        {
            if (const auto b = pos->getBpm(); b.hasValue() && *b > 1.0 && std::isfinite (*b))
            {
                host.bpm = *b;
                host.hasBpm = true;
            }

            host.playing = pos->getIsPlaying();

            if (const auto q = pos->getPpqPosition(); q.hasValue() && std::isfinite (*q))
            {
                host.ppq = *q;
                host.hasPosition = true;
            }

            if (const auto t = pos->getTimeInSamples())
            {
                host.timeSamples = *t;
                host.hasTime = true;
            }

            if (const auto sig = pos->getTimeSignature())
            {
                const auto den = sig->denominator;
                const bool beatOk = den == 1 || den == 2 || den == 4 || den == 8 || den == 16 || den == 32;

                if (sig->numerator >= 1 && sig->numerator <= 64 && beatOk)
                {
                    host.timeSigNumerator = sig->numerator;
                    host.timeSigDenominator = den;
                }
            }
        }
    }

    bpm.store ((float) host.bpm);
    playing.store (host.playing);
    ppq.store (host.ppq);
    hasPosition.store (host.hasPosition);
    return host;
}

void ShellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals; // restores the caller's mode on exit

    if (definition.isMidiEffect)
    {
        processMidiEffect (buffer, midi);
        return;
    }

    if (definition.wantsMidi || definition.isSynth)
    {
        if (definition.isSynth)
            buffer.clear();

        copyParameterValues (settingValues.data());
        const auto host = readSong();
        engine->processMidi (midi, buffer.getNumSamples(), settingValues.data(), host);
    }

    const int n = buffer.getNumSamples();
    const auto* mainOut = getBus (false, 0);
    const int outChannels = mainOut != nullptr ? mainOut->getNumberOfChannels() : 0;
    const int c = juce::jmin (buffer.getNumChannels(), juce::jmin (outChannels, 2));

    if (n == 0 || c == 0)
        return;

    // Both seq_cst, so that setInputFeed either sees the flag or this block sees its change.
    feedInUse.store (true);
    if (auto* feed = inputFeed.load())
        feed->replaceInput (buffer.getArrayOfWritePointers(), c, n);
    feedInUse.store (false);

    copyParameterValues (settingValues.data());
    auto host = readSong();

    // A block longer than prepared runs in slices of the prepared length, so that nothing grows
    // on the audio thread; the song position moves on with each slice.
    const int slice = juce::jmax (1, dryCopy.getNumSamples());
    Levels levels;

    for (int offset = 0; offset < n; offset += slice)
    {
        const int len = juce::jmin (slice, n - offset);
        processSlice (buffer, offset, len, c, host, levels);

        host.advance (len, preparedRate);
    }

    zu::raisePeak (peakLevel, levels.peak);
    rmsLevel.store ((float) std::sqrt (levels.sumSquares / ((double) n * (double) c)));
}

// The whole path for a MIDI effect: the engine edits the events in place, and no audio step runs.
void ShellProcessor::processMidiEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    copyParameterValues (settingValues.data());
    const auto host = readSong();
    engine->processMidi (midi, buffer.getNumSamples(), settingValues.data(), host);

    // With no audio to measure, a note-on left in the engine's output sets the peak to full scale.
    // Note-ons with velocity 0 count as note-offs and are ignored.
    for (const auto m : midi)
        if (m.getMessage().isNoteOn (false))
        {
            peakLevel.store (1.0f);
            break;
        }
}

// A mono input feeds both outputs; outputs beyond the inputs start silent. After the side-chain
// copy: a mono main input's second output may be the side-chain's first channel.
void ShellProcessor::layOutChannels (juce::AudioBuffer<float>& buffer, int offset, int n, int c)
{
    const auto* mainIn = getBus (true, 0);
    if (mainIn != nullptr && mainIn->getNumberOfChannels() == 1 && c == 2)
        buffer.copyFrom (1, offset, buffer, 0, offset, n);

    for (int ch = juce::jmax (c, getTotalNumInputChannels());
         ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, offset, n);
}

void ShellProcessor::processSlice (juce::AudioBuffer<float>& buffer, int offset, int n, int c, const HostInfo& host,
                                   Levels& levels)
{
    if (copySidechain (buffer, offset, n))
        engine->setSidechain (sideCopy.getReadPointer (0), sideCopy.getReadPointer (1));
    else
        engine->setSidechain (nullptr, nullptr);

    layOutChannels (buffer, offset, n, c);
    if (needsDry())
        delayDry (buffer, offset, n, c);

    float* io[2] = { buffer.getWritePointer (0) + offset, c > 1 ? buffer.getWritePointer (1) + offset : nullptr };
    juce::AudioBuffer<float> view (io, c, n);
    engine->process (view, settingValues.data(), host);

    crossfadeBypass (io, n, c, levels);
}

// The side-chain bus of the slice, copied (a mono bus twice) before the engine writes the buffer.
bool ShellProcessor::copySidechain (const juce::AudioBuffer<float>& buffer, int offset, int n)
{
    if (! definition.hasSidechain)
        return false;

    auto* side = getBus (true, 1);
    if (side == nullptr || ! side->isEnabled())
        return false;

    // Input buses follow one another in the buffer: after a stereo main input the side-chain
    // starts at channel 2, so a stereo one needs four channels. With fewer, the engine runs
    // without a side-chain.
    const int first = side->getChannelIndexInProcessBlockBuffer (0);
    const int count = side->getNumberOfChannels();

    if (count <= 0 || first + count > buffer.getNumChannels())
        return false;

    sideCopy.copyFrom (0, 0, buffer, first, offset, n);
    sideCopy.copyFrom (1, 0, buffer, count > 1 ? first + 1 : first, offset, n);
    return true;
}

// The dry copy is read only while the crossfade has some of it: always where the shell bypasses
// itself; where the engine carries the bypass, until the ramp has left 1 and reached 0 (it never
// heads back).
bool ShellProcessor::needsDry() const { return ! definition.engineHandlesBypass || bypassRamp > 0.0f; }

// The dry copy, lined up with the engine's delay, for the shell's own bypass crossfade.
void ShellProcessor::delayDry (const juce::AudioBuffer<float>& buffer, int offset, int n, int c)
{
    const int length = dryDelay.getNumSamples();
    const int delay = juce::jlimit (0, length - 1, dryLatency.load (std::memory_order_relaxed));

    for (int ch = 0; ch < c; ++ch)
    {
        const auto* in = buffer.getReadPointer (ch) + offset;
        auto* dry = dryCopy.getWritePointer (ch);
        auto* line = dryDelay.getWritePointer (ch);
        int idx = delayWriteIndex;

        for (int i = 0; i < n; ++i)
        {
            line[idx] = std::isfinite (in[i]) ? in[i] : 0.0f;
            const int from = idx - delay;
            dry[i] = line[from < 0 ? from + length : from];
            if (++idx >= length)
                idx = 0;
        }
    }

    delayWriteIndex = (delayWriteIndex + n) % length;
}

// The shell's bypass: a 20 ms crossfade to the dry copy where the engine does not bypass itself;
// non-finite output becomes 0. Adds the slice to the levels.
void ShellProcessor::crossfadeBypass (float* const* out, int n, int c, Levels& levels)
{
    const bool bypassOn = bypassIndex >= 0 && settingValues[(size_t) bypassIndex] > 0.5f;
    const float target = (bypassOn && ! definition.engineHandlesBypass) ? 1.0f : 0.0f;
    const float* dry[2] = { dryCopy.getReadPointer (0), dryCopy.getReadPointer (1) };

    for (int i = 0; i < n; ++i)
    {
        if (bypassRamp < target)
            bypassRamp = juce::jmin (target, bypassRamp + rampStep);
        else if (bypassRamp > target)
            bypassRamp = juce::jmax (target, bypassRamp - rampStep);

        bypassRamp = juce::jlimit (0.0f, 1.0f, bypassRamp);

        for (int ch = 0; ch < c; ++ch)
        {
            const float w = std::isfinite (out[ch][i]) ? out[ch][i] : 0.0f;
            // at rest on the engine's output nothing is mixed (the dry copy may not be kept then)
            const float y = bypassRamp > 0.0f ? dry[ch][i] * bypassRamp + w * (1.0f - bypassRamp) : w;
            out[ch][i] = y;
            levels.peak = juce::jmax (levels.peak, std::abs (y));
            levels.sumSquares += (double) y * (double) y;
        }
    }
}

void ShellProcessor::timerCallback()
{
    if (! prepared.load())
        return;

    copyParameterValues (idleValues.data());
    engine->idle (idleValues.data());
    followLatency();
}

void ShellProcessor::followLatency()
{
    if (const auto l = engine->latency(); l != getLatencySamples())
    {
        setLatencySamples (l);
        dryLatency.store (l);
    }
}

// Effects take mono to mono, stereo to stereo or mono to stereo; stereo to mono is refused, as is
// an effect without input. Instruments have an output only, and MIDI effects no main bus at all.
bool ShellProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto out = layout.getMainOutputChannelSet();
    const auto in = layout.getMainInputChannelSet();

    if (definition.isMidiEffect)
        return out.isDisabled() && in.isDisabled();

    if (definition.isSynth)
        return isMonoOrStereo (out) && in.isDisabled();

    if (! isMonoOrStereo (out))
        return false;

    if (! (in == out || (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo())))
        return false;

    if (layout.inputBuses.size() > 1)
    {
        const auto side = layout.getChannelSet (true, 1);
        if (! (side.isDisabled() || isMonoOrStereo (side)))
            return false;
    }

    return true;
}

juce::AudioProcessorEditor* ShellProcessor::createEditor() { return new ShellEditor (*this); }

namespace
{
    // The factory preset last chosen, kept with the state of a product that has presets.
    const juce::Identifier programAttribute{ "prog" };
} // namespace

void ShellProcessor::getStateInformation (juce::MemoryBlock& dest) { writeState (dest, {}); }

void ShellProcessor::writeState (juce::MemoryBlock& dest, const juce::String& asPreset)
{
    auto tree = parameters.copyState();
    if (! definition.presets.empty())
        tree.setProperty (programAttribute, currentProgram.load(), nullptr);
    presetDesk.writeTo (tree, asPreset);
    writeSavedState (tree, getUiText(), asPreset.isEmpty() ? winScale.load() : 0.0, engine->saveText(), dest);
}

void ShellProcessor::setStateInformation (const void* data, int size)
{
    auto state = readSavedState (data, size, parameters.state.getType());

    if (! state)
        return;

    // The state wins over a program chosen before it and not yet applied: a host that restores a
    // session may repeat the program the state names before handing the state over. A program
    // being applied stops at its next parameter.
    ++statesWaiting;
    const juce::ScopedLock lock (settingsLock);
    --statesWaiting;
    pendingProgram.store (-1);

    setUiText (state->uiText);

    if (state->winScale)
        winScale.store (*state->winScale);

    engine->loadText (state->engineText);
    if (const auto program = (int) state->tree.getProperty (programAttribute, -1);
        juce::isPositiveAndBelow (program, (int) definition.presets.size()))
        currentProgram.store (program);
    presetDesk.readFrom (state->tree);

    std::vector<float> current (definition.params.size());
    readParameterValues (current.data());
    cleanParameters (state->tree, definition.params, current);
    parameters.replaceState (state->tree);
    ++uiGeneration;
}

} // namespace zu
