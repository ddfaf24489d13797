/*
 * Carries the sync conversation with the service: registering a company, opening a run, sending
 * records, noting problems and closing the run, beside the calls for party data, two-way sync and
 * requested syncs. registerCompany gives the company id that most of the later bodies carry, and
 * runStart the run id that upsert, addError and runFinish need, so these two come first. Each call
 * shapes its body, sends it and, where the reply matters, reads the envelope. Readers whose answer
 * the caller cannot do without throw ApiException; those for the details action, the two-way state
 * and the poll settle for an empty or false answer.
 */
#include "api/kovra_api.h"

#include "common/failures.h"
#include "common/product.h"
#include "common/text.h"

using kovra_json::jsonText;
using kovra_json::member;
using kovra_json::optionalText;
using kovra_json::textOf;

namespace {

constexpr qsizetype errorMessageLimit = 1000;

// Leaves the key out when the value is absent but sends an empty text that is present, so the
// service can tell "not known" from "known to be empty".
void addWhenPresent(Json& body, const char* key, const std::optional<QString>& value) {
    if (value) {
        body[key] = jsonText(*value);
    }
}

// Takes true, a number equal to 1 or the text "1" as on. The text "true", the number 2 and null
// are off.
bool isOn(const Json& flag) {
    return (flag.is_boolean() && flag.get<bool>()) || (flag.is_number() && flag == 1) ||
           (flag.is_string() && flag.get_ref<const std::string&>() == "1");
}

} // namespace

// Holds no company id, since the reply to this request is what supplies it.
Json KovraApi::registerBody(const TallyCompany& company) {
    Json body = Json::object();
    body["guid"] = jsonText(company.guid);
    body["name"] = jsonText(company.name);
    body["fyStart"] = jsonText(dateOnly(company.startingFrom));
    body["fyEnd"] = jsonText(dateOnly(company.fyEnd()));
    body["booksFrom"] = jsonText(dateOnly(company.booksFrom));
    return body;
}

CompanyState KovraApi::readCompanyState(const Json& envelope) {
    const Json* row = kovra_json::firstRow(envelope, "rs0");
    // Without the row there is no id to send later calls under, so the call fails here instead of
    // going on with a made-up company.
    if (!row) {
        throw ApiException(QStringLiteral("The server did not return the company"));
    }
    return CompanyState{
        .companyId = intOf(member(*row, "tally_company_id")),
        .lastMasterAlterId = intOf(member(*row, "last_master_alter_id")),
        .lastVoucherAlterId = intOf(member(*row, "last_voucher_alter_id")),
    };
}

Task<CompanyState> KovraApi::registerCompany(TallyCompany company) {
    const Json envelope =
        co_await post(QStringLiteral("/account/tally/company/register"), registerBody(company));
    co_return readCompanyState(envelope);
}

Json KovraApi::runStartBody(qint64 companyId) {
    Json body = Json::object();
    body["companyId"] = companyId;
    body["agentVersion"] = jsonText(product::version);
    return body;
}

qint64 KovraApi::readRunId(const Json& envelope) {
    const Json* row = kovra_json::firstRow(envelope, "rs0");
    // A run id cannot be defaulted: upserts and problems sent under a wrong one would not belong
    // to the run just opened.
    if (!row) {
        throw ApiException(QStringLiteral("The server did not return a run id"));
    }
    return intOf(member(*row, "run_id"));
}

// A second copy would open a second run and leave the first one open on the service.
Task<qint64> KovraApi::runStart(qint64 companyId) {
    const Json envelope =
        co_await postOnce(QStringLiteral("/account/tally/run/start"), runStartBody(companyId));
    co_return readRunId(envelope);
}

// Gives the same shape as the fixed path of itemUpsert, "/account/tally/item/upsert", with the
// kind's word in the place of "item".
QString KovraApi::upsertPath(UpsertKind kind) {
    return QStringLiteral("/account/tally/%1/upsert").arg(pathWord(kind));
}

// The kind picks the path and also the key that holds the records, so upsertPath and upsertBody
// must be given the same one. The records keep their order.
Json KovraApi::upsertBody(UpsertKind kind, qint64 companyId, qint64 runId, const QList<Json>& records) {
    Json array = Json::array();
    for (const Json& record : records) {
        array.push_back(record);
    }
    Json body = Json::object();
    body["companyId"] = companyId;
    body["runId"] = runId;
    body[arrayKey(kind).toStdString()] = std::move(array);
    return body;
}

QList<UpsertResult> KovraApi::readUpsertResults(const Json& envelope) {
    const Json& results = member(member(envelope, "data"), "results");
    // An empty results array is a valid answer and gives no verdicts; results that are missing or
    // not an array fail the whole call.
    if (!results.is_array()) {
        throw ApiException(QStringLiteral("Unexpected reply to the upsert"));
    }
    QList<UpsertResult> verdicts;
    for (const Json& result : results) {
        // Skipping a malformed result makes the list shorter than the reply, so a verdict is to be
        // matched to its record by guid and not by position.
        if (!result.is_object()) {
            continue;
        }
        // A result that does not say what was done counts as "error", so that a record is not
        // taken for saved on silence.
        verdicts.append(UpsertResult{
            .guid = optionalText(member(result, "guid")),
            .action = optionalText(member(result, "action")).value_or(QStringLiteral("error")),
            .message = optionalText(member(result, "message")),
            .client = optionalText(member(result, "client")),
        });
    }
    return verdicts;
}

Task<QList<UpsertResult>> KovraApi::upsert(UpsertKind kind, qint64 companyId, qint64 runId,
                                           QList<Json> records) {
    // All records go out in this one request; a caller with many has to split them into batches
    // itself.
    const Json envelope = co_await post(upsertPath(kind), upsertBody(kind, companyId, runId, records));
    co_return readUpsertResults(envelope);
}

Json KovraApi::itemUpsertBody(qint64 companyId, const Json& item) {
    Json body = Json::object();
    body["companyId"] = companyId;
    // A list of one, under the key "items". Unlike upsertBody no run id is sent, so an item can be
    // saved outside a run.
    body["items"] = Json::array({item});
    return body;
}

// Looks at the first result alone, as itemUpsert sends one item. The item counts as saved when its
// action is not "error" and its localId parses: "12" with an action of "created" would give 12,
// while a missing localId throws whatever the action says.
qint64 KovraApi::readItemAccount(const Json& envelope) {
    const Json& results = member(member(envelope, "data"), "results");
    std::optional<QString> message;
    if (results.is_array() && !results.empty() && results.front().is_object()) {
        const Json& result = results.front();
        const std::optional<qint64> localId = kovra_json::parsedInt(member(result, "localId"));
        if (textOf(member(result, "action")) != QLatin1String("error") && localId) {
            return *localId;
        }
        // Reached when the service refused the item or gave no usable id. With no result to ask,
        // message stays absent and the exception says "not saved".
        message = failureMessage(result);
    }
    throw ApiException(message.value_or(QStringLiteral("not saved")));
}

Task<qint64> KovraApi::itemUpsert(qint64 companyId, Json item) {
    const Json envelope =
        co_await post(QStringLiteral("/account/tally/item/upsert"), itemUpsertBody(companyId, item));
    co_return readItemAccount(envelope);
}

Json KovraApi::addErrorBody(qint64 runId, const QString& entityType, const std::optional<QString>& guid,
                            const QString& message) {
    Json error = Json::object();
    error["entityType"] = jsonText(entityType);
    // An absent guid is sent as null, so this key is there in every report, unlike the fields that
    // addWhenPresent leaves out.
    error["guid"] = guid ? jsonText(*guid) : Json();
    error["message"] = jsonText(text::fittedForService(message, errorMessageLimit));
    Json body = Json::object();
    body["runId"] = runId;
    // The service takes a list, but each call reports a single problem.
    body["errors"] = Json::array({std::move(error)});
    return body;
}

// A second copy would list the problem twice against the run.
Task<> KovraApi::addError(qint64 runId, QString entityType, std::optional<QString> guid, QString message) {
    co_await postOnce(QStringLiteral("/account/tally/error/add"),
                      addErrorBody(runId, entityType, guid, message));
}

// Sends the counts and alter ids just as the caller gathered them, zeros included; nothing is
// compared with what was upserted.
Json KovraApi::runFinishBody(const RunFinish& finish) {
    Json body = Json::object();
    body["runId"] = finish.runId;
    body["status"] = jsonText(runStatusText(finish.status));
    body["groups"] = finish.groups;
    body["ledgers"] = finish.ledgers;
    body["vouchers"] = finish.vouchers;
    body["errors"] = finish.errors;
    body["masterAlterId"] = finish.masterAlterId;
    body["voucherAlterId"] = finish.voucherAlterId;
    return body;
}

Task<> KovraApi::runFinish(RunFinish finish) {
    // The body names the run it closes, so a repeated copy addresses that same run, whereas a
    // repeated runStart would open another.
    co_await post(QStringLiteral("/account/tally/run/finish"), runFinishBody(finish));
}

Json KovraApi::partyContactBody(const PartyContact& contact) {
    Json body = Json::object();
    body["companyId"] = contact.companyId;
    body["ledgerGuid"] = jsonText(contact.ledgerGuid);
    addWhenPresent(body, "phone", contact.phone);
    addWhenPresent(body, "email", contact.email);
    return body;
}

Task<> KovraApi::partyContact(PartyContact contact) {
    co_await post(QStringLiteral("/account/tally/party/contact"), partyContactBody(contact));
}

// With all four details absent the body still goes out, holding the company and the ledger guid
// alone.
Json KovraApi::partyDetailsBody(const PartyDetails& details) {
    Json body = Json::object();
    body["companyId"] = details.companyId;
    body["ledgerGuid"] = jsonText(details.ledgerGuid);
    addWhenPresent(body, "address", details.address);
    addWhenPresent(body, "pincode", details.pincode);
    addWhenPresent(body, "gst", details.gst);
    addWhenPresent(body, "pan", details.pan);
    return body;
}

// Empty text stands both for a reply without a row and for a row without an action. Neither
// throws, as the details have been sent by then.
QString KovraApi::readDetailsAction(const Json& envelope) {
    const Json* row = kovra_json::firstRow(envelope, "rs0");
    return row ? optionalText(member(*row, "action")).value_or(QString()) : QString();
}

// Details that differ from the service's are proposed for approval; a second copy would propose them twice.
// A contact, by contrast, is kept per ledger at once, so that a second copy of it changes nothing.
Task<QString> KovraApi::partyDetails(PartyDetails details) {
    const Json envelope =
        co_await postOnce(QStringLiteral("/account/tally/party/details"), partyDetailsBody(details));
    co_return readDetailsAction(envelope);
}

TwoWayState KovraApi::readTwoWay(const Json& envelope) {
    const Json* row = kovra_json::firstRow(envelope, "rs0");
    // No row gives a TwoWayState with its own defaults instead of a failure.
    if (!row) {
        return {};
    }
    return TwoWayState{
        .enabled = isOn(member(*row, "two_way_enabled")),
        .reason = optionalText(member(*row, "reason")).value_or(QString()),
    };
}

Task<TwoWayState> KovraApi::twoWay() {
    // The call has no arguments, but a default-made Json would be null, so an empty object is
    // passed.
    const Json envelope = co_await post(QStringLiteral("/account/tally/two-way/get"), Json::object());
    co_return readTwoWay(envelope);
}

Json KovraApi::setTwoWayBody(bool on) {
    Json body = Json::object();
    body["on"] = on;
    return body;
}

Task<> KovraApi::setTwoWay(bool on) {
    // The reply is not read, so a caller that wants the state now in force has to ask twoWay for
    // it.
    co_await post(QStringLiteral("/account/tally/two-way/set"), setTwoWayBody(on));
}

bool KovraApi::readSyncRequested(const Json& envelope) {
    const Json* row = kovra_json::firstRow(envelope, "rs0");
    // The pointer is tested before the row is read. A reply without a row means that no sync was
    // asked for, as does any number other than 1.
    return row && intOf(member(*row, "requested")) == 1;
}

// The poll takes the request off the service: a second copy would answer that there is none, and the
// request would be lost without a word.
Task<bool> KovraApi::pollSyncRequest() {
    const Json envelope =
        co_await postOnce(QStringLiteral("/account/tally/sync-request/poll"), Json::object());
    co_return readSyncRequested(envelope);
}
