/*
 * Takes and releases the lock on Windows by locking one byte at the start of the file without
 * waiting. The open handle passes into the FileLock on success and is closed here when locking
 * fails.
 */
#include "app/file_lock.h"

#include <system_error>

#include <windows.h>

namespace {

// The file's first byte, which is all a lock needs; the file holds nothing.
constexpr DWORD lockedBytes = 1;

} // namespace

std::optional<FileLock> FileLock::tryTake(const std::filesystem::path& path) {
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    if (made) {
        throw std::system_error(made, "make the lock's folder");
    }
    // No security attributes: the handle is not inherited by a program started from here.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "open the lock file");
    }
    // Zeroed, it gives offset 0 as the start of the range; release() must name the same offset and
    // length to unlock it.
    OVERLAPPED start{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, lockedBytes, 0, &start)) {
        // Read before CloseHandle, which may overwrite the last error.
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION) {
            return std::nullopt;
        }
        throw std::system_error(static_cast<int>(error), std::system_category(), "lock the lock file");
    }
    return FileLock(reinterpret_cast<std::intptr_t>(file));
}

void FileLock::release() noexcept {
    if (handle == -1) {
        return;
    }
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    OVERLAPPED start{};
    // Unlocked explicitly, because Windows does not promise how soon closing the handle alone
    // would free the range.
    UnlockFileEx(file, 0, lockedBytes, 0, &start);
    CloseHandle(file);
    handle = -1;
}
