/*
 * Hands a lock from one object to another, leaving -1 behind so that a handle is released only
 * once.
 */
#include "app/file_lock.h"

#include <system_error>
#include <utility>

FileLock::FileLock(FileLock&& other) noexcept
    : handle(std::exchange(other.handle, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        handle = std::exchange(other.handle, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}
