#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zu::lv2test
{

/*  A small LV2 host on lilv, as a generic host runs a plug-in: the world from an LV2 path, one
    plug-in by URI, every port connected by its kind and designation (audio in and out, the atom
    control ports, latency, free-wheeling, enable), parameters set and read through patch:Set and
    patch:Get, the state through the plug-in's state interface and through lilv's saved state, and
    the presets from the plug-in's bundle. One thread; no UI.
*/
class World
{
public:
    /** Loads every bundle on lv2Path (':'-separated folders), as LV2_PATH does. */
    explicit World (const std::string& lv2Path);
    ~World();

    LilvWorld* get() const { return world; }
    const LilvPlugin* plugin (const std::string& uri) const;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);
    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    LilvWorld* world = nullptr;
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris; // by URID - 1
    LV2_URID_Map mapData{};
    LV2_URID_Unmap unmapData{};
};

/** A value from the plug-in's patch:Set messages, with the atom type it came as. */
struct Reported
{
    double value = 0.0;
    std::string type; // the atom type's URI
};

class Instance
{
public:
    Instance (World& world, const std::string& uri, double rate, int maxBlock);
    ~Instance();
    bool isValid() const { return instance != nullptr; }

    void activate();
    /** Queued for the next run, as patch:Set with a float (id: the parameter's id in the URI). */
    void setParameter (const std::string& id, float value);
    /** Queued for the next run: patch:Get without subject, the whole parameter set. */
    void requestValues();
    void setEnabled (bool enabled) { enabledValue = enabled ? 1.0f : 0.0f; }

    /** Runs the input through in blocks of at most maxBlock frames (two channels). */
    void process (const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int block);

    int latency() const { return (int) latencyValue; }
    /** Parameter id -> the last value the plug-in reported. */
    const std::map<std::string, Reported>& reported() const { return reportedValues; }

    /** The state the plug-in's interface stores: property URI -> (type URI, bytes). */
    std::map<std::string, std::pair<std::string, std::string>> saveStateProperties();
    /** Gives the plug-in those properties back through its interface; true on success. */
    bool restoreStateProperties (const std::map<std::string, std::pair<std::string, std::string>>& properties);

    /** lilv's saved state as Turtle text (what a host writes into its session), and back. */
    std::string saveStateText();
    bool restoreStateText (const std::string& text);

    /** The presets of the plug-in's bundle: label -> preset URI. */
    std::map<std::string, std::string> presets();
    bool loadPreset (const std::string& presetUri);

private:
    void runBlock (int frames);
    void readOutput();

    World& world;
    std::string pluginUri;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    int maxBlock = 0;
    std::int32_t maxBlockOption = 0, minBlockOption = 1;

    std::vector<int> audioIn, audioOut;
    int controlIn = -1, controlOut = -1;
    std::vector<float> controlValues; // one per port, for the control ports
    std::vector<float*> portValues;   // where each control port is connected
    float latencyValue = 0.0f, enabledValue = 1.0f;

    std::vector<std::vector<float>> inBuffers, outBuffers;
    std::vector<std::uint64_t> atomIn, atomOut; // 8-byte aligned
    std::vector<std::pair<std::string, float>> pendingSets;
    bool pendingGet = false;
    std::map<std::string, Reported> reportedValues;
};

} // namespace zu::lv2test
