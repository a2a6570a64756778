// The built LV2 bundle in a host that connects only what it must: the four audio ports and the two atom
// ports, with the optional latency, free-wheeling and enable ports left unconnected.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* pluginUri = "urn:quenvale:ostrel-fx";

// The host's URID map: ids are positions in a list, starting at 1.
struct UridMap
{
    // A URI that is new is appended and a known one is found by a linear search, so an id never
    // changes once handed out. The first URI gets 1, the next new one 2, and asking for the first
    // again gives 1. Counting from 1 keeps 0 free, which LV2 reserves for "no URID".
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*> (handle)->uris;
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    LV2_URID operator() (const char* uri) { return map (this, uri); }

    std::vector<std::string> uris;
    // The handle is this object's own address, so a copied or moved map would still point at the
    // original. The map has to stay where it is as long as a plug-in may call it.
    LV2_URID_Map feature { this, map };
};

// An atom sequence port buffer: empty for the plug-in's input, room to write for its output.
struct AtomBuffer
{
    // Words of 64 bits give the buffer the 8-byte alignment atoms need. The added word makes up
    // for the division rounding down: 16384 bytes become 2049 words, 20 bytes become 3.
    AtomBuffer (LV2_URID type, uint32_t capacity)
        : storage (capacity / sizeof (uint64_t) + 1)
        , capacityBytes (capacity)
        , atomType (type)
    {
    }

    // An empty sequence still has its body header, so the size is 8 bytes and not 0; the atom's
    // own header is not counted in it.
    void resetAsInput (LV2_URID sequence)
    {
        auto* s = header();
        s->atom.size = sizeof (LV2_Atom_Sequence_Body);
        s->atom.type = sequence;
        s->body.unit = 0;
        s->body.pad = 0;
    }

    // For an output port the host states the room left after the atom header, here 16384 - 8 =
    // 16376 bytes. The plug-in writes the size and type of its own output over this, so it has to
    // be set again before each run.
    void resetAsOutput()
    {
        auto* s = header();
        s->atom.size = capacityBytes - static_cast<uint32_t> (sizeof (LV2_Atom));
        s->atom.type = atomType;
    }

    LV2_Atom_Sequence* header() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }

    std::vector<uint64_t> storage;
    uint32_t capacityBytes;
    LV2_URID atomType;
};

class Lv2Host
{
public:
    // Loads only the bundle under test, so an installed copy of the plug-in is not picked up
    // instead. The plugin pointer belongs to the world and is null when the bundle lacks the URI,
    // which the test checks before anything else.
    Lv2Host()
    {
        world = lilv_world_new();
        auto* bundle = lilv_new_file_uri (world, nullptr, OSTREL_LV2_BUNDLE);
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    // The instance has to go before the world it was made from. The options and the URID map are
    // members, so they outlive this body and are still there while the plug-in shuts down.
    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    bool instantiate (double sampleRate, int32_t maxBlock)
    {
        maxBlockLength = maxBlock;
        nominalBlockLength = maxBlock;
        sampleRateOption = static_cast<float> (sampleRate);

        const LV2_URID intType = urids (LV2_ATOM__Int), floatType = urids (LV2_ATOM__Float);
        // The options hold pointers to their values, which is why the values are members and not
        // locals of this function. The all-zero entry ends the list.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType,
              &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType,
              &nominalBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids ("http://lv2plug.in/ns/ext/parameters#sampleRate"),
              sizeof (float), floatType, &sampleRateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        mapFeature = { LV2_URID__map, &urids.feature };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        return instance != nullptr;
    }

    uint32_t portIndex (const char* symbol) const
    {
        auto* node = lilv_new_string (world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        return port != nullptr ? lilv_port_get_index (plugin, port) : UINT32_MAX;
    }

    uint32_t countPorts (const char* kind, const char* direction) const
    {
        auto* k = lilv_new_uri (world, kind);
        auto* d = lilv_new_uri (world, direction);
        const auto n = lilv_plugin_get_num_ports_of_class (plugin, k, d, nullptr);
        lilv_node_free (k);
        lilv_node_free (d);
        return n;
    }

    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;

private:
    LilvWorld* world = nullptr;
    int32_t maxBlockLength = 0, nominalBlockLength = 0;
    float sampleRateOption = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
};
} // namespace

TEST (Lv2Hosting, RunsWithOnlyTheMainPortsConnectedAndSoundsLikeTheProcessor)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr) << "no " << pluginUri << " in " << OSTREL_LV2_BUNDLE;

    // Two audio inputs and two outputs: the LV2 build has no sidechain.
    EXPECT_EQ (host.countPorts (LV2_CORE__AudioPort, LV2_CORE__InputPort), 2u);
    EXPECT_EQ (host.countPorts (LV2_CORE__AudioPort, LV2_CORE__OutputPort), 2u);

    constexpr int maxBlock = 512;
    ASSERT_TRUE (host.instantiate (48000.0, maxBlock));

    std::vector<float> inL (maxBlock), inR (maxBlock), outL (maxBlock), outR (maxBlock);
    AtomBuffer control (host.urids (LV2_ATOM__Chunk), 16384), notify (host.urids (LV2_ATOM__Chunk), 16384);

    const std::pair<const char*, void*> connections[] = {
        { "audio_in_1", inL.data() },   { "audio_in_2", inR.data() },     { "audio_out_1", outL.data() },
        { "audio_out_2", outR.data() }, { "in", control.storage.data() }, { "out", notify.storage.data() }
    };
    for (const auto& [symbol, buffer] : connections)
    {
        const auto index = host.portIndex (symbol);
        ASSERT_NE (index, UINT32_MAX) << symbol;
        lilv_instance_connect_port (host.instance, index, buffer);
    }
    lilv_instance_activate (host.instance);

    testing_support::ProcessorHarness direct (48000.0, maxBlock);

    const LV2_URID sequence = host.urids (LV2_ATOM__Sequence);
    int start = 0;
    float worst = 0.0f, loudest = 0.0f;
    // The blocks vary from the full 512 down to a single sample and follow on from each other,
    // 1901 samples in all, so state lost or shifted between runs shows up in a later block.
    for (int n : { 512, 64, 1, 300, 512, 512 })
    {
        // This buffer is first the input and then, once direct.process has worked on it in place,
        // the expected output. The plug-in's copy therefore has to be taken before that call.
        auto expected = testing_support::makeNoise (2, n, 0.5f, start + 1);
        std::memcpy (inL.data(), expected.getReadPointer (0), sizeof (float) * static_cast<size_t> (n));
        std::memcpy (inR.data(), expected.getReadPointer (1), sizeof (float) * static_cast<size_t> (n));
        control.resetAsInput (sequence);
        notify.resetAsOutput();

        lilv_instance_run (host.instance, static_cast<uint32_t> (n));
        direct.process (expected);

        for (int i = 0; i < n; ++i)
        {
            worst = juce::jmax (worst, std::abs (outL[(size_t) i] - expected.getSample (0, i)),
                                std::abs (outR[(size_t) i] - expected.getSample (1, i)));
            loudest = juce::jmax (loudest, std::abs (outL[(size_t) i]));
        }
        start += n;
    }

    // The match has to be exact, with no tolerance. Two silent outputs would match as well, hence
    // the second check on the loudest sample.
    EXPECT_EQ (worst, 0.0f);
    EXPECT_GT (loudest, 0.01f) << "the plug-in produced silence";
}
