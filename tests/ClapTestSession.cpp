#include "ClapTestSession.h"

#include <cmath>

namespace clap_test
{
double hostValueFor (const juce::String& id, float plain)
{
    const auto* spec = fxCatalogue().find (id);
    if (spec == nullptr)
        return 0.0;
    // Only Float parameters are normalised: with a linear range of -24 to 24, a plain 0 would
    // become 0.5, while step 3 of a choice is passed on as 3.0.
    return spec->kind == ParamKind::Float ? static_cast<double> (spec->range.convertTo0to1 (plain))
                                          : static_cast<double> (plain);
}

ClapSession::ClapSession (const clap_plugin_factory_t& factory, TestHost& hostIn)
    : host (hostIn)
{
    plugin = factory.create_plugin (&factory, host.get(), pluginId);
    if (plugin == nullptr)
        return;

    initialised = plugin->init (plugin);
    if (initialised)
    {
        // The host can route descriptors and timers only after it has looked up the plug-in's
        // extensions, so this comes straight after init, before the session makes any further
        // call.
        host.pluginInitialised (plugin);
        params = extensionOf<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
        state = extensionOf<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);
    }
}

ClapSession::~ClapSession()
{
    if (plugin == nullptr)
        return;
    deactivate();
    plugin->destroy (plugin);
}

bool ClapSession::activate (double sampleRate, uint32_t maxFrames)
{
    host.activating = true;
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    host.activating = false;
    return active && plugin->start_processing (plugin);
}

void ClapSession::deactivate()
{
    if (! active)
        return;
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    active = false;
}

clap_id ClapSession::idOf (const juce::String& id) const
{
    clap_param_info_t info {};
    // The catalogue position is used directly as the CLAP parameter index, so the plug-in has to
    // list its parameters in catalogue order.
    const int index = fxCatalogue().indexOf (id);
    if (index < 0 || ! params->get_info (plugin, static_cast<uint32_t> (index), &info))
        return CLAP_INVALID_ID;
    return info.id;
}

double ClapSession::valueOf (const juce::String& id) const
{
    double value = -1.0;
    params->get_value (plugin, idOf (id), &value);
    return value;
}

void ClapSession::apply (const std::vector<Setting>& settings, OutputEvents* out)
{
    InputEvents in;
    for (const auto& s : settings)
        in.addParamValue (0, idOf (s.id), hostValueFor (s.id, s.plain));

    OutputEvents sink;
    params->flush (plugin, in.get(), out != nullptr ? out->get() : sink.get());
}

clap_process_status ClapSession::process (juce::AudioBuffer<float>& audio,
                                          const clap_event_transport_t* transport, const InputEvents* in,
                                          OutputEvents* out, const juce::AudioBuffer<float>* sidechain,
                                          bool inPlace)
{
    const int frames = audio.getNumSamples();

    juce::AudioBuffer<float> outputs (2, frames);
    // Garbage where the plug-in must write, so an unwritten sample shows.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (outputs.getWritePointer (c), 1234.5f, frames);

    juce::AudioBuffer<float> silence (2, frames);
    silence.clear();
    const auto& side = sidechain != nullptr ? *sidechain : silence;

    float* mainIn[2] = { audio.getWritePointer (0), audio.getWritePointer (1) };
    float* sideIn[2] = { const_cast<float*> (side.getReadPointer (0)),
                         const_cast<float*> (side.getReadPointer (1)) };
    // In place, input and output share the same channel pointers, so the plug-in overwrites
    // `audio` directly and the copy back at the end is skipped.
    float* mainOut[2] = { inPlace ? mainIn[0] : outputs.getWritePointer (0),
                          inPlace ? mainIn[1] : outputs.getWritePointer (1) };

    clap_audio_buffer_t inputs[2] = { { mainIn, nullptr, 2, 0, 0 }, { sideIn, nullptr, 2, 0, 0 } };
    clap_audio_buffer_t output { mainOut, nullptr, 2, 0, 0 };

    InputEvents noEvents;
    OutputEvents sink;
    clap_process_t data {};
    data.steady_time = steadyTime;
    data.frames_count = static_cast<uint32_t> (frames);
    data.transport = transport;
    data.audio_inputs = inputs;
    data.audio_outputs = &output;
    data.audio_inputs_count = 2;
    data.audio_outputs_count = 1;
    data.in_events = in != nullptr ? in->get() : noEvents.get();
    data.out_events = out != nullptr ? out->get() : sink.get();

    const auto status = plugin->process (plugin, &data);
    // Moves on by the block length whatever the status, and deactivate does not reset it, so
    // steady_time keeps rising across activations.
    steadyTime += frames;

    if (! inPlace)
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 0, outputs, c, 0, frames);
    return status;
}

std::vector<uint8_t> ClapSession::save (size_t chunk) const
{
    OutStream stream (chunk);
    if (! state->save (plugin, stream.get()))
        return {};
    return stream.bytes;
}

bool ClapSession::load (std::vector<uint8_t> bytes, size_t chunk)
{
    InStream stream (std::move (bytes), chunk);
    return state->load (plugin, stream.get());
}

juce::AudioBuffer<float> makeSine (int numSamples, double sampleRate, double frequency, float amplitude,
                                   int startSample)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        // Counting the phase from startSample lets blocks join without a jump: a second block that
        // starts at 512 continues where a first block of 512 samples ended.
        const double phase = w * (startSample + i);
        buffer.setSample (0, i, amplitude * static_cast<float> (std::sin (phase)));
        buffer.setSample (1, i, amplitude * static_cast<float> (std::cos (phase)));
    }
    return buffer;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    // Only the channels and samples that both buffers have are compared; with no overlap the
    // result is 0.
    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}
} // namespace clap_test
