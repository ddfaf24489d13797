// Feeds arbitrary bytes to the service client's reply decoding, to every reader of a reply, and to the
// reader of the update descriptor. A reader may refuse a reply only with the failure its callers expect
// (ApiException, or FormatFailure for the staging list); anything else escaping, or a crash, is a fault.
#include "api/kovra_api.h"
#include "app/update_check.h"
#include "common/failures.h"

#include <QMap>

#include <cstddef>
#include <cstdint>

namespace {

template <typename Reader>
void tryReader(Reader read) {
    try {
        read();
    } catch (const ApiException&) {
    } catch (const FormatFailure&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int status = size > 0 ? 100 + data[0] % 450 : 200;
    const Json envelope = KovraApi::decode(status, bytes);

    (void)KovraApi::endsSession(status, envelope);
    (void)KovraApi::failureOf(status, envelope);
    tryReader([&] { (void)KovraApi::readSignIn(status, envelope); });
    tryReader([&] { (void)KovraApi::readSignIn(200, envelope); });

    (void)KovraApi::firmNameIn(kovra_json::member(envelope, "data"));
    (void)KovraApi::find(envelope, "user_role");
    for (const Json& row : KovraApi::rows(envelope, "rs0")) {
        (void)KovraApi::intOf(kovra_json::member(row, "stage_id"));
        (void)StagedEntry::fromRow(row);
    }
    (void)KovraApi::rows(Json(envelope), "rs1");

    tryReader([&] { (void)KovraApi::readCompanyState(envelope); });
    tryReader([&] { (void)KovraApi::readRunId(envelope); });
    tryReader([&] { (void)KovraApi::readUpsertResults(envelope); });
    tryReader([&] { (void)KovraApi::readItemAccount(envelope); });
    tryReader([&] { (void)KovraApi::readDetailsAction(envelope); });
    tryReader([&] { (void)KovraApi::readTwoWay(envelope); });
    tryReader([&] { (void)KovraApi::readSyncRequested(envelope); });
    tryReader([&] { (void)KovraApi::readStageList(envelope); });
    tryReader([&] { (void)KovraApi::readStageCounts(envelope); });
    tryReader([&] {
        const BackfillResult result = KovraApi::readBackfill(envelope);
        (void)result.count("candidates");
    });
    tryReader([&] { (void)KovraApi::readGroupId(envelope, QStringLiteral("Sundry Debtors")); });
    tryReader([&] {
        QMap<qint64, QString> names;
        KovraApi::addAccountNames(KovraApi::rows(envelope, "rs0"), names);
    });
    tryReader([&] { (void)KovraApi::readBranches(envelope); });

    // The descriptor reader never throws: whatever the download area serves is an offer or nothing.
    static const QUrl descriptorUrl(QStringLiteral("https://downloads.example.com/quillset/latest.json"));
    (void)parse(QByteArray::fromRawData(bytes.data(), bytes.size()), descriptorUrl);
    return 0;
}
