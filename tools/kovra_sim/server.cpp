/*
 * Runs the simulated service on an HTTP or HTTPS listener and records what clients send. One
 * handler takes every path: control calls branch off first, other requests are logged, then meet a
 * fault if one is set, and at last reach the download area or the service state. Handlers run on
 * pool threads, so the log and its counters share logLock, while stopLock guards the flag that
 * cuts waits short. The listener has its own thread, which start launches and stop joins.
 */
#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kovrasim {

namespace {

constexpr std::size_t connectionsServed = 32;

bool sameName(const std::string& left, const std::string& right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               // The cast is needed because tolower is undefined for a negative char, which a byte
               // above 127 can be.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// cpp-httplib files the peer's address among the headers; it is not something the agent sent.
bool sentByPeer(const std::string& name) {
    return name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT";
}

} // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    // When a header was sent more than once, the first one recorded wins.
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

Json RecordedRequest::json() const {
    // Parsing without exceptions gives a discarded value for a malformed body, which is turned
    // into null, so a caller cannot tell it from a body of "null".
    Json parsed = Json::parse(body, nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

Server::Server(const Json& seed, std::optional<TlsFiles> tls)
    : state(loadSeed(seed)) {
    if (tls) {
        auto secureServer =
            std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->privateKey.c_str());
        if (!secureServer->is_valid()) {
            throw std::runtime_error("The certificate or key cannot be used: " + tls->certificate + ", " +
                                     tls->privateKey);
        }
        http = std::move(secureServer);
        secure = true;
    } else {
        http = std::make_unique<httplib::Server>();
    }
    // Without it a reply written as headers, then body waits for the client's delayed ACK (40 ms a request).
    http->set_tcp_nodelay(true);
    // Each connection a client keeps open between its requests holds one of the server's threads until it
    // is used again or its keep-alive runs out, and a request on a connection past the last thread waits
    // for that. The service answers the connections an agent keeps open beside those it opens for a single
    // request, however few cores the machine has.
    http->new_task_queue = [] { return new httplib::ThreadPool(connectionsServed); };
    // The handler keeps this pointer, so the Server must stay at its address for as long as http
    // can call it.
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    };
    http->Post(".*", handler);
    http->Get(".*", handler);
    http->Put(".*", handler);
    http->Delete(".*", handler);
}

Server::~Server() {
    // A std::thread destroyed while still joinable ends the program, so it is joined here even if
    // nobody called stop.
    stop();
}

int Server::start(int port, const std::string& host) {
    if (thread.joinable()) {
        throw std::runtime_error("The simulator is already serving");
    }
    if (port == 0) {
        // Port 0 lets the system choose a free port. Both branches report failure as -1, which the
        // check below relies on.
        boundPort = http->bind_to_any_port(host.c_str());
    } else {
        boundPort = http->bind_to_port(host.c_str(), port) ? port : -1;
    }
    if (boundPort < 0) {
        boundPort = 0;
        throw std::runtime_error("Cannot listen on " + host + ":" + std::to_string(port));
    }
    boundHost = host;
    {
        const std::lock_guard guard(stopLock);
        // Cleared before the listener runs; after an earlier stop, the flag would otherwise end
        // every pause at once.
        stopped = false;
    }
    thread = std::thread([this] { http->listen_after_bind(); });
    // cpp-httplib 0.11 has no way to wait until it is ready; the socket is bound, so early connections
    // wait in the backlog, and this only keeps stop() from racing the listener.
    while (!http->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return boundPort;
}

void Server::stop() {
    {
        const std::lock_guard guard(stopLock);
        // Raised before the listener is stopped, so that handlers waiting in pause or holdForLater
        // return early and the join does not have to sit out their delays.
        stopped = true;
    }
    stopping.notify_all();
    // Makes a second call harmless, such as the destructor's after an explicit stop.
    if (thread.joinable()) {
        http->stop();
        thread.join();
    }
}

std::string Server::url() const {
    return std::string(secure ? "https://" : "http://") + boundHost + ":" + std::to_string(boundPort);
}

std::vector<RecordedRequest> Server::requests() const {
    // Returns a copy, since handlers may append to the log as soon as the lock is released.
    const std::lock_guard guard(logLock);
    return log;
}

std::vector<RecordedRequest> Server::requestsTo(const std::string& path) const {
    const std::lock_guard guard(logLock);
    std::vector<RecordedRequest> matching;
    std::copy_if(log.begin(), log.end(), std::back_inserter(matching),
                 [&](const RecordedRequest& each) { return each.path == path; });
    return matching;
}

void Server::clearRequests() {
    const std::lock_guard guard(logLock);
    log.clear();
}

void Server::reset() {
    state.reset();
    faults.clear();
    // Only the log is emptied: the totals and the count of released holds go on, and a published
    // release stays.
    clearRequests();
}

void Server::pause(std::chrono::milliseconds delay) {
    std::unique_lock guard(stopLock);
    // The predicate covers a stop that came before the wait began as well as spurious wake-ups.
    stopping.wait_for(guard, delay, [this] { return stopped; });
}

void Server::setFault(const std::string& path, Fault fault) {
    {
        const std::lock_guard guard(logLock);
        // Marks where the log stands now, so that a fault with sinceSet counts only requests
        // logged from here on.
        fault.setAt = log.size();
    }
    faults.set(path, std::move(fault));
}

void Server::holdForLater(std::size_t place, const Fault& fault) {
    // For a held reply the delay is the longest wait, not a fixed one.
    const auto deadline = std::chrono::steady_clock::now() + fault.delay;
    // Requests are counted from this log position. If the held request is at 12, counting starts
    // at 13; with sinceSet and setAt 10 it starts at 10 and takes in requests that came before the
    // held one.
    const std::size_t from = fault.sinceSet ? fault.setAt : place + 1;
    const auto enoughLater = [&] {
        // Clearing the log during a hold can leave it shorter than these positions. The hold then
        // goes on, as the unsigned subtraction below would wrap round.
        if (place >= log.size() || from > log.size()) {
            return false;
        }
        // With sinceSet the held request lies within the counted span and is taken off: setAt 10
        // and a log of 14 give 14 - 10 - 1 = 3 others.
        const std::size_t others = log.size() - from - (fault.sinceSet ? 1 : 0);
        return others >= static_cast<std::size_t>(fault.laterRequests);
    };
    std::unique_lock guard(logLock);
    while (!enoughLater()) {
        {
            // Taken while logLock is held, so code that needs both locks must take them in this
            // order or risk a deadlock.
            const std::lock_guard stop(stopLock);
            if (stopped) {
                return;
            }
        }
        // Woken by every request, and at least every 50 ms to notice a stop.
        const auto wake =
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        // Waiting gives up logLock, without which no other request could be logged and the count
        // would not grow.
        logGrew.wait_until(guard, wake);
        if (std::chrono::steady_clock::now() >= deadline && !enoughLater()) {
            return;
        }
    }
    // Reached only when enough requests came in; a hold ended by its deadline or by a stop is not
    // counted.
    ++releasedByLater;
}

Server::Totals Server::totals() const {
    const std::lock_guard guard(logLock);
    return received;
}

int Server::heldUntilLater() const {
    const std::lock_guard guard(logLock);
    return releasedByLater;
}

void Server::answer(const httplib::Request& request, httplib::Response& response) {
    // Control calls return before the logging, so they appear in no log or total, meet no fault
    // and do not release a held reply.
    if (request.path.rfind("/sim/", 0) == 0) {
        control(request, response);
        return;
    }
    RecordedRequest recorded{request.method, request.path, {}, request.body};
    for (const auto& [name, value] : request.headers) {
        if (sentByPeer(name)) {
            recorded.headers.emplace_back(name, value);
        }
    }
    std::size_t place = 0;
    {
        const std::lock_guard guard(logLock);
        // Read under the same lock as the push, which makes it this request's own index in the log
        // even when others arrive together.
        place = log.size();
        log.push_back(recorded);
        ++received.requests;
        received.requestBytes += static_cast<std::int64_t>(request.body.size());
        ++received.byPath[request.path];
    }
    logGrew.notify_all();
    const std::optional<std::string> token = recorded.header("X-Session-Token");
    // Taken after logging, so a request answered by a fault is still on record.
    if (const std::optional<Fault> fault = faults.take(request.path, request.body)) {
        if (fault->laterRequests > 0) {
            holdForLater(place, *fault);
        } else {
            pause(fault->delay);
        }
        if (fault->kind == Fault::Kind::Reply) {
            response.status = fault->status;
            response.set_content(fault->body, fault->contentType.c_str());
            return;
        }
        if (fault->kind == Fault::Kind::BreakOff) {
            // Announces 1024 bytes, but the provider returns false on its first call, so
            // cpp-httplib drops the connection without a body.
            response.set_content_provider(1024, "application/json",
                                          [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        // The session ends before the request is handled, so this same call already meets the
        // ended session. Without a token there is nothing to end and the call goes on as usual, as
        // it does after a pure delay.
        if (fault->kind == Fault::Kind::EndSession && token) {
            state.expireSession(*token, fault->sessionEnd);
        }
    }
    // Downloads come before the method check below; a GET they do not answer falls through to it.
    if (request.method == "GET") {
        if (const std::optional<Reply> file = downloads.serve(request.path)) {
            response.status = file->status;
            response.set_content(file->body, file->contentType.c_str());
            return;
        }
    }
    Reply reply;
    // Only a path the state knows gets the 405; for an unknown path the state gives the answer,
    // whatever the method.
    if (request.method != "POST" && state.knows(request.path)) {
        reply = refusal("Use POST for " + request.path, 405);
    } else {
        reply = state.handle(Call{request.path, token, request.body});
    }
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

} // namespace kovrasim
