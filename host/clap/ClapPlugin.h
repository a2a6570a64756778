#pragma once

#include "ClapAbi.h"
#include "ClapEditQueue.h"
#include "ClapParamTable.h"
#include "ClapPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace dvx::clap
{
class EditorWindow;
class HostEventLoop;

// The host's extensions this layer uses; any of them may be missing.
struct HostExtensions
{
    const clap_host_params_t* params = nullptr;
    const clap_host_latency_t* latency = nullptr;
    const clap_host_state_t* state = nullptr;
    const clap_host_gui_t* gui = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_thread_check_t* threadCheck = nullptr;
    const HostPosixFdSupport* posixFd = nullptr;
    const HostLog* log = nullptr;
};

// One CLAP plug-in instance around the processor that createPluginFilter makes. It carries the
// processor's parameters, buses, state, latency, tail and editor to the host, turns the host's events
// and transport into parameter changes and a play head, and turns edits made in the editor into
// gesture and value events for the host.
class ClapPlugin : private juce::AudioProcessorListener
{
public:
    static const clap_plugin_t* create (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host);
    static ClapPlugin* from (const clap_plugin_t* plugin) noexcept;

    // The wrapped processor once init has succeeded. Main thread.
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

private:
    ClapPlugin (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host);
    ~ClapPlugin() override;

    // Lifecycle (ClapPlugin.cpp).
    bool init();
    void destroy();
    void releaseProcessor(); // destroys the processor on the message thread
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    const void* getExtension (const char* id);
    void onMainThread();
    bool isMainThread() const;
    void reportMisuse (const char* message) const;
    void expectMainThread (const char* call) const;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void queueEdit (EditEvent event);

    // Audio (ClapProcess.cpp).
    clap_process_status process (const clap_process_t& data);
    void processChunk (const clap_process_t& data, uint32_t offset, uint32_t numFrames);
    void applyEvent (const clap_event_header_t& event);
    void applyHostValue (const ParamEntry& entry, double value);
    void flushParams (const clap_input_events_t* in, const clap_output_events_t* out);
    void sendEdits (const clap_output_events_t* out) noexcept;
    uint32_t audioPortCount (bool isInput) const;
    bool audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    uint32_t tailSamples() const;
    uint32_t processorLatency() const;
    uint32_t latencyForHost();

    // State (ClapState.cpp).
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // Editor (ClapGui.cpp).
    bool guiIsApiSupported (const char* api, bool isFloating) const;
    bool guiCreate (const char* api, bool isFloating);
    bool makeEditorWindow();
    void guiDestroy();
    bool guiSetScale (double scale);
    bool guiGetSize (uint32_t& width, uint32_t& height) const;
    bool guiCanResize() const;
    bool guiGetResizeHints (clap_gui_resize_hints_t& hints) const;
    bool guiAdjustSize (uint32_t& width, uint32_t& height) const;
    bool guiSetSize (uint32_t width, uint32_t height);
    bool guiSetParent (const clap_window_t& window);
    bool guiShow();
    bool guiHide();
    void editorWantsSize (int width, int height);

    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const PluginTail tailExtension;
    static const clap_plugin_gui_t guiExtension;
    static const clap_plugin_timer_support_t timerExtension;
    static const PluginPosixFdSupport posixFdExtension;

    clap_plugin_t plugin {};
    const clap_host_t& host;
    HostExtensions hostExt;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser; // main thread
    std::unique_ptr<HostEventLoop> eventLoop;                         // main thread
    std::unique_ptr<juce::AudioProcessor> processor;
    ParamTable params;                // built in init, read-only afterwards
    EditQueue edits;                  // editor edits: written on the message thread, read by process or flush
    ClapPlayHead playHead;            // audio thread
    juce::AudioBuffer<float> scratch; // sized in activate, used by process
    juce::MidiBuffer midi;            // stays empty: the processor takes and gives no MIDI
    std::unique_ptr<EditorWindow> editorWindow; // main thread
    float editorScale = 1.0f;                   // main thread

    double sampleRate = 48000.0;
    uint32_t maxChunk = 512;
    uint32_t activeLatency = 0;      // main thread: the latency the plug-in was activated with
    uint32_t latencyKnownToHost = 0; // main thread: the latency the host last read or was told of
    std::atomic<bool> active { false };
    std::atomic<bool> processing { false };
    std::atomic<bool> restoringState { false }; // written on the main thread

    // Raised where logging is not allowed (audio thread, off-main-thread callbacks) and handled in
    // onMainThread.
    std::atomic<bool> processedWhileInactive { false };
    std::atomic<bool> rescanInfoPending { false };
    std::atomic<bool> stateDirtyPending { false };
    std::atomic<bool> latencyChangePending { false };

    friend class HostEventLoop;
    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
} // namespace dvx::clap
