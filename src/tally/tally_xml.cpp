/*
 * Writes the XML requests sent to Tally and turns its replies into groups, ledgers, stock items
 * and vouchers. Export requests go through collection(), which joins a fetch list with optional
 * filters. The matching parse function hands the reply to tally::readRecords with a callback that
 * builds one record per element and drops those without their identifying fields. Direct children
 * are picked out by tag sets whose order must match an enum, and deeper elements are found through
 * the index. Import requests create one voucher or ledger each, and importRefusal() reads the
 * reply to them.
 */
#include "tally/tally_xml.h"

#include "common/amount.h"
#include "common/calendar.h"
#include "tally/tally_reading.h"

#include <QStringList>
#include <QVarLengthArray>

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

// The fetch lists go into the request as they stand, separated by commas. A field taken out of a
// list reaches the parser as a missing child and is read as empty, absent or 0; without GUID the
// parser skips the record altogether.
const QString TallyXml::groupsFetch = QStringLiteral("Name, Parent, GUID, AlterID");
const QString TallyXml::ledgersFetch =
    QStringLiteral("Name, Parent, GUID, AlterID, OpeningBalance, PartyGSTIN, IncomeTaxNumber, LedgerMobile, "
                   "LedgerPhone, Email, "
                   "LedMailingDetails.Address, LedMailingDetails.Pincode");
const QString TallyXml::stockItemsFetch = QStringLiteral("Name, GUID, AlterID");
// Dotted names ask for fields of nested lists, which the parser meets as elements ending in .LIST,
// such as BILLALLOCATIONS.LIST inside a ledger entry.
const QString TallyXml::vouchersFetch = QStringLiteral(
    "Date, GUID, AlterID, MasterID, VoucherTypeName, VoucherNumber, Reference, Narration, IsCancelled, "
    "IsOptional, "
    "AllLedgerEntries.LedgerName, AllLedgerEntries.Amount, AllLedgerEntries.BillAllocations.Name, "
    "AllLedgerEntries.BillAllocations.BillType, AllLedgerEntries.BillAllocations.Amount, "
    "AllInventoryEntries.AccountingAllocations.LedgerName, AllInventoryEntries.AccountingAllocations.Amount, "
    "AllInventoryEntries.StockItemName, AllInventoryEntries.Rate, AllInventoryEntries.Amount, "
    "AllInventoryEntries.BilledQty");

// Export envelopes

QString TallyXml::collection(const QString& company, const QString& fetch, const QString& id,
                             const QString& type, qint64 afterAlter, std::optional<QDate> from,
                             std::optional<QDate> to) {
    // Filters and formulae grow in pairs: a FILTER element only names its condition, and the
    // SYSTEM element of the same name holds the expression. Building the names from id keeps the
    // two in step.
    QString filters;
    QString formulae;
    // The expression is pasted into the XML unescaped, so callers write its comparison signs as
    // entities.
    const auto addFormula = [&](const QString& name, const QString& expression) {
        filters += QStringLiteral("<FILTER>%1</FILTER>").arg(name);
        formulae += QStringLiteral("<SYSTEM TYPE=\"Formulae\" NAME=\"%1\">%2</SYSTEM>").arg(name, expression);
    };
    // An afterAlter of 0 or less asks for everything. With 120, the filter keeps alter ids from
    // 121 on, so a caller can pass the highest id it already has.
    if (afterAlter > 0) {
        addFormula(id + QStringLiteral("Altered"),
                   QStringLiteral("$AlterID &gt; ") + QString::number(afterAlter));
    }
    if (from) {
        addFormula(id + QStringLiteral("From"), QStringLiteral("$Date &gt;= ") + tdlDate(*from));
    }
    // The last day is included by comparing with the day after it: for a period ending on 31 March
    // 2024 the condition is a date before 1 April 2024.
    if (to) {
        addFormula(id + QStringLiteral("To"), QStringLiteral("$Date &lt; ") + tdlDate(to->addDays(1)));
    }
    // The period is stated twice, in two notations: here as eight digits for the static variables,
    // above as a $$Date expression for the formulae. A missing date leaves its variable out
    // instead of sending it empty.
    const QString fromDate = from ? QStringLiteral("<SVFROMDATE>%1</SVFROMDATE>").arg(ymd(*from)) : QString();
    const QString toDate = to ? QStringLiteral("<SVTODATE>%1</SVTODATE>").arg(ymd(*to)) : QString();

    // Only the company is escaped here. The id, type, fetch list, filters and formulae must
    // already be fit for XML.
    return QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST>"
                          "<TYPE>Collection</TYPE><ID>") +
           id + QStringLiteral("</ID></HEADER>\n") +
           QStringLiteral("<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>"
                          "<SVCURRENTCOMPANY>") +
           esc(company) + QStringLiteral("</SVCURRENTCOMPANY>") + fromDate + toDate +
           QStringLiteral("</STATICVARIABLES>\n") + QStringLiteral("<TDL><TDLMESSAGE><COLLECTION NAME=\"") +
           id + QStringLiteral("\" ISMODIFY=\"No\"><TYPE>") + type + QStringLiteral("</TYPE><FETCH>") +
           fetch + QStringLiteral("</FETCH>") + filters + QStringLiteral("</COLLECTION>") + formulae +
           QStringLiteral("</TDLMESSAGE></TDL>\n") + QStringLiteral("</DESC></BODY></ENVELOPE>");
}

QString TallyXml::groupsRequest(const QString& company) {
    return collection(company, groupsFetch, QStringLiteral("KVRGroups"), QStringLiteral("Group"));
}

QString TallyXml::ledgersRequest(const QString& company, qint64 afterAlter) {
    return collection(company, ledgersFetch, QStringLiteral("KVRLedgers"), QStringLiteral("Ledger"),
                      afterAlter);
}

QString TallyXml::stockItemsRequest(const QString& company) {
    return collection(company, stockItemsFetch, QStringLiteral("KVRStockItems"), QStringLiteral("StockItem"));
}

// Both dates are handed on, so a voucher request carries the From and To filters whatever
// afterAlter is.
QString TallyXml::vouchersRequest(const QString& company, QDate from, QDate to, qint64 afterAlter) {
    return collection(company, vouchersFetch, QStringLiteral("KVRVouchers"), QStringLiteral("Voucher"),
                      afterAlter, from, to);
}

// Drops what XML 1.0 cannot carry, even as an entity: control characters other than tab, line feed
// and carriage return, surrogates without a partner, and the code units FFFE and FFFF. One such
// character would make the whole request malformed.
QString TallyXml::storable(const QString& value) {
    QString kept;
    kept.reserve(value.size());
    for (qsizetype index = 0; index < value.size(); ++index) {
        const QChar unit = value.at(index);
        // A complete pair is copied in one step and the index moves past its second half; taken
        // singly, both halves would fall to the surrogate test below. The bounds check comes first
        // because a high surrogate may be the last unit.
        if (unit.isHighSurrogate() && index + 1 < value.size() && value.at(index + 1).isLowSurrogate()) {
            kept.append(unit);
            kept.append(value.at(++index));
            continue;
        }
        const char16_t code = unit.unicode();
        const bool control = code < 0x20 && code != u'\t' && code != u'\n' && code != u'\r';
        if (control || unit.isSurrogate() || code == 0xFFFE || code == 0xFFFF) {
            continue;
        }
        kept.append(unit);
    }
    return kept;
}

// Makes text fit for element content and for attributes in double quotes, which is why the double
// quote is replaced and the apostrophe can stay.
QString TallyXml::esc(const QString& value) {
    QString escaped = storable(value);
    // The ampersand has to go first. Replaced later, it would also hit the entities made by the
    // other steps, and "<" would end up as "&amp;lt;".
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return escaped;
}

// Day and year are written without padding, so 5 April 2024 starts with "5-" and ends with
// "-2024". The double quotes stay as they are, since the result is used in element content, not in
// an attribute.
QString TallyXml::tdlDate(QDate date) {
    return QStringLiteral("$$Date:\"%1-%2-%3\"")
        .arg(date.day())
        .arg(calendar::monthAbbreviation(date.month()))
        .arg(date.year());
}

// Pads each part with zeros so that the result has a fixed width: 5 April 2024 gives 20240405.
// Unpadded, the month and the day could not be told apart.
QString TallyXml::ymd(QDate date) {
    return QStringLiteral("%1%2%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Parsers

namespace {

// The enumerators are positions in groupTags: childElements() returns its elements in tag order,
// so both lists must change together. The last enumerator is the number of tags.
enum GroupChild : std::size_t { GroupGuid, GroupParent, GroupAlterId, groupChildCount };
constexpr tally::TagSet<groupChildCount> groupTags{{"GUID", "PARENT", "ALTERID"}};

} // namespace

// The callback fills the list by reference while readRecords() runs. If the reply proves
// malformed, the exception leaves this method and the groups gathered so far are lost with it.
QList<TallyGroup> TallyXml::parseGroups(QByteArray reply) {
    QList<TallyGroup> groups;
    const auto read = [&groups](const tally::ElementIndex&, std::size_t, const pugi::xml_node& element) {
        const auto found = tally::childElements(element, groupTags);
        TallyGroup group{
            .guid = tally::textOr(found[GroupGuid]),
            .name = tally::name(element),
            .parent = tally::parentName(found[GroupParent] ? std::optional(tally::textOf(found[GroupParent]))
                                                           : std::nullopt),
            .alterId = tally::byRule(found[GroupAlterId], tally::wholeNumber),
        };
        // A group needs both a GUID and a name; one without either is skipped and does not fail
        // the reply.
        if (!group.guid.isEmpty() && !group.name.isEmpty()) {
            groups.append(std::move(group));
        }
    };
    // GROUP stands in both places because the first list says which elements are indexed and the
    // reader says which of them are records.
    tally::readRecords(std::move(reply), {"GROUP"}, {"GROUP", read});
    return groups;
}

namespace {

// Same order as ledgerTags. Some enumerators differ from their tag, so pair them by position:
// LedgerPan is INCOMETAXNUMBER and LedgerGstin is PARTYGSTIN.
enum LedgerChild : std::size_t {
    LedgerGuid,
    LedgerParent,
    LedgerAlterId,
    LedgerOpeningBalance,
    LedgerGstin,
    LedgerPan,
    LedgerMobile,
    LedgerPhone,
    LedgerEmail,
    ledgerChildCount
};
constexpr tally::TagSet<ledgerChildCount> ledgerTags{{"GUID", "PARENT", "ALTERID", "OPENINGBALANCE",
                                                      "PARTYGSTIN", "INCOMETAXNUMBER", "LEDGERMOBILE",
                                                      "LEDGERPHONE", "EMAIL"}};

// Keeps a missing element apart from an empty one, which gives present but empty text. Callers
// that do not need the difference pass the result through tally::nonEmpty.
std::optional<QString> textIfPresent(const pugi::xml_node& element) {
    return element ? std::optional(tally::textOf(element)) : std::nullopt;
}

// Address lines and PIN code come from the latest mailing details, or from the ledger itself without any.
void readMailing(const tally::ElementIndex& index, std::size_t ledgerPosition, TallyLedger& ledger) {
    // Each mailing list found overwrites the scope, so the last in document order remains. With
    // two lists, only address lines and PIN codes below the second are read; with none, the scope
    // stays the ledger's own position.
    std::size_t scope = ledgerPosition;
    index.forEachBelow(ledgerPosition, "LEDMAILINGDETAILS.LIST",
                       [&scope](std::size_t position, const pugi::xml_node&) { scope = position; });
    QStringList lines;
    std::optional<QString> pincode;
    // Matches ADDRESS elements at any depth below the scope. Blank lines are left out so that the
    // joined address has no empty parts: "12 Main Road", "" and "Pune" become "12 Main Road,
    // Pune".
    index.forEachBelow(scope, "ADDRESS", [&lines](std::size_t, const pugi::xml_node& element) {
        const QString line = tally::textOf(element);
        if (!line.isEmpty()) {
            lines.append(line);
        }
    });
    // The first PINCODE decides even when it is blank; nonEmpty then makes it absent, and later
    // ones are not tried.
    index.forEachBelow(scope, "PINCODE", [&pincode](std::size_t, const pugi::xml_node& element) {
        if (!pincode) {
            pincode = tally::textOf(element);
        }
    });
    ledger.address =
        lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(QStringLiteral(", ")));
    ledger.pincode = tally::nonEmpty(pincode);
}

} // namespace

QList<TallyLedger> TallyXml::parseLedgers(QByteArray reply) {
    QList<TallyLedger> ledgers;
    const auto read = [&ledgers](const tally::ElementIndex& index, std::size_t position,
                                 const pugi::xml_node& element) {
        const auto found = tally::childElements(element, ledgerTags);
        TallyLedger ledger;
        ledger.guid = tally::textOr(found[LedgerGuid]);
        ledger.name = tally::name(element);
        // Checked before the other fields, so that a ledger which will be dropped costs no further
        // decoding.
        if (ledger.guid.isEmpty() || ledger.name.isEmpty()) {
            return;
        }
        ledger.parent = tally::parentName(textIfPresent(found[LedgerParent]));
        ledger.alterId = tally::byRule(found[LedgerAlterId], tally::wholeNumber);
        ledger.openingBalance = tally::byRule(found[LedgerOpeningBalance], tally::amount);
        ledger.gstin = tally::nonEmpty(textIfPresent(found[LedgerGstin]));
        ledger.pan = tally::nonEmpty(textIfPresent(found[LedgerPan]));
        ledger.phone = tally::nonEmpty(textIfPresent(found[LedgerMobile]));
        // The mobile number takes precedence. LEDGERPHONE is used when LEDGERMOBILE is missing or
        // blank.
        if (!ledger.phone) {
            ledger.phone = tally::nonEmpty(textIfPresent(found[LedgerPhone]));
        }
        ledger.email = tally::nonEmpty(textIfPresent(found[LedgerEmail]));
        // Can run here because a record is read once the walk has passed everything below it, so
        // the ledger's entries in the index are complete.
        readMailing(index, position, ledger);
        ledgers.append(std::move(ledger));
    };
    // Every name that readMailing() asks for has to be listed here. A search for a name that is
    // not indexed visits nothing and reports no error, so the address would just come out absent.
    tally::readRecords(std::move(reply), {"LEDGER", "LEDMAILINGDETAILS.LIST", "ADDRESS", "PINCODE"},
                       {"LEDGER", read});
    return ledgers;
}

namespace {

// Positions in stockItemTags, in the same order.
enum StockItemChild : std::size_t { StockItemGuid, StockItemAlterId, stockItemChildCount };
constexpr tally::TagSet<stockItemChildCount> stockItemTags{{"GUID", "ALTERID"}};

} // namespace

// Stock items travel in the ledger type with just the GUID, name and alter id filled in; the other
// fields keep their defaults.
QList<TallyLedger> TallyXml::parseStockItems(QByteArray reply) {
    QList<TallyLedger> items;
    const auto read = [&items](const tally::ElementIndex&, std::size_t, const pugi::xml_node& element) {
        const auto found = tally::childElements(element, stockItemTags);
        TallyLedger item;
        item.guid = tally::textOr(found[StockItemGuid]);
        item.name = tally::name(element);
        item.alterId = tally::byRule(found[StockItemAlterId], tally::wholeNumber);
        if (!item.guid.isEmpty() && !item.name.isEmpty()) {
            items.append(std::move(item));
        }
    };
    tally::readRecords(std::move(reply), {"STOCKITEM"}, {"STOCKITEM", read});
    return items;
}

namespace {

// The children of a voucher that its parser reads: its fields, then the lists of ledger and inventory
// entries, which are kept in order.
enum VoucherChild : std::size_t {
    VoucherDate,
    VoucherGuid,
    VoucherAlterId,
    VoucherMasterId,
    VoucherTypeName,
    VoucherNumber,
    VoucherNarration,
    VoucherReference,
    VoucherCancelled,
    VoucherOptional,
    // From here on the children are repeated lists. readVoucher() tells them from single fields by
    // tag >= AllLedgerEntries, so a new field belongs above this enumerator and a new list below
    // it.
    AllLedgerEntries,
    LedgerEntries,
    AllInventoryEntries,
    InventoryEntries,
    voucherChildCount
};
// In the order of VoucherChild. An entry added to one but not at the same place in the other
// shifts every later field to a wrong element.
constexpr tally::TagSet<voucherChildCount> voucherTags{
    {"DATE", "GUID", "ALTERID", "MASTERID", "VOUCHERTYPENAME", "VOUCHERNUMBER", "NARRATION", "REFERENCE",
     "ISCANCELLED", "ISOPTIONAL", "ALLLEDGERENTRIES.LIST", "LEDGERENTRIES.LIST", "ALLINVENTORYENTRIES.LIST",
     "INVENTORYENTRIES.LIST"}};

// kind is one of the list positions of VoucherChild. The element is a handle into the parsed
// document and must not be kept once the voucher has been read.
struct EntryList {
    std::size_t kind = 0;
    pugi::xml_node element;
};
using EntryLists = QVarLengthArray<EntryList, 16>;

bool isInventoryEntry(std::size_t kind) {
    return kind == AllInventoryEntries || kind == InventoryEntries;
}

// Serves ledger entries and accounting allocations alike, since both carry these two children.
enum LineChild : std::size_t { LineLedger, LineAmount, lineChildCount };
constexpr tally::TagSet<lineChildCount> lineTags{{"LEDGERNAME", "AMOUNT"}};
constexpr tally::TagSet<1> allocationTag{{"ACCOUNTINGALLOCATIONS.LIST"}};

// Turns Tally's signed amount into a debit or a credit: -1500 becomes a debit of 1500, and 1500 a
// credit of 1500. Elements with no readable amount, a zero amount or no ledger name add no line.
void appendLine(const pugi::xml_node& element, tally::SharedTexts& texts, QList<VoucherLine>& lines) {
    const auto found = tally::childElements(element, lineTags);
    const std::optional<double> amount = tally::byRule(found[LineAmount], tally::amount);
    // The amount comes first because many-digit text is read without a shared name being looked
    // up; the ledger name is decoded only for an element that may give a line.
    if (!amount || *amount == 0.0) {
        return;
    }
    QString ledger = texts.textOr(found[LineLedger]);
    if (ledger.isEmpty()) {
        return;
    }
    if (*amount < 0) {
        lines.append(VoucherLine{.ledger = std::move(ledger), .debit = -*amount, .credit = 0.0});
    } else {
        lines.append(VoucherLine{.ledger = std::move(ledger), .debit = 0.0, .credit = *amount});
    }
}

// The voucher's own ledger entries when they give any line; otherwise the other ledger entries and the
// inventory entries' accounting allocations, in element order.
qsizetype countOf(const EntryLists& lists, bool (*wanted)(std::size_t kind)) {
    // Counts elements, not finished lines, so the result serves to reserve space and may be more
    // than is used.
    return std::count_if(lists.begin(), lists.end(),
                         [wanted](const EntryList& list) { return wanted(list.kind); });
}

bool isAllLedgerEntries(std::size_t kind) {
    return kind == AllLedgerEntries;
}

// Accepts every kind, which makes countOf() return the length of the list.
bool isAnyEntry(std::size_t) {
    return true;
}

// The lists are reserved at the size the entries give, so that a voucher's lines take one allocation
// instead of one for each time a list grows.
QList<VoucherLine> readLines(const EntryLists& lists, tally::SharedTexts& texts) {
    QList<VoucherLine> main;
    main.reserve(countOf(lists, isAllLedgerEntries));
    for (const EntryList& list : lists) {
        if (list.kind == AllLedgerEntries) {
            appendLine(list.element, texts, main);
        }
    }
    // What decides is whether a line came out, not whether such entries exist: entries that all
    // have zero amounts still lead to the second reading. Lines of the two readings are never
    // mixed.
    if (!main.isEmpty()) {
        return main;
    }
    QList<VoucherLine> second;
    // One line per list is an estimate. An inventory entry can have several allocations, and the
    // list then grows beyond it.
    second.reserve(countOf(lists, isAnyEntry));
    for (const EntryList& list : lists) {
        if (list.kind == LedgerEntries) {
            appendLine(list.element, texts, second);
        } else if (isInventoryEntry(list.kind)) {
            tally::forEachChild(list.element, allocationTag,
                                [&texts, &second](std::size_t, const pugi::xml_node& allocation) {
                                    appendLine(allocation, texts, second);
                                });
        }
    }
    return second;
}

// Positions in stockTags. StockAllocation may occur several times in an entry and is handled apart
// from the others, whose first element counts.
enum StockChild : std::size_t {
    StockItemName,
    StockBilledQuantity,
    StockActualQuantity,
    StockRate,
    StockAmount,
    StockAllocation,
    stockChildCount
};
constexpr tally::TagSet<stockChildCount> stockTags{
    {"STOCKITEMNAME", "BILLEDQTY", "ACTUALQTY", "RATE", "AMOUNT", "ACCOUNTINGALLOCATIONS.LIST"}};

// The number of a quantity whose unit is not kept, such as a rate's.
std::optional<double> quantityNumber(std::optional<QStringView> text) {
    // Reads "150.00/Nos" as 150. The view of the unit is dropped here, so nothing refers to the
    // text after the return.
    const std::optional<tally::QuantityView> read = tally::quantityIn(text);
    return read ? std::optional(read->number) : std::nullopt;
}

// One inventory entry as a stock line; absent when the entry is incomplete. Only an entry whose
// accounting allocations name exactly one ledger is complete.
std::optional<StockLine> readStockLine(const pugi::xml_node& entry, tally::SharedTexts& texts) {
    std::array<pugi::xml_node, stockChildCount> found{};
    QString ledger;
    qsizetype ledgers = 0;
    tally::forEachChild(
        entry, stockTags, [&found, &ledger, &ledgers, &texts](std::size_t tag, const pugi::xml_node& node) {
            if (tag == StockAllocation) {
                QString named = texts.textOr(tally::childElements(node, lineTags)[LineLedger]);
                // The count goes up only for allocations that name a ledger, because the name is
                // tested first. The first name is kept; a second named allocation makes the count
                // 2, and the entry is refused below.
                if (!named.isEmpty() && ledgers++ == 0) {
                    ledger = std::move(named);
                }
            } else if (!found[tag]) {
                found[tag] = node;
            }
        });
    QString item = texts.textOr(found[StockItemName]);
    // The choice depends on the element being there, not on its text: a blank billed quantity does
    // not fall back to the actual one.
    const pugi::xml_node quantityElement =
        found[StockBilledQuantity] ? found[StockBilledQuantity] : found[StockActualQuantity];
    // Kept as a local instead of going through byRule(), whose text ends with the call:
    // quantity->unit is a view into it and is still needed when the line is built.
    const tally::RuleText quantityText(quantityElement);
    const std::optional<tally::QuantityView> quantity = tally::quantityIn(quantityText.text());
    const std::optional<double> rate = tally::byRule(found[StockRate], quantityNumber);
    const std::optional<double> amount = tally::byRule(found[StockAmount], tally::amount);
    // Refusing quantities of 0 and below also keeps the division for the rate from dividing by
    // zero.
    if (item.isEmpty() || !quantity || quantity->number <= 0 || !amount || ledgers != 1) {
        return std::nullopt;
    }
    const double magnitude = std::fabs(*amount);
    // The amount loses its sign, and a missing rate is worked out from it: 10 Nos for -1500 gives
    // an amount of 1500 and a rate of 150.
    return StockLine{
        .item = std::move(item),
        .ledger = std::move(ledger),
        .quantity = quantity->number,
        .unit = texts.shared(quantity->unit),
        .rate = rate.value_or(magnitude / quantity->number),
        .amount = magnitude,
    };
}

// All or nothing: one incomplete inventory entry empties the voucher's whole stock list. The list is
// reserved once its first line is complete: a voucher without stock still carries one empty inventory
// entry, and its list then takes no allocation.
QList<StockLine> readStock(const EntryLists& lists, tally::SharedTexts& texts) {
    QList<StockLine> stock;
    for (const EntryList& list : lists) {
        if (!isInventoryEntry(list.kind)) {
            continue;
        }
        std::optional<StockLine> line = readStockLine(list.element, texts);
        if (!line) {
            // Also discards the lines already gathered from earlier entries.
            return {};
        }
        if (stock.isEmpty()) {
            // The count is exact for a list that is returned, since each inventory entry then
            // gives one line.
            stock.reserve(countOf(lists, isInventoryEntry));
        }
        stock.append(std::move(*line));
    }
    return stock;
}

enum BillChild : std::size_t { BillType, BillName, BillAmount, billChildCount };
constexpr tally::TagSet<billChildCount> billTags{{"BILLTYPE", "NAME", "AMOUNT"}};

void readBills(const tally::ElementIndex& index, std::size_t voucherPosition, TallyVoucher& voucher) {
    // Finds the allocations at any depth below the voucher, so it does not matter which kind of
    // entry holds them.
    index.forEachBelow(voucherPosition, "BILLALLOCATIONS.LIST",
                       [&voucher](std::size_t, const pugi::xml_node& allocation) {
                           const auto found = tally::childElements(allocation, billTags);
                           // Must outlive type, which is a view into it.
                           const tally::RuleText billType(found[BillType]);
                           const QStringView type = billType.text().value_or(QStringView());
                           // Once a new bill has a name, later "New Ref" allocations are passed
                           // over. One without a name leaves newBill empty, so the next can still
                           // fill it.
                           const bool opens = type == QLatin1String("New Ref") && voucher.newBill.isEmpty();
                           const bool settles = type == QLatin1String("Agst Ref");
                           if (!opens && !settles) {
                               return;
                           }
                           QString name = tally::textOr(found[BillName]);
                           if (name.isEmpty()) {
                               return;
                           }
                           if (opens) {
                               voucher.newBill = std::move(name);
                               return;
                           }
                           // Here the whole text has to be a number, unlike the amount rule, which
                           // takes a leading one. An allocation that fails this is left out, not
                           // recorded as 0.
                           const std::optional<double> amount =
                               tally::byRule(found[BillAmount], [](std::optional<QStringView> text) {
                                   return tally::decimal(text.value_or(QStringView()));
                               });
                           if (amount) {
                               voucher.againstBills.set(name, std::fabs(*amount));
                           }
                       });
}

std::optional<TallyVoucher> readVoucher(const tally::ElementIndex& index, std::size_t position,
                                        tally::SharedTexts& texts, const pugi::xml_node& element) {
    std::array<pugi::xml_node, voucherChildCount> found{};
    EntryLists lists;
    tally::forEachChild(element, voucherTags, [&found, &lists](std::size_t tag, const pugi::xml_node& node) {
        // Lists are kept each time they occur and in document order, which readLines() and
        // readStock() rely on; of a single field the first element counts.
        if (tag >= AllLedgerEntries) {
            lists.append(EntryList{.kind = tag, .element = node});
        } else if (!found[tag]) {
            found[tag] = node;
        }
    });
    const std::optional<QDate> date = tally::byRule(found[VoucherDate], tally::date);
    QString guid = tally::textOr(found[VoucherGuid]);
    // A voucher without a valid date or a GUID is skipped before its entries are read.
    if (!date || guid.isEmpty()) {
        return std::nullopt;
    }
    TallyVoucher voucher;
    voucher.guid = std::move(guid);
    voucher.date = *date;
    voucher.alterId = tally::byRule(found[VoucherAlterId], tally::wholeNumber);
    voucher.masterId = tally::byRule(found[VoucherMasterId], tally::wholeNumber);
    // The VCHTYPE attribute stands in only when the element is missing. Without either, the type
    // is empty, as pugixml gives empty text for a missing attribute.
    voucher.type = found[VoucherTypeName] ? texts.textOr(found[VoucherTypeName])
                                          : QString::fromUtf8(element.attribute("VCHTYPE").value());
    voucher.number = tally::textOr(found[VoucherNumber]);
    voucher.narration = tally::textOr(found[VoucherNarration]);
    voucher.reference = tally::textOr(found[VoucherReference]);
    voucher.lines = readLines(lists, texts);
    voucher.stock = readStock(lists, texts);
    readBills(index, position, voucher);
    voucher.isCancelled = tally::byRule(found[VoucherCancelled], tally::yes);
    voucher.isOptional = tally::byRule(found[VoucherOptional], tally::yes);
    return voucher;
}

} // namespace

QList<TallyVoucher> TallyXml::parseVouchers(QByteArray reply) {
    QList<TallyVoucher> vouchers;
    // Declared outside the callback so that ledger, item and type names are shared across all
    // vouchers of the reply, not just within one.
    tally::SharedTexts texts;
    const auto read = [&vouchers, &texts](const tally::ElementIndex& index, std::size_t position,
                                          const pugi::xml_node& element) {
        if (std::optional<TallyVoucher> voucher = readVoucher(index, position, texts, element)) {
            vouchers.append(std::move(*voucher));
        }
    };
    // Only the bill allocations need indexing besides the vouchers; readVoucher() reaches
    // everything else by stepping through children.
    tally::readRecords(std::move(reply), {"VOUCHER", "BILLALLOCATIONS.LIST"}, {"VOUCHER", read});
    return vouchers;
}

// Import envelopes

namespace {

// Follows the sign convention of appendLine(): a negative amount is a debit and gives Yes.
QString deemedPositive(double amount) {
    return amount < 0 ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Expects a ledger name already escaped and allocations that are finished XML; escaping either
// here would spoil it.
QString ledgerEntry(const QString& escapedLedger, double amount, const QString& allocations) {
    return QStringLiteral("<ALLLEDGERENTRIES.LIST><LEDGERNAME>") + escapedLedger +
           QStringLiteral("</LEDGERNAME><ISDEEMEDPOSITIVE>") + deemedPositive(amount) +
           QStringLiteral("</ISDEEMEDPOSITIVE><AMOUNT>") + amounts::twoDecimals(amount) +
           QStringLiteral("</AMOUNT>") + allocations + QStringLiteral("</ALLLEDGERENTRIES.LIST>");
}

} // namespace

QString TallyXml::createVoucherRequest(const QString& company, const BillAmounts& bills, QDate date,
                                       const QString& money, const QString& narration, const QString& party,
                                       double amount, const QString& type) {
    // The sign of the party's entry. A Payment of 1000 debits the party with -1000 and credits the
    // money ledger with 1000; any other type does the reverse.
    const double sign = type == QLatin1String("Payment") ? -1.0 : 1.0;
    QString allocations;
    if (!bills.isEmpty()) {
        double billed = 0.0;
        // Bill amounts come in unsigned and take the sign of the party's entry. In a Payment of
        // 1000 with one bill of 600, the bill is written as -600 and the remainder as -400 On
        // Account.
        for (const auto& [bill, billAmount] : bills.entries()) {
            allocations += QStringLiteral("<BILLALLOCATIONS.LIST><NAME>") + esc(bill) +
                           QStringLiteral("</NAME><BILLTYPE>Agst Ref</BILLTYPE><AMOUNT>") +
                           amounts::twoDecimals(sign * billAmount) +
                           QStringLiteral("</AMOUNT></BILLALLOCATIONS.LIST>");
            billed += billAmount;
        }
        const double remainder = amount - billed;
        // Half of the smallest written unit: differences that come from adding doubles, or that
        // would round to 0.00, give no On Account line.
        if (remainder > 0.005) {
            allocations += QStringLiteral("<BILLALLOCATIONS.LIST><BILLTYPE>On Account</BILLTYPE><AMOUNT>") +
                           amounts::twoDecimals(sign * remainder) +
                           QStringLiteral("</AMOUNT></BILLALLOCATIONS.LIST>");
        }
    }
    const QString escapedType = esc(type);
    const QString escapedParty = esc(party);
    // The two entries carry the same amount with opposite signs, so the voucher balances. The
    // allocations belong to the party's entry alone.
    return QStringLiteral(
               "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA>"
               "<REQUESTDESC><REPORTNAME>Vouchers</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>") +
           esc(company) + QStringLiteral("</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC>") +
           QStringLiteral("<REQUESTDATA><TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><VOUCHER VCHTYPE=\"") +
           escapedType + QStringLiteral("\" ACTION=\"Create\"><DATE>") + ymd(date) +
           QStringLiteral("</DATE><VOUCHERTYPENAME>") + escapedType +
           QStringLiteral("</VOUCHERTYPENAME><NARRATION>") + esc(narration) +
           QStringLiteral("</NARRATION><PARTYLEDGERNAME>") + escapedParty +
           QStringLiteral("</PARTYLEDGERNAME>") + ledgerEntry(escapedParty, sign * amount, allocations) +
           ledgerEntry(esc(money), -sign * amount, QString()) +
           QStringLiteral("</VOUCHER></TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>");
}

QString TallyXml::createLedgerRequest(const QString& company, const std::optional<QString>& email,
                                      const QString& name, const QString& parent,
                                      const std::optional<QString>& mobile) {
    const QString escapedName = esc(name);
    // An absent value leaves its element out, while a present but empty one is sent as an empty
    // element.
    const QString mobileElement =
        mobile ? QStringLiteral("<LEDGERMOBILE>") + esc(*mobile) + QStringLiteral("</LEDGERMOBILE>")
               : QString();
    const QString emailElement =
        email ? QStringLiteral("<EMAIL>") + esc(*email) + QStringLiteral("</EMAIL>") : QString();
    // The name is written as the attribute and as the NAME child, the two places where
    // tally::name() looks.
    return QStringLiteral(
               "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA>"
               "<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>") +
           esc(company) +
           QStringLiteral(
               "</SVCURRENTCOMPANY><IMPORTDUPS>@@DUPIGNORE</IMPORTDUPS></STATICVARIABLES></REQUESTDESC>") +
           QStringLiteral("<REQUESTDATA><TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><LEDGER NAME=\"") + escapedName +
           QStringLiteral("\" ACTION=\"Create\"><NAME>") + escapedName + QStringLiteral("</NAME><PARENT>") +
           esc(parent) + QStringLiteral("</PARENT>") + mobileElement + emailElement +
           QStringLiteral("</LEDGER></TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>");
}

// An absent result means that Tally accepted the import; otherwise the text says why not. A reply
// that is not well-formed throws from parseReply() instead.
std::optional<QString> TallyXml::importRefusal(QByteArray reply) {
    const auto parsed = tally::parseReply(std::move(reply), {"CREATED", "LINEERROR"});
    const auto firstText = [&parsed](std::string_view name) -> std::optional<QString> {
        std::optional<QString> text;
        // forEach() has no early end, so the test keeps the first text while the remaining
        // elements are passed over.
        parsed->index.forEach(name, [&text](std::size_t, const pugi::xml_node& element) {
            if (!text) {
                text = tally::textOf(element);
            }
        });
        return text;
    };
    // Each import request here creates one record, so only a first count of exactly 1 is success;
    // 0 or a missing count is a refusal. The count is checked before any LINEERROR.
    if (firstText("CREATED").value_or(QString()) == QLatin1String("1")) {
        return std::nullopt;
    }
    const QString lineError = firstText("LINEERROR").value_or(QString());
    if (!lineError.isEmpty()) {
        return lineError;
    }
    return QStringLiteral("Tally did not accept it");
}
