#include "DravixFxProcessor.h"

namespace
{
float decibelsToGain (float dB) noexcept { return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f; }

float peakOf (const float* samples, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = juce::jmax (peak, std::abs (samples[i]));
    return peak;
}
} // namespace

juce::AudioProcessor::BusesProperties DravixFxProcessor::busLayout()
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    // The framework's LV2 client declares sidechain ports optional but reads them unconditionally, so a
    // host that leaves them unconnected would crash it. The LV2 build therefore has no sidechain.
    if (juce::PluginHostType::getPluginLoadedAs() != wrapperType_LV2)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);

    return buses;
}

DravixFxProcessor::DravixFxProcessor()
    : juce::AudioProcessor (busLayout())
    , parameters (*this, nullptr, "PARAMS", fxCatalogue().createParameterLayout())
    , history (*this)
    , link ("Ostrel FX")
{
    catalogue = &fxCatalogue();
    rawValues.reserve (static_cast<size_t> (catalogue->size()));
    for (const auto& spec : catalogue->entries())
        rawValues.push_back (parameters.getRawParameterValue (spec.id));

    rack.buildBuiltInHall();

    // A new instance starts with delay and reverb running, while their host defaults stay off.
    setParameterPlain ("fxM_dly_on", 1.0f);
    setParameterPlain ("fxM_rev_on", 1.0f);
}

DravixFxProcessor::~DravixFxProcessor() = default;

void DravixFxProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int size = juce::jmax (maximumExpectedSamplesPerBlock, 512);
    rack.prepare (sampleRate, static_cast<juce::uint32> (size));
    preparedBlockSize = size;
}

bool DravixFxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.inputBuses.size() < 2)
        return true;

    const auto& sidechain = layouts.inputBuses.getReference (1);
    return sidechain.isDisabled() || sidechain == juce::AudioChannelSet::stereo()
           || sidechain == juce::AudioChannelSet::mono();
}

void DravixFxProcessor::setParameterPlain (const juce::String& id, float plainValue)
{
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

//==============================================================================
void DravixFxProcessor::refreshParamBlock() noexcept
{
    auto* block = reinterpret_cast<char*> (&paramBlock);
    const auto& specs = catalogue->entries();

    for (size_t i = 0; i < specs.size(); ++i)
    {
        if (rawValues[i] == nullptr)
            continue;
        const float value = rawValues[i]->load (std::memory_order_relaxed);
        std::memcpy (block + specs[i].blockOffset, &value, sizeof (float));
    }
}

DravixFxProcessor::Transport DravixFxProcessor::readTransport() const
{
    Transport transport;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            transport.bpm = position->getBpm().orFallback (128.0);
            transport.ppqPosition = position->getPpqPosition().orFallback (0.0);
            transport.playing = position->getIsPlaying();
        }
    }
    return transport;
}

void DravixFxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    refreshParamBlock();

    const auto transport = readTransport();
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const double beatsPerSample = transport.bpm / 60.0 / sampleRate;
    const double blockStart = transport.playing ? transport.ppqPosition : songPosition;
    songPosition = blockStart + numSamples * beatsPerSample;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 && getChannelCountOfBus (true, 0) > 1 ? buffer.getWritePointer (1) : left;

    // The sidechain's channels follow the main input's in the host buffer.
    int sidechainFirst = 0, sidechainCount = 0;
    if (getBusCount (true) >= 2 && getBus (true, 1)->isEnabled())
    {
        sidechainFirst = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        sidechainCount = juce::jmin (getChannelCountOfBus (true, 1), numChannels - sidechainFirst);
    }
    const bool sidechainAvailable = sidechainCount > 0;

    const float inGain = decibelsToGain (paramBlock.input);
    const float outGain = decibelsToGain (paramBlock.output);
    const int motionSource = dvx::choiceIndex (paramBlock.modSrc);
    const bool duckOn = dvx::isOn (paramBlock.duckOn);
    const int subBlockLength = (motionSource > 0 || duckOn) ? 32 : preparedBlockSize;

    for (int start = 0; start < numSamples; start += subBlockLength)
    {
        const int n = juce::jmin (subBlockLength, numSamples - start);
        float* l = left + start;
        float* r = right + start;

        float inputPeak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            l[i] *= inGain;
            if (r != l)
                r[i] *= inGain;
            inputPeak = juce::jmax (inputPeak, std::abs (l[i]), std::abs (r[i]));
        }

        float sidechainPeak = 0.0f;
        if (sidechainAvailable)
            for (int ch = 0; ch < sidechainCount; ++ch)
                sidechainPeak = juce::jmax (sidechainPeak,
                                            peakOf (buffer.getReadPointer (sidechainFirst + ch, start), n));

        const double position = blockStart + start * beatsPerSample;
        RackParams frame = paramBlock.rack;
        const float volume = 1.0f;
        juce::ignoreUnused (inputPeak, sidechainPeak, position);

        const auto order = rack.getOrderWord();
        for (int slot = 0; slot < ModuleId::count; ++slot)
            rack.processModule (EffectRack::moduleInSlot (order, slot), l, r, n, frame, transport.bpm);

        const float gain = outGain * volume;
        for (int i = 0; i < n; ++i)
        {
            l[i] = juce::jlimit (-1.0f, 1.0f, gain * l[i]);
            if (r != l)
                r[i] = juce::jlimit (-1.0f, 1.0f, gain * r[i]);
        }
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> DravixFxProcessor::createStateXml()
{
    auto state = parameters.copyState();
    if (! state.isValid())
        return nullptr;

    state.setProperty ("ir", irPath, nullptr);

    juce::StringArray ids;
    for (int id : rack.getOrder())
        ids.add (juce::String (id));
    state.setProperty ("order", ids.joinIntoString (","), nullptr);

    return state.createXml();
}

void DravixFxProcessor::applyState (const juce::ValueTree& tree)
{
    parameters.replaceState (tree);
    applyOrderString (tree.getProperty ("order").toString());

    irPath = tree.getProperty ("ir").toString();
    if (juce::File::isAbsolutePath (irPath) && juce::File (irPath).existsAsFile())
        rack.loadUserImpulseResponse (irPath);
}

void DravixFxProcessor::applyOrderString (const juce::String& text)
{
    juce::StringArray items;
    if (text.isNotEmpty())
        items.addTokens (text, ",", {});

    ModuleOrder ids {};
    bool valid = items.size() == ModuleId::count;
    bool seen[ModuleId::count] = {};

    for (int i = 0; valid && i < items.size(); ++i)
    {
        // Read the way the C library's atoi reads a number: blanks, a sign, digits, anything else ends it.
        const int id = std::atoi (items[i].toRawUTF8());
        valid = id >= 0 && id < ModuleId::count && ! seen[id];
        if (valid)
        {
            seen[id] = true;
            ids[static_cast<size_t> (i)] = id;
        }
    }

    if (valid)
        rack.setOrder (ids);
    else
        rack.resetOrder();
}

void DravixFxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = createStateXml())
        copyXmlToBinary (*xml, destData);
}

void DravixFxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    applyState (juce::ValueTree::fromXml (*xml));

    if (juce::MessageManager::existsAndIsCurrentThread())
        history.reset();
    else
        history.requestReset();
}
