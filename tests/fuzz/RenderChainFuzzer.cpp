// FX chain files as the renderer meets them: any bytes in the file given to --chain, with --save-chain so
// the run ends without rendering audio. The renderer must end with 0 (applied and saved) or 1 (refused
// with a message), never hang or crash, and a chain it saved must load in the plug-in.

#include "FuzzSupport.h"
#include "core/ChainFiles.h"
#include "render/RendererApp.h"

#include <sstream>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return -1;

    const auto chain = fuzz_support::writeScratch ("Fuzz.dvxchain", data, size);
    const auto saved = fuzz_support::scratchFolder().getChildFile ("Saved.dvxchain");
    saved.deleteFile();

    std::ostringstream out, err;
    const int code = render::runRenderer (
        { "--quiet", "--chain", chain.getFullPathName(), "--save-chain", saved.getFullPathName() }, out, err,
        false);
    fuzz_support::require (code == 0 || code == 1, "the renderer ends with 0 or 1");
    fuzz_support::require ((code == 1) == ! err.str().empty(), "a refusal, and only a refusal, says why");

    if (code == 0)
    {
        fuzz_support::require (saved.existsAsFile(), "the saved chain is there");
        auto& p = fuzz_support::sharedProcessor();
        fuzz_support::require (dvx::loadChain (p, saved), "the saved chain loads in the plug-in");
        fuzz_support::checkProcessor (p);
    }
    return 0;
}
