/*
 * Turns the phone, e-mail, address and tax fields of a run's ledgers into requests to the service,
 * one party at a time. Both coroutines share one shape: a static builder makes the request or
 * leaves the party out, the call is awaited, and a refusal is reported and counted while the loop
 * goes on. An ended session breaks the loop instead. Contacts go as Tally gave them, while details
 * are tidied and tested first, each value on its own.
 */
#include "sync/vendor_contacts.h"

#include "api/kovra_api.h"
#include "common/failures.h"
#include "sync/run_report.h"

#include <QRegularExpression>

namespace {

// Finds a match anywhere in the value; it covers the whole value only because each pattern passed
// in was anchored by whole().
bool matchesWhole(const QRegularExpression& pattern, const QString& value) {
    return pattern.match(value).hasMatch();
}

// Anchored at both ends of the value: PCRE's "$" would also accept a value ending in a line break, and
// "\d" any Unicode digit, so the patterns spell out the ASCII classes.
QRegularExpression whole(const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

std::optional<QString> trimmedText(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

// Trims and capitalises before the check, which accepts capitals only: " 27abcde1234f1z5 " passes
// as "27ABCDE1234F1Z5".
std::optional<QString> checkedCapitals(const std::optional<QString>& value, bool (*check)(const QString&)) {
    if (!value) {
        return std::nullopt;
    }
    QString capitals = value->trimmed().toUpper();
    if (!check(capitals)) {
        return std::nullopt;
    }
    return capitals;
}

// Drops white space inside the value too, so "400 001" passes as "400001", while "4000 1" leaves
// five digits and becomes absent.
std::optional<QString> checkedPincode(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    QString digits;
    digits.reserve(value->size());
    for (const QChar character : *value) {
        if (!character.isSpace()) {
            digits.append(character);
        }
    }
    if (!VendorContacts::pincode(digits)) {
        return std::nullopt;
    }
    return digits;
}

} // namespace

VendorContacts::VendorContacts(KovraApi& api, RunReport& report)
    : api(api)
    , report(report) {}

bool VendorContacts::pan(const QString& value) {
    static const QRegularExpression pattern = whole(QStringLiteral("[A-Z]{5}[0-9]{4}[A-Z]"));
    return matchesWhole(pattern, value);
}

bool VendorContacts::gstin(const QString& value) {
    static const QRegularExpression pattern =
        whole(QStringLiteral("[0-9]{2}[A-Z]{5}[0-9]{4}[A-Z][A-Z0-9]Z[A-Z0-9]"));
    return matchesWhole(pattern, value);
}

bool VendorContacts::pincode(const QString& value) {
    static const QRegularExpression pattern = whole(QStringLiteral("[0-9]{6}"));
    return matchesWhole(pattern, value);
}

// Tests only whether a value is present: unlike the details, a phone or e-mail is neither trimmed
// nor checked here.
std::optional<PartyContact> VendorContacts::contactOf(qint64 companyId, const TallyLedger& party) {
    if (!party.phone && !party.email) {
        return std::nullopt;
    }
    return PartyContact{
        .companyId = companyId, .ledgerGuid = party.guid, .phone = party.phone, .email = party.email};
}

std::optional<PartyDetails> VendorContacts::detailsOf(qint64 companyId, const TallyLedger& party) {
    PartyDetails details{.companyId = companyId,
                         .ledgerGuid = party.guid,
                         .address = trimmedText(party.address),
                         .pincode = checkedPincode(party.pincode),
                         .gst = checkedCapitals(party.gstin, &VendorContacts::gstin),
                         .pan = checkedCapitals(party.pan, &VendorContacts::pan)};
    // A malformed PAN still leaves a good address to be sent; only when all four are absent is
    // there nothing to propose.
    if (!details.address && !details.pincode && !details.gst && !details.pan) {
        return std::nullopt;
    }
    return details;
}

void VendorContacts::recordRefusal(const QString& line) {
    report.log(line);
    report.problem(line);
}

// Takes the list by value, so that the coroutine's frame keeps the parties alive while each call
// is awaited.
Task<int> VendorContacts::stageContacts(qint64 companyId, QList<TallyLedger> parties) {
    int failed = 0;
    for (const TallyLedger& party : parties) {
        std::optional<PartyContact> contact = contactOf(companyId, party);
        if (!contact) {
            continue;
        }
        try {
            co_await api.partyContact(std::move(*contact));
        } catch (const ApiException& refusal) {
            // Rethrown, it ends the loop: later parties are not tried, and the count so far is
            // lost to the caller.
            if (refusal.sessionEnded()) {
                throw;
            }
            recordRefusal(party.name + QStringLiteral(": contact not sent: ") + refusal.message());
            ++failed;
        }
    }
    co_return failed;
}

Task<int> VendorContacts::stageDetails(qint64 companyId, QList<TallyLedger> parties) {
    int failed = 0;
    for (const TallyLedger& party : parties) {
        std::optional<PartyDetails> details = detailsOf(companyId, party);
        if (!details) {
            continue;
        }
        try {
            const QString action = co_await api.partyDetails(std::move(*details));
            // Any other answer is accepted without a log line and does not count as a failure.
            if (action == QLatin1String("set")) {
                report.log(party.name + QStringLiteral(": details saved"));
            } else if (action == QLatin1String("staged")) {
                report.log(party.name + QStringLiteral(": different details sent for approval"));
            }
        } catch (const ApiException& refusal) {
            if (refusal.sessionEnded()) {
                throw;
            }
            recordRefusal(party.name + QStringLiteral(": details not sent: ") + refusal.message());
            ++failed;
        }
    }
    co_return failed;
}
