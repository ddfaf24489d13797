#pragma once

#include "app/settings_store.h"

#include <QString>

#include <array>
#include <cstddef>

// The six kinds of voucher whose stager keeps a memory per company.
enum class MemoryKind { Receipts, Payments, Contras, Journals, Sales, Purchases };

// Every kind, in the order in which a run loads and saves their memories.
inline constexpr std::array<MemoryKind, 6> memoryKinds{MemoryKind::Receipts, MemoryKind::Payments,
                                                       MemoryKind::Contras,  MemoryKind::Journals,
                                                       MemoryKind::Sales,    MemoryKind::Purchases};

// The word a kind's memory goes by: the prefix of its key and its name in the log ("receipts").
[[nodiscard]] QString memoryKindName(MemoryKind kind);

// One value for each kind of memory, reached by the kind.
template <typename Value>
class PerKind {
public:
    [[nodiscard]] Value& operator[](MemoryKind kind) { return values[static_cast<std::size_t>(kind)]; }
    [[nodiscard]] const Value& operator[](MemoryKind kind) const {
        return values[static_cast<std::size_t>(kind)];
    }

private:
    std::array<Value, memoryKinds.size()> values{};
};

// What a run leaves for the next run of its company: the six memories as their stored texts, and the
// marks it earned. A mark that is false is not written: a mark, once earned, is never taken back.
struct RunRecord {
    PerKind<QString> memories;
    bool clientsSent = false;
    bool cancelledRechecked = false;
    bool vendorContactsSent = false;
};

// What the runs keep of each company between them, apart from the user's preferences though in the same
// settings file and under the keys that file has always had: the six stager memories ("receipts_<guid>"
// and so on) and three marks that only ever become true ("clientsSent_<guid>", "cancelledRechecked_<guid>",
// "vendorContactsSent_<guid>").
class SyncStateStore {
public:
    // The stored text of a memory that holds nothing yet.
    static const QString emptyMemory;

    explicit SyncStateStore(SettingsStore& settingsStore)
        : store(settingsStore) {}

    [[nodiscard]] static QString memoryKey(MemoryKind kind, const QString& companyGuid);

    // A memory's stored JSON text; emptyMemory when none is stored.
    [[nodiscard]] QString memory(MemoryKind kind, const QString& companyGuid) const;
    [[nodiscard]] PerKind<QString> memories(const QString& companyGuid) const;

    [[nodiscard]] bool cancelledRechecked(const QString& companyGuid) const;
    [[nodiscard]] bool clientsSent(const QString& companyGuid) const;
    [[nodiscard]] bool vendorContactsSent(const QString& companyGuid) const;

    // Writes what a run leaves, memories and marks, as one unit: every key of it is saved, or none. Throws
    // SettingsFailure when the store refuses the unit; every key is then at its earlier value.
    void saveRun(const QString& companyGuid, const RunRecord& record);

    // Each writes one key on its own, and throws SettingsFailure when it cannot.
    void setMemory(MemoryKind kind, const QString& companyGuid, const QString& json);
    void markCancelledRechecked(const QString& companyGuid);
    void markClientsSent(const QString& companyGuid);
    void markVendorContactsSent(const QString& companyGuid);

private:
    SettingsStore& store;
};
