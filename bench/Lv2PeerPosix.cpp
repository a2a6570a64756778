#include "Lv2Peer.h"

// The LV2 headers' own macros trip -Wparentheses, and their casts clang's -Wcast-align; they are not ours
// to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#pragma GCC diagnostic ignored "-Wcast-align"
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

namespace benchpeer
{
namespace
{
LilvWorld* world()
{
    static LilvWorld* const instance = []
    {
        auto* w = lilv_world_new();
        lilv_world_load_all (w);
        return w;
    }();
    return instance;
}

// One URID table for every plug-in in the process; plug-ins may map from any thread.
class UridTable
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        const auto id = static_cast<LV2_URID> (uris.size());
        ids.emplace (uri, id);
        return id;
    }

    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

private:
    std::mutex lock;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris; // stable: only ever appended to, and read under the lock
};

UridTable& urids()
{
    static UridTable table;
    return table;
}

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri) { return urids().map (uri); }
const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID id) { return urids().unmap (id); }

LV2_URID_Map uridMap { nullptr, mapUri };
LV2_URID_Unmap uridUnmap { nullptr, unmapUri };

// Plug-ins' messages are not part of what is timed.
int logVPrintf (LV2_Log_Handle, LV2_URID, const char*, va_list) { return 0; }
int logPrintf (LV2_Log_Handle, LV2_URID, const char*, ...) { return 0; }
LV2_Log_Log logger { nullptr, logPrintf, logVPrintf };

constexpr size_t atomCapacity = 1 << 16;

const std::set<std::string>& supportedFeatures()
{
    static const std::set<std::string> uris { LV2_URID__map,          LV2_URID__unmap,
                                              LV2_OPTIONS__options,   LV2_BUF_SIZE__boundedBlockLength,
                                              LV2_WORKER__schedule,   LV2_LOG__log,
                                              LV2_CORE__hardRTCapable };
    return uris;
}

std::string nodeText (const LilvNode* node) { return node != nullptr ? lilv_node_as_string (node) : ""; }
} // namespace

namespace
{
// Every instance not yet freed. Never destroyed: the plug-ins are freed from it before the process exits,
// and an instance may be destroyed after any other static.
std::vector<Lv2Peer::Instance*>& liveInstances()
{
    static auto* list = new std::vector<Lv2Peer::Instance*>();
    return *list;
}
} // namespace

struct Lv2Peer::Instance
{
    Instance() { liveInstances().push_back (this); }

    ~Instance()
    {
        release();
        auto& live = liveInstances();
        live.erase (std::remove (live.begin(), live.end(), this), live.end());
    }

    void release()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
            instance = nullptr;
        }
    }

    static LV2_Worker_Status schedule (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
    {
        auto* self = static_cast<Instance*> (handle);
        const auto* bytes = static_cast<const char*> (data);
        self->jobs.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
    {
        auto* self = static_cast<Instance*> (handle);
        const auto* bytes = static_cast<const char*> (data);
        self->responses.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // The worker's jobs run at once, on this thread, after the call that scheduled them; what they answer
    // is delivered before the next call, as a host's worker thread would deliver it.
    void runWorker()
    {
        if (worker == nullptr)
            return;
        for (int round = 0; round < 8 && ! jobs.empty(); ++round)
        {
            auto now = std::move (jobs);
            jobs.clear();
            auto* handle = lilv_instance_get_handle (instance);
            for (const auto& job : now)
                worker->work (handle, respond, this, static_cast<uint32_t> (job.size()), job.data());
            auto answers = std::move (responses);
            responses.clear();
            for (const auto& answer : answers)
                if (worker->work_response != nullptr)
                    worker->work_response (handle, static_cast<uint32_t> (answer.size()), answer.data());
        }
        if (worker->end_run != nullptr)
            worker->end_run (lilv_instance_get_handle (instance));
    }

    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;

    std::vector<uint32_t> audioIn, audioOut;
    std::vector<float> controls; // by port index
    std::vector<std::vector<float>> scratch;
    std::vector<std::vector<uint64_t>> atomBuffers;                   // 8-byte aligned, as atoms must be
    std::vector<std::pair<uint32_t, size_t>> atomInputs, atomOutputs; // port index, buffer
    std::vector<float> silence;
    std::vector<std::vector<uint64_t>> messages; // patch:Set objects waiting for the next call

    std::vector<std::vector<char>> jobs, responses;

    int32_t minBlock = 1, maxBlock = 0, sequenceSize = static_cast<int32_t> (atomCapacity);
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Worker_Schedule scheduler { this, schedule };
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
};

void unloadAll()
{
    for (auto* peer : liveInstances())
        peer->release();
}

bool loadBundle (const std::string& directory)
{
    const auto before = lilv_plugins_size (lilv_world_get_all_plugins (world()));
    auto* bundle = lilv_new_file_uri (world(), nullptr, (directory + "/").c_str());
    if (bundle == nullptr)
        return false;
    lilv_world_load_bundle (world(), bundle);
    lilv_node_free (bundle);
    return lilv_plugins_size (lilv_world_get_all_plugins (world())) > before;
}

bool isInstalled (const std::string& uri)
{
    auto* node = lilv_new_uri (world(), uri.c_str());
    const bool found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world()), node) != nullptr;
    lilv_node_free (node);
    return found;
}

namespace
{
std::unique_ptr<Lv2Peer::Instance> instantiate (const LilvPlugin* plugin, double sampleRate, int maxBlock,
                                                std::string& why)
{
    auto* w = world();
    auto peer = std::make_unique<Lv2Peer::Instance>();
    peer->plugin = plugin;
    peer->maxBlock = maxBlock;
    peer->rate = static_cast<float> (sampleRate);

    auto* required = lilv_plugin_get_required_features (plugin);
    LILV_FOREACH (nodes, i, required)
    {
        const auto uri = nodeText (lilv_nodes_get (required, i));
        if (supportedFeatures().count (uri) == 0)
            why = "needs the feature " + uri;
    }
    lilv_nodes_free (required);
    if (! why.empty())
        return nullptr;

    const auto urid = [] (const char* uri) { return urids().map (uri); };
    peer->options = {
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), sizeof (float), urid (LV2_ATOM__Float),
          &peer->rate },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
          urid (LV2_ATOM__Int), &peer->minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          urid (LV2_ATOM__Int), &peer->maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t),
          urid (LV2_ATOM__Int), &peer->maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), urid (LV2_ATOM__Int),
          &peer->sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    peer->featureList = {
        { LV2_URID__map, &uridMap },
        { LV2_URID__unmap, &uridUnmap },
        { LV2_OPTIONS__options, peer->options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
        { LV2_WORKER__schedule, &peer->scheduler },
        { LV2_LOG__log, &logger },
    };
    for (const auto& feature : peer->featureList)
        peer->features.push_back (&feature);
    peer->features.push_back (nullptr);

    peer->instance = lilv_plugin_instantiate (plugin, sampleRate, peer->features.data());
    if (peer->instance == nullptr)
    {
        why = "does not instantiate";
        return nullptr;
    }
    peer->worker = static_cast<const LV2_Worker_Interface*> (
        lilv_instance_get_extension_data (peer->instance, LV2_WORKER__interface));

    auto* audio = lilv_new_uri (w, LV2_CORE__AudioPort);
    auto* control = lilv_new_uri (w, LV2_CORE__ControlPort);
    auto* atom = lilv_new_uri (w, LV2_ATOM__AtomPort);
    auto* input = lilv_new_uri (w, LV2_CORE__InputPort);

    const auto ports = lilv_plugin_get_num_ports (plugin);
    peer->controls.assign (ports, 0.0f);
    peer->silence.assign (static_cast<size_t> (maxBlock), 0.0f);
    for (uint32_t p = 0; p < ports; ++p)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, input);
        if (lilv_port_is_a (plugin, port, audio))
        {
            (isInput ? peer->audioIn : peer->audioOut).push_back (p);
        }
        else if (lilv_port_is_a (plugin, port, control))
        {
            LilvNode* fallback = nullptr;
            lilv_port_get_range (plugin, port, &fallback, nullptr, nullptr);
            peer->controls[p] = fallback != nullptr ? lilv_node_as_float (fallback) : 0.0f;
            lilv_node_free (fallback);
            lilv_instance_connect_port (peer->instance, p, &peer->controls[p]);
        }
        else if (lilv_port_is_a (plugin, port, atom))
        {
            peer->atomBuffers.emplace_back (atomCapacity / sizeof (uint64_t), 0);
            (isInput ? peer->atomInputs : peer->atomOutputs).emplace_back (p, peer->atomBuffers.size() - 1);
            lilv_instance_connect_port (peer->instance, p, peer->atomBuffers.back().data());
        }
        else
        {
            peer->scratch.emplace_back (static_cast<size_t> (maxBlock), 0.0f);
            lilv_instance_connect_port (peer->instance, p, peer->scratch.back().data());
        }
    }
    lilv_node_free (audio);
    lilv_node_free (control);
    lilv_node_free (atom);
    lilv_node_free (input);

    if (peer->audioIn.empty() || peer->audioOut.empty())
    {
        why = "has no audio input or output";
        return nullptr;
    }
    // Outputs past the ones used (a second sideband, a meter) run into scratch memory.
    for (size_t k = peer->audioIn.size() == 1 ? 1 : 2; k < peer->audioOut.size(); ++k)
    {
        peer->scratch.emplace_back (static_cast<size_t> (maxBlock), 0.0f);
        lilv_instance_connect_port (peer->instance, peer->audioOut[k], peer->scratch.back().data());
    }
    lilv_instance_activate (peer->instance);
    return peer;
}
} // namespace

std::unique_ptr<Lv2Peer> Lv2Peer::load (const std::string& uri, double sampleRate, int maxBlock,
                                        std::string& why)
{
    auto* node = lilv_new_uri (world(), uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world()), node);
    lilv_node_free (node);
    if (plugin == nullptr)
    {
        why = "not installed";
        return nullptr;
    }

    std::unique_ptr<Lv2Peer> peer (new Lv2Peer());
    auto first = instantiate (plugin, sampleRate, maxBlock, why);
    if (first == nullptr)
        return nullptr;
    const bool mono = first->audioIn.size() == 1;
    peer->instances.push_back (std::move (first));
    if (mono)
    {
        auto second = instantiate (plugin, sampleRate, maxBlock, why);
        if (second == nullptr)
            return nullptr;
        peer->instances.push_back (std::move (second));
    }
    return peer;
}

Lv2Peer::~Lv2Peer() = default;

bool Lv2Peer::setControl (const std::string& symbol, float value)
{
    bool found = false;
    for (auto& peer : instances)
    {
        auto* name = lilv_new_string (world(), symbol.c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (peer->plugin, name);
        lilv_node_free (name);
        if (port == nullptr)
            continue;
        const auto index = lilv_port_get_index (peer->plugin, port);
        auto* control = lilv_new_uri (world(), LV2_CORE__ControlPort);
        auto* input = lilv_new_uri (world(), LV2_CORE__InputPort);
        if (lilv_port_is_a (peer->plugin, port, control) && lilv_port_is_a (peer->plugin, port, input))
        {
            peer->controls[index] = value;
            found = true;
        }
        lilv_node_free (control);
        lilv_node_free (input);
    }
    return found;
}

namespace
{
// A patch:Set of `parameter` to the value the forge call `value` writes, queued for the instance's next call.
template <typename WriteValue>
void queuePatchSet (Lv2Peer::Instance& peer, const std::string& parameter, size_t valueBytes,
                    WriteValue value)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &uridMap);
    auto& message = peer.messages.emplace_back (1 + (valueBytes + 256) / sizeof (uint64_t), 0);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (message.data()),
                               message.size() * sizeof (uint64_t));
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, urids().map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urids().map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, urids().map (parameter.c_str()));
    lv2_atom_forge_key (&forge, urids().map (LV2_PATCH__value));
    value (forge);
    lv2_atom_forge_pop (&forge, &frame);
}

bool listsWritable (const LilvPlugin* plugin, const std::string& parameter)
{
    auto* writable = lilv_new_uri (world(), LV2_PATCH__writable);
    auto* wanted = lilv_new_uri (world(), parameter.c_str());
    const bool listed = lilv_world_ask (world(), lilv_plugin_get_uri (plugin), writable, wanted);
    lilv_node_free (wanted);
    lilv_node_free (writable);
    return listed;
}
} // namespace

bool Lv2Peer::setPath (const std::string& parameter, const std::string& path)
{
    bool found = false;
    for (auto& peer : instances)
    {
        if (peer->atomInputs.empty())
            continue;
        queuePatchSet (*peer, parameter, path.size(),
                       [&] (LV2_Atom_Forge& forge)
                       { lv2_atom_forge_path (&forge, path.c_str(), static_cast<uint32_t> (path.size())); });
        found = true;
    }
    return found;
}

bool Lv2Peer::setParameter (const std::string& parameter, float value)
{
    bool found = false;
    for (auto& peer : instances)
    {
        if (peer->atomInputs.empty() || ! listsWritable (peer->plugin, parameter))
            continue;
        queuePatchSet (*peer, parameter, sizeof (float),
                       [&] (LV2_Atom_Forge& forge) { lv2_atom_forge_float (&forge, value); });
        found = true;
    }
    return found;
}

void Lv2Peer::process (const float* const* input, float* const* output, int numSamples)
{
    const auto sequenceType = urids().map (LV2_ATOM__Sequence);
    const auto chunkType = urids().map (LV2_ATOM__Chunk);
    const bool mono = instances.size() > 1;

    for (size_t k = 0; k < instances.size(); ++k)
    {
        auto& peer = *instances[k];
        for (size_t a = 0; a < peer.audioIn.size(); ++a)
        {
            const size_t channel = mono ? k : a;
            const float* samples = channel < 2 ? input[channel] : peer.silence.data();
            lilv_instance_connect_port (peer.instance, peer.audioIn[a], const_cast<float*> (samples));
        }
        for (size_t a = 0; a < std::min<size_t> (peer.audioOut.size(), mono ? 1 : 2); ++a)
            lilv_instance_connect_port (peer.instance, peer.audioOut[a], output[mono ? k : a]);

        for (size_t i = 0; i < peer.atomInputs.size(); ++i)
        {
            auto* sequence =
                reinterpret_cast<LV2_Atom_Sequence*> (peer.atomBuffers[peer.atomInputs[i].second].data());
            sequence->atom.type = sequenceType;
            sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
            sequence->body.unit = sequence->body.pad = 0;
            if (i != 0)
                continue;
            for (const auto& message : peer.messages)
            {
                const auto* body = reinterpret_cast<const LV2_Atom*> (message.data());
                std::vector<uint64_t> event (
                    1 + (sizeof (LV2_Atom_Event) + body->size + 8) / sizeof (uint64_t));
                auto* e = reinterpret_cast<LV2_Atom_Event*> (event.data());
                e->time.frames = 0;
                std::memcpy (&e->body, body, sizeof (LV2_Atom) + body->size);
                lv2_atom_sequence_append_event (sequence, atomCapacity - sizeof (LV2_Atom), e);
            }
            peer.messages.clear();
        }
        for (const auto& [port, buffer] : peer.atomOutputs)
        {
            auto* out = reinterpret_cast<LV2_Atom*> (peer.atomBuffers[buffer].data());
            out->type = chunkType;
            out->size = atomCapacity - sizeof (LV2_Atom);
        }

        lilv_instance_run (peer.instance, static_cast<uint32_t> (numSamples));
        peer.runWorker();
    }
}
} // namespace benchpeer
