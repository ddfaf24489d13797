/*
 * Turns a parsed request envelope and the companies in memory into the XML text of a reply.
 * exportReply chooses by request type: a collection goes to collectionReply, a function to
 * functionReply or an error, and the rest to an error or the unknown-request text. For a
 * collection, Fetch decides which fields are written and Filters which objects, then one function
 * per object type runs through the objects in their stored order. Output is appended to a single
 * string through XmlWriter, and the depth passed with a call is the element's nesting level, so
 * open and close calls must match.
 */
#include "exports.h"

#include "formula.h"
#include "xml_writer.h"

#include <cstdio>
#include <unordered_set>

namespace tallysim {

namespace {

// Which fields a collection's FETCH asks for. Without a FETCH every field is written; a dotted name such
// as AllLedgerEntries.Amount asks for the list and that field of its rows; a list named alone asks for all
// of its fields.
class Fetch {
public:
    // An absent list and an empty one differ: with none, everything is on, while a FETCH without
    // text leaves the sets empty, so has answers false for every path.
    explicit Fetch(const std::optional<std::string>& list) {
        if (!list) {
            everything = true;
            return;
        }
        std::size_t start = 0;
        // start may equal the size, after a trailing comma for instance; substr then gives an
        // empty item, which is skipped.
        while (start <= list->size()) {
            const std::size_t comma = list->find(',', start);
            const std::string item = upper(trimmed(list->substr(start, comma - start)));
            if (item == "*") {
                everything = true;
            } else if (!item.empty()) {
                names.insert(item);
                // Each leading part of a dotted name becomes a prefix.
                // ALLLEDGERENTRIES.BILLALLOCATIONS.NAME adds ALLLEDGERENTRIES and
                // ALLLEDGERENTRIES.BILLALLOCATIONS, so the enclosing lists get written although
                // only the inner field was named.
                for (std::size_t dot = item.find('.'); dot != std::string::npos;
                     dot = item.find('.', dot + 1)) {
                    prefixes.insert(item.substr(0, dot));
                }
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }

    [[nodiscard]] bool has(const std::string& path) const {
        if (everything || names.contains(path) || prefixes.contains(path)) {
            return true;
        }
        // A parent counts here only if it was itself asked for in full, hence the look into names
        // and not prefixes. After a FETCH of LEDGERENTRIES.AMOUNT, LEDGERENTRIES.LEDGERNAME stays
        // false; after LEDGERENTRIES alone it is true.
        for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
            if (names.contains(path.substr(0, dot))) {
                return true;
            }
        }
        return false;
    }

private:
    bool everything = false;
    std::unordered_set<std::string> names;
    std::unordered_set<std::string> prefixes;
};

// The collection's filters, each a formula of the request; a filter whose formula is missing or cannot be
// read lets nothing through, as an undefined formula evaluates to nothing in Tally.
class Filters {
public:
    // Parses each formula once here, so pass only evaluates them per object. The name lookup is
    // exact and works because readEnvelope stores filter names and formula names in upper case.
    explicit Filters(const Envelope& envelope) {
        for (const std::string& name : envelope.filters) {
            const auto found = envelope.formulae.find(name);
            std::optional<Formula> formula;
            if (found != envelope.formulae.end()) {
                formula = Formula::parse(found->second);
            }
            if (!formula) {
                blocked = true;
            } else {
                formulae.push_back(std::move(*formula));
            }
        }
    }

    // The filters are joined by AND, and a request without filters passes every object.
    [[nodiscard]] bool pass(const FieldReader& field) const {
        if (blocked) {
            return false;
        }
        for (const Formula& formula : formulae) {
            if (!formula.matches(field)) {
                return false;
            }
        }
        return true;
    }

private:
    bool blocked = false;
    std::vector<Formula> formulae;
};

// openEnvelope writes one count element per entry, in this order, so the table fixes the shape of
// CMPINFO.
const char* const cmpInfoTags[] = {"COMPANY",
                                   "GROUP",
                                   "LEDGER",
                                   "COSTCATEGORY",
                                   "COSTCENTRE",
                                   "GODOWN",
                                   "STOCKGROUP",
                                   "STOCKCATEGORY",
                                   "STOCKITEM",
                                   "VOUCHERTYPE",
                                   "CURRENCY",
                                   "UNIT",
                                   "BUDGET",
                                   "CLIENTRULE",
                                   "SERVERRULE",
                                   "STATE",
                                   "TDSRATE",
                                   "TAXCLASSIFICATION",
                                   "STCATEGORY",
                                   "DEDUCTEETYPE",
                                   "ATTENDANCETYPE",
                                   "FBTCATEGORY",
                                   "FBTASSESSEETYPE",
                                   "TARIFFCLASSIFICATION",
                                   "EXCISEDUTYCLASSIFICATION",
                                   "SERIALNUMBER",
                                   "ADJUSTMENTCLASSIFICATION",
                                   "INCOMETAXSLAB",
                                   "INCOMETAXCLASSIFICATION",
                                   "LBTCLASSIFICATION",
                                   "TAXUNIT",
                                   "RETURNMASTER",
                                   "GSTCLASSIFICATION",
                                   "VOUCHERNUMBERSERIES",
                                   "VOUCHER"};

// ENVELOPE, HEADER and DESC with the counts of the masters that the reply depends on. Tally counts the
// company and its currency for a voucher export and nothing for a master collection.
void openEnvelope(XmlWriter& xml, bool status, bool dependsOnCompany) {
    xml.open(0, "ENVELOPE");
    xml.open(1, "HEADER");
    xml.raw(2, "VERSION", "", "1");
    xml.raw(2, "STATUS", "", status ? "1" : "0");
    xml.close(1, "HEADER");
    xml.open(1, "BODY");
    xml.open(2, "DESC");
    xml.open(3, "CMPINFO");
    for (const char* tag : cmpInfoTags) {
        // string_view compares the characters; comparing the const char pointers themselves would
        // test addresses.
        const bool counted =
            dependsOnCompany && (std::string_view(tag) == "COMPANY" || std::string_view(tag) == "CURRENCY");
        xml.raw(4, tag, "", counted ? "1" : "0");
    }
    xml.close(3, "CMPINFO");
    xml.close(2, "DESC");
    // DATA stays open for the caller to fill; closeEnvelope ends it together with BODY and
    // ENVELOPE, so the two calls belong in pairs.
    xml.open(2, "DATA");
}

void closeEnvelope(XmlWriter& xml) {
    xml.close(2, "DATA");
    xml.close(1, "BODY");
    xml.close(0, "ENVELOPE");
}

// Both names are escaped here because the attribute text is put together by hand. RESERVEDNAME is
// written even when empty.
std::string nameAttributes(const std::string& name, const std::string& reserved) {
    return "NAME=\"" + escaped(name) + "\" RESERVEDNAME=\"" + escaped(reserved) + "\"";
}

// Called for groups, ledgers and stock items without asking Fetch, so the name block appears
// whatever the request lists.
void languageNames(XmlWriter& xml, int depth, const std::string& name) {
    xml.open(depth, "LANGUAGENAME.LIST");
    xml.open(depth + 1, "NAME.LIST", "TYPE=\"String\"");
    xml.value(depth + 2, "NAME", "", name);
    xml.close(depth + 1, "NAME.LIST");
    xml.number(depth + 1, "LANGUAGEID", 1033);
    xml.close(depth, "LANGUAGENAME.LIST");
}

// The model marks the top level by an empty parent; it is written as the XmlWriter::primary
// constant instead of an empty element.
void parentField(XmlWriter& xml, const std::string& parent) {
    if (parent.empty()) {
        xml.raw(5, "PARENT", "String", XmlWriter::primary);
    } else {
        xml.value(5, "PARENT", "String", parent);
    }
}

// Collections of each type

void companies(XmlWriter& xml, const Fetch& fetch, const Filters& filters,
               const std::vector<const Company*>& open) {
    // Works from the open companies alone, so this collection needs no current company, unlike the
    // others.
    for (const Company* c : open) {
        // Gives the filter formulae access to fields by upper-case name. It reads the company
        // itself, not the output, so a formula can test a field that FETCH leaves out. Other names
        // yield a default Value.
        const FieldReader field = [c](const std::string& f) {
            if (f == "NAME")
                return Value::of(c->name);
            if (f == "GUID")
                return Value::of(c->guid);
            if (f == "STARTINGFROM")
                return Value::of(c->startingFrom);
            if (f == "BOOKSFROM")
                return Value::of(c->booksFrom);
            if (f == "ENDINGAT")
                return c->endingAt ? Value::of(*c->endingAt) : Value{};
            return Value{};
        };
        // Filtering comes before the opening tag, so a rejected object leaves nothing in the
        // output. collectionReply depends on that to recognise an empty collection by its length.
        if (!filters.pass(field)) {
            continue;
        }
        xml.open(4, "COMPANY", nameAttributes(c->name, ""));
        if (fetch.has("GUID")) {
            xml.value(5, "GUID", "String", c->guid);
        }
        if (fetch.has("STARTINGFROM")) {
            xml.date(5, "STARTINGFROM", c->startingFrom);
        }
        if (fetch.has("BOOKSFROM")) {
            xml.date(5, "BOOKSFROM", c->booksFrom);
        }
        if (fetch.has("ENDINGAT")) {
            if (c->endingAt) {
                xml.date(5, "ENDINGAT", *c->endingAt);
            } else {
                // A company without an end date still gets the element, with an empty value, so
                // the requested field is present either way.
                xml.value(5, "ENDINGAT", "Date", "");
            }
        }
        xml.close(4, "COMPANY");
    }
}

void groups(XmlWriter& xml, const Fetch& fetch, const Filters& filters, const Company& c) {
    for (const Group& g : c.groups) {
        const FieldReader field = [&g](const std::string& f) {
            if (f == "NAME")
                return Value::of(g.name);
            if (f == "PARENT")
                return Value::of(g.parent);
            if (f == "GUID")
                return Value::of(g.guid);
            if (f == "ALTERID")
                return Value::of(static_cast<double>(g.alterId));
            if (f == "MASTERID")
                return Value::of(static_cast<double>(g.masterId));
            return Value{};
        };
        if (!filters.pass(field)) {
            continue;
        }
        xml.open(4, "GROUP", nameAttributes(g.name, g.reserved ? g.name : ""));
        if (fetch.has("GUID")) {
            xml.value(5, "GUID", "String", g.guid);
        }
        if (fetch.has("PARENT")) {
            parentField(xml, g.parent);
        }
        if (fetch.has("ALTERID")) {
            xml.number(5, "ALTERID", g.alterId);
        }
        if (fetch.has("MASTERID")) {
            xml.number(5, "MASTERID", g.masterId);
        }
        languageNames(xml, 5, g.name);
        xml.close(4, "GROUP");
    }
}

void ledgers(XmlWriter& xml, const Fetch& fetch, const Filters& filters, const Company& c) {
    // Also true when only a field inside the list was named, such as LEDMAILINGDETAILS.STATE,
    // through the prefixes in Fetch. Asked once, as the answer is the same for each ledger.
    const bool mailing = fetch.has("LEDMAILINGDETAILS");
    for (const Ledger& l : c.ledgers) {
        const FieldReader field = [&l](const std::string& f) {
            if (f == "NAME")
                return Value::of(l.name);
            if (f == "PARENT")
                return Value::of(l.parent);
            if (f == "GUID")
                return Value::of(l.guid);
            if (f == "ALTERID")
                return Value::of(static_cast<double>(l.alterId));
            if (f == "MASTERID")
                return Value::of(static_cast<double>(l.masterId));
            if (f == "PARTYGSTIN")
                return Value::of(l.gstin);
            if (f == "EMAIL")
                return Value::of(l.email);
            return Value{};
        };
        if (!filters.pass(field)) {
            continue;
        }
        // The model has no reserved flag for ledgers, so the profit and loss ledger is recognised
        // by its exact name.
        xml.open(4, "LEDGER", nameAttributes(l.name, l.name == "Profit & Loss A/c" ? l.name : ""));
        if (fetch.has("GUID")) {
            xml.value(5, "GUID", "String", l.guid);
        }
        if (fetch.has("PARENT")) {
            parentField(xml, l.parent);
        }
        if (fetch.has("ALTERID")) {
            xml.number(5, "ALTERID", l.alterId);
        }
        if (fetch.has("MASTERID")) {
            xml.number(5, "MASTERID", l.masterId);
        }
        if (fetch.has("OPENINGBALANCE")) {
            // An unset opening balance gives an empty element, while a stored zero goes through
            // amount: the optional keeps the two apart.
            if (l.openingBalance) {
                xml.amount(5, "OPENINGBALANCE", *l.openingBalance);
            } else {
                xml.value(5, "OPENINGBALANCE", "Amount", "");
            }
        }
        // Pairs each tag with a pointer to its text, which avoids copying the strings. The tag
        // serves both as the FETCH name and as the element name, and the order here is the order
        // of output.
        const std::pair<const char*, const std::string*> texts[] = {
            {"PARTYGSTIN", &l.gstin},  {"INCOMETAXNUMBER", &l.pan}, {"LEDGERMOBILE", &l.mobile},
            {"LEDGERPHONE", &l.phone}, {"EMAIL", &l.email},         {"MAILINGNAME", &l.mailingName},
            {"LEDSTATENAME", &l.state}};
        for (const auto& [tag, text] : texts) {
            if (fetch.has(tag)) {
                xml.value(5, tag, "String", *text);
            }
        }
        if (mailing) {
            // A mailing name alone does not open the list: with address, pincode and state all
            // empty, the list is written as empty even if MAILINGNAME was asked for inside it.
            if (l.address.empty() && l.pincode.empty() && l.state.empty()) {
                xml.emptyList(5, "LEDMAILINGDETAILS.LIST");
            } else {
                xml.open(5, "LEDMAILINGDETAILS.LIST");
                if (fetch.has("LEDMAILINGDETAILS.ADDRESS")) {
                    if (l.address.empty()) {
                        xml.emptyList(6, "ADDRESS.LIST");
                    } else {
                        xml.open(6, "ADDRESS.LIST", "TYPE=\"String\"");
                        for (const std::string& line : l.address) {
                            xml.value(7, "ADDRESS", "", line);
                        }
                        xml.close(6, "ADDRESS.LIST");
                    }
                }
                if (fetch.has("LEDMAILINGDETAILS.APPLICABLEFROM")) {
                    // Ledgers store no date for their address, so the start of the company's books
                    // is used.
                    xml.date(6, "APPLICABLEFROM", c.booksFrom);
                }
                if (fetch.has("LEDMAILINGDETAILS.MAILINGNAME")) {
                    xml.value(6, "MAILINGNAME", "String", l.mailingName);
                }
                if (fetch.has("LEDMAILINGDETAILS.STATE")) {
                    xml.value(6, "STATE", "String", l.state);
                }
                if (fetch.has("LEDMAILINGDETAILS.PINCODE")) {
                    xml.value(6, "PINCODE", "String", l.pincode);
                }
                xml.close(5, "LEDMAILINGDETAILS.LIST");
            }
        }
        languageNames(xml, 5, l.name);
        xml.close(4, "LEDGER");
    }
}

void stockItems(XmlWriter& xml, const Fetch& fetch, const Filters& filters, const Company& c) {
    for (const StockItem& s : c.items) {
        const FieldReader field = [&s](const std::string& f) {
            if (f == "NAME")
                return Value::of(s.name);
            if (f == "GUID")
                return Value::of(s.guid);
            if (f == "ALTERID")
                return Value::of(static_cast<double>(s.alterId));
            if (f == "MASTERID")
                return Value::of(static_cast<double>(s.masterId));
            if (f == "BASEUNITS")
                return Value::of(s.unit);
            return Value{};
        };
        if (!filters.pass(field)) {
            continue;
        }
        xml.open(4, "STOCKITEM", nameAttributes(s.name, ""));
        if (fetch.has("GUID")) {
            xml.value(5, "GUID", "String", s.guid);
        }
        if (fetch.has("PARENT")) {
            // Stock items have no parent in the model, so each one is placed directly under the
            // primary level.
            xml.raw(5, "PARENT", "String", XmlWriter::primary);
        }
        if (fetch.has("BASEUNITS")) {
            xml.value(5, "BASEUNITS", "String", s.unit);
        }
        if (fetch.has("ALTERID")) {
            xml.number(5, "ALTERID", s.alterId);
        }
        if (fetch.has("MASTERID")) {
            xml.number(5, "MASTERID", s.masterId);
        }
        languageNames(xml, 5, s.name);
        xml.close(4, "STOCKITEM");
    }
}

// The voucher fields asked for, looked up once for the whole collection.
struct VoucherFields {
    // Each flag is one answer from Fetch. A FETCH of LedgerEntries.BillAllocations.Name sets
    // entries, bills and billName, but not entryLedger, entryAmount, billType or billAmount.
    bool date, guid, alterId, masterId, type, number, reference, narration, party, cancelled, optional;
    bool entries, entryLedger, entryAmount, bills, billName, billType, billAmount;
    bool inventory, item, rate, amount, actualQty, billedQty, allocations, allocationLedger, allocationAmount;

    explicit VoucherFields(const Fetch& f)
        : date(f.has("DATE"))
        , guid(f.has("GUID"))
        , alterId(f.has("ALTERID"))
        , masterId(f.has("MASTERID"))
        , type(f.has("VOUCHERTYPENAME"))
        , number(f.has("VOUCHERNUMBER"))
        , reference(f.has("REFERENCE"))
        , narration(f.has("NARRATION"))
        , party(f.has("PARTYLEDGERNAME"))
        , cancelled(f.has("ISCANCELLED"))
        , optional(f.has("ISOPTIONAL"))
        , entries(either(f, ""))
        , entryLedger(either(f, ".LEDGERNAME"))
        , entryAmount(either(f, ".AMOUNT"))
        , bills(either(f, ".BILLALLOCATIONS"))
        , billName(either(f, ".BILLALLOCATIONS.NAME"))
        , billType(either(f, ".BILLALLOCATIONS.BILLTYPE"))
        , billAmount(either(f, ".BILLALLOCATIONS.AMOUNT"))
        , inventory(f.has("ALLINVENTORYENTRIES") || f.has("INVENTORYENTRIES"))
        , item(inv(f, ".STOCKITEMNAME"))
        , rate(inv(f, ".RATE"))
        , amount(inv(f, ".AMOUNT"))
        , actualQty(inv(f, ".ACTUALQTY"))
        , billedQty(inv(f, ".BILLEDQTY"))
        , allocations(inv(f, ".ACCOUNTINGALLOCATIONS"))
        , allocationLedger(inv(f, ".ACCOUNTINGALLOCATIONS.LEDGERNAME"))
        , allocationAmount(inv(f, ".ACCOUNTINGALLOCATIONS.AMOUNT")) {}

    // Accepts either name of the list, whatever mode a voucher is in. The element written is
    // chosen later by the voucher's invoice flag, not by the name requested.
    static bool either(const Fetch& f, const std::string& rest) {
        return f.has("ALLLEDGERENTRIES" + rest) || f.has("LEDGERENTRIES" + rest);
    }
    static bool inv(const Fetch& f, const std::string& rest) {
        return f.has("ALLINVENTORYENTRIES" + rest) || f.has("INVENTORYENTRIES" + rest);
    }
};

void oldAuditIds(XmlWriter& xml, int depth) {
    xml.open(depth, "OLDAUDITENTRYIDS.LIST", "TYPE=\"Number\"");
    xml.raw(depth + 1, "OLDAUDITENTRYIDS", "", "-1");
    xml.close(depth, "OLDAUDITENTRYIDS.LIST");
}

std::string voucherAttributes(const Company& c, const Voucher& v) {
    char key[32];
    // Formats a part for the date and one for the master id, each padded to at least eight hex
    // digits. Remainder and product bind equally, from the left: master id 5 gives 5 % 65536 * 8 =
    // 40, written as 00000028.
    std::snprintf(key, sizeof key, "-%08lx:%08llx", static_cast<unsigned long>(v.date.serial() + 25567),
                  static_cast<unsigned long long>(v.masterId % 0x10000 * 8));
    std::string out = "REMOTEID=\"" + escaped(v.guid) + "\" VCHKEY=\"" + escaped(c.guid) + key +
                      "\" VCHTYPE=\"" + escaped(v.type) + "\" ACTION=\"Create\" OBJVIEW=\"";
    out += v.invoice ? "Invoice Voucher View\"" : "Accounting Voucher View\"";
    return out;
}

void voucher(XmlWriter& xml, const VoucherFields& f, const Company& c, const Voucher& v) {
    // The attributes and the audit list are written for each voucher whatever FETCH says; from
    // there on, the order of the ifs is the order of the elements.
    xml.open(4, "VOUCHER", voucherAttributes(c, v));
    oldAuditIds(xml, 5);
    if (f.date) {
        xml.date(5, "DATE", v.date);
    }
    if (f.guid) {
        xml.value(5, "GUID", "String", v.guid);
    }
    if (f.narration) {
        xml.value(5, "NARRATION", "String", v.narration);
    }
    if (f.type) {
        xml.value(5, "VOUCHERTYPENAME", "String", v.type);
    }
    if (f.reference) {
        xml.value(5, "REFERENCE", "String", v.reference);
    }
    if (f.number) {
        xml.value(5, "VOUCHERNUMBER", "String", v.number);
    }
    if (f.party) {
        // The party is an index into the ledgers and operator[] does not check it, so ledgers must
        // keep their positions as long as vouchers refer to them. A voucher without a party gets
        // an empty element.
        xml.value(5, "PARTYLEDGERNAME", "String", v.party ? c.ledgers[*v.party].name : std::string());
    }
    if (f.cancelled) {
        xml.logical(5, "ISCANCELLED", v.cancelled);
    }
    if (f.optional) {
        xml.logical(5, "ISOPTIONAL", v.optional);
    }
    if (f.alterId) {
        xml.number(5, "ALTERID", v.alterId);
    }
    if (f.masterId) {
        xml.number(5, "MASTERID", v.masterId);
    }
    if (f.inventory) {
        // Asked for but empty, the inventory is still written as one empty list; the ledger
        // entries below write nothing when there are none.
        if (v.inventory.empty()) {
            xml.emptyList(5, "ALLINVENTORYENTRIES.LIST");
        }
        for (const InventoryEntry& e : v.inventory) {
            const StockItem& item = c.items[e.item];
            xml.open(5, "ALLINVENTORYENTRIES.LIST");
            if (f.item) {
                xml.value(6, "STOCKITEMNAME", "String", item.name);
            }
            if (f.rate) {
                // The unit is needed for the text of rate and quantity: the model keeps paise per
                // unit and thousandths, so 2.5 units is stored as 2500.
                xml.raw(6, "RATE", "Rate", formatRate(e.rate, item.unit));
            }
            if (f.amount) {
                xml.amount(6, "AMOUNT", e.amount);
            }
            if (f.actualQty) {
                xml.raw(6, "ACTUALQTY", "Quantity", formatQuantity(e.quantity, item.unit));
            }
            if (f.billedQty) {
                // The model holds a single quantity, so billed and actual quantity come out the
                // same.
                xml.raw(6, "BILLEDQTY", "Quantity", formatQuantity(e.quantity, item.unit));
            }
            if (f.allocations) {
                xml.open(6, "ACCOUNTINGALLOCATIONS.LIST");
                oldAuditIds(xml, 7);
                if (f.allocationLedger) {
                    xml.value(7, "LEDGERNAME", "String", c.ledgers[e.ledger].name);
                }
                if (f.allocationAmount) {
                    // One ledger takes the whole value of the line, so the allocation repeats the
                    // line's amount.
                    xml.amount(7, "AMOUNT", e.amount);
                }
                xml.close(6, "ACCOUNTINGALLOCATIONS.LIST");
            }
            xml.close(5, "ALLINVENTORYENTRIES.LIST");
        }
    }
    if (f.entries) {
        // An invoice keeps its party and tax entries as LEDGERENTRIES; the value of its goods is posted
        // through the inventory's accounting allocations.
        const char* tag = v.invoice ? "LEDGERENTRIES.LIST" : "ALLLEDGERENTRIES.LIST";
        // The index is needed besides the entry, because bills refer to their ledger entry by its
        // position in this list.
        for (std::uint32_t i = 0; i < v.entries.size(); ++i) {
            const LedgerEntry& e = v.entries[i];
            xml.open(5, tag);
            oldAuditIds(xml, 6);
            if (f.entryLedger) {
                xml.value(6, "LEDGERNAME", "String", c.ledgers[e.ledger].name);
            }
            if (f.entryAmount) {
                xml.amount(6, "AMOUNT", e.amount);
            }
            if (f.bills) {
                bool any = false;
                // Bills lie in one flat list for the voucher, so each entry scans it for its own.
                // With bills for entries 0, 0 and 2, entry 1 finds none and gets the empty list.
                for (const BillAllocation& b : v.bills) {
                    if (b.entry != i) {
                        continue;
                    }
                    any = true;
                    xml.open(6, "BILLALLOCATIONS.LIST");
                    if (f.billName) {
                        xml.value(7, "NAME", "String", b.name);
                    }
                    if (f.billType) {
                        xml.value(7, "BILLTYPE", "String", b.type);
                    }
                    if (f.billAmount) {
                        xml.amount(7, "AMOUNT", b.amount);
                    }
                    xml.close(6, "BILLALLOCATIONS.LIST");
                }
                if (!any) {
                    xml.emptyList(6, "BILLALLOCATIONS.LIST");
                }
            }
            xml.close(5, tag);
        }
    }
    xml.close(4, "VOUCHER");
}

// A missing variable gives no date, which vouchers takes as no limit on that side.
std::optional<Date> variableDate(const Envelope& envelope, const char* name) {
    const auto text = envelope.variable(name);
    if (!text) {
        return std::nullopt;
    }
    if (auto date = Date::fromYmd(*text)) {
        return date;
    }
    return Date::fromTdl(*text);
}

void vouchers(XmlWriter& xml, const Fetch& fetch, const Filters& filters, const Company& c,
              const Envelope& envelope) {
    const VoucherFields fields(fetch);
    const auto from = variableDate(envelope, "SVFROMDATE");
    const auto to = variableDate(envelope, "SVTODATE");
    for (const Voucher& v : c.vouchers) {
        // Both ends are inclusive: for 1 to 30 April a voucher of 30 April stays, since the end is
        // not before it, and one of 1 May goes. The test precedes the filters, so formulae run
        // only within the period.
        if ((from && v.date < *from) || (to && *to < v.date)) {
            continue;
        }
        const FieldReader field = [&v, &c](const std::string& f) {
            if (f == "DATE")
                return Value::of(v.date);
            if (f == "ALTERID")
                return Value::of(static_cast<double>(v.alterId));
            if (f == "MASTERID")
                return Value::of(static_cast<double>(v.masterId));
            if (f == "GUID")
                return Value::of(v.guid);
            if (f == "VOUCHERTYPENAME")
                return Value::of(v.type);
            if (f == "VOUCHERNUMBER")
                return Value::of(v.number);
            if (f == "NARRATION")
                return Value::of(v.narration);
            if (f == "REFERENCE")
                return Value::of(v.reference);
            if (f == "ISCANCELLED")
                return Value::truth(v.cancelled);
            if (f == "ISOPTIONAL")
                return Value::truth(v.optional);
            if (f == "PARTYLEDGERNAME")
                return Value::of(v.party ? c.ledgers[*v.party].name : std::string());
            return Value{};
        };
        if (!filters.pass(field)) {
            continue;
        }
        voucher(xml, fields, c, v);
    }
}

std::string collectionReply(const Envelope& envelope, const std::vector<const Company*>& open,
                            const Company* current) {
    const std::string type = upper(envelope.collectionType);
    std::string out;
    XmlWriter xml(out);
    openEnvelope(xml, true, type == "VOUCHER");
    const std::string attributes = type == "GROUP"    ? "ISMSTDEPTYPE=\"Yes\" MSTDEPTYPE=\"4\""
                                   : type == "LEDGER" ? "ISMSTDEPTYPE=\"Yes\" MSTDEPTYPE=\"8\""
                                                      : "";
    xml.open(3, "COLLECTION", attributes);
    // Marks the length right after the opening COLLECTION tag. This works only if the writer
    // appends to out straight away; any object written later makes the text longer than the mark.
    const std::size_t emptyMark = out.size();
    const Fetch fetch(envelope.fetch);
    const Filters filters(envelope);
    // Without a matching collection in the TDL, with an unknown type, or with no current company
    // for the types that need one, nothing is written, and the reply is an empty collection with
    // status 1 rather than an error.
    if (envelope.hasCollection) {
        if (type == "COMPANY") {
            companies(xml, fetch, filters, open);
        } else if (current && type == "GROUP") {
            groups(xml, fetch, filters, *current);
        } else if (current && type == "LEDGER") {
            ledgers(xml, fetch, filters, *current);
        } else if (current && type == "STOCKITEM") {
            stockItems(xml, fetch, filters, *current);
        } else if (current && type == "VOUCHER") {
            vouchers(xml, fetch, filters, *current, envelope);
        }
    }
    // When nothing was added, the last two characters after the opening tag, its line break, are
    // cut off, so that three blanks and the closing tag follow on the same line. This relies on
    // XmlWriter ending a line with the same two characters as are appended here.
    if (out.size() == emptyMark) {
        // Tally pads an empty list with blanks, the collection included.
        out.resize(emptyMark - 2);
        out.append(3, ' ');
        out += "</COLLECTION>\r\n";
    } else {
        xml.close(3, "COLLECTION");
    }
    closeEnvelope(xml);
    return out;
}

std::string functionReply(const std::string& result) {
    std::string out;
    XmlWriter xml(out);
    // A function result depends on no masters, so each CMPINFO count is zero.
    openEnvelope(xml, true, false);
    xml.value(3, "RESULT", "String", result);
    closeEnvelope(xml);
    return out;
}

} // namespace

std::string unknownRequestReply() {
    // This reply has no ENVELOPE, version or status, so it is written directly instead of through
    // openEnvelope.
    return "<RESPONSE>Unknown Request, cannot be processed</RESPONSE>\r\n";
}

std::string lineErrorReply(const std::string& message) {
    // Writes its own header with status 0 instead of calling openEnvelope, because this reply has
    // no DESC block and no counts.
    std::string out;
    XmlWriter xml(out);
    xml.open(0, "ENVELOPE");
    xml.open(1, "HEADER");
    xml.raw(2, "VERSION", "", "1");
    xml.raw(2, "STATUS", "", "0");
    xml.close(1, "HEADER");
    xml.open(1, "BODY");
    xml.open(2, "DATA");
    xml.value(3, "LINEERROR", "", message);
    xml.close(2, "DATA");
    xml.close(1, "BODY");
    xml.close(0, "ENVELOPE");
    return out;
}

// current supplies the objects of a collection, active only the answer to the current-company
// function; either may be null.
std::string exportReply(const Envelope& envelope, const std::vector<const Company*>& open,
                        const Company* current, const Company* active) {
    const std::string type = upper(envelope.type);
    if (type == "COLLECTION") {
        return collectionReply(envelope, open, current);
    }
    if (type == "FUNCTION") {
        // The id is compared in any case, and $$CurrentCompany is the single function answered.
        // With no active company the result is empty, still with status 1.
        if (upper(envelope.id) == "$$CURRENTCOMPANY") {
            return functionReply(active ? active->name : std::string());
        }
        return lineErrorReply("Could not find Function '" + envelope.id + "'!");
    }
    if (type == "DATA") {
        // No reports exist here, so each Data request gets this error with its id.
        return lineErrorReply("Could not find Report '" + envelope.id + "'!");
    }
    return unknownRequestReply();
}

} // namespace tallysim
