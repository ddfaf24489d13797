/*
 * Holds one published release in memory and answers for its JSON descriptor and its installer
 * bytes. Publishing replaces the release as a whole, and both replies are built from the current
 * fields at the time of the request. One mutex guards the fields, as requests arrive on several
 * server threads.
 */
#include "download_area.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <array>
#include <cstdio>

namespace kovrasim {

namespace {

std::string sha256Hex(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    // EVP_Digest sets the length it wrote, 32 bytes for SHA-256, which makes 64 hex digits; the
    // rest of the larger buffer is not read.
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int index = 0; index < size; ++index) {
        // Two digits and the terminator; the padding matters, as byte 10 must give "0a" and not
        // "a".
        std::array<char, 3> pair{};
        std::snprintf(pair.data(), pair.size(), "%02x", digest[index]);
        hex += pair.data();
    }
    return hex;
}

std::string installerName(const std::string& version) {
    return "quillset-setup-" + version + ".exe";
}

} // namespace

void DownloadArea::publish(std::string newVersion, std::string newNotes, std::string newInstaller) {
    // All three change under one lock, so a descriptor cannot pair a new version with an old
    // installer's digest.
    const std::lock_guard guard(lock);
    version = std::move(newVersion);
    notes = std::move(newNotes);
    installer = std::move(newInstaller);
}

std::optional<Reply> DownloadArea::serve(const std::string& path) const {
    const std::lock_guard guard(lock);
    if (path == descriptorPath) {
        const nlohmann::ordered_json descriptor{{"version", version},
                                                {"url", installerName(version)},
                                                {"sha256", sha256Hex(installer)},
                                                {"notes", notes}};
        return Reply{200, descriptor.dump(), "application/json"};
    }
    // The path follows the version, so once another version is published the former installer's
    // path is no longer served.
    if (path == "/downloads/quillset/" + installerName(version)) {
        return Reply{200, installer, "application/octet-stream"};
    }
    return std::nullopt;
}

} // namespace kovrasim
