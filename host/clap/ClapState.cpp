#include "ClapPlugin.h"

#include "../../core/DravixFxProcessor.h"

namespace dvx::clap
{
// The state is exactly the bytes the processor saves (the same bytes its VST3 build stores, without the
// framework's VST3 trailer). Streams may move fewer bytes per call than asked; both directions loop.
bool ClapPlugin::saveState (const clap_ostream_t& stream)
{
    expectMainThread ("state save");
    if (processor == nullptr || stream.write == nullptr)
        return false;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    if (data.isEmpty())
        return false;

    const auto* bytes = static_cast<const char*> (data.getData());
    for (size_t written = 0; written < data.getSize();)
    {
        const auto n = stream.write (&stream, bytes + written, data.getSize() - written);
        if (n <= 0)
            return false;
        written += static_cast<size_t> (n);
    }
    return true;
}

bool ClapPlugin::loadState (const clap_istream_t& stream)
{
    expectMainThread ("state load");
    if (processor == nullptr || stream.read == nullptr)
        return false;

    juce::MemoryOutputStream data;
    char chunk[4096];
    for (;;)
    {
        const auto n = stream.read (&stream, chunk, sizeof (chunk));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        data.write (chunk, static_cast<size_t> (n));
    }

    // The bytes go to the processor's own guarded reader and nowhere else: the framework's XML reader
    // hangs or crashes on some damaged states. Bytes it refuses are reported, so the host does not take
    // them for a restore.
    auto* ours = dynamic_cast<DravixFxProcessor*> (processor.get());
    if (ours == nullptr)
        return false;

    // The restore changes parameters; the host learns of them by a rescan, not as user edits.
    const auto size = static_cast<int> (juce::jmin (data.getDataSize(), static_cast<size_t> (INT32_MAX)));
    restoringState = true;
    const bool applied = ours->restoreState (data.getData(), size);
    restoringState = false;
    if (! applied)
        return false;

    if (hostExt.params != nullptr)
        hostExt.params->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

const clap_plugin_state_t ClapPlugin::stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream)
    { return stream != nullptr && from (p)->saveState (*stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream)
    { return stream != nullptr && from (p)->loadState (*stream); },
};
} // namespace dvx::clap
