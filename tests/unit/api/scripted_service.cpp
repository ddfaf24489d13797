/*
 * Answers HTTP calls on a loopback port with replies that the test has scripted, and records what
 * was received. The test and the server's handler share the scripts and the record, so both sides
 * take the guard around each access.
 */
#include "scripted_service.h"

#include "run_task.h"

#include <thread>

namespace api_testing {

// Gives an empty string for a missing header; hasHeader tells that apart from an empty value.
std::string ReceivedRequest::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

bool ReceivedRequest::hasHeader(const std::string& name) const {
    return headers.count(name) > 0;
}

// The server is the last member, so the guard and the scripts exist before a request can reach
// answer, and they outlive the server on destruction.
ScriptedService::ScriptedService()
    : signIn{.body = std::string(R"({"status":1,"sessionToken":")") + token +
                     R"(","data":{"firm_name":"Acme Traders","user_role":"Owner","billing_account_id":41}})"}
    , server(std::make_unique<testing_support::LoopbackServer>(
          [this](const httplib::Request& request, httplib::Response& response) {
              answer(request, response);
          })) {}

void ScriptedService::reply(ScriptedReply reply) {
    const std::lock_guard lock(guard);
    scripted = std::move(reply);
}

void ScriptedService::signInReply(ScriptedReply reply) {
    const std::lock_guard lock(guard);
    signIn = std::move(reply);
}

void ScriptedService::replyFor(const std::string& path, ScriptedReply reply) {
    const std::lock_guard lock(guard);
    byPath[path] = std::move(reply);
}

std::vector<ReceivedRequest> ScriptedService::requests() const {
    const std::lock_guard lock(guard);
    return received;
}

ReceivedRequest ScriptedService::last() const {
    const std::lock_guard lock(guard);
    return received.empty() ? ReceivedRequest{} : received.back();
}

// Uses the sign-in reply scripted at that moment, and leaves the login in the record.
std::unique_ptr<KovraApi> ScriptedService::signedInClient() {
    auto api = std::make_unique<KovraApi>(url());
    testing_support::runTask(api->login(QStringLiteral("asha"), QStringLiteral("pass word")));
    return api;
}

void ScriptedService::answer(const httplib::Request& request, httplib::Response& response) {
    ScriptedReply chosen;
    {
        const std::lock_guard lock(guard);
        ReceivedRequest copy{
            .method = request.method, .path = request.path, .headers = {}, .body = request.body};
        for (const auto& [name, value] : request.headers) {
            copy.headers.emplace(name, value);
        }
        received.push_back(std::move(copy));
        const auto special = byPath.find(request.path);
        // The sign-in path comes first, so replyFor has no effect on "/ca/login".
        chosen = request.path == "/ca/login" ? signIn : special != byPath.end() ? special->second : scripted;
    }
    // Sleeps on a copy after releasing the guard, so a slow reply does not block requests() or
    // last().
    if (chosen.delay.count() > 0) {
        std::this_thread::sleep_for(chosen.delay);
    }
    response.status = chosen.status;
    response.set_content(chosen.body, chosen.contentType);
}

} // namespace api_testing
