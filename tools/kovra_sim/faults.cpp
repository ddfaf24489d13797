/*
 * Builds descriptions of faulty answers, from code or from control JSON, and keeps them by path
 * until requests use them up. The static builders each start from a default Fault and set what
 * their kind needs; fromJson picks one of them and then adds the settings common to all kinds.
 * FaultTable::take decides under its lock whether a request meets the fault, and hands out a copy
 * for the server to act on.
 */
#include "faults.h"

namespace kovrasim {

Fault Fault::refuse(const std::optional<std::string>& message, int status) {
    // This 0 is the envelope's own status; the HTTP status is separate and is 200 unless the
    // caller gives another.
    Json envelope = {{"status", 0}};
    if (message) {
        envelope["message"] = *message;
    }
    return raw(status, envelope.dump());
}

Fault Fault::html502() {
    return raw(502,
               "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
               "Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
               "text/html");
}

Fault Fault::raw(int status, std::string body, std::string contentType) {
    Fault fault;
    fault.kind = Kind::Reply;
    fault.status = status;
    fault.body = std::move(body);
    fault.contentType = std::move(contentType);
    return fault;
}

Fault Fault::slow(std::chrono::milliseconds delay) {
    Fault fault;
    fault.kind = Kind::Delay;
    fault.delay = delay;
    return fault;
}

Fault Fault::endSession(SessionEnd how) {
    Fault fault;
    fault.kind = Kind::EndSession;
    fault.sessionEnd = how;
    return fault;
}

Fault Fault::breakOff() {
    Fault fault;
    fault.kind = Kind::BreakOff;
    return fault;
}

namespace {

SessionEnd sessionEndNamed(const std::string& name) {
    if (name == "401") {
        return SessionEnd::Unauthorized;
    }
    if (name == "invalid") {
        return SessionEnd::InvalidSession;
    }
    if (name == "invalid-success") {
        return SessionEnd::InvalidSessionSuccess;
    }
    throw Refusal("\"expire\" must be 401, invalid or invalid-success", 400);
}

} // namespace

Fault Fault::fromJson(const Json& description) {
    if (!description.is_object()) {
        throw Refusal("A fault is a JSON object", 400);
    }
    const std::string kind = description.value("kind", std::string("refuse"));
    Fault fault;
    if (kind == "refuse") {
        const Json& message = description.value("message", Json());
        // A message that is absent, null or not a string leaves the envelope without one.
        fault = refuse(message.is_string() ? std::optional(message.get<std::string>()) : std::nullopt,
                       description.value("status", 200));
    } else if (kind == "html502") {
        fault = html502();
    } else if (kind == "raw") {
        fault = raw(description.value("status", 200), description.value("body", std::string()),
                    description.value("contentType", std::string("application/json")));
    } else if (kind == "delay") {
        // The zero is a placeholder, since delayMs is applied below to every kind.
        fault = slow(std::chrono::milliseconds(0));
    } else if (kind == "expire") {
        fault = endSession(sessionEndNamed(description.value("expire", std::string("401"))));
    } else if (kind == "break") {
        fault = breakOff();
    } else {
        throw Refusal("\"kind\" must be refuse, html502, raw, delay, expire or break", 400);
    }
    // Set after the kind is chosen, because each builder returns a fresh Fault that would
    // overwrite these.
    fault.delay = std::chrono::milliseconds(description.value("delayMs", 0));
    fault.skip = description.value("skip", 0);
    fault.times = description.value("times", -1);
    fault.bodyHolds = description.value("bodyHolds", std::string());
    return fault;
}

void FaultTable::set(const std::string& path, Fault fault) {
    const std::lock_guard guard(lock);
    // The replacement brings its own skip and times, so counting starts over.
    faults[path] = std::move(fault);
}

void FaultTable::clear() {
    const std::lock_guard guard(lock);
    faults.clear();
}

std::optional<Fault> FaultTable::take(const std::string& path, const std::string& body) {
    const std::lock_guard guard(lock);
    const auto found = faults.find(path);
    if (found == faults.end()) {
        return std::nullopt;
    }
    Fault& fault = found->second;
    // Checked before the counters, so a request with another body uses up neither skip nor times.
    if (!fault.bodyHolds.empty() && body.find(fault.bodyHolds) == std::string::npos) {
        return std::nullopt;
    }
    // With skip 2 and times 1, the first two matching requests pass, the third meets the fault and
    // the entry is then erased.
    if (fault.skip > 0) {
        --fault.skip;
        return std::nullopt;
    }
    // Copied before the erase below, which would leave the reference dangling. The copy also lets
    // the caller wait out a delay without holding the table's lock.
    Fault taken = fault;
    // The default of -1 fails the first test and is not counted down, so such a fault stays until
    // it is replaced or cleared.
    if (fault.times > 0 && --fault.times == 0) {
        faults.erase(found);
    }
    return taken;
}

} // namespace kovrasim
