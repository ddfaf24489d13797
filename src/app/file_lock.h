#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// An exclusive lock that the operating system holds on a file for this process: flock on POSIX,
// LockFileEx on Windows. The system lets it go when the process ends however it ends, a kill included,
// so a lock never outlives its holder and never names a process that could be mistaken for another: no
// process id is written or compared, and a live holder can never be taken over.
//
// The lock belongs to the open file, not to the process: a second attempt in the same process is refused
// as one from another process is. The file is never inherited by a program this one starts, and it is
// never deleted, since removing a file that another process is about to lock would let two processes lock
// two different files of the same name.
class FileLock {
public:
    // Locks the file, making it and its folder when they are missing; absent while another holds it.
    // Throws std::system_error when the folder or the file cannot be made, opened or locked.
    [[nodiscard]] static std::optional<FileLock> tryTake(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle)
        : handle(handle) {}
    // Unlocks and closes the file, when this object holds one.
    void release() noexcept;

    // A file descriptor on POSIX, a HANDLE on Windows; -1 once moved from.
    std::intptr_t handle = -1;
};
