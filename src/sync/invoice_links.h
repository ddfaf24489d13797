#pragma once

#include "api/catalog_kinds.h"
#include "api/kovra_json.h"
#include "sync/staging_proposal.h"
#include "tally/tally_models.h"

#include <QList>
#include <QString>

// The settling of invoices by a receipt or payment: Tally names the bills a voucher settles, the service
// knows them as invoices, and a proposal carries the link as a list of allocations in its notes.

// The form in which bill names and invoice numbers are compared: every white space character removed, in
// lower case ("INV 001" and "inv001" are the same bill).
[[nodiscard]] QString plain(const QString& text);
// The same for a value of the service, through its text form; nothing (null or missing) gives "".
[[nodiscard]] QString plain(const Json& value);

// The allocations of the voucher's "Agst Ref" bills to the party's invoices, in the order of the bills:
// {"invoiceId", "invoiceNumber", "invoiceTotal", "amount", "balance"} each. An invoice is open for its
// total less what the party's other entries already allocated to it; entries made from this same voucher
// (their texts hold its tag end) do not count, so a voucher proposed again keeps its own allocations. A bill
// the service does not hold for the party, or whose invoice is settled, is told through tap and left on
// account. Makes no service call.
// Whether any of the bills is one of the party's invoices: only then do the party's entries count in
// linkInvoices, so that a voucher whose bills the service does not hold needs no list of them.
[[nodiscard]] bool namesAnInvoice(const BillAmounts& billAllocations, const QList<Json>& invoices,
                                  qint64 partyId, Screen screen);

[[nodiscard]] Json linkInvoices(const BillAmounts& billAllocations, const QList<Json>& partyEntries,
                                const QString& tagEnd, const QList<Json>& invoices, const StagerTap& tap,
                                const QString& label, qint64 partyId, Screen screen);
