#pragma once

#include "simulator.h"

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tallysim {

// The simulator behind an HTTP server: Tally's requests are POSTs to any path; "/sim/..." are the
// control endpoints for scripts and tests (JSON in and out). It serves from its own threads until
// stopped; the destructor stops it.
class Server {
public:
    explicit Server(Company company);
    explicit Server(CompanyFile file);
    explicit Server(std::shared_ptr<Simulator> simulator);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on the port (0: one the system chooses) and returns once it is accepting connections.
    // False when the address cannot be bound.
    bool start(int port = 0, const std::string& host = "127.0.0.1");
    void stop();

    [[nodiscard]] int port() const { return boundPort; }
    [[nodiscard]] std::string url() const;
    [[nodiscard]] Simulator& simulator() { return *sim; }

private:
    std::shared_ptr<Simulator> sim;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    std::string boundHost;
    int boundPort = 0;

    void route();
};

} // namespace tallysim
