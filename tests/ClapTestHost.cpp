#include "ClapTestHost.h"
#include "support/HostReactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace clap_test
{
ClapModule::ClapModule (const std::string& path)
    : module (path)
{
    auto* candidate = static_cast<const clap_plugin_entry_t*> (module.symbol ("clap_entry"));
    if (candidate != nullptr && clap_version_is_compatible (candidate->clap_version)
        && candidate->init (path.c_str()))
        entry = candidate;
}

ClapModule::~ClapModule()
{
    if (entry != nullptr)
        entry->deinit();
}

const clap_plugin_factory_t* ClapModule::getFactory() const
{
    // Null without a usable entry, so callers need to check the result before using it.
    return entry != nullptr
               ? static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID))
               : nullptr;
}

//==============================================================================
TestHost::TestHost (HostOptions optionsIn)
    : options (optionsIn)
    , mainThread (std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Ostrel test host";
    host.vendor = "Quenvale";
    host.url = "";
    host.version = "1.0";
    host.get_extension = getExtension;
    host.request_restart = [] (const clap_host_t* h) { ++self (h).restartRequests; };
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t* h)
    {
        ++self (h).callbackRequests;
        self (h).callbackPending = true;
    };
}

const void* TestHost::getExtension (const clap_host_t* asking, const char* id)
{
    static const clap_host_params_t params {
        [] (const clap_host_t* h, clap_param_rescan_flags flags)
        {
            if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                ++self (h).valueRescans;
        },
        [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host_t* h) { ++self (h).flushRequests; },
    };
    static const clap_host_state_t state { [] (const clap_host_t* h) { ++self (h).dirtyMarks; } };
    static const clap_host_latency_t latency { [] (const clap_host_t* h)
                                               {
                                                   auto& testHost = self (h);
                                                   ++testHost.latencyChanges;
                                                   if (! testHost.activating)
                                                       testHost.breach ("latency changed outside activate");
                                               } };
    static const dvx::clap::HostLog log { [] (const clap_host_t* h, int32_t, const char* message)
                                          { self (h).logs.emplace_back (message); } };
    static const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* h) { return std::this_thread::get_id() == self (h).mainThread; },
        [] (const clap_host_t* h) { return std::this_thread::get_id() != self (h).mainThread; },
    };
    static const clap_host_timer_support_t timers {
        [] (const clap_host_t* h, uint32_t period, clap_id* timerId)
        {
            auto& testHost = self (h);
            if (! testHost.mayRoute ("register_timer", testHost.pluginTimers))
                return false;
            *timerId = testHost.nextTimerId++;
            testHost.timers[*timerId] = period;
            return true;
        },
        [] (const clap_host_t* h, clap_id timerId)
        {
            auto& testHost = self (h);
            if (! testHost.mayRoute ("unregister_timer", testHost.pluginTimers))
                return false;
            if (testHost.timers.erase (timerId) == 0)
                testHost.breach ("unregister_timer for a timer that was not registered");
            return true;
        },
    };
    static const dvx::clap::HostPosixFdSupport posixFd {
        [] (const clap_host_t* h, int fd, uint32_t flags)
        {
            auto& testHost = self (h);
            if (! testHost.mayRoute ("register_fd", testHost.pluginFds))
                return false;
            if (! testHost.fds.emplace (fd, flags).second)
                testHost.breach ("register_fd for a descriptor already registered");
            return true;
        },
        [] (const clap_host_t* h, int fd, uint32_t flags)
        {
            auto& testHost = self (h);
            if (! testHost.mayRoute ("modify_fd", testHost.pluginFds))
                return false;
            auto it = testHost.fds.find (fd);
            if (it == testHost.fds.end())
            {
                testHost.breach ("modify_fd for a descriptor that was not registered");
                return false;
            }
            it->second = flags;
            return true;
        },
        [] (const clap_host_t* h, int fd)
        {
            auto& testHost = self (h);
            if (! testHost.mayRoute ("unregister_fd", testHost.pluginFds))
                return false;
            if (testHost.fds.erase (fd) == 0)
                testHost.breach ("unregister_fd for a descriptor that was not registered");
            return true;
        },
    };
    static const clap_host_gui_t gui {
        [] (const clap_host_t*) {},
        [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            self (h).resizeRequests.emplace_back (width, height);
            return true;
        },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*, bool) {},
    };

    const auto& o = self (asking).options;
    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    if (o.params && is (CLAP_EXT_PARAMS))
        return &params;
    if (o.state && is (CLAP_EXT_STATE))
        return &state;
    if (o.latency && is (CLAP_EXT_LATENCY))
        return &latency;
    if (o.log && is (dvx::clap::extLog))
        return &log;
    if (o.threadCheck && is (CLAP_EXT_THREAD_CHECK))
        return &threadCheck;
    if (o.timers && is (CLAP_EXT_TIMER_SUPPORT))
        return &timers;
    if (o.posixFd && is (dvx::clap::extPosixFdSupport))
        return &posixFd;
    if (o.gui && is (CLAP_EXT_GUI))
        return &gui;
    return nullptr;
}

// Looks up the two extensions through which pump calls back. Either may be null if the plug-in
// does not offer it; pump then skips that kind of event, and mayRoute refuses registrations for
// it.
void TestHost::pluginInitialised (const clap_plugin_t* plugin)
{
    pluginTimers = extensionOf<clap_plugin_timer_support_t> (plugin, CLAP_EXT_TIMER_SUPPORT);
    pluginFds = extensionOf<dvx::clap::PluginPosixFdSupport> (plugin, dvx::clap::extPosixFdSupport);
}

// Guards the timer and descriptor calls: they must come from the main thread, and only once the
// host knows where to deliver the events. On false the caller returns false without touching its
// tables.
bool TestHost::mayRoute (const char* call, const void* extension)
{
    if (std::this_thread::get_id() != mainThread)
    {
        breach (std::string (call) + " called off the main thread");
        return false;
    }
    if (extension == nullptr)
    {
        breach (std::string (call) + " called before the host looked up the plug-in's extension to route it");
        return false;
    }
    return true;
}

void TestHost::breach (const std::string& what)
{
    breaches.push_back (what);
    // A non-fatal failure, so the test goes on and can show further breaches.
    ADD_FAILURE() << "CLAP contract: " << what;
}

void TestHost::pump (const clap_plugin_t* plugin, int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<int> registered;
        for (const auto& [fd, flags] : fds)
            registered.push_back (fd);
        for (int fd : testing_support::readyDescriptors (registered))
            if (pluginFds != nullptr)
                pluginFds->onFd (plugin, fd, dvx::clap::posixFdRead);
        testing_support::dispatchWindowMessages();

        const auto dueTimers = timers;
        for (const auto& [id, period] : dueTimers)
            if (pluginTimers != nullptr)
                pluginTimers->on_timer (plugin, id);

        if (std::exchange (callbackPending, false))
            plugin->on_main_thread (plugin);
    }
}

//==============================================================================
InputEvents::InputEvents()
{
    list.ctx = this;
    list.size = [] (const clap_input_events_t* l)
    { return static_cast<uint32_t> (static_cast<const InputEvents*> (l->ctx)->events.size()); };
    // Returns null past the end. The pointer leads into the vector, so no events may be added
    // while the plug-in still uses it.
    list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
    {
        const auto& all = static_cast<const InputEvents*> (l->ctx)->events;
        return index < all.size() ? &all[index].header : nullptr;
    };
}

// Appends without sorting, so callers add events in rising time order. The -1 in note, port,
// channel and key marks the change as meant for the whole parameter, not for a single note.
void InputEvents::addParamValue (uint32_t time, clap_id id, double value, void* cookie)
{
    Event e {};
    e.value.header = { sizeof (clap_event_param_value_t), time, CLAP_CORE_EVENT_SPACE_ID,
                       CLAP_EVENT_PARAM_VALUE, 0 };
    e.value.param_id = id;
    e.value.cookie = cookie;
    e.value.note_id = -1;
    e.value.port_index = e.value.channel = e.value.key = -1;
    e.value.value = value;
    events.push_back (e);
}

void InputEvents::addTransport (const clap_event_transport_t& transport)
{
    Event e {};
    // Copied together with its own header, so the event time is whatever the caller put there.
    e.transport = transport;
    events.push_back (e);
}

OutputEvents::OutputEvents (size_t capacityIn)
    : capacity (capacityIn)
{
    list.ctx = this;
    list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* e)
    {
        auto& self = *static_cast<OutputEvents*> (l->ctx);
        // A full list refuses the event, which lets a test see how the plug-in handles a host that
        // takes no more.
        if (self.events.size() >= self.capacity)
            return false;

        // Keeps only type, id and value, because the event belongs to the plug-in and may be gone
        // after the call. Gestures have no value and get 0. Other event types are accepted but not
        // stored.
        if (e->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
            self.events.push_back ({ e->type, v->param_id, v->value });
        }
        else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            const auto* g = reinterpret_cast<const clap_event_param_gesture_t*> (e);
            self.events.push_back ({ e->type, g->param_id, 0.0 });
        }
        return true;
    };
}

OutStream::OutStream (size_t chunkIn, size_t failAfterIn)
    : chunk (chunkIn)
    , failAfter (failAfterIn)
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<OutStream*> (s->ctx);
        if (self.bytes.size() >= self.failAfter)
            return -1;
        // The smallest of the three limits wins. The subtraction cannot wrap, since the check
        // above has already returned once failAfter is reached.
        const auto n = std::min<uint64_t> ({ size, self.chunk, self.failAfter - self.bytes.size() });
        const auto* data = static_cast<const uint8_t*> (buffer);
        self.bytes.insert (self.bytes.end(), data, data + n);
        return static_cast<int64_t> (n);
    };
}

InStream::InStream (std::vector<uint8_t> dataIn, size_t chunkIn)
    : data (std::move (dataIn))
    , chunk (chunkIn)
{
    stream.ctx = this;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<InStream*> (s->ctx);
        // Ten bytes with a chunk of three are read as 3, 3, 3 and 1; after that each read gives 0,
        // which means the end of the stream in CLAP.
        const auto n = std::min<uint64_t> ({ size, self.chunk, self.data.size() - self.position });
        // Skips the copy at the end of the data, where an empty vector may have no valid pointer
        // to give.
        if (n > 0)
            std::memcpy (buffer, self.data.data() + self.position, n);
        self.position += n;
        return static_cast<int64_t> (n);
    };
}

clap_event_transport_t makeTransport (double bpm, double ppq, bool playing)
{
    clap_event_transport_t t {};
    t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    // The flags say which fields a plug-in may rely on; those not filled in here stay zero.
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE
              | (playing ? static_cast<uint32_t> (CLAP_TRANSPORT_IS_PLAYING) : 0u);
    t.tempo = bpm;
    // Beats travel as fixed-point integers with a factor of 2^31, so 3.5 beats become 7516192768.
    // Positions that are multiples of 1/65536 are carried without rounding.
    t.song_pos_beats =
        static_cast<clap_beattime> (std::llround (ppq * static_cast<double> (CLAP_BEATTIME_FACTOR)));
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}
} // namespace clap_test
