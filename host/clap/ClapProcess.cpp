#include "ClapPlugin.h"

#include <cmath>
#include <cstring>

namespace dvx::clap
{
namespace
{
// Parameter events less than this many samples after the start of a part are applied at its start, so
// dense automation does not cut the block into slivers.
constexpr uint32_t shortestPart = 32;

// Null means there is nothing to read, which copyInto turns into silence.
const float* channelOf (const clap_audio_buffer_t* buffer, uint32_t channel) noexcept
{
    if (buffer == nullptr || buffer->data32 == nullptr || buffer->channel_count == 0)
        return nullptr;
    // A mono port feeds both sides.
    return buffer->data32[juce::jmin (channel, buffer->channel_count - 1)];
}

// The offset applies to the source only; the caller has already moved the destination to the start
// of the part. memmove is used because host input and output buffers may overlap.
void copyInto (float* destination, const float* source, uint32_t offset, uint32_t numFrames) noexcept
{
    if (source == nullptr)
        std::memset (destination, 0, sizeof (float) * numFrames);
    else if (source + offset != destination) // in place: already there
        std::memmove (destination, source + offset, sizeof (float) * numFrames);
}

// Type numbers only have their CLAP meaning inside the core event space, and the size check makes
// sure the whole struct is there before applyEvent casts to it.
bool isParamValue (const clap_event_header_t& e) noexcept
{
    return e.space_id == CLAP_CORE_EVENT_SPACE_ID && e.type == CLAP_EVENT_PARAM_VALUE
           && e.size >= sizeof (clap_event_param_value_t);
}
} // namespace

clap_process_status ClapPlugin::process (const clap_process_t& data)
{
    if (! active.load() || processor == nullptr)
    {
        // Logging is not allowed on this thread, so a flag is raised and onMainThread reports it.
        // Only the call that raises the flag asks for a callback, so repeated calls do not flood
        // the host.
        if (! processedWhileInactive.exchange (true))
            host.request_callback (&host);
        return CLAP_PROCESS_ERROR;
    }

    // Set before any event is read, so that a transport event inside the block can replace it.
    playHead.setTransport (data.transport);

    const auto* in = data.in_events;
    const uint32_t numEvents = in != nullptr ? in->size (in) : 0;
    uint32_t nextEvent = 0;

    // With 512 frames and events at 10, 40 and 100, the first part applies 10 at sample 0 and ends
    // at 40; the second applies 40 and ends at 100; the third applies 100 and runs to 512.
    for (uint32_t start = 0; start < data.frames_count;)
    {
        uint32_t end = data.frames_count;

        for (; nextEvent < numEvents; ++nextEvent)
        {
            const auto* event = in->get (in, nextEvent);
            if (event == nullptr)
                continue;
            // The event stays unconsumed, so the next part looks at it again. Its time is past
            // start, so the part is never empty and the loop moves on.
            if (event->time >= start + shortestPart)
            {
                end = juce::jmin (end, event->time);
                break;
            }
            applyEvent (*event);
        }

        // Scratch memory and the processor are prepared for maxChunk samples at most. If this cut
        // falls before a waiting event, that event is tested again from the new start: with
        // maxChunk 512, one at 520 is applied at 512.
        end = juce::jmin (end, start + maxChunk);
        processChunk (data, start, end - start);
        start = end;
    }

    // Events stamped past the block (or in an empty block) still count, from the next block on.
    for (; nextEvent < numEvents; ++nextEvent)
        if (const auto* event = in->get (in, nextEvent))
            applyEvent (*event);

    sendEdits (data.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::processChunk (const clap_process_t& data, uint32_t offset, uint32_t numFrames)
{
    const auto* mainIn = data.audio_inputs_count > 0 ? &data.audio_inputs[0] : nullptr;
    const auto* sideIn = data.audio_inputs_count > 1 ? &data.audio_inputs[1] : nullptr;
    auto* mainOut = data.audio_outputs_count > 0 ? &data.audio_outputs[0] : nullptr;

    // Process straight in the host's output when it has two channels, else in the scratch channels.
    const bool direct = mainOut != nullptr && mainOut->data32 != nullptr && mainOut->channel_count >= 2
                        && mainOut->data32[0] != nullptr && mainOut->data32[1] != nullptr;

    // Channels 0 and 1 are the main pair, processed in place; 2 and 3 are the sidechain, which
    // always lives in scratch.
    float* channels[4];
    for (uint32_t c = 0; c < 2; ++c)
    {
        channels[c] = direct ? mainOut->data32[c] + offset : scratch.getWritePointer (static_cast<int> (c));
        copyInto (channels[c], channelOf (mainIn, c), offset, numFrames);

        // The host's input buffers are read-only, so the sidechain is processed from a copy.
        channels[2 + c] = scratch.getWritePointer (static_cast<int> (2 + c));
        copyInto (channels[2 + c], channelOf (sideIn, c), offset, numFrames);
    }

    const int numChannels =
        juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    // The buffer refers to these pointers without copying, so processBlock writes its result
    // straight into them. The limit of 4 matches the size of the array.
    juce::AudioBuffer<float> buffer (channels, juce::jlimit (2, 4, numChannels),
                                     static_cast<int> (numFrames));

    playHead.moveTo (offset);
    processor->processBlock (buffer, midi);

    if (mainOut == nullptr || mainOut->data32 == nullptr)
        return;

    // The host may have left bits set that mark channels as constant; clearing them makes it read
    // every sample.
    mainOut->constant_mask = 0;
    // In direct mode the first two channels already hold the result, so only the extra ones are
    // silenced. Otherwise the result is copied out of scratch, and a mono output gets the left
    // channel alone.
    for (uint32_t c = direct ? 2 : 0; c < mainOut->channel_count; ++c)
    {
        if (float* destination = mainOut->data32[c])
        {
            if (c < 2)
                std::memcpy (destination + offset, channels[c], sizeof (float) * numFrames);
            else
                std::memset (destination + offset, 0, sizeof (float) * numFrames);
        }
    }
}

void ClapPlugin::applyEvent (const clap_event_header_t& event)
{
    if (isParamValue (event))
    {
        const auto& e = reinterpret_cast<const clap_event_param_value_t&> (event);
        if (const auto* entry = params.fromEvent (e.param_id, e.cookie))
            applyHostValue (*entry, e.value);
    }
    else if (event.space_id == CLAP_CORE_EVENT_SPACE_ID && event.type == CLAP_EVENT_TRANSPORT
             && event.size >= sizeof (clap_event_transport_t))
    {
        // The event's own time goes along because the part may start earlier, for example at 0 for
        // an event at 10.
        playHead.setTransportFrom (reinterpret_cast<const clap_event_transport_t&> (event), event.time);
    }
}

// Transport events are skipped here, as there is no block for their time to refer to. Values
// applied from the host are not queued as edits, so they do not come back out through sendEdits.
void ClapPlugin::flushParams (const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (processor == nullptr)
        return;

    const uint32_t numEvents = in != nullptr ? in->size (in) : 0;
    for (uint32_t i = 0; i < numEvents; ++i)
        if (const auto* event = in->get (in, i); event != nullptr && isParamValue (*event))
            applyEvent (*event);

    sendEdits (out);
}

void ClapPlugin::sendEdits (const clap_output_events_t* out) noexcept
{
    // Returning before the drain leaves the edits in the queue for a later call.
    if (out == nullptr || out->try_push == nullptr)
        return;

    edits.drain (
        [out] (const EditEvent& edit)
        {
            if (edit.kind == EditEvent::Kind::value)
            {
                clap_event_param_value_t e {};
                // Time 0 places the edit at the start of the block, since edits carry no sample
                // position.
                e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                e.param_id = edit.paramId;
                e.cookie = edit.cookie;
                // In CLAP, -1 is a wildcard: the value is for the parameter as a whole, not for
                // one note, port, channel or key.
                e.note_id = -1;
                e.port_index = -1;
                e.channel = -1;
                e.key = -1;
                e.value = edit.value;
                // The result tells the queue whether the host took the event.
                return out->try_push (out, &e.header);
            }

            clap_event_param_gesture_t e {};
            const uint16_t type = edit.kind == EditEvent::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                             : CLAP_EVENT_PARAM_GESTURE_END;
            e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            e.param_id = edit.paramId;
            return out->try_push (out, &e.header);
        });
}

//==============================================================================
uint32_t ClapPlugin::audioPortCount (bool isInput) const
{
    return processor != nullptr ? static_cast<uint32_t> (processor->getBusCount (isInput)) : 0;
}

bool ClapPlugin::audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    const auto* bus = processor != nullptr ? processor->getBus (isInput, static_cast<int> (index)) : nullptr;
    if (bus == nullptr)
        return false;

    // The last enabled layout gives a channel count even for a bus that is currently disabled,
    // where the current layout would give 0.
    const auto channels = static_cast<uint32_t> (bus->getLastEnabledLayout().size());
    info = {};
    info.id = index;
    bus->getName().copyToUTF8 (info.name, sizeof (info.name));
    info.flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0;
    info.channel_count = channels;
    // A null type leaves layouts other than mono and stereo unnamed; the channel count still
    // describes them.
    info.port_type = channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
    // The main input and output can share their buffers.
    info.in_place_pair = index == 0 && processor->getBusCount (! isInput) > 0 ? 0 : CLAP_INVALID_ID;
    return true;
}

uint32_t ClapPlugin::tailSamples() const
{
    if (processor == nullptr)
        return 0;

    const double seconds = processor->getTailLengthSeconds();
    const double samples = std::ceil (seconds * sampleRate);
    // An endless tail, or one too long to count, is reported as INT32_MAX, which CLAP reads as
    // infinite. At 48000 Hz, 0.5 seconds gives 24000 samples. Testing before the cast matters, as
    // converting an out-of-range double to an integer is undefined.
    if (! std::isfinite (samples) || samples >= static_cast<double> (INT32_MAX))
        return static_cast<uint32_t> (INT32_MAX);
    return samples > 0.0 ? static_cast<uint32_t> (samples) : 0;
}

//==============================================================================
const clap_plugin_params_t ClapPlugin::paramsExtension {
    [] (const clap_plugin_t* p) { return static_cast<uint32_t> (from (p)->params.size()); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        // This call goes by position in the list, while the ones below look parameters up by their
        // id.
        const auto* entry = from (p)->params.at (static_cast<int> (index));
        if (entry == nullptr || info == nullptr)
            return false;
        ParamTable::fillInfo (*entry, *info);
        return true;
    },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    {
        const auto* entry = from (p)->params.find (id);
        if (entry == nullptr || value == nullptr)
            return false;
        *value = ParamTable::toHost (*entry, entry->parameter->getValue());
        return true;
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
    {
        const auto* entry = from (p)->params.find (id);
        return entry != nullptr && ParamTable::valueToText (*entry, value, display, size);
    },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    {
        const auto* entry = from (p)->params.find (id);
        return entry != nullptr && value != nullptr && ParamTable::textToValue (*entry, display, *value);
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    { from (p)->flushParams (in, out); },
};

// The entries are matched to the struct by position, so their order must follow the CLAP
// declaration.
const clap_plugin_audio_ports_t ClapPlugin::audioPortsExtension {
    [] (const clap_plugin_t* p, bool isInput) { return from (p)->audioPortCount (isInput); },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    { return info != nullptr && from (p)->audioPortInfo (index, isInput, *info); },
};

uint32_t ClapPlugin::processorLatency() const
{
    return processor != nullptr ? static_cast<uint32_t> (juce::jmax (0, processor->getLatencySamples())) : 0u;
}

uint32_t ClapPlugin::latencyForHost()
{
    // The latency may change only while the plug-in is inactive: while active the host keeps the figure it
    // activated with (a change asks it for a restart), and learns the new one on activation.
    if (active.load())
        return activeLatency;
    latencyKnownToHost = processorLatency();
    return latencyKnownToHost;
}

const clap_plugin_latency_t ClapPlugin::latencyExtension {
    [] (const clap_plugin_t* p) { return from (p)->latencyForHost(); },
};

const PluginTail ClapPlugin::tailExtension {
    [] (const clap_plugin_t* p) { return from (p)->tailSamples(); },
};
} // namespace dvx::clap
