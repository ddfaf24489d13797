#pragma once

#include <httplib.h>

#include <QString>

#include <functional>
#include <memory>
#include <thread>

namespace testing_support {

// A scripted HTTP server on a loopback port chosen by the system, serving in its own thread, for
// transport tests that need replies no simulator gives (a status, a delay, broken bytes).
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // The handler answers every POST and GET on every path.
    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] int port() const { return boundPort; }
    [[nodiscard]] QString url() const;

private:
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int boundPort = 0;
};

// A loopback address where nothing listens: connecting to it is refused.
[[nodiscard]] QString refusedUrl();

} // namespace testing_support
