// FX chain files as a user may find them: any bytes in a ".dvxchain" file, loaded as the editor's LOAD
// button loads it (the file read with the framework's encoding detection, parsed, checked for its root and
// applied).

#include "FuzzSupport.h"
#include "core/ChainFiles.h"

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
    const auto file = fuzz_support::writeScratch ("Fuzz.dvxchain", data, size);
    dvx::loadChain (p, file);
    fuzz_support::checkProcessor (p);

    // What was loaded saves as a chain that loads again.
    const auto copy = fuzz_support::scratchFolder().getChildFile ("Copy.dvxchain");
    fuzz_support::require (dvx::saveChain (p, copy), "the chain saves");
    const auto before = fuzz_support::saveState (p);
    fuzz_support::require (dvx::loadChain (p, copy), "the saved chain loads");
    fuzz_support::require (fuzz_support::saveState (p) == before, "a saved chain restores the same state");
    return 0;
}
