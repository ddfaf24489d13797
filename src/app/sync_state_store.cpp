/*
 * Keeps a company's memories, one text per kind, and three marks as rows of the settings store,
 * each key ending in the company's GUID. Reads are answered from the values that store holds in
 * memory, with a default for a missing key. saveRun writes a run's memories and marks in one
 * transaction, while the setters after it each write a single key.
 */
#include "app/sync_state_store.h"

namespace {

const QString clientsSentPrefix = QStringLiteral("clientsSent");
const QString cancelledRecheckedPrefix = QStringLiteral("cancelledRechecked");
const QString vendorContactsSentPrefix = QStringLiteral("vendorContactsSent");

} // namespace

const QString SyncStateStore::emptyMemory = QStringLiteral("{}");

// These names are part of the stored keys: if one changes, the memory saved under the old name is
// no longer found and reads as "{}".
QString memoryKindName(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::Receipts:
        return QStringLiteral("receipts");
    case MemoryKind::Payments:
        return QStringLiteral("payments");
    case MemoryKind::Contras:
        return QStringLiteral("contras");
    case MemoryKind::Journals:
        return QStringLiteral("journals");
    case MemoryKind::Sales:
        return QStringLiteral("sales");
    case MemoryKind::Purchases:
        return QStringLiteral("purchases");
    }
    // Getting here is undefined behaviour, so a new kind needs its own case above.
    Q_UNREACHABLE();
}

QString SyncStateStore::memoryKey(MemoryKind kind, const QString& companyGuid) {
    return perCompanyKey(memoryKindName(kind), companyGuid);
}

QString SyncStateStore::memory(MemoryKind kind, const QString& companyGuid) const {
    // The fallback covers a missing key or a value that is not text; a stored empty text comes
    // back empty.
    return store.text(memoryKey(kind, companyGuid), emptyMemory);
}

PerKind<QString> SyncStateStore::memories(const QString& companyGuid) const {
    PerKind<QString> texts;
    for (const MemoryKind kind : memoryKinds) {
        texts[kind] = memory(kind, companyGuid);
    }
    return texts;
}

bool SyncStateStore::cancelledRechecked(const QString& companyGuid) const {
    return store.truth(perCompanyKey(cancelledRecheckedPrefix, companyGuid), false);
}

bool SyncStateStore::clientsSent(const QString& companyGuid) const {
    return store.truth(perCompanyKey(clientsSentPrefix, companyGuid), false);
}

bool SyncStateStore::vendorContactsSent(const QString& companyGuid) const {
    return store.truth(perCompanyKey(vendorContactsSentPrefix, companyGuid), false);
}

void SyncStateStore::saveRun(const QString& companyGuid, const RunRecord& record) {
    SettingsChanges changes;
    for (const MemoryKind kind : memoryKinds) {
        changes.setText(memoryKey(kind, companyGuid), record.memories[kind]);
    }
    const std::pair<bool, const QString&> marks[] = {{record.clientsSent, clientsSentPrefix},
                                                     {record.cancelledRechecked, cancelledRecheckedPrefix},
                                                     {record.vendorContactsSent, vendorContactsSentPrefix}};
    for (const auto& [earned, prefix] : marks) {
        // A false flag writes nothing, so a mark from an earlier run stays set. For company g1
        // with just clientsSent true, the one mark written is clientsSent_g1.
        if (earned) {
            changes.setTruth(perCompanyKey(prefix, companyGuid), true);
        }
    }
    // If one row fails, apply rolls back and throws SettingsFailure, so no mark is saved without
    // its run's memories.
    store.apply(changes);
}

void SyncStateStore::setMemory(MemoryKind kind, const QString& companyGuid, const QString& json) {
    store.setText(memoryKey(kind, companyGuid), json);
}

void SyncStateStore::markCancelledRechecked(const QString& companyGuid) {
    store.setTruth(perCompanyKey(cancelledRecheckedPrefix, companyGuid), true);
}

void SyncStateStore::markClientsSent(const QString& companyGuid) {
    store.setTruth(perCompanyKey(clientsSentPrefix, companyGuid), true);
}

void SyncStateStore::markVendorContactsSent(const QString& companyGuid) {
    store.setTruth(perCompanyKey(vendorContactsSentPrefix, companyGuid), true);
}
