/*
 * Relays each HTTP request to the address given at construction and hands the reply back, but
 * parks an import on a condition variable first. A test moves the state with open or shut; the
 * handlers blocked in pass then wake and either forward their import or answer 503.
 */
#include "tally_gate.h"

namespace testing_support {

TallyGate::TallyGate(std::string tallyUrl)
    : tally(std::move(tallyUrl))
    , server([this](const httplib::Request& request, httplib::Response& response) {
        pass(request, response);
    }) {}

TallyGate::~TallyGate() {
    shut();
}

int TallyGate::arrived() const {
    const std::lock_guard<std::mutex> guard(lock);
    return imports;
}

void TallyGate::open() {
    const std::lock_guard<std::mutex> guard(lock);
    state = State::open;
    changed.notify_all();
}

void TallyGate::shut() {
    const std::lock_guard<std::mutex> guard(lock);
    state = State::shut;
    changed.notify_all();
}

void TallyGate::pass(const httplib::Request& request, httplib::Response& response) {
    if (request.body.find("<TALLYREQUEST>Import") != std::string::npos) {
        // The lock goes at the end of this block, so a forwarded import does not block arrived,
        // open or shut while the slow call runs.
        std::unique_lock<std::mutex> guard(lock);
        ++imports;
        changed.wait(guard, [this] { return state != State::holding; });
        if (state == State::shut) {
            response.status = 503;
            return;
        }
    }
    httplib::Client client(tally);
    client.set_read_timeout(std::chrono::seconds(60));
    const httplib::Result answer =
        client.Post(request.path, request.body, request.get_header_value("Content-Type"));
    if (!answer) {
        response.status = 502;
        return;
    }
    response.status = answer->status;
    response.set_content(answer->body, answer->get_header_value("Content-Type"));
}

} // namespace testing_support
