#include "DravixFxProcessor.h"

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
    bindBlockSources();

    link.startTimer (dvx::BraskLink::exchangePeriodMs);
    rack.buildBuiltInHall();

    // A new instance starts with delay and reverb running, while their host defaults stay off.
    setParameterPlain ("fxM_dly_on", 1.0f);
    setParameterPlain ("fxM_rev_on", 1.0f);

    // Those two switches are the instance's starting point, not an edit: without this the first undo of a
    // fresh instance would silently turn delay and reverb off again.
    history.reset();
}

DravixFxProcessor::~DravixFxProcessor() = default;

void DravixFxProcessor::bindBlockSources()
{
    blockSources.fill (&unboundValue);
    const auto& specs = catalogue->entries();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto place = static_cast<size_t> (specs[i].blockOffset) / sizeof (float);
        if (rawValues[i] != nullptr && place < blockSources.size())
            blockSources[place] = rawValues[i];
    }
}

void DravixFxProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int size = juce::jmax (maximumExpectedSamplesPerBlock, 512);
    rack.prepare (sampleRate, static_cast<juce::uint32> (size));
    preparedBlockSize = size;
    // The same figure at every rate; set again here for hosts that read it only once prepared.
    setLatencySamples (DistortionModule::latencyFor (isHighQuality()));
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
