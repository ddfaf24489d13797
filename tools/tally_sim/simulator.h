#pragma once

#include "company_model.h"
#include "later_work.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tallysim {

// Misbehaviour on demand. Faults apply to the next `times` Tally requests (0: until reset).
struct Faults {
    int delayMs = 0;
    int status = 0;       // an HTTP status other than 200 instead of the reply; 0 for none
    bool broken = false;  // the reply cut short, no longer well-formed
    bool nonXml = false;  // a reply that is not XML at all
    bool badUtf8 = false; // malformed UTF-8 bytes inside the reply
    int times = 0;
    // The named company (empty: the active one) closes after this many more requests; absent: never.
    std::optional<int> closeAfter{};
    std::string closeCompany{};

    [[nodiscard]] nlohmann::json toJson() const;
    [[nodiscard]] static Faults fromJson(const nlohmann::json& json);
};

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string body;
};

// What the simulator has served since it started: requests, the bytes of their bodies and of the replies,
// and the time spent making the replies (Tally's export time).
struct ServedTotals {
    std::int64_t requests = 0;
    std::int64_t requestBytes = 0;
    std::int64_t replyBytes = 0;
    double busySeconds = 0;

    [[nodiscard]] nlohmann::json toJson() const;
};

struct Reply {
    int status = 200;
    std::string contentType = "text/xml; charset=utf-8";
    std::string body;
};

// Tally with its companies: some open, one of them active. It handles one request at a time, as Tally
// does; every public operation is safe to call from any thread.
class Simulator {
public:
    Simulator() = default;
    explicit Simulator(CompanyFile file);

    // Adds a company; it is opened (and made active when none is) unless told otherwise.
    void addCompany(Company company, bool open = true);

    // Tally's answer to a POST with this body, faults applied; the request is logged.
    [[nodiscard]] Reply handle(const std::string& path, const std::string& body);

    bool open(const std::string& name);
    bool close(const std::string& name);
    bool activate(const std::string& name);

    void setFaults(Faults faults);
    [[nodiscard]] Faults faults() const;
    // No faults, an empty request log.
    void reset();

    [[nodiscard]] std::vector<LoggedRequest> requests() const;
    void clearRequests();
    // Never cleared, unlike the log, which keeps only the newest requests.
    [[nodiscard]] ServedTotals served() const;

    // Keeps the work back for the named company until enterLater; false when there is no such company.
    bool holdBack(const std::string& name, LaterWork work);
    // Does the held-back work of the named company in its books, once; false when there is no such company.
    bool enterLater(const std::string& name);

    // Runs the function on the named company (open or not) under the lock; false when there is none.
    bool withCompany(const std::string& name, const std::function<void(Company&)>& function);

    [[nodiscard]] nlohmann::json stateJson() const;
    [[nodiscard]] CompanyFile snapshot() const;

    // Wakes a delayed request so that a server can stop at once; resume lets delays wait again.
    void interrupt();
    void resume();

private:
    struct Slot {
        Company company;
        bool open = false;
        LaterWork later{};
    };
    // The log keeps the newest requests; a long run against the simulator must not grow without end.
    static constexpr std::size_t maxLogged = 10000;
    mutable std::mutex mutex;
    // Held for a whole Tally request, delay included, so that requests are served one after another; the
    // state lock above is let go during a delay so that control calls still answer.
    std::mutex serving;
    std::condition_variable wake;
    bool interrupted = false;
    std::vector<std::unique_ptr<Slot>> slots;
    std::string active;
    Faults currentFaults;
    int faultUses = 0;
    std::vector<LoggedRequest> log;
    ServedTotals totals;

    Slot* find(const std::string& name) const;
    Company* activeCompany() const;
    std::string answer(const std::string& body);
    void closeIfDue();
};

} // namespace tallysim
