#include "BusyFile.h"

#include <windows.h>

namespace testing_support
{
BusyFile::BusyFile (const juce::File& file)
{
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    busy = handle != INVALID_HANDLE_VALUE;
    held = busy ? reinterpret_cast<std::uintptr_t> (handle) : 0;
}

void BusyFile::release()
{
    if (! busy)
        return;
    CloseHandle (reinterpret_cast<HANDLE> (static_cast<std::uintptr_t> (held)));
    busy = false;
}
} // namespace testing_support
