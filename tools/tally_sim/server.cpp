/*
 * Puts a Simulator behind HTTP. Paths under /sim/ control or inspect it in JSON, and a POST to
 * another path goes to Simulator::handle as a Tally request. start binds the socket, registers the
 * routes and runs the listener on a thread of its own; stop ends delayed replies, then the
 * listener, then joins the thread. The handlers refer to the simulator directly, so it must
 * outlive the HTTP server.
 */
#include "server.h"

#include <httplib.h>

#include <chrono>

namespace tallysim {

using nlohmann::json;

Server::Server(Company company)
    : sim(std::make_shared<Simulator>()) {
    sim->addCompany(std::move(company));
}

Server::Server(CompanyFile file)
    : sim(std::make_shared<Simulator>(std::move(file))) {}

Server::Server(std::shared_ptr<Simulator> simulator)
    : sim(std::move(simulator)) {}

Server::~Server() {
    stop();
}

std::string Server::url() const {
    return "http://" + boundHost + ":" + std::to_string(boundPort);
}

namespace {

void sendJson(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// An empty body counts as an object without keys, so callers fall back to their defaults.
// Malformed JSON throws, which the exception handler in route() turns into a 400.
json bodyJson(const httplib::Request& req) {
    if (req.body.empty()) {
        return json::object();
    }
    return json::parse(req.body);
}

} // namespace

void Server::route() {
    Simulator& s = *sim;
    // Makes the handler for an operation that takes a company name. When the operation returns
    // false the answer is a 404, such as "cannot open X"; otherwise it is the new state. The
    // action and the method pointer are copied, because the handler outlives this call.
    const auto company = [&s](const char* action, bool (Simulator::*operation)(const std::string&)) {
        return [&s, action, operation](const httplib::Request& req, httplib::Response& res) {
            const std::string name = bodyJson(req).value("name", std::string());
            if (!(s.*operation)(name)) {
                sendJson(res, {{"error", std::string("cannot ") + action + " " + name}}, 404);
                return;
            }
            sendJson(res, s.stateJson());
        };
    };
    http->Get("/sim/state",
              [&s](const httplib::Request&, httplib::Response& res) { sendJson(res, s.stateJson()); });
    http->Post("/sim/reset", [&s](const httplib::Request&, httplib::Response& res) {
        s.reset();
        sendJson(res, s.stateJson());
    });
    http->Get("/sim/faults",
              [&s](const httplib::Request&, httplib::Response& res) { sendJson(res, s.faults().toJson()); });
    http->Post("/sim/faults", [&s](const httplib::Request& req, httplib::Response& res) {
        // Replaces the whole set: a key left out goes back to its default, so an empty body clears
        // the faults.
        s.setFaults(Faults::fromJson(bodyJson(req)));
        sendJson(res, s.faults().toJson());
    });
    http->Post("/sim/open", company("open", &Simulator::open));
    http->Post("/sim/close", company("close", &Simulator::close));
    http->Post("/sim/activate", company("activate", &Simulator::activate));
    http->Post("/sim/enter-later", company("enter the later work of", &Simulator::enterLater));
    // Lists only what went through handle(); the /sim/ calls and plain GETs are not logged.
    http->Get("/sim/requests", [&s](const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        for (const LoggedRequest& r : s.requests()) {
            list.push_back({{"method", r.method}, {"path", r.path}, {"body", r.body}});
        }
        sendJson(res, list);
    });
    http->Get("/sim/totals",
              [&s](const httplib::Request&, httplib::Response& res) { sendJson(res, s.served().toJson()); });
    http->Delete("/sim/requests", [&s](const httplib::Request&, httplib::Response& res) {
        s.clearRequests();
        sendJson(res, json::array());
    });
    http->Post("/sim/save", [&s](const httplib::Request& req, httplib::Response& res) {
        const std::string path = bodyJson(req).value("path", std::string());
        // The snapshot is a copy, so writing the file does not hold up requests.
        saveCompanies(path, s.snapshot());
        sendJson(res, {{"saved", path}});
    });
    // The lookahead keeps /sim/ paths out, so a mistyped control path gets a 404 and not a Tally
    // reply. "/sim" without the second slash still counts as Tally's.
    http->Post(R"(/(?!sim/).*|/)", [&s](const httplib::Request& req, httplib::Response& res) {
        Reply reply = s.handle(req.path, req.body);
        res.status = reply.status;
        res.body = std::move(reply.body);
        res.set_header("Content-Type", reply.contentType);
    });
    // Tally answers a plain GET with a line that says it is running.
    http->Get(R"(/(?!sim/).*|/)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<RESPONSE>TallyPrime Server is Running</RESPONSE>\r\n", "text/xml; charset=utf-8");
    });
    // Also catches what a Tally request throws, so that reply too is a 400 with JSON.
    http->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string what = "error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            sendJson(res, {{"error", what}}, 400);
        });
}

bool Server::start(int port, const std::string& host) {
    stop();
    // An earlier stop() leaves the simulator interrupted, and delayed replies would then not wait
    // at all.
    sim->resume();
    http = std::make_unique<httplib::Server>();
    // Without it a reply written as headers, then body waits for the client's delayed ACK (40 ms a request).
    http->set_tcp_nodelay(true);
    route();
    boundHost = host;
    // bind_to_any_port returns the port or a negative number, while bind_to_port returns only true
    // or false; both are brought to one form, with -1 for failure.
    boundPort = port == 0 ? http->bind_to_any_port(host) : (http->bind_to_port(host, port) ? port : -1);
    if (boundPort <= 0) {
        http.reset();
        boundPort = 0;
        return false;
    }
    thread = std::thread([this] { http->listen_after_bind(); });
    // The socket is bound, so early connections wait in its backlog; this only keeps stop() from racing.
    while (!http->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Does nothing when the server is not running, which the destructor and start() rely on. The
// interrupt comes first, since a reply in a long delay would otherwise hold up the join.
void Server::stop() {
    if (!http) {
        return;
    }
    sim->interrupt();
    http->stop();
    if (thread.joinable()) {
        thread.join();
    }
    // Only after the join, because the thread is still inside this object until then.
    http.reset();
}

} // namespace tallysim
