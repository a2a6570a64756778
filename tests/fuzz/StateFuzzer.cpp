// Host state as a damaged or hostile project hands it over: setStateInformation with any bytes. An input
// whose first byte is odd has the framework's header (magic and length) put in front of the rest, so most
// runs reach the XML reader and the restore behind it.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return -1;

    auto& p = fuzz_support::sharedProcessor();
    if (size > 0 && (data[0] & 1) != 0)
    {
        juce::MemoryOutputStream wrapped;
        wrapped.writeInt (0x21324356);
        wrapped.writeInt ((int) size - 1);
        wrapped.write (data + 1, size - 1);
        wrapped.writeByte (0);
        p.setStateInformation (wrapped.getData(), (int) wrapped.getDataSize());
    }
    else
    {
        p.setStateInformation (data, (int) size);
    }

    fuzz_support::checkProcessor (p);
    return 0;
}
