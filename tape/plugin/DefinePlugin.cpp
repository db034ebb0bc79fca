#include "DefinePlugin.h"
#include "MakeLiteEngine.h"
#include "ZuPage.h"

#include <dsp/TapeSettings.h>

namespace
{
const char* pageBytes (const char* name, int& size) { return ZuPage::getNamedResource (name, size); }

const char* pageFileName (const char* name) { return ZuPage::getNamedResourceOriginalFilename (name); }

// The five host parameters, copied whole from the tape settings with the host's labels;
// Age is the wow entry under its own id (it drives wow and flutter, see makeRavuMap).
std::vector<zu::ParamSpec> hostParams()
{
    const auto list = tape::settingsList();

    auto copy = [&list] (int index, const char* label)
    {
        auto p = list[(size_t) index];
        p.label = label;
        return p;
    };

    auto age = copy (tape::kWow, "Age");
    age.id = "age";

    return { copy (tape::kInput, "Input"), copy (tape::kSat, "Saturation"), age, copy (tape::kOut, "Output"),
             copy (tape::kBypass, "Bypass") };
}
} // namespace

namespace zu
{

PluginDefinition definePlugin()
{
    PluginDefinition d;
    d.productName = "Verdel Dozu Rare";
    d.stateType = "ZUPLUGIN";
    d.editorWidth = 900;
    d.editorHeight = 560;
    d.params = hostParams();
    d.engineHandlesBypass = true;
    d.resources = { ZuPage::namedResourceList, ZuPage::namedResourceListSize, pageBytes, pageFileName };
    d.engineFactory = makeLiteEngine;
    return d;
}

} // namespace zu
