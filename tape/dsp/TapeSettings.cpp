#include "TapeSettings.h"

namespace tape
{

namespace
{
    zu::ParamSpec number (const char* id, const char* label, float min, float max, float def, const char* unit,
                          zu::ParamSpec::Scale scale)
    {
        auto p = zu::ParamSpec::number (id, label, min, max, def, unit);
        p.scale = scale;
        return p;
    }
} // namespace

std::vector<zu::ParamSpec> settingsList()
{
    using P = zu::ParamSpec;

    return {
        number ("input", "INPUT", -12.0f, 24.0f, 3.0f, "dB", P::Decibel),
        number ("bias", "BIAS", 0.0f, 200.0f, 100.0f, "%", P::Linear),
        number ("sat", "SATURATION", 0.0f, 100.0f, 50.0f, "", P::Linear),
        number ("wow", "WOW", 0.0f, 400.0f, 100.0f, "%", P::Linear),
        number ("flutter", "FLUTTER", 0.0f, 400.0f, 100.0f, "%", P::Linear),
        number ("hiss", "HISS", -40.0f, 30.0f, 0.0f, "dB", P::Decibel),
        number ("mix", "MIX", 0.0f, 100.0f, 100.0f, "%", P::Linear),
        number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB", P::Decibel),
        number ("bump", "HEAD BUMP", 0.0f, 200.0f, 100.0f, "%", P::Linear),
        number ("high", "HF LOSS", 0.0f, 300.0f, 100.0f, "%", P::Linear),
        number ("hum", "HUM", -100.0f, -40.0f, -100.0f, "dB", P::Decibel),
        number ("xtalk", "CROSSTALK", -70.0f, -20.0f, -50.0f, "dB", P::Decibel),
        number ("width", "WOBBLE WIDTH", 0.0f, 100.0f, 20.0f, "%", P::Linear),
        number ("drop", "DROPOUTS", 0.0f, 100.0f, 0.0f, "%", P::Linear),
        number ("print", "PRINT-THROUGH", -70.0f, -30.0f, -70.0f, "dB", P::Decibel),
        number ("stoptime", "STOP TIME", 0.1f, 2.0f, 0.8f, "s", P::Time),
        P::options ("speed", "Speed", { "7.5 ips", "15 ips", "30 ips" }, 1),
        P::options ("machine", "Machine", { "Studio", "Master", "Tube", "Cassette" }, 0),
        P::options ("eq", "Standard", { "NAB", "IEC" }, 0),
        P::boolean ("auto", "Auto gain", true),
        P::boolean ("noise", "Noise", true),
        P::boolean ("stop", "Tape stop", false),
        P::boolean ("bypass", "Bypass", false),
        P::options ("quality", "Quality", { "Live", "High", "Live, High when rendering" }, 0),
    };
}

} // namespace tape
