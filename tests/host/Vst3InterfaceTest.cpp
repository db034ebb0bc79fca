// The bundle through the VST3 interfaces alone, as Ardour 7 uses them.
//
// The parameters as a host's generic editor sees them: choices and switches are lists of their
// named steps (Ardour shows them as menus and automates them in steps), numbers are continuous.
//
// A session reopened the way Ardour 7 reopens one: the host gives
// no run loop (so the plug-in's message thread is its own), calls from its own thread, sets the
// remembered factory preset through the program-change parameter and hands over the saved state,
// in either order, and keeps its own copy of every value from the plug-in's edits and its output
// parameter changes, which it writes back to the controller (as Ardour's parameter display does).
// What the session saved must be what the host and the plug-in hold once the audio runs. Verdel
// Tape only (Verdel Dozu Rare has no programs).
#include "Product.h"
#include "SavedStateXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

using namespace Steinberg;
using zu::host::productUnderTest;
using zu::host::vst3ParameterId;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int programs = 8;             // Verdel Tape's factory presets
constexpr int mastering = 1;            // "Mastering 30 ips IEC": Saturation 35
constexpr int cassette = 3;             // "Cassette 1⅞ ips Worn": the cassette machine, reel speed 7.5 ips
constexpr double movedSaturation = 0.8; // Saturation 80, moved after the preset
constexpr double valueTolerance = 1e-6; // the plug-in's normalised values are floats

// One parameter's points in a block (only the last counts for the plug-ins here).
class Queue : public Vst::IParamValueQueue
{
public:
    explicit Queue (Vst::ParamID idIn) : id (idIn) {}
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }
    // As Ardour's queue: a second point at the same offset replaces the first.
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].first == offset)
            {
                points[i].second = value;
                index = (int32) i;
                return kResultTrue;
            }
        points.emplace_back (offset, value);
        index = (int32) points.size() - 1;
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

class Changes : public Vst::IParameterChanges
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        queues.push_back (std::make_unique<Queue> (id));
        index = (int32) queues.size() - 1;
        return queues.back().get();
    }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    void set (Vst::ParamID id, Vst::ParamValue value)
    {
        int32 index = 0;
        addParameterData (id, index)->addPoint (0, value, index);
    }

    std::vector<std::unique_ptr<Queue>> queues;
};

// The host: the bundle's component and controller, connected to each other, processing stereo
// blocks of silence on the calling thread.
class Host : public Vst::IComponentHandler
{
public:
    Host()
    {
        const auto bundle = productUnderTest().bundle;
        const auto so =
            bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        if (! library.open (so.getFullPathName()))
            return;

        using Entry = bool (*) (void*);
        if (auto entry = (Entry) library.getFunction ("ModuleEntry");
            entry == nullptr || ! entry (library.getNativeHandle()))
            return;
        entered = true;

        auto getFactory = (IPluginFactory * (*) ()) library.getFunction ("GetPluginFactory");
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            return;

        // The host context Ardour gives: an IHostApplication, no run loop.
        if (FUnknownPtr<IPluginFactory3> factory3 (factory); factory3 != nullptr)
            factory3->setHostContext (&application);

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk &&
                std::strcmp (info.category, kVstAudioEffectClass) == 0 &&
                factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component) == kResultOk)
                break;
        }
        if (component == nullptr || component->initialize (&application) != kResultOk)
            return;

        TUID controllerClass;
        if (component->getControllerClassId (controllerClass) != kResultOk ||
            factory->createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller) != kResultOk ||
            controller->initialize (&application) != kResultOk)
            return;

        componentPoint = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerPoint = FUnknownPtr<Vst::IConnectionPoint> (controller);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (this);

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            controller->getParameterInfo (i, info);
            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                programId = info.id;
            else
                view[info.id] = controller->getParamNormalized (info.id);
        }

        processor = FUnknownPtr<Vst::IAudioProcessor> (component);
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements (&stereo, 1, &stereo, 1);
        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, blockSize, rate };
        processor->setupProcessing (setup);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->setActive (true);
        processor->setProcessing (true);
        ready = true;
    }

    ~Host()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (componentPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        componentPoint = nullptr;
        controllerPoint = nullptr;
        processor = nullptr;
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = (bool (*)()) library.getFunction ("ModuleExit"))
                exit();
    }

    // Blocks of silence; the plug-in's output changes become the host's values and go back to the
    // controller.
    void run (int blocks)
    {
        std::vector<float> left (blockSize), right (blockSize);
        float* channels[] = { left.data(), right.data() };
        for (int b = 0; b < blocks; ++b)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            Vst::AudioBusBuffers in, out;
            in.numChannels = out.numChannels = 2;
            in.channelBuffers32 = out.channelBuffers32 = channels;
            Changes input, output;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                std::swap (input, pending);
            }
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.inputParameterChanges = &input;
            data.outputParameterChanges = &output;
            processor->process (data);

            for (auto& q : output.queues)
                if (! q->points.empty() && view.count (q->id) != 0)
                {
                    {
                        const std::lock_guard<std::mutex> lock (mutex);
                        view[q->id] = q->points.back().second;
                        history.emplace_back (q->id, q->points.back().second);
                    }
                    controller->setParamNormalized (q->id, q->points.back().second);
                }
        }
    }

    double valueOf (const char* id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return view[vst3ParameterId (id)];
    }

    void set (Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        view[id] = value;
        history.emplace_back (id, value);
        pending.set (id, value);
    }

    // Whether the host held VALUE for the parameter at any time since clearHistory.
    bool held (const char* id, double value)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::any_of (history.begin(), history.end(),
                            [&] (const auto& h) {
                                return h.first == vst3ParameterId (id) && std::abs (h.second - value) < valueTolerance;
                            });
    }

    void clearHistory()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        history.clear();
    }

    // A factory preset from the host's preset list: the program-change parameter, to both sides.
    void chooseProgram (int index)
    {
        const auto value = (double) index / (programs - 1);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            pending.set (programId, value);
        }
        controller->setParamNormalized (programId, value);
    }

    // The session's plug-in entry: every value the host holds, and the plug-in's own state.
    struct Saved
    {
        std::map<Vst::ParamID, double> values;
        juce::MemoryBlock chunk;
    };

    Saved save()
    {
        Saved s;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            s.values = view;
        }
        MemoryStream stream;
        component->getState (&stream);
        s.chunk.append (stream.getData(), (size_t) stream.getSize());
        return s;
    }

    // Ardour's order: its values, then the state to both sides, then a look at the controller.
    void restore (const Saved& s)
    {
        for (const auto& [id, value] : s.values)
            set (id, value);
        MemoryStream stream;
        int32 written = 0;
        stream.write (const_cast<void*> (s.chunk.getData()), (int32) s.chunk.getSize(), &written);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        component->setState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&stream);
        readController();
    }

    // What the controller declares for the parameter with this id, false when there is none.
    bool describe (const char* id, Vst::ParameterInfo& info)
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
            if (controller->getParameterInfo (i, info) == kResultOk && info.id == vst3ParameterId (id))
                return true;
        return false;
    }

    // The text the controller gives for a normalised value of the parameter.
    juce::String text (const char* id, double value)
    {
        Vst::String128 t{};
        controller->getParamStringByValue (vst3ParameterId (id), value, t);
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (t)));
    }

    std::unique_ptr<juce::XmlElement> pluginState()
    {
        const auto s = save();
        return juce::AudioProcessor::getXmlFromBinary (s.chunk.getData(), (int) s.chunk.getSize());
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        if (id != programId)
            set (id, value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
            readController();
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid))
        {
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    bool ready = false;

private:
    // Every value that the controller holds differently goes to the plug-in too.
    void readController()
    {
        std::vector<Vst::ParamID> ids;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            for (const auto& entry : view)
                ids.push_back (entry.first);
        }
        for (auto id : ids)
            if (const auto v = controller->getParamNormalized (id); v != valueOf (id))
                set (id, v);
    }

    double valueOf (Vst::ParamID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return view[id];
    }

    juce::DynamicLibrary library;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    Vst::HostApplication application;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    FUnknownPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
    FUnknownPtr<Vst::IAudioProcessor> processor;
    Vst::ParamID programId = Vst::kNoParamId;

    std::mutex mutex; // the plug-in may edit from its own message thread
    std::map<Vst::ParamID, double> view;
    std::vector<std::pair<Vst::ParamID, double>> history;
    Changes pending;
};

// Runs blocks until condition () holds or 5 s have passed (the plug-in's own thread may be busy on
// a loaded machine).
template <typename Condition> bool runUntil (Host& host, Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        host.run (1);
        juce::Thread::sleep (2);
    }
    return true;
}

// The session as the user left it: a preset other than the first, then Saturation at 80.
Host::Saved presetThenKnob()
{
    Host host;
    EXPECT_TRUE (host.ready);
    host.chooseProgram (mastering);
    EXPECT_TRUE (runUntil (host, [&] { return std::abs (host.valueOf ("sat") - 0.35) < valueTolerance; }));
    host.set (vst3ParameterId ("sat"), movedSaturation);
    host.run (4);
    return host.save();
}

} // namespace

TEST (SessionReload, TheKnobMovedAfterAPresetKeepsItsValueWhicheverComesFirst)
{
    ZU_TAPE_ONLY();
    const auto saved = presetThenKnob();
    ASSERT_NEAR (saved.values.at (vst3ParameterId ("sat")), movedSaturation, valueTolerance);

    for (const bool programFirst : { true, false })
    {
        SCOPED_TRACE (programFirst ? "program, then the state" : "the state, then the program");
        Host host;
        ASSERT_TRUE (host.ready);
        if (programFirst)
            host.chooseProgram (mastering);
        host.restore (saved);
        if (! programFirst)
            host.chooseProgram (mastering);

        host.clearHistory();

        // The blocks carry the plug-in's changes to the host, which writes them back.
        host.run (20);
        EXPECT_NEAR (host.valueOf ("sat"), movedSaturation, valueTolerance);
        auto state = host.pluginState();
        ASSERT_NE (state, nullptr);
        EXPECT_DOUBLE_EQ (zu::host::paramValue (*state, "sat"), 80.0);
        EXPECT_EQ (state->getIntAttribute ("prog", -1), mastering);

        // Whatever the plug-in's own thread still had to do arrives before a later program of
        // the host's: by then the preset's value must never have come back.
        host.chooseProgram (cassette);
        EXPECT_TRUE (runUntil (host, [&] { return host.valueOf ("machine") == 1.0; }));
        EXPECT_FALSE (host.held ("sat", 0.35));
    }
}

TEST (SessionReload, TheProgramParameterStillChoosesPresetsFromTheHostsThread)
{
    ZU_TAPE_ONLY();
    const auto saved = presetThenKnob();
    Host host;
    ASSERT_TRUE (host.ready);
    host.restore (saved);
    host.run (4);

    host.chooseProgram (cassette);
    EXPECT_TRUE (runUntil (host, [&] { return host.valueOf ("machine") == 1.0; }));
    EXPECT_NEAR (host.valueOf ("speed"), 0.0, valueTolerance);
    EXPECT_NEAR (host.valueOf ("sat"), 0.6, valueTolerance);
    auto state = host.pluginState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("prog", -1), cassette);
    EXPECT_NEAR (zu::host::paramValue (*state, "sat"), 60.0, 1e-4); // the host wrote back 0.6 as a float
}

TEST (Vst3Parameters, ChoicesAndSwitchesAreListsOfTheirNamedSteps)
{
    struct Case
    {
        const char* id;
        int steps;
        bool list;
        bool bypass;
        juce::StringArray names; // the text of each step, first to last
    };
    const std::vector<Case> tape = {
        { "machine", 3, true, false, { "Studio", "Master", "Tube", "Cassette" } },
        { "speed", 2, true, false, { "7.5 ips", "15 ips", "30 ips" } },
        { "eq", 1, true, false, { "NAB", "IEC" } },
        { "quality", 2, true, false, { "Live", "High", "Live, High when rendering" } },
        { "auto", 1, true, false, { "Off", "On" } },
        { "noise", 1, true, false, { "Off", "On" } },
        { "stop", 1, true, false, { "Off", "On" } },
        { "bypass", 1, false, true, {} },
        { "sat", 0, false, false, {} },
        { "stoptime", 0, false, false, {} },
    };
    const std::vector<Case> rare = {
        { "bypass", 1, false, true, {} },
        { "input", 0, false, false, {} },
        { "age", 0, false, false, {} },
    };

    Host host;
    ASSERT_TRUE (host.ready);
    for (const auto& c : productUnderTest().isTape() ? tape : rare)
    {
        Vst::ParameterInfo info;
        ASSERT_TRUE (host.describe (c.id, info)) << c.id;
        EXPECT_EQ (info.stepCount, c.steps) << c.id;
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsList) != 0, c.list) << c.id;
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, c.bypass) << c.id;
        EXPECT_NE (info.flags & Vst::ParameterInfo::kCanAutomate, 0) << c.id;
        for (int k = 0; k < c.names.size(); ++k)
            EXPECT_EQ (host.text (c.id, (double) k / c.steps), c.names[k]) << c.id << " step " << k;
    }
}
