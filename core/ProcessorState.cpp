#include "DravixFxProcessor.h"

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
