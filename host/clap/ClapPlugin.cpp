#include "ClapPlugin.h"

#include "ClapEventLoop.h"
#include "ClapGui.h"

#include <cstdio>
#include <cstring>

namespace dvx::clap
{
namespace
{
// Set while the layer applies a value that came from the host, on the thread applying it, so that the
// change is not sent back to the host as if the user had made it.
thread_local bool applyingHostChange = false;

template <typename Extension>
const Extension* hostExtension (const clap_host_t& host, const char* id)
{
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id))
                                         : nullptr;
}
} // namespace

ClapPlugin* ClapPlugin::from (const clap_plugin_t* p) noexcept
{
    return p != nullptr ? static_cast<ClapPlugin*> (p->plugin_data) : nullptr;
}

const clap_plugin_t* ClapPlugin::create (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host)
{
    try
    {
        return &(new ClapPlugin (descriptor, host))->plugin;
    }
    catch (...)
    {
        return nullptr;
    }
}

ClapPlugin::ClapPlugin (const clap_plugin_descriptor_t& descriptor, const clap_host_t& hostIn)
    : host (hostIn)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return from (p)->init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { from (p)->destroy(); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    { return from (p)->activate (rate, minFrames, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p) { from (p)->deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t* p) { return from (p)->startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin_t* p) { from (p)->stopProcessing(); };
    plugin.reset = [] (const clap_plugin_t* p) { from (p)->reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* data)
    { return data != nullptr ? from (p)->process (*data) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id)
    { return from (p)->getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p)->onMainThread(); };
}

ClapPlugin::~ClapPlugin() = default;

bool ClapPlugin::init()
{
    if (processor != nullptr)
    {
        reportMisuse ("init called twice");
        return false;
    }

    try
    {
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        hostExt.params = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
        hostExt.latency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
        hostExt.state = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
        hostExt.gui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
        hostExt.timers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
        hostExt.threadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
        hostExt.posixFd = hostExtension<HostPosixFdSupport> (host, extPosixFdSupport);
        hostExt.log = hostExtension<HostLog> (host, extLog);
        expectMainThread ("init");

        // The framework's messages (timers, repaints, window events) run on the host's main thread
        // when the host lends its event loop; otherwise on a thread of their own.
        eventLoop = std::make_unique<HostEventLoop> (*this);

        juce::PluginHostType::jucePlugInClientCurrentWrapperType =
            juce::AudioProcessor::wrapperType_Undefined;
        auto make = [this]
        {
            try
            {
                juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
                processor.reset (::createPluginFilter());
            }
            catch (...)
            {
                processor.reset();
            }
        };
        onMessageThread (make);
        if (processor == nullptr)
            return false;

        // CLAP ports are always there: the sidechain is enabled and gets silence while nothing feeds it.
        auto layout = processor->getBusesLayout();
        for (auto& bus : layout.inputBuses)
            bus = juce::AudioChannelSet::stereo();
        for (auto& bus : layout.outputBuses)
            bus = juce::AudioChannelSet::stereo();
        if (! processor->setBusesLayout (layout))
            processor->enableAllBuses();

        processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        processor->setPlayHead (&playHead);
        params.build (*processor);
        processor->addListener (this);

        // The host looks up our extensions once init has returned; the event loop is handed over at
        // the first main-thread call after that.
        if (eventLoop->isHostDriven())
            host.request_callback (&host);
        return true;
    }
    catch (...)
    {
        releaseProcessor();
        return false;
    }
}

void ClapPlugin::releaseProcessor()
{
    onMessageThread ([this] { processor.reset(); });
}

void ClapPlugin::destroy()
{
    expectMainThread ("destroy");
    if (active.load())
    {
        reportMisuse ("destroy called while active");
        deactivate();
    }

    if (editorWindow != nullptr)
        onMessageThread ([this] { guiDestroy(); });

    if (processor != nullptr)
    {
        processor->removeListener (this);
        releaseProcessor();
    }

    eventLoop.reset();
    juceInitialiser.reset();
    delete this;
}

bool ClapPlugin::activate (double rate, uint32_t, uint32_t maxFrames)
{
    expectMainThread ("activate");
    if (processor == nullptr || active.load())
    {
        reportMisuse (processor == nullptr ? "activate called before init" : "activate called while active");
        return false;
    }

    eventLoop->attach();

    try
    {
        // Very long host blocks are processed in parts; everything is sized for one part.
        constexpr uint32_t largestPart = 8192;
        sampleRate = rate > 0.0 ? rate : 48000.0;
        maxChunk = juce::jlimit (1u, largestPart, maxFrames);

        playHead.setSampleRate (sampleRate);
        processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (maxChunk));
        processor->prepareToPlay (sampleRate, static_cast<int> (maxChunk));
        scratch.setSize (4, static_cast<int> (maxChunk), false, true, false);

        // A latency that changed while the plug-in was inactive (or asked for this restart) is told to the
        // host here, while it activates the plug-in: the one time the format lets the latency change.
        activeLatency = processorLatency();
        if (activeLatency != latencyKnownToHost && hostExt.latency != nullptr)
            hostExt.latency->changed (&host);
        latencyKnownToHost = activeLatency;
        active = true;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void ClapPlugin::deactivate()
{
    expectMainThread ("deactivate");
    if (! active.load())
    {
        reportMisuse ("deactivate called while inactive");
        return;
    }

    processor->releaseResources();
    active = false;
    processing = false;
}

bool ClapPlugin::startProcessing()
{
    if (! active.load())
        return false;
    processing = true;
    return true;
}

void ClapPlugin::stopProcessing() { processing = false; }

void ClapPlugin::reset()
{
    if (processor != nullptr && active.load())
        processor->reset();
}

const void* ClapPlugin::getExtension (const char* id)
{
    if (id == nullptr || processor == nullptr)
        return nullptr;

    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPortsExtension;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp (id, extTail) == 0)
        return &tailExtension;
    if (HostEventLoop::offersHostLoopExtensions && std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerExtension;
    if (HostEventLoop::offersHostLoopExtensions && std::strcmp (id, extPosixFdSupport) == 0)
        return &posixFdExtension;
    // Offered whatever the host lends: the editor is driven by the host's event loop or by our own
    // message thread, decided when it is created.
    if (std::strcmp (id, CLAP_EXT_GUI) == 0 && processor->hasEditor())
        return &guiExtension;
    return nullptr;
}

void ClapPlugin::onMainThread()
{
    if (processedWhileInactive.exchange (false))
        reportMisuse ("process called while inactive");

    if (eventLoop != nullptr)
    {
        eventLoop->attach();
        eventLoop->refreshIfNeeded();
    }

    if (rescanInfoPending.exchange (false) && hostExt.params != nullptr)
        hostExt.params->rescan (&host, CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_VALUES);

    if (stateDirtyPending.exchange (false) && hostExt.state != nullptr)
        hostExt.state->mark_dirty (&host);

    // While inactive there is nothing to do yet: activation tells the host.
    if (latencyChangePending.exchange (false) && active.load() && processorLatency() != activeLatency)
        host.request_restart (&host);
}

bool ClapPlugin::isMainThread() const
{
    if (hostExt.threadCheck != nullptr)
        return hostExt.threadCheck->is_main_thread (&host);
    return juce::MessageManager::existsAndIsCurrentThread();
}

void ClapPlugin::expectMainThread (const char* call) const
{
    // Only a host that says which thread is its main thread can be caught calling from another one.
    if (hostExt.threadCheck != nullptr && ! hostExt.threadCheck->is_main_thread (&host))
        reportMisuse ((juce::String (call) + " called off the main thread").toRawUTF8());
}

void ClapPlugin::reportMisuse (const char* message) const
{
    const auto text = juce::String ("Ostrel FX: host misuse: ") + message;
    if (hostExt.log != nullptr)
        hostExt.log->log (&host, logHostMisbehaving, text.toRawUTF8());
    else
        std::fprintf (stderr, "%s\n", text.toRawUTF8());
}

//==============================================================================
void ClapPlugin::queueEdit (EditEvent event)
{
    // Edits are made on the framework's message thread (the editor, undo, chain loads): the host's main
    // thread when the host lends its event loop, our own message thread when it lends none.
    if (applyingHostChange || ! juce::MessageManager::existsAndIsCurrentThread() || restoringState.load())
        return;

    edits.push (event);
    if (hostExt.params != nullptr)
        hostExt.params->request_flush (&host);
}

void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (const auto* entry = params.at (index))
        queueEdit ({ EditEvent::Kind::value, entry->id, const_cast<ParamEntry*> (entry),
                     ParamTable::toHost (*entry, newValue) });
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (const auto* entry = params.at (index))
        queueEdit ({ EditEvent::Kind::gestureBegin, entry->id, const_cast<ParamEntry*> (entry), 0.0 });
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (const auto* entry = params.at (index))
        queueEdit ({ EditEvent::Kind::gestureEnd, entry->id, const_cast<ParamEntry*> (entry), 0.0 });
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    bool pending = false;
    if (details.parameterInfoChanged || details.programChanged)
        pending = ! rescanInfoPending.exchange (true);
    if (details.nonParameterStateChanged && ! restoringState.load())
        pending = ! stateDirtyPending.exchange (true) || pending;
    if (details.latencyChanged)
        pending = ! latencyChangePending.exchange (true) || pending;

    if (pending)
        host.request_callback (&host);
}

//==============================================================================
void ClapPlugin::applyHostValue (const ParamEntry& entry, double value)
{
    const float normalised = ParamTable::toNormalised (entry, value);
    if (entry.parameter->getValue() == normalised)
        return;

    // The framework's way of setting a parameter: its listeners (the parameter tree, which holds the
    // values the block driver reads, and the editor) hear of it; the guard keeps it from being echoed.
    const juce::ScopedValueSetter<bool> guard (applyingHostChange, true);
    entry.parameter->setValueNotifyingHost (normalised);
}

//==============================================================================
// The host loop's callbacks, for the systems whose event loop takes them (see HostEventLoop).
const clap_plugin_timer_support_t ClapPlugin::timerExtension {
    [] (const clap_plugin_t* p, clap_id id)
    {
        if (auto* self = from (p); self->eventLoop != nullptr)
            self->eventLoop->onTimer (id);
    },
};

const PluginPosixFdSupport ClapPlugin::posixFdExtension {
    [] (const clap_plugin_t* p, int fd, uint32_t)
    {
        if (auto* self = from (p); self->eventLoop != nullptr)
            self->eventLoop->onFd (fd);
    },
};
} // namespace dvx::clap
