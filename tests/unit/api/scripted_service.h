#pragma once

#include "api/kovra_api.h"
#include "loopback_server.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace api_testing {

// One request as the loopback service received it.
struct ReceivedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;
    std::string body;

    [[nodiscard]] std::string header(const std::string& name) const;
    [[nodiscard]] bool hasHeader(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
};

// A stand-in for the service on a loopback port: it answers the sign-in with a session token and every
// other call with the reply that the test scripts, and keeps every request for the test to inspect.
class ScriptedService {
public:
    static constexpr const char* token = "session-token-7f3a";

    ScriptedService();

    void reply(ScriptedReply scripted);
    void replyJson(const std::string& body) { reply(ScriptedReply{.body = body}); }
    void signInReply(ScriptedReply scripted);
    // The reply to every call of one path, in place of the general one.
    void replyFor(const std::string& path, ScriptedReply scripted);

    [[nodiscard]] QString url() const { return server->url(); }
    [[nodiscard]] std::vector<ReceivedRequest> requests() const;
    [[nodiscard]] ReceivedRequest last() const;

    // A client signed in to this service.
    [[nodiscard]] std::unique_ptr<KovraApi> signedInClient();

private:
    void answer(const httplib::Request& request, httplib::Response& response);

    mutable std::mutex guard;
    std::vector<ReceivedRequest> received;
    ScriptedReply scripted{.body = R"({"status":1,"data":{}})"};
    ScriptedReply signIn;
    std::map<std::string, ScriptedReply> byPath;
    std::unique_ptr<testing_support::LoopbackServer> server;
};

} // namespace api_testing
