#include "app/file_lock.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::optional<FileLock> FileLock::tryTake(const std::filesystem::path& path) {
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    if (made) {
        throw std::system_error(made, "make the lock's folder");
    }
    // O_CLOEXEC: a program started from here (the installer of an update, say) must not go on holding it.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "open the lock file");
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return std::nullopt;
        }
        throw std::system_error(error, std::generic_category(), "lock the lock file");
    }
    return FileLock(fd);
}

void FileLock::release() noexcept {
    if (handle < 0) {
        return;
    }
    // Closing the only descriptor of the open file ends its lock.
    ::close(static_cast<int>(handle));
    handle = -1;
}
