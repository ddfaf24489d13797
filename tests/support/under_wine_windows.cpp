#include "under_wine.h"

#include <windows.h>

namespace testing_support {

// Wine's ntdll exports its version; Windows' does not.
bool runningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace testing_support
