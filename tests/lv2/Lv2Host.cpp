/*
 * Runs an LV2 plug-in through lilv without a UI, so that a test can feed it audio and read back
 * its samples, parameters, latency, state and presets. World loads the bundles and hands out the
 * URIDs that an Instance and its plug-in share, so it has to outlive each Instance that refers to
 * it. An Instance connects the ports once, to memory it owns. After that, process cuts the input
 * into blocks, and runBlock sends the queued parameter messages, runs the plug-in and collects its
 * answers. State and presets go around the audio path, through the plug-in's state interface or
 * lilv's state functions. Check isValid before calling anything that reaches the plug-in.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zu::lv2test
{

namespace
{
    // Size in bytes of each atom buffer. The vectors hold 8-byte words, so they get 65536 / 8 =
    // 8192 elements, while the forge and the output chunk are told the size in bytes.
    constexpr std::size_t atomBufferBytes = 64 * 1024;
    constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

    // Owns one lilv node and frees it at the end of the scope, early returns included. It cannot
    // be copied, because two owners would free the same node twice.
    struct Node
    {
        explicit Node (LilvNode* n) : node (n) {}
        ~Node() { lilv_node_free (node); }
        Node (const Node&) = delete;
        Node& operator= (const Node&) = delete;
        LilvNode* node;
    };

    // Null when the plug-in has no extension_data function or does not offer the state interface;
    // the callers then report an empty state or a failed restore.
    const LV2_State_Interface* stateInterface (LilvInstance* instance)
    {
        const auto* descriptor = lilv_instance_get_descriptor (instance);
        return descriptor->extension_data != nullptr
                   ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
                   : nullptr;
    }
} // namespace

World::World (const std::string& lv2Path) : world (lilv_world_new())
{
    // The path must be set before the bundles are loaded, since loading reads the option.
    Node path (lilv_new_string (world, lv2Path.c_str()));
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.node);
    lilv_world_load_all (world);

    // LV2 takes plain C callbacks with a handle, so lambdas without captures find this World again
    // through the handle. The address given out here must stay the same for as long as a plug-in
    // can map URIs.
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<World*> (h)->map (uri); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<World*> (h)->unmap (urid); };
}

World::~World() { lilv_world_free (world); }

// Null when no loaded bundle has a plug-in with this URI. The result belongs to the world and is
// not freed by the caller.
const LilvPlugin* World::plugin (const std::string& uri) const
{
    Node node (lilv_new_uri (world, uri.c_str()));
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node.node);
}

LV2_URID World::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The candidate id is one more than the number of URIs so far: the first URI gets 1, the
    // second 2, and 0 stays free because LV2 reserves it for "no URID". A URI already known keeps
    // its old id, as emplace leaves the existing entry alone.
    const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);
    if (added)
        uris.push_back (std::make_unique<std::string> (uri));
    return it->second;
}

const char* World::unmap (LV2_URID urid)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Id 1 is at index 0. Each string has its own allocation, so the returned pointer stays valid
    // when the vector grows. Zero and ids not handed out give null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

// Leaves instance null when the URI is unknown or the plug-in refuses to start, which is what
// isValid reports.
Instance::Instance (World& w, const std::string& uri, double rate, int maxBlockIn)
    : world (w), pluginUri (uri), plugin (w.plugin (uri)), maxBlock (maxBlockIn), maxBlockOption (maxBlockIn),
      atomIn (atomBufferBytes / 8), atomOut (atomBufferBytes / 8)
{
    if (plugin == nullptr)
        return;

    const auto intType = world.map (LV2_ATOM__Int);
    // The options point at members, not locals, so the values outlive the constructor. The minimum
    // is 1 because the last block of an input can have any length up to the maximum. The entry of
    // zeros ends the list.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, world.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType,
          &maxBlockOption },
        { LV2_OPTIONS_INSTANCE, 0, world.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType,
          &minBlockOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature{ LV2_URID__map, world.mapFeature() };
    const LV2_Feature unmapFeature{ LV2_URID__unmap, world.unmapFeature() };
    const LV2_Feature optionsFeature{ LV2_OPTIONS__options, (void*) options };
    const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (plugin, rate, features);
    if (instance == nullptr)
        return;

    // Every port by its kind, as a generic host connects them.
    const auto ports = lilv_plugin_get_num_ports (plugin);
    // Sized once, before the loop takes addresses of the elements. Resizing either the values or
    // the audio buffers later would leave the plug-in connected to freed memory.
    controlValues.assign (ports, 0.0f);
    portValues.assign (ports, nullptr);
    Node audio (lilv_new_uri (world.get(), LV2_CORE__AudioPort));
    Node control (lilv_new_uri (world.get(), LV2_CORE__ControlPort));
    Node atom (lilv_new_uri (world.get(), LV2_ATOM__AtomPort));
    Node input (lilv_new_uri (world.get(), LV2_CORE__InputPort));
    Node latencyDesignation (lilv_new_uri (world.get(), LV2_CORE__latency));
    Node enabledDesignation (lilv_new_uri (world.get(), LV2_CORE__enabled));
    Node designation (lilv_new_uri (world.get(), LV2_CORE__designation));
    std::vector<float> defaults (ports, 0.0f);
    // Ports without a default come back as NaN, which becomes 0 below.
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    for (std::uint32_t i = 0; i < ports; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, input.node);

        if (lilv_port_is_a (plugin, port, audio.node))
        {
            (isInput ? audioIn : audioOut).push_back ((int) i);
        }
        else if (lilv_port_is_a (plugin, port, atom.node))
        {
            (isInput ? controlIn : controlOut) = (int) i;
            lilv_instance_connect_port (instance, i, isInput ? atomIn.data() : atomOut.data());
        }
        else if (lilv_port_is_a (plugin, port, control.node))
        {
            // A port need not have a designation, so this can be null. The node is ours to free,
            // after both comparisons.
            auto* des = lilv_port_get (plugin, port, designation.node);
            const bool isLatency = des != nullptr && lilv_node_equals (des, latencyDesignation.node);
            const bool isEnabled = des != nullptr && lilv_node_equals (des, enabledDesignation.node);
            lilv_node_free (des);
            controlValues[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            // The plug-in writes its latency straight into latencyValue, and setEnabled reaches it
            // through enabledValue, which starts at 1 whatever default the port describes. Other
            // control ports use their own slot in controlValues.
            portValues[i] = isLatency ? &latencyValue : isEnabled ? &enabledValue : &controlValues[i];
            lilv_instance_connect_port (instance, i, portValues[i]);
        }
    }

    // Only now is the number of audio ports known. Each buffer holds maxBlock frames, the most
    // that a single run may use.
    inBuffers.assign (audioIn.size(), std::vector<float> ((std::size_t) maxBlock));
    outBuffers.assign (audioOut.size(), std::vector<float> ((std::size_t) maxBlock));
    for (std::size_t c = 0; c < audioIn.size(); ++c)
        lilv_instance_connect_port (instance, (std::uint32_t) audioIn[c], inBuffers[c].data());
    for (std::size_t c = 0; c < audioOut.size(); ++c)
        lilv_instance_connect_port (instance, (std::uint32_t) audioOut[c], outBuffers[c].data());
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

void Instance::activate() { lilv_instance_activate (instance); }

// Nothing reaches the plug-in until the next block runs; the values are then sent in the order
// they were queued.
void Instance::setParameter (const std::string& id, float value) { pendingSets.emplace_back (id, value); }

void Instance::requestValues() { pendingGet = true; }

// The block size must be from 1 to maxBlock: the port buffers hold no more, and 0 would never
// advance the loop. With 2400 frames and blocks of 512 there are four full blocks and a last one
// of 352. An empty input runs no block, so queued messages keep waiting. Each input channel must
// be at least as long as the first.
void Instance::process (const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int block)
{
    const auto frames = in.empty() ? 0 : in[0].size();
    out.assign (audioOut.size(), std::vector<float> (frames));

    for (std::size_t at = 0; at < frames; at += (std::size_t) block)
    {
        const auto n = std::min ((std::size_t) block, frames - at);
        // When the input has fewer channels than the plug-in has audio inputs, its last channel
        // feeds the remaining ones, so a mono input goes to both sides.
        for (std::size_t c = 0; c < inBuffers.size(); ++c)
            std::copy_n (in[std::min (c, in.size() - 1)].begin() + (long) at, n, inBuffers[c].begin());
        runBlock ((int) n);
        for (std::size_t c = 0; c < outBuffers.size(); ++c)
            std::copy_n (outBuffers[c].begin(), n, out[c].begin() + (long) at);
    }
}

void Instance::runBlock (int frames)
{
    // The control input: this block's patch messages, at its first frame.
    LV2_Atom_Forge forge;
    // Starting the forge afresh each block overwrites the previous block's events. With nothing
    // queued, the plug-in still gets a valid, empty sequence.
    lv2_atom_forge_init (&forge, world.mapFeature());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (atomIn.data()), atomBufferBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    for (const auto& [id, value] : pendingSets)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, world.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, world.map (LV2_PATCH__property));
        // A property's URI is the plug-in's URI, a colon and the parameter id, so "bypass" becomes
        // the plug-in's URI followed by ":bypass". readOutput takes the same prefix off again.
        lv2_atom_forge_urid (&forge, world.map ((pluginUri + ":" + id).c_str()));
        lv2_atom_forge_key (&forge, world.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    pendingSets.clear();

    // Written after the Set messages, so a plug-in that handles events in order answers with the
    // new values.
    if (pendingGet)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, world.map (LV2_PATCH__Get));
        lv2_atom_forge_pop (&forge, &object);
        pendingGet = false;
    }
    // Closes the sequence last, since the objects inside it have to be closed before it.
    lv2_atom_forge_pop (&forge, &sequence);

    // The control output: an empty chunk the plug-in may fill.
    auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
    // Type and size have to be set before each run, because the plug-in replaces them with those
    // of its own sequence. The size is the room after the 8-byte atom header, 65536 - 8 = 65528.
    out->type = world.map (LV2_ATOM__Chunk);
    out->size = (std::uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

    lilv_instance_run (instance, (std::uint32_t) frames);
    readOutput();
}

// Keeps the patch:Set messages about this plug-in's own properties and skips every other event. It
// has to follow the run directly, as the next block resets the buffer.
void Instance::readOutput()
{
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
    // Still a chunk when the plug-in wrote nothing.
    if (sequence->atom.type != world.map (LV2_ATOM__Sequence))
        return;

    const auto prefix = pluginUri + ":";
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != world.map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != world.map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // A key missing from the object leaves its pointer null. The property's type is checked
        // too, before its body is read as a URID.
        lv2_atom_object_get (object, world.map (LV2_PATCH__property), &property, world.map (LV2_PATCH__value), &value,
                             0);
        if (property == nullptr || value == nullptr || property->type != world.map (LV2_ATOM__URID))
            continue;

        const auto* uri = world.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        if (uri == nullptr || std::strncmp (uri, prefix.c_str(), prefix.size()) != 0)
            continue;

        Reported r;
        // The type is recorded even when it is none of the four numeric ones below; the value then
        // stays 0.
        r.type = world.unmap (value->type) != nullptr ? world.unmap (value->type) : "";
        if (value->type == world.map (LV2_ATOM__Float))
            r.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        else if (value->type == world.map (LV2_ATOM__Int))
            r.value = reinterpret_cast<const LV2_Atom_Int*> (value)->body;
        else if (value->type == world.map (LV2_ATOM__Bool))
            r.value = reinterpret_cast<const LV2_Atom_Bool*> (value)->body != 0 ? 1.0 : 0.0;
        else if (value->type == world.map (LV2_ATOM__Double))
            r.value = reinterpret_cast<const LV2_Atom_Double*> (value)->body;
        // Skipping the prefix leaves the bare parameter id. A later report of the same id replaces
        // the earlier one.
        reportedValues[uri + prefix.size()] = r;
    }
}

// The result is empty both when there is no state interface and when saving fails.
std::map<std::string, std::pair<std::string, std::string>> Instance::saveStateProperties()
{
    using Properties = std::map<std::string, std::pair<std::string, std::string>>;
    struct Context
    {
        World* world;
        Properties properties;
    } context{ &world, {} };

    const auto* iface = stateInterface (instance);
    if (iface == nullptr)
        return {};

    const auto store = [] (LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size,
                           std::uint32_t type, std::uint32_t) -> LV2_State_Status
    {
        auto& c = *static_cast<Context*> (h);
        // Copies the bytes, since the plug-in's pointer need only be valid during this call. The
        // explicit size keeps zero bytes, such as a string's terminator.
        c.properties[c.world->unmap (key)] = { c.world->unmap (type),
                                               std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    };
    if (iface->save (lilv_instance_get_handle (instance), store, &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                     nullptr) != LV2_STATE_SUCCESS)
        return {};
    return context.properties;
}

bool Instance::restoreStateProperties (const std::map<std::string, std::pair<std::string, std::string>>& properties)
{
    struct Context
    {
        World* world;
        const std::map<std::string, std::pair<std::string, std::string>>* properties;
        std::uint32_t type = 0;
    } context{ &world, &properties };

    const auto* iface = stateInterface (instance);
    if (iface == nullptr)
        return false;

    // Hands out pointers into the caller's map without copying, which holds because the map
    // outlives the restore call. Null tells the plug-in that the property was not saved.
    const auto retrieve = [] (LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                              std::uint32_t* flags) -> const void*
    {
        auto& c = *static_cast<Context*> (h);
        const auto it = c.properties->find (c.world->unmap (key));
        if (it == c.properties->end())
            return nullptr;
        *size = it->second.second.size();
        *type = c.world->map (it->second.first.c_str());
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return it->second.second.data();
    };
    return iface->restore (lilv_instance_get_handle (instance), retrieve, &context, 0, nullptr) == LV2_STATE_SUCCESS;
}

std::string Instance::saveStateText()
{
    // lilv asks for port values by symbol. Going through portValues gives the value the plug-in is
    // connected to, the enable control's included.
    const auto getValue = [] (const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type) -> const void*
    {
        auto& self = *static_cast<Instance*> (user);
        Node s (lilv_new_string (self.world.get(), symbol));
        const auto* port = lilv_plugin_get_port_by_symbol (self.plugin, s.node);
        if (port == nullptr)
            return nullptr;
        const auto* value = self.portValues[lilv_port_get_index (self.plugin, port)];
        *size = sizeof (float);
        *type = self.world.map (LV2_ATOM__Float);
        return value;
    };
    // The four nulls before getValue are the folders for files belonging to a state; none are used
    // here.
    auto* state =
        lilv_state_new_from_instance (plugin, instance, world.mapFeature(), nullptr, nullptr, nullptr, nullptr,
                                      getValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    if (state == nullptr)
        return {};
    auto* text = lilv_state_to_string (world.get(), world.mapFeature(), world.unmapFeature(), state,
                                       "urn:zu:lv2-test:state", nullptr);
    // Copied before lilv's text is freed; an empty result means there was no state or no text.
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

// True means that the text was read as a state, not that the plug-in accepted what is in it.
bool Instance::restoreStateText (const std::string& text)
{
    auto* state = lilv_state_new_from_string (world.get(), world.mapFeature(), text.c_str());
    if (state == nullptr)
        return false;
    // Without a callback for setting ports, lilv restores only the properties, through the
    // plug-in's state interface. Control ports keep their present values.
    lilv_state_restore (state, instance, nullptr, nullptr, 0, nullptr);
    lilv_state_free (state);
    return true;
}

std::map<std::string, std::string> Instance::presets()
{
    std::map<std::string, std::string> result;
    Node presetClass (lilv_new_uri (world.get(), LV2_PRESETS__Preset));
    Node label (lilv_new_uri (world.get(), rdfsLabel));
    auto* related = lilv_plugin_get_related (plugin, presetClass.node);

    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        // A preset's label usually sits in a separate file that the bundle's manifest only refers
        // to, so it must be loaded before the label can be looked up.
        lilv_world_load_resource (world.get(), preset);
        auto* name = lilv_world_get (world.get(), preset, label.node, nullptr);
        // Presets without a label are left out, and of two with the same label the later one
        // stays.
        if (name != nullptr)
            result[lilv_node_as_string (name)] = lilv_node_as_uri (preset);
        lilv_node_free (name);
    }
    lilv_nodes_free (related);
    return result;
}

// The preset's data must already be in the world, so call presets first; any Instance of the same
// World will do, as the loaded data is shared. False means that no state was found for the URI. As
// in restoreStateText, port values are not applied.
bool Instance::loadPreset (const std::string& presetUri)
{
    Node preset (lilv_new_uri (world.get(), presetUri.c_str()));
    auto* state = lilv_state_new_from_world (world.get(), world.mapFeature(), preset.node);
    if (state == nullptr)
        return false;
    lilv_state_restore (state, instance, nullptr, nullptr, 0, nullptr);
    lilv_state_free (state);
    return true;
}

} // namespace zu::lv2test
