// Host state as a CLAP host hands it over: the state extension's load with any bytes, through a stream
// that moves a few bytes per call, on a plug-in made by the CLAP layer's own factory. An input whose first
// byte is odd has the framework's header put in front of the rest, so most runs reach the XML reader. The
// layer's answer must be true exactly when the state was applied: a refusal leaves the saved state as it
// was, and whatever was applied saves and loads again as the same bytes.

#include "FuzzSupport.h"
#include "host/clap/ClapFactory.h"
#include "host/clap/ClapPlugin.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A host that lends nothing: the layer then runs everything itself.
const clap_host_t& bareHost()
{
    static const clap_host_t host { CLAP_VERSION,
                                    nullptr,
                                    "Ostrel fuzz host",
                                    "Quenvale",
                                    "",
                                    "1.0",
                                    [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
                                    [] (const clap_host_t*) {},
                                    [] (const clap_host_t*) {},
                                    [] (const clap_host_t*) {} };
    return host;
}

struct Instance
{
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_state_t* state = nullptr;
    DravixFxProcessor* processor = nullptr;
};

Instance& instance()
{
    static Instance made = []
    {
        Instance i;
        const auto& factory = dvx::clap::pluginFactory();
        i.plugin = factory.create_plugin (&factory, &bareHost(), "com.braskaudio.dravixfx");
        fuzz_support::require (i.plugin != nullptr && i.plugin->init (i.plugin), "the plug-in is created");
        i.state =
            static_cast<const clap_plugin_state_t*> (i.plugin->get_extension (i.plugin, CLAP_EXT_STATE));
        i.processor =
            dynamic_cast<DravixFxProcessor*> (dvx::clap::ClapPlugin::from (i.plugin)->getProcessor());
        fuzz_support::require (i.state != nullptr && i.processor != nullptr, "the plug-in has its state");
        i.processor->setRateAndBufferSizeDetails (48000.0, 64);
        i.processor->prepareToPlay (48000.0, 64);
        return i;
    }();
    return made;
}

struct Reader
{
    const std::vector<uint8_t>& bytes;
    size_t chunk;
    size_t position = 0;
};

bool load (const Instance& i, const std::vector<uint8_t>& bytes, size_t chunk)
{
    Reader reader { bytes, chunk };
    clap_istream_t stream {};
    stream.ctx = &reader;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& r = *static_cast<Reader*> (s->ctx);
        const auto n = std::min<uint64_t> ({ size, r.chunk, r.bytes.size() - r.position });
        if (n > 0)
            std::memcpy (buffer, r.bytes.data() + r.position, n);
        r.position += n;
        return static_cast<int64_t> (n);
    };
    return i.state->load (i.plugin, &stream);
}

std::vector<uint8_t> save (const Instance& i)
{
    std::vector<uint8_t> bytes;
    clap_ostream_t stream {};
    stream.ctx = &bytes;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& out = *static_cast<std::vector<uint8_t>*> (s->ctx);
        const auto* first = static_cast<const uint8_t*> (buffer);
        out.insert (out.end(), first, first + size);
        return static_cast<int64_t> (size);
    };
    fuzz_support::require (i.state->save (i.plugin, &stream), "the state saves");
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return -1;

    std::vector<uint8_t> bytes;
    if ((data[0] & 1) != 0)
    {
        const auto length = static_cast<uint32_t> (size - 1);
        bytes = { 0x56, 0x43, 0x32, 0x21 };
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back (static_cast<uint8_t> (length >> shift));
        bytes.insert (bytes.end(), data + 1, data + size);
        bytes.push_back (0);
    }
    else
    {
        bytes.assign (data, data + size);
    }
    const size_t chunk = 1 + (data[0] >> 1) % 61;

    const auto& i = instance();
    const auto before = save (i);
    const bool applied = load (i, bytes, chunk);
    if (! applied)
        fuzz_support::require (save (i) == before, "a refused state changes nothing");

    fuzz_support::checkProcessor (*i.processor);

    const auto saved = save (i);
    fuzz_support::require (load (i, saved, chunk), "a saved state loads");
    fuzz_support::require (save (i) == saved, "a saved state loads as the same bytes");
    return 0;
}
