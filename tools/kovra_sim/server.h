#pragma once

#include "download_area.h"
#include "faults.h"
#include "seed.h"
#include "service.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kovrasim {

// One request as the service received it, in arrival order.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the header of that name, compared without regard to case.
    [[nodiscard]] std::optional<std::string> header(const std::string& name) const;
    // The body as JSON; null when it is not JSON.
    [[nodiscard]] Json json() const;
};

// A certificate and its private key, both PEM files, for serving HTTPS.
struct TlsFiles {
    std::string certificate;
    std::string privateKey;
};

// The simulator on a socket: the service's endpoints, faults on demand, a log of every request, and
// control endpoints under /sim/ for scripts and child processes. It serves on its own threads from
// start() until stop() or destruction.
class Server {
public:
    explicit Server(const Json& seed = demoSeed(), std::optional<TlsFiles> tls = std::nullopt);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving; port 0 lets the system choose. Answers the bound port; throws
    // std::runtime_error when it cannot bind.
    int start(int port = 0, const std::string& host = "127.0.0.1");
    void stop();

    [[nodiscard]] int port() const { return boundPort; }
    [[nodiscard]] std::string url() const;

    [[nodiscard]] Service& service() { return state; }
    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();
    // Requests to the service's endpoints and the bytes of their bodies since the start, never cleared.
    struct Totals {
        std::int64_t requests = 0;
        std::int64_t requestBytes = 0;
        std::map<std::string, std::int64_t> byPath;
    };
    [[nodiscard]] Totals totals() const;

    [[nodiscard]] DownloadArea& downloadArea() { return downloads; }
    void setFault(const std::string& path, Fault fault);
    void clearFaults() { faults.clear(); }
    // How many replies held for later requests (Fault::laterRequests) went out because those requests came,
    // not because the fault's delay passed.
    [[nodiscard]] int heldUntilLater() const;
    void expireSessions(SessionEnd how = SessionEnd::Unauthorized) { state.expireSessions(how); }
    void requestSync(std::int64_t companyId) { state.requestSync(companyId); }
    // The seeded state again, with no faults and an empty request log.
    void reset();

private:
    void answer(const httplib::Request& request, httplib::Response& response);
    void control(const httplib::Request& request, httplib::Response& response);
    // Waits, but wakes early when the server stops, so that stopping never waits for a slow reply.
    void pause(std::chrono::milliseconds delay);
    // Waits until the log holds the fault's count of other requests than the one at that place, the delay
    // has passed or the server stops.
    void holdForLater(std::size_t place, const Fault& fault);

    Service state;
    DownloadArea downloads;
    FaultTable faults;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    int boundPort = 0;
    std::string boundHost;
    bool secure = false;

    mutable std::mutex logLock;
    std::vector<RecordedRequest> log;
    std::condition_variable logGrew;
    Totals received;
    int releasedByLater = 0;

    std::mutex stopLock;
    std::condition_variable stopping;
    bool stopped = false;
};

} // namespace kovrasim
