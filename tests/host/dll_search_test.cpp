// The DLL search rule of the program, under Windows (or wine): a DLL in the current folder is found before
// the rule and not after it, one beside the program still is.
#include "check.h"
#include "host/dll_search.h"

#include <windows.h>

#include <string>

namespace {

std::wstring ownFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

bool loads(const wchar_t* name) {
    HMODULE module = LoadLibraryW(name);
    if (module == nullptr) {
        return false;
    }
    FreeLibrary(module);
    return true;
}

} // namespace

int wmain() {
    const std::wstring planted = ownFolder() + L"\\planted";
    check(SetCurrentDirectoryW(planted.c_str()) != 0, "the folder of the planted DLL is the current folder");
    check(loads(L"planted_probe.dll"), "before the rule, a DLL in the current folder is loaded");
    check(restrictDllSearch(), "Windows takes the rule");
    check(!loads(L"planted_probe.dll"), "after the rule, a DLL in the current folder is not loaded");
    check(loads(L"beside_probe.dll"), "after the rule, a DLL beside the program is loaded");
    check(loads(L"kernel32.dll"), "after the rule, a DLL of System32 is loaded");
    return failures;
}
