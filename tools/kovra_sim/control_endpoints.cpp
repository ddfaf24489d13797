/*
 * Lets a separate process steer and inspect the simulated service over HTTP. Server::control reads
 * the body as a JSON object, picks an action by path and calls the same server and state functions
 * that in-process code can use. Actions without a result answer {"ok": true}, while queries put
 * their data in its place. A Refusal thrown on the way becomes an error object with a matching
 * status.
 */
#include "server.h"

#include <httplib.h>

namespace kovrasim {

namespace {

// Headers become a JSON object, so if a name occurs twice the later value replaces the earlier
// one.
Json recordedJson(const RecordedRequest& request) {
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        headers[name] = value;
    }
    return {{"method", request.method}, {"path", request.path}, {"headers", headers}, {"body", request.body}};
}

// The mode is text even for 401, and a body without one means 401. An unknown mode is refused, so
// a typing mistake cannot quietly pick the default.
SessionEnd sessionEndIn(const Json& body) {
    const std::string mode = body.value("mode", std::string("401"));
    if (mode == "invalid") {
        return SessionEnd::InvalidSession;
    }
    if (mode == "invalid-success") {
        return SessionEnd::InvalidSessionSuccess;
    }
    if (mode != "401") {
        throw Refusal("\"mode\" must be 401, invalid or invalid-success", 400);
    }
    return SessionEnd::Unauthorized;
}

} // namespace

// The simulator's own endpoints, for a test or script that runs it as a separate process. They are not
// part of the service and are left out of the request log.
void Server::control(const httplib::Request& request, httplib::Response& response) {
    // An empty body counts as {}, so endpoints without fields can be called bare. With exceptions
    // off, malformed JSON yields a discarded value, which the check below turns into a refusal.
    const Json body = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
    Json out = {{"ok", true}};
    try {
        if (body.is_discarded() || !body.is_object()) {
            throw Refusal("The body must be a JSON object", 400);
        }
        const std::string& path = request.path;
        const RequestFields fields(body);
        if (path == "/sim/state") {
            out = state.dump();
        } else if (path == "/sim/requests") {
            out = Json::array();
            for (const RecordedRequest& each : requests()) {
                out.push_back(recordedJson(each));
            }
        } else if (path == "/sim/totals") {
            const Totals counted = totals();
            out = {{"requests", counted.requests},
                   {"requestBytes", counted.requestBytes},
                   {"byPath", counted.byPath}};
        } else if (path == "/sim/requests/clear") {
            clearRequests();
        } else if (path == "/sim/fault") {
            setFault(fields.text("path"), Fault::fromJson(body));
        } else if (path == "/sim/faults/clear") {
            clearFaults();
        } else if (path == "/sim/expire") {
            expireSessions(sessionEndIn(body));
        } else if (path == "/sim/sync-request") {
            requestSync(fields.integer("companyId"));
        } else if (path == "/sim/two-way") {
            state.setTwoWay(fields.text("firm"), fields.truth("on"), body.value("reason", std::string()));
        } else if (path == "/sim/decision") {
            state.scriptDecision(fields.integer("stageId"),
                                 ScriptedDecision{fields.optionalText("status"), fields.text("message")});
        } else if (path == "/sim/to-tally") {
            // Only the company and the kind are required: the payload defaults to an empty object
            // and the status to Approved. The id goes back to the caller, who can pass it to
            // /sim/decision as stageId.
            const std::int64_t id = state.addToTally(fields.integer("companyId"), fields.text("kind"),
                                                     body.value("payload", Json::object()),
                                                     body.value("status", std::string("Approved")));
            out["stageId"] = id;
        } else if (path == "/sim/downloads") {
            downloads.publish(fields.text("version"), body.value("notes", std::string()),
                              fields.text("installer"));
        } else if (path == "/sim/reset") {
            reset();
        } else {
            throw Refusal("No such control endpoint: " + path, 404);
        }
        response.status = 200;
    } catch (const Refusal& refused) {
        out = {{"ok", false}, {"error", refused.what()}};
        // A refusal may itself carry status 200. Here it is answered as 400, so a script can tell
        // failure from the HTTP status alone, while other statuses such as 404 are kept.
        response.status = refused.status == 200 ? 400 : refused.status;
    }
    response.set_content(out.dump(), "application/json");
}

} // namespace kovrasim
