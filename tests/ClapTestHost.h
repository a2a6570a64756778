#pragma once

// A small CLAP host for the tests: loads a .clap module, creates plug-ins through its factory, offers the
// host extensions the layer uses (each can be left out) and records what the plug-in asks of it. It holds
// the plug-in to the contract as strictly as the reference host: a descriptor or timer registered before
// the host has looked up the plug-in's matching extension (it does so once init has returned), from off
// the main thread, twice, or unregistered without being registered, fails the running test.

#include "host/clap/ClapAbi.h"
#include "support/LoadedModule.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace clap_test
{
// A loaded .clap module with its entry initialised.
class ClapModule
{
public:
    explicit ClapModule (const std::string& path);
    ~ClapModule();

    bool isLoaded() const noexcept { return entry != nullptr; }
    const clap_plugin_entry_t* getEntry() const noexcept { return entry; }
    const clap_plugin_factory_t* getFactory() const;

private:
    testing_support::LoadedModule module;
    const clap_plugin_entry_t* entry = nullptr;
};

struct HostOptions
{
    bool params = true;
    bool state = true;
    bool log = true;
    bool threadCheck = true;
    bool timers = true;
    bool posixFd = true;
    bool gui = true;
    bool latency = true;
};

class TestHost
{
public:
    explicit TestHost (HostOptions options = {});

    const clap_host_t* get() const noexcept { return &host; }

    // What a host does once the plug-in's init has returned: looks up the plug-in's extensions through
    // which it routes descriptors and timers. Until then it can route neither.
    void pluginInitialised (const clap_plugin_t* plugin);

    // Runs the main-thread duties a host's event loop has: descriptors that are ready, timers, and the
    // callbacks the plug-in asked for.
    void pump (const clap_plugin_t* plugin, int rounds = 1);

    std::vector<std::string> logs;
    int flushRequests = 0;
    int valueRescans = 0;
    int callbackRequests = 0;
    int dirtyMarks = 0;
    int restartRequests = 0;
    int latencyChanges = 0;      // each told while the plug-in is being activated, the one time it may change
    bool activating = false;     // set by the test around the plug-in's activate
    std::map<int, uint32_t> fds; // descriptor -> flags
    std::map<clap_id, uint32_t> timers; // id -> period
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::vector<std::string> breaches; // contract violations, each also a test failure

private:
    static const void* getExtension (const clap_host_t*, const char* id);
    static TestHost& self (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }
    // False (and a breach) unless called on the main thread with the plug-in's `extension` looked up.
    bool mayRoute (const char* call, const void* extension);
    void breach (const std::string& what);

    const clap_plugin_timer_support_t* pluginTimers = nullptr;
    const dvx::clap::PluginPosixFdSupport* pluginFds = nullptr;

    HostOptions options;
    clap_host_t host {};
    std::thread::id mainThread;
    clap_id nextTimerId = 1;
    bool callbackPending = false;
};

// Input events for one block, kept in time order by the test.
class InputEvents
{
public:
    InputEvents();
    void addParamValue (uint32_t time, clap_id id, double value, void* cookie = nullptr);
    void addTransport (const clap_event_transport_t& transport);
    void clear() { events.clear(); }
    const clap_input_events_t* get() const noexcept { return &list; }

private:
    union Event
    {
        clap_event_header_t header;
        clap_event_param_value_t value;
        clap_event_transport_t transport;
    };
    std::vector<Event> events;
    clap_input_events_t list {};
};

// Collects what the plug-in sends; refuses everything after `capacity` events.
class OutputEvents
{
public:
    explicit OutputEvents (size_t capacity = 1024);
    const clap_output_events_t* get() const noexcept { return &list; }

    struct Event
    {
        uint16_t type;
        clap_id paramId;
        double value;
    };
    std::vector<Event> events;

private:
    size_t capacity;
    clap_output_events_t list {};
};

inline bool operator== (const OutputEvents::Event& a, const OutputEvents::Event& b)
{
    return a.type == b.type && a.paramId == b.paramId && std::abs (a.value - b.value) < 1e-6;
}

inline std::ostream& operator<< (std::ostream& os, const OutputEvents::Event& e)
{
    return os << "{type " << e.type << ", id " << e.paramId << ", value " << e.value << "}";
}

// Byte streams that move at most `chunk` bytes per call; `failAfter` bytes make the next call fail.
class OutStream
{
public:
    explicit OutStream (size_t chunk = SIZE_MAX, size_t failAfter = SIZE_MAX);
    const clap_ostream_t* get() const noexcept { return &stream; }
    std::vector<uint8_t> bytes;

private:
    size_t chunk, failAfter;
    clap_ostream_t stream {};
};

class InStream
{
public:
    explicit InStream (std::vector<uint8_t> data, size_t chunk = SIZE_MAX);
    const clap_istream_t* get() const noexcept { return &stream; }

private:
    std::vector<uint8_t> data;
    size_t position = 0, chunk;
    clap_istream_t stream {};
};

// A transport at `ppq` quarter notes, playing or stopped, at `bpm`.
clap_event_transport_t makeTransport (double bpm, double ppq, bool playing);

template <typename Extension>
const Extension* extensionOf (const clap_plugin_t* plugin, const char* id)
{
    return static_cast<const Extension*> (plugin->get_extension (plugin, id));
}
} // namespace clap_test
