#pragma once

#include "request_fields.h"
#include "service_state.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kovrasim {

// What the service does wrong on one path, on demand. A fault may wait before it answers; it answers with
// its own reply, or ends the caller's session, or (a pure delay) lets the service answer as usual.
struct Fault {
    enum class Kind { Delay, Reply, EndSession, BreakOff };

    Kind kind = Kind::Reply;
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=UTF-8";
    std::chrono::milliseconds delay{0};
    SessionEnd sessionEnd = SessionEnd::Unauthorized;
    int skip = 0;   // matching requests let through before the fault starts
    int times = -1; // requests the fault answers; -1 for every one
    // When not empty, only requests whose body holds this text match: the call of one record among many.
    std::string bodyHolds;
    // When above 0, the reply waits until this many other requests (to any path) have come in, or the
    // delay has passed, so that a client with several calls under way gets their answers first. They are
    // counted after this request, or, with sinceSet, since the fault was set, whatever order they came in.
    int laterRequests = 0;
    bool sinceSet = false;
    // The size of the request log when the fault was set; the server fills it in.
    std::size_t setAt = 0;

    // {"status": 0, "message": message}, or {"status": 0} without a message.
    [[nodiscard]] static Fault refuse(const std::optional<std::string>& message, int status = 200);
    [[nodiscard]] static Fault html502();
    [[nodiscard]] static Fault raw(int status, std::string body,
                                   std::string contentType = "application/json");
    [[nodiscard]] static Fault slow(std::chrono::milliseconds delay);
    [[nodiscard]] static Fault endSession(SessionEnd how);
    // A reply that announces a body and closes the connection before any of it is sent, as a proxy that
    // drops the line does.
    [[nodiscard]] static Fault breakOff();

    // The fault described by the JSON of the /sim/fault endpoint.
    [[nodiscard]] static Fault fromJson(const Json& description);

    Fault& after(int requests) {
        skip = requests;
        return *this;
    }
    Fault& only(int requests) {
        times = requests;
        return *this;
    }
    Fault& waiting(std::chrono::milliseconds wait) {
        delay = wait;
        return *this;
    }
    Fault& untilLaterRequests(int count) {
        laterRequests = count;
        return *this;
    }
    Fault& untilOtherRequestsSinceSet(int count) {
        laterRequests = count;
        sinceSet = true;
        return *this;
    }
    Fault& whenBodyHolds(std::string text) {
        bodyHolds = std::move(text);
        return *this;
    }
};

// Faults by exact path, one per path; a later fault for a path replaces the earlier one.
class FaultTable {
public:
    void set(const std::string& path, Fault fault);
    void clear();
    // The fault that this request meets, counted as used; none when the path has none left, or when the
    // body does not hold what the fault looks for.
    [[nodiscard]] std::optional<Fault> take(const std::string& path, const std::string& body);

private:
    std::mutex lock;
    std::map<std::string, Fault> faults;
};

} // namespace kovrasim
