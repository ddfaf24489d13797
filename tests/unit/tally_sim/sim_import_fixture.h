#pragma once

#include "sim_fixtures.h"
#include "tally_sim/simulator.h"

#include <gtest/gtest.h>

#include <string>

namespace simtest {

inline const std::string importCompany = "O&apos;Brien &amp; Sons";

// One ledger line of a voucher the way a writer sends it, with ISDEEMEDPOSITIVE as the sign says.
inline std::string entry(const std::string& ledger, const std::string& amount,
                         const std::string& bills = "") {
    return "<ALLLEDGERENTRIES.LIST><LEDGERNAME>" + ledger + "</LEDGERNAME><ISDEEMEDPOSITIVE>" +
           (amount[0] == '-' ? "Yes" : "No") + "</ISDEEMEDPOSITIVE><AMOUNT>" + amount + "</AMOUNT>" + bills +
           "</ALLLEDGERENTRIES.LIST>";
}

// A ledger line whose ISDEEMEDPOSITIVE is given, whatever the sign of its amount; without one when empty.
inline std::string flaggedEntry(const std::string& ledger, const std::string& deemedPositive,
                                const std::string& amount) {
    const std::string flag = deemedPositive.empty()
                                 ? std::string()
                                 : "<ISDEEMEDPOSITIVE>" + deemedPositive + "</ISDEEMEDPOSITIVE>";
    return "<ALLLEDGERENTRIES.LIST><LEDGERNAME>" + ledger + "</LEDGERNAME>" + flag + "<AMOUNT>" + amount +
           "</AMOUNT></ALLLEDGERENTRIES.LIST>";
}

inline std::string bill(const std::string& name, const std::string& type, const std::string& amount) {
    return "<BILLALLOCATIONS.LIST>" + (name.empty() ? std::string() : "<NAME>" + name + "</NAME>") +
           "<BILLTYPE>" + type + "</BILLTYPE><AMOUNT>" + amount + "</AMOUNT></BILLALLOCATIONS.LIST>";
}

inline std::string voucher(const std::string& type, const std::string& date, const std::string& entries,
                           const std::string& extra = "") {
    return "<VOUCHER VCHTYPE=\"" + type + "\" ACTION=\"Create\"><DATE>" + date + "</DATE><VOUCHERTYPENAME>" +
           type + "</VOUCHERTYPENAME><NARRATION>Written back [KVR:7]</NARRATION>" + extra + entries +
           "</VOUCHER>";
}

// The small company open in a simulator, with imports sent to it and copies of its state.
class SimImport : public ::testing::Test {
protected:
    tallysim::Simulator sim;
    void SetUp() override { sim.addCompany(smallCompany()); }

    pugi::xml_document import(const std::string& objects, const std::string& report = "Vouchers",
                              const std::string& dups = "", const std::string& target = importCompany) {
        return parsed(sim.handle("/", importEnvelope(target, report, objects, dups)).body);
    }
    tallysim::Company state() {
        tallysim::Company copy;
        sim.withCompany(smallName, [&copy](tallysim::Company& c) { copy = c; });
        return copy;
    }
};

} // namespace simtest
