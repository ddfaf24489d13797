#pragma once

#include "loopback_server.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <string>

namespace testing_support {

// A gate in front of tally-sim: every request passes through to it, but an import waits at the gate until
// the test opens it, so that a write-back can be caught in the middle of its run, holding what a run holds.
class TallyGate {
public:
    explicit TallyGate(std::string tallyUrl);
    // Turns away whatever still waits, so that the server can stop.
    ~TallyGate();
    TallyGate(const TallyGate&) = delete;
    TallyGate& operator=(const TallyGate&) = delete;

    // The address to give the agent instead of tally-sim's.
    [[nodiscard]] QString url() const { return server.url(); }
    // The imports that have come to the gate, passed or not.
    [[nodiscard]] int arrived() const;

    // Lets every import through, those waiting and those to come.
    void open();
    // Turns away every import, those waiting and those to come, unanswered by Tally: what a killed process
    // left waiting must not reach Tally after it.
    void shut();

private:
    enum class State { holding, open, shut };

    void pass(const httplib::Request& request, httplib::Response& response);

    std::string tally;
    mutable std::mutex lock;
    std::condition_variable changed;
    State state = State::holding;
    int imports = 0;
    LoopbackServer server;
};

} // namespace testing_support
