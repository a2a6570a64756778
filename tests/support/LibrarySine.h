#pragma once

namespace testing_support
{
// Whether the C library's sinf gives the bits of dvx::portableSine, which the modules' LFOs and wavefold take
// their sine from: glibc's does for every float within +-53. The Windows runtime's is a unit in the last place
// away for about 1 float in 800 within +-64 (counted under Wine), so there a reference that takes the C
// library's sine (a framework class, a module's first version) sounds a little apart from the module, the
// more where a phaser's resonance grows the difference.
bool librarySineIsPortableSine() noexcept;
} // namespace testing_support
