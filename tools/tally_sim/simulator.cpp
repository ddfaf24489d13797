/*
 * Keeps the companies and answers Tally requests against them, with faults on demand. handle()
 * logs and counts a request, chooses the faults that apply to it and, unless one replaces the
 * reply, has answer() read the envelope and export from or import into a company. One mutex guards
 * the companies, faults, log and totals; the serving lock, taken before it, lets one Tally request
 * through at a time. The private helpers find, activeCompany, answer and closeIfDue take no lock
 * and expect the mutex to be held.
 */
#include "simulator.h"

#include "envelope.h"
#include "exports.h"
#include "import_data.h"

#include <chrono>
#include <utility>

namespace tallysim {

using nlohmann::json;

json Faults::toJson() const {
    return {{"delayMs", delayMs},
            {"status", status},
            {"broken", broken},
            {"nonXml", nonXml},
            {"badUtf8", badUtf8},
            {"times", times},
            {"closeAfter", closeAfter ? json(*closeAfter) : json()},
            {"closeCompany", closeCompany}};
}

// Missing keys keep their defaults, and a value of the wrong type throws. For closeAfter null
// means the same as missing, so what toJson writes can be read back; 0 is a real value there.
Faults Faults::fromJson(const json& in) {
    Faults f;
    f.delayMs = in.value("delayMs", 0);
    f.status = in.value("status", 0);
    f.broken = in.value("broken", false);
    f.nonXml = in.value("nonXml", false);
    f.badUtf8 = in.value("badUtf8", false);
    f.times = in.value("times", 0);
    if (in.contains("closeAfter") && !in.at("closeAfter").is_null()) {
        f.closeAfter = in.at("closeAfter").get<int>();
    }
    f.closeCompany = in.value("closeCompany", std::string());
    return f;
}

Simulator::Simulator(CompanyFile file) {
    for (Company& company : file.companies) {
        bool isOpen = false;
        for (const std::string& name : file.open) {
            isOpen = isOpen || nameKey(name) == nameKey(company.name);
        }
        addCompany(std::move(company), isOpen);
    }
    // addCompany has already made the first open company active; this replaces it with the file's
    // choice, or leaves it when that company is not open.
    if (!file.active.empty()) {
        activate(file.active);
    }
}

void Simulator::addCompany(Company company, bool isOpen) {
    const std::lock_guard lock(mutex);
    if (isOpen && active.empty()) {
        active = company.name;
    }
    slots.push_back(std::make_unique<Slot>(Slot{std::move(company), isOpen}));
}

// Compares by nameKey, after trimming the name asked for; of several companies with the same key
// the first added is found.
Simulator::Slot* Simulator::find(const std::string& name) const {
    const std::string key = nameKey(trimmed(name));
    for (const auto& slot : slots) {
        if (nameKey(slot->company.name) == key) {
            return slot.get();
        }
    }
    return nullptr;
}

// Null when the active name belongs to no company or to a closed one, which callers take as the
// sign to choose another.
Company* Simulator::activeCompany() const {
    Slot* slot = find(active);
    return slot && slot->open ? &slot->company : nullptr;
}

bool Simulator::open(const std::string& name) {
    const std::lock_guard lock(mutex);
    Slot* slot = find(name);
    if (!slot) {
        return false;
    }
    slot->open = true;
    // Opening a company does not take the active place from one that is still open.
    if (!activeCompany()) {
        active = slot->company.name;
    }
    return true;
}

bool Simulator::close(const std::string& name) {
    const std::lock_guard lock(mutex);
    Slot* slot = find(name);
    if (!slot) {
        return false;
    }
    slot->open = false;
    // Only when the active company was the one closed does the first open one, in the order added,
    // take its place; with none open the name is left empty.
    if (!activeCompany()) {
        active.clear();
        for (const auto& other : slots) {
            if (other->open) {
                active = other->company.name;
                break;
            }
        }
    }
    return true;
}

bool Simulator::activate(const std::string& name) {
    const std::lock_guard lock(mutex);
    Slot* slot = find(name);
    if (!slot || !slot->open) {
        return false;
    }
    active = slot->company.name;
    return true;
}

void Simulator::setFaults(Faults faults) {
    const std::lock_guard lock(mutex);
    currentFaults = std::move(faults);
    // The count starts again, so that "times" applies to the new faults in full.
    faultUses = 0;
}

Faults Simulator::faults() const {
    const std::lock_guard lock(mutex);
    return currentFaults;
}

// Restores neither the books nor the set of open companies, and the totals run on.
void Simulator::reset() {
    const std::lock_guard lock(mutex);
    currentFaults = Faults{};
    faultUses = 0;
    log.clear();
}

std::vector<LoggedRequest> Simulator::requests() const {
    const std::lock_guard lock(mutex);
    return log;
}

void Simulator::clearRequests() {
    const std::lock_guard lock(mutex);
    log.clear();
}

bool Simulator::holdBack(const std::string& name, LaterWork work) {
    const std::lock_guard lock(mutex);
    Slot* slot = find(name);
    if (!slot) {
        return false;
    }
    slot->later = std::move(work);
    return true;
}

bool Simulator::enterLater(const std::string& name) {
    const std::lock_guard lock(mutex);
    Slot* slot = find(name);
    if (!slot) {
        return false;
    }
    // The exchange empties the slot's later work, so a second call enters nothing twice and still
    // returns true.
    enterLaterWork(slot->company, std::exchange(slot->later, LaterWork{}));
    return true;
}

// The function runs with the mutex held. It should be short and must not keep the reference, since
// other threads may change the company afterwards.
bool Simulator::withCompany(const std::string& name, const std::function<void(Company&)>& function) {
    const std::lock_guard lock(mutex);
    Slot* slot = find(name);
    if (!slot) {
        return false;
    }
    function(slot->company);
    return true;
}

json Simulator::stateJson() const {
    const std::lock_guard lock(mutex);
    json companies = json::array();
    for (const auto& slot : slots) {
        const Company& c = slot->company;
        companies.push_back({{"name", c.name},
                             {"guid", c.guid},
                             {"open", slot->open},
                             {"groups", c.groups.size()},
                             {"ledgers", c.ledgers.size()},
                             {"stockItems", c.items.size()},
                             {"vouchers", c.vouchers.size()},
                             {"lastAlterId", c.lastAlterId},
                             {"lastMasterId", c.lastMasterId}});
    }
    return {{"active", active},
            {"companies", companies},
            {"faults", currentFaults.toJson()},
            {"requests", log.size()}};
}

// Later work still held back is not part of the copy.
CompanyFile Simulator::snapshot() const {
    const std::lock_guard lock(mutex);
    CompanyFile file;
    for (const auto& slot : slots) {
        file.companies.push_back(slot->company);
        if (slot->open) {
            file.open.push_back(slot->company.name);
        }
    }
    file.active = active;
    return file;
}

void Simulator::interrupt() {
    {
        // Set under the mutex, or a reply that has just checked the flag but is not yet waiting
        // could miss the wake-up.
        const std::lock_guard lock(mutex);
        interrupted = true;
    }
    wake.notify_all();
}

void Simulator::resume() {
    const std::lock_guard lock(mutex);
    interrupted = false;
}

std::string Simulator::answer(const std::string& body) {
    const auto envelope = readEnvelope(body);
    if (!envelope) {
        return unknownRequestReply();
    }
    std::vector<const Company*> open;
    for (const auto& slot : slots) {
        if (slot->open) {
            open.push_back(&slot->company);
        }
    }
    Company* current = activeCompany();
    // A company named but not open gives null and does not fall back to the active one; an empty
    // name counts as none given.
    if (const auto named = envelope->variable("SVCURRENTCOMPANY"); named && !named->empty()) {
        Slot* slot = find(*named);
        current = slot && slot->open ? &slot->company : nullptr;
    }
    const std::string request = upper(envelope->request);
    if (request == "EXPORT" || request == "EXPORT DATA") {
        return exportReply(*envelope, open, current, activeCompany());
    }
    if (request == "IMPORT DATA" || request == "IMPORT") {
        return importResponse(importData(current, *envelope));
    }
    return unknownRequestReply();
}

namespace {

// Puts the bytes right after the first marker found, trying the markers in list order and not by
// their place in the reply. They thus land in an element's text and leave the tags whole; without
// a marker they go at the very start.
void insertMalformedUtf8(std::string& body) {
    static const std::string bytes = "\xC3\x28\xFF\xFE\xED\xA0\x80";
    for (const char* marker :
         {"<NARRATION TYPE=\"String\">", "<NAME>", "<RESULT TYPE=\"String\">", "<RESPONSE>"}) {
        const auto at = body.find(marker);
        if (at != std::string::npos) {
            body.insert(at + std::char_traits<char>::length(marker), bytes);
            return;
        }
    }
    body.insert(0, bytes);
}

} // namespace

// Counts closeAfter down by one and closes the company when it reaches 0 or less. With 2, the
// first request leaves 1 and the second closes it. The countdown is then removed, so this happens
// once.
void Simulator::closeIfDue() {
    if (!currentFaults.closeAfter) {
        return;
    }
    if (--*currentFaults.closeAfter > 0) {
        return;
    }
    currentFaults.closeAfter.reset();
    const std::string name = currentFaults.closeCompany.empty() ? active : currentFaults.closeCompany;
    if (Slot* slot = find(name)) {
        slot->open = false;
    }
    if (!activeCompany()) {
        active.clear();
        for (const auto& other : slots) {
            if (other->open) {
                active = other->company.name;
                break;
            }
        }
    }
}

nlohmann::json ServedTotals::toJson() const {
    return {{"requests", requests},
            {"requestBytes", requestBytes},
            {"replyBytes", replyBytes},
            {"busySeconds", busySeconds}};
}

ServedTotals Simulator::served() const {
    const std::lock_guard lock(mutex);
    return totals;
}

Reply Simulator::handle(const std::string& path, const std::string& body) {
    const std::lock_guard busy(serving);
    const auto started = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex);
    ++totals.requests;
    totals.requestBytes += static_cast<std::int64_t>(body.size());
    if (log.size() >= maxLogged) {
        // Drops the older half in one go, so a full log is not shifted on every request.
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(maxLogged / 2));
    }
    log.push_back(LoggedRequest{"POST", path, body});
    // With times at 2 the first two requests are faulty and the third is not; 0 means no limit.
    // The copy fixes the faults for this request even if they are changed during its delay.
    // closeAfter is read from currentFaults and does not depend on times.
    const bool faulty = currentFaults.times == 0 || faultUses < currentFaults.times;
    const Faults faults = faulty ? currentFaults : Faults{};
    ++faultUses;
    // A closeAfter of 0 closes the company before this request is answered; 1 or more is counted
    // down only after the answer, below.
    if (currentFaults.closeAfter && *currentFaults.closeAfter <= 0) {
        closeIfDue();
    }

    Reply reply;
    // With an error status or a non-XML reply the request is never read, so an import changes
    // nothing. With badUtf8 or broken it is carried out and only the reply is spoiled.
    if (faults.status != 0 && faults.status != 200) {
        reply.status = faults.status;
        reply.contentType = "text/plain";
        reply.body = "Error " + std::to_string(faults.status) + "\r\n";
    } else if (faults.nonXml) {
        reply.contentType = "text/plain";
        reply.body = "TallyPrime could not serve this request right now.\r\n";
    } else {
        reply.body = answer(body);
        if (faults.badUtf8) {
            insertMalformedUtf8(reply.body);
        }
        if (faults.broken) {
            reply.body.resize(reply.body.size() / 2);
            reply.body += "<BROKEN";
        }
    }
    closeIfDue();
    totals.replyBytes += static_cast<std::int64_t>(reply.body.size());
    // Taken before the delay, so busySeconds measures work and not the wait asked for.
    totals.busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (faults.delayMs > 0) {
        // Waiting releases the mutex, so the control calls still work and interrupt() can end the
        // delay early. The serving lock stays held, so further Tally requests queue behind this
        // one.
        wake.wait_for(lock, std::chrono::milliseconds(faults.delayMs), [this] { return interrupted; });
    }
    return reply;
}

} // namespace tallysim
