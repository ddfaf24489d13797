/*
 * Keeps a named string value under a registry key of the current user: writes it, removes it,
 * reads it back, and finds the path of the running executable. Writing and removing answer nothing
 * on success and a message with the error code on failure; reading answers nothing when either of
 * its calls fails.
 */
#include "run_key.h"

#include <windows.h>

#include <vector>

namespace {

std::wstring refusal(const wchar_t* what, LSTATUS status) {
    return std::wstring(L"Windows did not ") + what + L" the programs it starts at sign-in (error " +
           std::to_wstring(status) + L")";
}

} // namespace

std::wstring thisProgramPath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A path that does not fit comes back cut, with the buffer's size as its length, so only a
        // smaller length is taken as whole.
        if (length < path.size()) {
            return std::wstring(path.data(), length);
        }
        path.resize(path.size() * 2);
    }
}

std::optional<std::wstring> writeRunValue(const std::wstring& command, const wchar_t* valueName) {
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return refusal(L"add Quillset to", status);
    }
    // The registry counts bytes, closing null included: 10 characters need 22, at two bytes each.
    const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()), bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return refusal(L"add Quillset to", status);
    }
    return std::nullopt;
}

std::optional<std::wstring> removeRunValue(const wchar_t* valueName) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, runKeyPath, valueName);
    // A value already gone counts as removed.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return refusal(L"remove Quillset from", status);
    }
    return std::nullopt;
}

std::optional<std::wstring> readRunValue(const wchar_t* valueName) {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, runKeyPath, valueName, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // If the value outgrows this buffer between the two calls, the second fails and the answer is
    // absent.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1);
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, runKeyPath, valueName, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(text.data());
}
