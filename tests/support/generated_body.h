#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace testing_support {

// How a body goes on the wire: with Content-Length, in chunks, or without a length, ended by closing.
enum class Framing { announced, chunked, unannounced };

// A body of any size made piece by piece as it is sent: a head, filler bytes, and a tail. Serving one of
// several GiB costs the server no memory.
struct GeneratedBody {
    std::string head;
    char filler = 'x';
    std::string tail;
    std::int64_t size = 0;

    // The bytes from offset, at most length of them, written to out; the count written. The size is at
    // least that of the head and the tail together.
    std::size_t fill(char* out, std::int64_t offset, std::size_t length) const {
        const std::int64_t end = std::min(size, offset + std::int64_t(length));
        const auto headEnd = std::int64_t(head.size());
        const std::int64_t tailStart = size - std::int64_t(tail.size());
        std::size_t written = 0;
        for (std::int64_t at = offset; at < end;) {
            std::int64_t stop = end;
            if (at < headEnd) {
                stop = std::min(end, headEnd);
                head.copy(out + written, static_cast<std::size_t>(stop - at), static_cast<std::size_t>(at));
            } else if (at < tailStart) {
                stop = std::min(end, tailStart);
                std::memset(out + written, filler, static_cast<std::size_t>(stop - at));
            } else {
                tail.copy(out + written, static_cast<std::size_t>(stop - at),
                          static_cast<std::size_t>(at - tailStart));
            }
            written += static_cast<std::size_t>(stop - at);
            at = stop;
        }
        return written;
    }

    // The whole body at once, for a test that compares what arrived; only for small sizes.
    [[nodiscard]] std::string text() const {
        std::string whole(static_cast<std::size_t>(size), '\0');
        fill(whole.data(), 0, whole.size());
        return whole;
    }
};

// What the server saw of one generated body: the bytes the connection took, and how sending ended.
struct Sending {
    std::atomic<std::int64_t> sent{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> complete{false};
};

// Answers with the body, framed as asked, noting the sending in the record.
inline void serveGenerated(httplib::Response& response, GeneratedBody body, Framing framing,
                           std::shared_ptr<Sending> record = std::make_shared<Sending>(),
                           const std::string& contentType = "application/octet-stream") {
    constexpr std::size_t pieceSize = 64 * 1024;
    auto provide = [body, record](std::size_t offset, httplib::DataSink& sink) {
        if (std::int64_t(offset) >= body.size) {
            sink.done();
            return true;
        }
        std::string piece(pieceSize, '\0');
        piece.resize(body.fill(piece.data(), std::int64_t(offset), pieceSize));
        if (!sink.write(piece.data(), piece.size())) {
            return false;
        }
        record->sent += std::int64_t(piece.size());
        return true;
    };
    auto release = [record](bool success) {
        record->complete = success;
        record->ended = true;
    };
    switch (framing) {
    case Framing::announced:
        response.set_content_provider(
            static_cast<std::size_t>(body.size), contentType,
            [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return provide(offset, sink);
            },
            release);
        break;
    case Framing::chunked:
        response.set_chunked_content_provider(contentType, provide, release);
        break;
    case Framing::unannounced:
        response.set_content_provider(contentType, provide, release);
        break;
    }
}

} // namespace testing_support
