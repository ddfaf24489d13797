#pragma once

#include "api/kovra_records.h"
#include "common/task.h"
#include "tally/tally_models.h"

#include <QList>
#include <QString>

#include <optional>

class KovraApi;
class RunReport;

// Offers the service the phone, e-mail, address and tax numbers that Tally holds for the customers and
// suppliers of a run. Details are checked against the Indian formats first, so that malformed values from
// Tally never reach the service; a value that fails its check is left out without a word.
class VendorContacts {
public:
    // Calls go through the signed-in client; refusals are logged and recorded as problems in the report.
    VendorContacts(KovraApi& api, RunReport& report);
    VendorContacts(const VendorContacts&) = delete;
    VendorContacts& operator=(const VendorContacts&) = delete;

    // Proposes the contacts of each party that has a phone or an e-mail, in order. Answers how many
    // parties the service refused; an expired session and failures other than a refusal pass on.
    [[nodiscard]] Task<int> stageContacts(qint64 companyId, QList<TallyLedger> parties);
    // Proposes the valid details of each party that has any, in order, and logs what the service did with
    // them. Answers how many parties the service refused; other failures pass on as for contacts.
    [[nodiscard]] Task<int> stageDetails(qint64 companyId, QList<TallyLedger> parties);

    // The format checks, on the whole value, case-sensitive, ASCII digits and capital letters only.
    // A PAN: five letters, four digits, one letter.
    [[nodiscard]] static bool pan(const QString& value);
    // A GSTIN: two digits, a PAN, one letter or digit, "Z", one letter or digit.
    [[nodiscard]] static bool gstin(const QString& value);
    // A PIN code: six digits.
    [[nodiscard]] static bool pincode(const QString& value);

    // The contact request of a party, absent when it has neither a phone nor an e-mail.
    [[nodiscard]] static std::optional<PartyContact> contactOf(qint64 companyId, const TallyLedger& party);
    // The details request of a party with the values that pass their checks (the address trimmed, the
    // PIN code without white space, GSTIN and PAN trimmed and in capitals); absent when none is left.
    [[nodiscard]] static std::optional<PartyDetails> detailsOf(qint64 companyId, const TallyLedger& party);

private:
    // A party that the service refused goes to the log and to the run's problems.
    void recordRefusal(const QString& line);

    KovraApi& api;
    RunReport& report;
};
