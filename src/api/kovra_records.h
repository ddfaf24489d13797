#pragma once

#include "api/kovra_json.h"
#include "tally/tally_models.h"

#include <QString>

#include <optional>

// What the service knows about a registered company.
struct CompanyState {
    qint64 companyId = 0;
    qint64 lastMasterAlterId = 0;
    qint64 lastVoucherAlterId = 0;

    bool operator==(const CompanyState&) const = default;
};

// The three kinds of record that a run upserts.
enum class UpsertKind { group, ledger, voucher };

// "group", "ledger" or "voucher": the word in the upsert path and in log lines.
[[nodiscard]] QString pathWord(UpsertKind kind);
// "groups", "ledgers" or "vouchers": the key of the records' array in the upsert body.
[[nodiscard]] QString arrayKey(UpsertKind kind);

// The service's verdict on one upserted record.
struct UpsertResult {
    std::optional<QString> guid;
    QString action; // "error" when the record was rejected; a missing action reads as "error"
    std::optional<QString> message;
    std::optional<QString> client;

    [[nodiscard]] bool rejected() const { return action == QLatin1String("error"); }

    bool operator==(const UpsertResult&) const = default;
};

// The firm's two-way setting.
struct TwoWayState {
    bool enabled = false;
    QString reason;

    bool operator==(const TwoWayState&) const = default;
};

enum class RunStatus { success, partial, failed };

// "success", "partial" or "failed".
[[nodiscard]] QString runStatusText(RunStatus status);

// The counts and high-water marks with which a run is closed; a stopped run sends 0 for both marks.
struct RunFinish {
    qint64 runId = 0;
    RunStatus status = RunStatus::success;
    qint64 groups = 0;
    qint64 ledgers = 0;
    qint64 vouchers = 0;
    qint64 errors = 0;
    qint64 masterAlterId = 0;
    qint64 voucherAlterId = 0;
};

// A party's phone and e-mail as Tally holds them; each is sent only when present.
struct PartyContact {
    qint64 companyId = 0;
    QString ledgerGuid;
    std::optional<QString> phone;
    std::optional<QString> email;
};

// A party's postal and tax details that passed validation; each is sent only when present.
struct PartyDetails {
    qint64 companyId = 0;
    QString ledgerGuid;
    std::optional<QString> address;
    std::optional<QString> pincode;
    std::optional<QString> gst;
    std::optional<QString> pan;
};

// How a ledger stands towards the firm's parties: customers are marked as clients, and both customers
// and suppliers carry their phone and e-mail.
enum class LedgerParty { none, customer, supplier };

// The records that the upserts carry, built from what Tally holds.
namespace kovra_records {

// {"guid", "name", "nature", "parent", "alterId"}; parent is empty text for a primary group.
[[nodiscard]] Json group(const TallyGroup& group, const QString& nature);

// {"guid", "name", "group", "openingBalance", "gstin", "pan", "alterId"}, then "isClient" for a customer
// and "phone" and "email" for a customer or supplier; absent values are null.
[[nodiscard]] Json ledger(const TallyLedger& ledger, const QString& serviceGroup, LedgerParty party);

// {"guid", "alterId", "date", "type", "number", "narration", "lines"}.
[[nodiscard]] Json voucher(const TallyVoucher& voucher);

// {"guid", "name", "group", "alterId"} for a stock item, with the group its account is filed under.
[[nodiscard]] Json stockItem(const TallyLedger& item, const QString& serviceGroup);

} // namespace kovra_records
