/*
 * Holds the rules of the staging memory: which vouchers count as older than staging, how the first
 * fill sets that line, and how the memory is turned into JSON text and back. Reading is strict: a
 * missing or null member is accepted as absent, but a value of the wrong type throws through
 * refuse, so a damaged memory is not taken for an empty one.
 */
#include "sync/screen_sync.h"

#include "api/kovra_json.h"
#include "common/failures.h"

#include <QList>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The stored form of a large company holds hundreds of thousands of MasterIDs and tens of thousands of
// GUIDs: its objects are sorted ones, so that neither writing nor reading it searches member by member.
using StoredJson = SortedJson;

using kovra_json::integerValue;
using kovra_json::member;

// Does not return, which is why the readers below can use the checked optional straight after
// calling it.
[[noreturn]] void refuse(const QString& what) {
    throw FormatFailure(QStringLiteral("The stored staging memory ") + what);
}

std::optional<qint64> readCutoff(const StoredJson& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    const std::optional<qint64> cutoff = integerValue(value);
    if (!cutoff) {
        refuse(QStringLiteral("has a cutoff that is not an integer"));
    }
    return cutoff;
}

// Null and an empty array differ: null leaves the memory unfilled, while an empty array gives a
// present, empty set, so that filled() is true and every voucher counts as new.
std::optional<QSet<qint64>> readOld(const StoredJson& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_array()) {
        refuse(QStringLiteral("has an \"old\" member that is not an array"));
    }
    QSet<qint64> old;
    old.reserve(static_cast<qsizetype>(value.size()));
    for (const StoredJson& element : value) {
        const std::optional<qint64> masterId = integerValue(element);
        if (!masterId) {
            refuse(QStringLiteral("has an \"old\" entry that is not an integer"));
        }
        old.insert(*masterId);
    }
    return old;
}

QMap<QString, qint64> readSent(const StoredJson& value) {
    QMap<QString, qint64> sent;
    if (value.is_null()) {
        return sent;
    }
    if (!value.is_object()) {
        refuse(QStringLiteral("has a \"sent\" member that is not an object"));
    }
    for (const auto& [guid, account] : value.items()) {
        // A GUID without a value was never recorded as proposed.
        if (account.is_null()) {
            continue;
        }
        const std::optional<qint64> accountId = integerValue(account);
        if (!accountId) {
            refuse(QStringLiteral("has a \"sent\" value that is not an integer"));
        }
        sent.insert(QString::fromStdString(guid), *accountId);
    }
    return sent;
}

} // namespace

QString screenOutcomeText(ScreenOutcome outcome) {
    switch (outcome) {
    case ScreenOutcome::done:
        return QStringLiteral("done");
    case ScreenOutcome::failed:
        return QStringLiteral("failed");
    case ScreenOutcome::skipped:
        return QStringLiteral("skipped");
    case ScreenOutcome::other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the enumerators, and gives a null string.
    return {};
}

bool ScreenMemory::isOld(qint64 masterId) const {
    if (old) {
        // Once the set is present the cutoff plays no part: a MasterID below the cutoff that is
        // not in the set counts as new.
        return old->contains(masterId);
    }
    // The cutoff itself is old: with a cutoff of 500, MasterID 500 is old and 501 is new.
    return !(cutoff && masterId > *cutoff);
}

void ScreenMemory::fill(qint64 highestMasterId, const QSet<qint64>& masterIdsRead) {
    // A cutoff already set survives, whereas old is replaced by the set passed in.
    if (!cutoff) {
        cutoff = highestMasterId;
    }
    old = masterIdsRead;
}

QString ScreenMemory::stored() const {
    // Sorted objects write their members by name, which is the order of the stored form: cutoff, old, sent.
    StoredJson document = StoredJson::object();
    document["cutoff"] = cutoff ? StoredJson(*cutoff) : StoredJson();
    if (old) {
        // QSet iterates in no fixed order, so the IDs are sorted to keep the text of equal
        // memories equal.
        std::vector<qint64> ascending(old->begin(), old->end());
        std::sort(ascending.begin(), ascending.end());
        document["old"] = std::move(ascending);
    } else {
        document["old"] = nullptr;
    }
    StoredJson sentObject = StoredJson::object();
    for (auto entry = sent.cbegin(); entry != sent.cend(); ++entry) {
        sentObject[entry.key().toStdString()] = entry.value();
    }
    document["sent"] = std::move(sentObject);
    // Compact output without indentation. The replace handler swaps invalid UTF-8 for the
    // replacement character, where the default handler would throw.
    return QString::fromStdString(document.dump(-1, ' ', false, StoredJson::error_handler_t::replace));
}

ScreenMemory ScreenMemory::fromStored(const QString& text) {
    const std::optional<StoredJson> document = kovra_json::parseSortedObject(text.toUtf8());
    if (!document) {
        refuse(QStringLiteral("is not a JSON object"));
    }
    ScreenMemory memory;
    memory.cutoff = readCutoff(member(*document, "cutoff"));
    memory.old = readOld(member(*document, "old"));
    memory.sent = readSent(member(*document, "sent"));
    return memory;
}
