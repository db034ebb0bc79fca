/*
 * Describes each deliverable and picks one for the whole test process. The two builders fill in
 * paths taken from macros, editor sizes and expected values. productUnderTest reads the
 * environment once and hands out the same object from then on. vst3ParameterId turns ids such as
 * those in roundTrip into the numbers tests look host parameters up by.
 */
#include "Product.h"

namespace zu::host
{

namespace
{
    Product rare()
    {
        Product p;
        p.key = "rare";
        p.name = "Verdel Dozu Rare";
        p.pluginCode = "VidA";
        p.stateRoot = "ZUPLUGIN";
        p.lv2Uri = "https://zusonvel.com/plugins/verdel-dozu-rare";
        p.bundle = juce::File (ZU_RARE_VST3_BUNDLE);
        p.program = juce::File (ZU_RARE_STANDALONE_PROGRAM);
        p.editorWidth = 900;
        p.editorHeight = 560;
        // Each row gives one setting in two forms, so change both together with renderArguments:
        // sat 0.75 is stored as 75 and rendered with --sat 75.
        p.roundTrip = { { "input", 0.5f, 6.0 },
                        { "sat", 0.75f, 75.0 },
                        { "age", 0.375f, 150.0 },
                        { "out", 0.4375f, -3.0 },
                        { "bypass", 1.0f, 1.0 } };
        // What the Ravu map makes of those (Age drives wow and flutter; studio, 15 ips, NAB, noise).
        p.renderArguments = { "--input",   "6", "--sat",   "75", "--wow", "150", "--flutter", "150", "--out", "-3",
                              "--machine", "0", "--speed", "1",  "--eq",  "0",   "--noise",   "1" };
        p.defaultRenderArguments = { "--input",   "3",   "--sat", "50", "--wow",     "100",
                                     "--flutter", "100", "--out", "0",  "--machine", "0",
                                     "--speed",   "1",   "--eq",  "0",  "--noise",   "1" };
        return p;
    }

    Product tape()
    {
        Product p;
        p.key = "tape";
        p.name = "Verdel Tape";
        p.pluginCode = "VTap";
        p.stateRoot = "VERDELTAPE";
        p.lv2Uri = "https://zusonvel.com/plugins/verdel-tape";
        p.bundle = juce::File (ZU_TAPE_VST3_BUNDLE);
        p.program = juce::File (ZU_TAPE_STANDALONE_PROGRAM);
        p.editorWidth = 1180;
        p.editorHeight = 720;
        p.roundTrip = { { "input", 0.5f, 6.0 },
                        { "sat", 0.75f, 75.0 },
                        { "wow", 0.375f, 150.0 },
                        { "out", 0.4375f, -3.0 },
                        { "bypass", 1.0f, 1.0 } };
        p.renderArguments = { "--input", "6", "--sat", "75", "--wow", "150", "--out", "-3" };
        // the engine's own defaults, which the renderer starts from
        return p;
    }
} // namespace

const Product& productUnderTest()
{
    // Built at the first call, so namespace-scope constants in other files can use it during
    // start-up. Any value but "tape", a misspelt one too, selects rare.
    static const Product p =
        juce::SystemStats::getEnvironmentVariable ("ZU_PRODUCT", "rare") == "tape" ? tape() : rare();
    return p;
}

juce::uint32 vst3ParameterId (const juce::String& id)
{
    juce::uint32 hash = 0;
    // Unsigned arithmetic wraps on overflow. For "sat" this gives (115 * 31 + 97) * 31 + 116 =
    // 113638.
    for (auto c : id)
        hash = hash * 31 + (juce::uint32) c;
    return hash & 0x7fffffffu;
}

} // namespace zu::host
