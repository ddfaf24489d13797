// The lock that keeps two Quillsets apart, on Windows or under wine: held once, let go by its holder, and
// let go by the system when the process that holds it is killed. Built with nothing but a cross compiler.
// Started with "hold PATH", it is the holder that gets killed.

#include "app/file_lock.h"
#include "check.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Looks at the lock every few milliseconds until it is as wanted, for at most ten seconds.
bool becomes(const std::filesystem::path& path, bool free) {
    for (int look = 0; look < 500; ++look) {
        if (FileLock::tryTake(path).has_value() == free) {
            return true;
        }
        Sleep(20);
    }
    return false;
}

void heldOnceUntilLetGo(const std::filesystem::path& path) {
    std::optional<FileLock> holder = FileLock::tryTake(path);
    check(holder.has_value(), "the lock is taken, its folder made");
    check(!FileLock::tryTake(path), "a second holder is refused");
    holder.reset();
    check(FileLock::tryTake(path).has_value(), "the lock is free once let go");
}

void aKilledHolderHoldsNothing(const wchar_t* self, const std::filesystem::path& path) {
    std::wstring command = std::wstring(L"\"") + self + L"\" hold \"" + path.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        check(false, "the holder starts");
        return;
    }
    check(becomes(path, false), "a live holder in another process keeps the lock");
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    check(becomes(path, true), "the lock of a killed holder is free");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"hold") {
        // The test looks at the lock while the holder starts, and may have it for that moment.
        std::optional<FileLock> held;
        for (int attempt = 0; attempt < 500 && !held; ++attempt) {
            held = FileLock::tryTake(argv[2]);
            Sleep(held ? 60000 : 20);
        }
        return held ? 0 : 1;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"quillset-lock-test";
    std::filesystem::remove_all(folder);
    heldOnceUntilLetGo(folder / L"locks" / L"a.lock");
    aKilledHolderHoldsNothing(argv[0], folder / L"locks" / L"b.lock");
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
