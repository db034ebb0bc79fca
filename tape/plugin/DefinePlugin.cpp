#include "ZuShell/PluginDefinition.h"
#include "ZuPage.h"

namespace
{
    // Until the tape engine exists the factory makes an engine that passes audio through.
    class PassThroughEngine : public zu::Engine
    {
    public:
        void prepare (double, int, int) override {}
        void process (juce::AudioBuffer<float>&, const float*, const zu::HostInfo&) override {}
        double tailSeconds (const float*) override { return 0.0; }
        int latency() override { return 0; }
        int latencyForSettings (const float*) override { return 0; }
        void idle (const float*) override {}
        void writeReport (juce::DynamicObject& x) override { x.setProperty ("type", "meter"); }
        void setSidechain (const float*, const float*) override {}
        void handleMessage (const juce::var&) override {}
        juce::String saveText() override { return {}; }
        void processMidi (juce::MidiBuffer&, int, const float*, const zu::HostInfo&) override {}
        void loadText (const juce::String&) override {}
    };

    const char* pageBytes (const char* name, int& size)
    {
        return ZuPage::getNamedResource (name, size);
    }

    const char* pageFileName (const char* name)
    {
        return ZuPage::getNamedResourceOriginalFilename (name);
    }

    zu::ParamSpec withScale (zu::ParamSpec p, zu::ParamSpec::Scale s)
    {
        p.scale = s;
        return p;
    }
}

namespace zu
{

PluginDefinition definePlugin()
{
    PluginDefinition d;
    d.editorWidth = 900;
    d.editorHeight = 560;
    d.params = {
        withScale (ParamSpec::number ("input", "Input", -12.0f, 24.0f, 3.0f, "dB"), ParamSpec::Decibel),
        withScale (ParamSpec::number ("sat", "Saturation", 0.0f, 100.0f, 50.0f), ParamSpec::Linear),
        withScale (ParamSpec::number ("age", "Age", 0.0f, 400.0f, 100.0f, "%"), ParamSpec::Linear),
        withScale (ParamSpec::number ("out", "Output", -24.0f, 24.0f, 0.0f, "dB"), ParamSpec::Decibel),
        ParamSpec::boolean ("bypass", "Bypass", false),
    };
    d.engineHandlesBypass = true;
    d.resources = { ZuPage::namedResourceList, ZuPage::namedResourceListSize, pageBytes, pageFileName };
    d.engineFactory = [] { return std::unique_ptr<Engine> (std::make_unique<PassThroughEngine>()); };
    return d;
}

} // namespace zu
