#include "sync/screen_sync.h"

#include "api/kovra_json.h"
#include "common/failures.h"

#include <QList>

#include <algorithm>
#include <string>

namespace {

// A JSON integer that fits in 64 signed bits; absent for anything else (a fraction, text, a huge number).
std::optional<qint64> integerOf(const Json& value) {
    return value.is_number_integer() ? kovra_json::parsedInt(value) : std::nullopt;
}

[[noreturn]] void refuse(const QString& what) {
    throw FormatFailure(QStringLiteral("The stored staging memory ") + what);
}

std::optional<qint64> readCutoff(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    const std::optional<qint64> cutoff = integerOf(value);
    if (!cutoff) {
        refuse(QStringLiteral("has a cutoff that is not an integer"));
    }
    return cutoff;
}

std::optional<QSet<qint64>> readOld(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_array()) {
        refuse(QStringLiteral("has an \"old\" member that is not an array"));
    }
    QSet<qint64> old;
    old.reserve(static_cast<qsizetype>(value.size()));
    for (const Json& element : value) {
        const std::optional<qint64> masterId = integerOf(element);
        if (!masterId) {
            refuse(QStringLiteral("has an \"old\" entry that is not an integer"));
        }
        old.insert(*masterId);
    }
    return old;
}

QMap<QString, qint64> readSent(const Json& value) {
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
        const std::optional<qint64> accountId = integerOf(account);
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
    return {};
}

bool ScreenMemory::isOld(qint64 masterId) const {
    if (old) {
        return old->contains(masterId);
    }
    return !(cutoff && masterId > *cutoff);
}

void ScreenMemory::fill(qint64 highestMasterId, const QSet<qint64>& masterIdsRead) {
    if (!cutoff) {
        cutoff = highestMasterId;
    }
    old = masterIdsRead;
}

QString ScreenMemory::stored() const {
    Json document = Json::object();
    document["cutoff"] = cutoff ? Json(*cutoff) : Json();
    if (old) {
        QList<qint64> ascending(old->begin(), old->end());
        std::sort(ascending.begin(), ascending.end());
        Json array = Json::array();
        for (const qint64 masterId : ascending) {
            array.push_back(masterId);
        }
        document["old"] = std::move(array);
    } else {
        document["old"] = nullptr;
    }
    Json sentObject = Json::object();
    for (auto entry = sent.cbegin(); entry != sent.cend(); ++entry) {
        sentObject[entry.key().toStdString()] = entry.value();
    }
    document["sent"] = std::move(sentObject);
    return QString::fromStdString(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

ScreenMemory ScreenMemory::fromStored(const QString& text) {
    const std::optional<Json> document = kovra_json::parseObject(text.toUtf8());
    if (!document) {
        refuse(QStringLiteral("is not a JSON object"));
    }
    ScreenMemory memory;
    memory.cutoff = readCutoff(kovra_json::member(*document, "cutoff"));
    memory.old = readOld(kovra_json::member(*document, "old"));
    memory.sent = readSent(kovra_json::member(*document, "sent"));
    return memory;
}
