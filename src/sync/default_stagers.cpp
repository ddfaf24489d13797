/*
 * Builds a run's list of stagers from its inputs: StagingSync for receipts and payments,
 * StagingEntries for the four other kinds. A null memory pointer leaves its stager out, so the
 * list can be empty. The party and money tests handed over are closures on the run's GroupNature
 * that look into its tables when called, not here.
 */
#include "sync/default_stagers.h"

#include "sync/group_nature.h"
#include "sync/staging_entries.h"
#include "sync/staging_sync.h"

#include <array>
#include <memory>
#include <utility>

Stagers defaultStagers(const StagerInputs& inputs) {
    GroupNature& nature = inputs.nature;
    const StagerMemories& memories = inputs.memories;
    Stagers stagers;
    // The capture binds to the GroupNature object itself and not to the local reference, so the
    // closures still work after this function returns, for as long as that object lives.
    const auto isCustomer = [&nature](const QString& ledger) { return nature.isCustomerLedger(ledger); };
    const auto isSupplier = [&nature](const QString& ledger) { return nature.isSupplierLedger(ledger); };
    const auto isMoney = [&nature](const QString& ledger) { return nature.isMoney(ledger); };
    if (memories.receiptsMemory) {
        stagers.push_back(std::make_unique<StagingSync>(Screen::receipt, inputs.api, inputs.catalog,
                                                        inputs.companyId, *memories.receiptsMemory,
                                                        inputs.tap, isCustomer, isMoney));
    }
    if (memories.paymentsMemory) {
        stagers.push_back(std::make_unique<StagingSync>(Screen::payment, inputs.api, inputs.catalog,
                                                        inputs.companyId, *memories.paymentsMemory,
                                                        inputs.tap, isSupplier, isMoney));
    }
    // The order of this array is the order in which these stagers join the list, behind receipts
    // and payments.
    const std::array<std::pair<EntryKind, ScreenMemory*>, 4> entryKinds{{
        {EntryKind::journal, memories.journalsMemory},
        {EntryKind::contra, memories.contrasMemory},
        {EntryKind::sales, memories.salesMemory},
        {EntryKind::purchase, memories.purchasesMemory},
    }};
    for (const auto& [kind, memory] : entryKinds) {
        if (memory) {
            stagers.push_back(std::make_unique<StagingEntries>(kind, inputs.api, inputs.catalog,
                                                               inputs.companyId, *memory, inputs.tap,
                                                               ledgerRules(nature, kind), inputs.branch));
        }
    }
    return stagers;
}
