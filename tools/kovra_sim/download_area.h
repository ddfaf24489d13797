#pragma once

#include "service.h"

#include <mutex>
#include <optional>
#include <string>

namespace kovrasim {

// The maker's download area as the agent's update check sees it: the descriptor
// "/downloads/quillset/latest.json" and the installer it names beside it. It starts out publishing the
// version the agent runs, which offers nothing; a script or test publishes another release.
class DownloadArea {
public:
    static constexpr const char* descriptorPath = "/downloads/quillset/latest.json";

    // Publishes a release: the descriptor names an installer with these bytes and their SHA-256 digest.
    void publish(std::string version, std::string notes, std::string installer);

    // The descriptor or the installer for a GET of the path; absent for any other path.
    [[nodiscard]] std::optional<Reply> serve(const std::string& path) const;

private:
    mutable std::mutex lock;
    std::string version = "0.2.5";
    std::string notes;
    std::string installer = "MZ Quillset installer";
};

} // namespace kovrasim
