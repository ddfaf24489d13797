/*
 * Applies the objects of an import request to a company and reports the outcome as counters.
 * importData walks the children of every TALLYMESSAGE and hands each to the voucher, ledger or
 * group importer by its element name. Those importers resolve names against the company and throw
 * a Refusal when something does not fit; importData catches it, records the text and goes on with
 * the next object. The readers do their checks before the books are touched, which is what keeps a
 * refused object from leaving half a change. All importers share one ImportCounts, which
 * importResponse then writes out as XML.
 */
#include "import_data.h"

#include "xml_writer.h"

#include <cmath>
#include <cstdlib>

namespace tallysim {

namespace {

// A refusal of one object, with the text Tally puts in its LINEERROR.
struct Refusal {
    std::string message;
};

// The NAME attribute wins over a NAME child element. The result is empty when neither gives a
// name, and the callers turn that into a refusal.
std::string objectName(pugi::xml_node node) {
    const std::string attribute = trimmed(node.attribute("NAME").value());
    return attribute.empty() ? childText(node, "NAME") : attribute;
}

// "10 Nos", " 50.000 kg": the quantity in thousandths and the unit.
std::optional<std::pair<Milli, std::string>> parseQuantity(const std::string& text) {
    const std::string t = trimmed(text);
    // Finds the end of the leading number. A minus counts only as the first character, so a later
    // one ends the number and falls into the unit.
    std::size_t end = 0;
    while (end < t.size() && (std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == '.' ||
                              t[end] == ',' || (end == 0 && t[end] == '-'))) {
        ++end;
    }
    // Grouping commas are dropped because strtod would stop at the first of them: "1,250.5 Nos"
    // becomes "1250.5", which gives 1250500 thousandths and the unit "Nos".
    std::string digits;
    for (std::size_t i = 0; i < end; ++i) {
        if (t[i] != ',') {
            digits += t[i];
        }
    }
    if (digits.empty() || digits == "-") {
        return std::nullopt;
    }
    return std::pair{std::llround(std::strtod(digits.c_str(), nullptr) * 1000.0), trimmed(t.substr(end))};
}

// Collects matching children in document order, even when several of the wanted names are mixed.
// Element names are upper-cased before the comparison, so the names passed in must be in upper
// case to match at all.
std::vector<pugi::xml_node> childrenNamed(pugi::xml_node node, std::initializer_list<const char*> names) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        const std::string name = upper(child.name());
        for (const char* wanted : names) {
            if (name == wanted) {
                out.push_back(child);
                break;
            }
        }
    }
    return out;
}

// Returns the ledger's index in the company, the form in which entries refer to it. An unknown
// name ends the import of the whole object through the Refusal.
std::uint32_t ledgerNamed(const Company& company, const std::string& name) {
    const auto index = company.findLedger(name);
    if (!index) {
        throw Refusal{"Ledger '" + name + "' does not exist!"};
    }
    return *index;
}

// Tally writes a debit below zero with ISDEEMEDPOSITIVE "Yes" and a credit above zero with "No". A line
// whose flag and sign disagree would post to the side the writer did not mean, so it is refused rather than
// read either way; a line without the flag takes its side from the sign alone.
Paise sidedAmount(pugi::xml_node line, const std::string& what) {
    // A missing or unreadable amount counts as zero, which neither value of the flag contradicts.
    const Paise amount = parseAmount(childText(line, "AMOUNT")).value_or(0);
    const std::string flag = upper(childText(line, "ISDEEMEDPOSITIVE"));
    if ((flag == "YES" && amount > 0) || (flag == "NO" && amount < 0)) {
        throw Refusal{"ISDEEMEDPOSITIVE of " + what + " is " + (flag == "YES" ? "Yes" : "No") +
                      ", but its amount " + formatAmount(amount) + " is a " +
                      (amount < 0 ? "debit" : "credit") + "!"};
    }
    return amount;
}

// One bill allocation of a ledger line, absent for the blank list Tally itself writes. Its type is one of
// Tally's four, spelled as Tally spells it; every type but "On Account" names the bill it opens or settles.
std::optional<BillAllocation> readBill(pugi::xml_node bill, const std::string& ledger, Paise lineAmount) {
    static const std::string types[] = {"New Ref", "Agst Ref", "Advance", "On Account"};
    const std::string name = childText(bill, "NAME");
    const std::string typeText = childText(bill, "BILLTYPE");
    // Both fields must be empty for the allocation to count as blank; a name without a type is
    // still read, as "Agst Ref".
    if (typeText.empty() && name.empty()) {
        return std::nullopt;
    }
    // The leading zero is a placeholder for the index of the ledger entry, which readVoucher fills
    // in. The type stays empty when the request gave one, so that the loop below can set it and an
    // empty type afterwards means that nothing matched.
    BillAllocation read{0, name, typeText.empty() ? "Agst Ref" : "", 0};
    for (const std::string& known : types) {
        // Compares by nameKey but stores the spelling from the list, so the exact comparison with
        // "On Account" further down works.
        if (nameKey(known) == nameKey(typeText)) {
            read.type = known;
        }
    }
    if (read.type.empty()) {
        throw Refusal{"Bill Type '" + typeText + "' does not exist!"};
    }
    if (name.empty() && read.type != "On Account") {
        throw Refusal{"Bill of Ledger '" + ledger + "' has no name!"};
    }
    // An allocation without a readable amount takes the full amount of its ledger line, sign
    // included.
    read.amount = parseAmount(childText(bill, "AMOUNT")).value_or(lineAmount);
    return read;
}

// A voucher goes into the company's books: not before they begin, nor after their last day.
void checkInBooks(const Company& company, const Date& date) {
    // Both limits are inclusive: a voucher dated on booksFrom or on endingAt is accepted. Without
    // an endingAt there is no upper limit.
    if (date < company.booksFrom) {
        throw Refusal{"Voucher date " + date.tdl() + " is before the Books Beginning date " +
                      company.booksFrom.tdl() + "!"};
    }
    if (company.endingAt && *company.endingAt < date) {
        throw Refusal{"Voucher date " + date.tdl() + " is after the books end on " + company.endingAt->tdl() +
                      "!"};
    }
}

// The voucher's contents as the request gives them, checked against the company's masters.
Voucher readVoucher(const Company& company, pugi::xml_node node) {
    // The voucher is built apart from the books and the company is const here, so a refusal at any
    // step below leaves the company as it was.
    Voucher v;
    // The element takes precedence over the VCHTYPE attribute whenever it is present, even if it
    // is empty.
    pugi::xml_node typeNode = childNamed(node, "VOUCHERTYPENAME");
    v.type = typeNode ? textOf(typeNode) : trimmed(node.attribute("VCHTYPE").value());
    if (!company.hasVoucherType(v.type)) {
        throw Refusal{"Voucher Type '" + v.type + "' does not exist!"};
    }
    // Replaces the request's spelling of the type with the company's own, so vouchers of one type
    // carry one spelling.
    for (const std::string& known : company.voucherTypes) {
        if (nameKey(known) == nameKey(v.type)) {
            v.type = known;
        }
    }
    const auto date = Date::fromYmd(childText(node, "DATE"));
    if (!date) {
        throw Refusal{"Voucher date is missing or wrong: '" + childText(node, "DATE") + "'"};
    }
    checkInBooks(company, *date);
    v.date = *date;
    v.number = childText(node, "VOUCHERNUMBER");
    v.narration = childText(node, "NARRATION");
    v.reference = childText(node, "REFERENCE");
    v.optional = upper(childText(node, "ISOPTIONAL")) == "YES";
    // The party may be left out, but one that is named must be an existing ledger.
    if (const std::string party = childText(node, "PARTYLEDGERNAME"); !party.empty()) {
        v.party = ledgerNamed(company, party);
    }
    // Running sum of the signed amounts, debits below zero and credits above. A balanced voucher
    // brings it back to exactly zero, which can be tested without tolerance because the amounts
    // are whole paise.
    Paise total = 0;
    for (pugi::xml_node entry : childrenNamed(node, {"ALLLEDGERENTRIES.LIST", "LEDGERENTRIES.LIST"})) {
        const std::string ledgerName = childText(entry, "LEDGERNAME");
        const std::uint32_t ledger = ledgerNamed(company, ledgerName);
        const Paise amount = sidedAmount(entry, "Ledger '" + ledgerName + "'");
        // Taken before the push, so it is the position this entry is about to get; the bills read
        // below point back to their ledger line through it.
        const auto index = static_cast<std::uint32_t>(v.entries.size());
        v.entries.push_back({ledger, amount});
        total += amount;
        for (pugi::xml_node bill : childrenNamed(entry, {"BILLALLOCATIONS.LIST"})) {
            if (auto read = readBill(bill, ledgerName, amount)) {
                read->entry = index;
                v.bills.push_back(std::move(*read));
            }
        }
    }
    for (pugi::xml_node entry : childrenNamed(node, {"ALLINVENTORYENTRIES.LIST", "INVENTORYENTRIES.LIST"})) {
        const std::string itemName = childText(entry, "STOCKITEMNAME");
        const auto item = company.findItem(itemName);
        if (!item) {
            throw Refusal{"Stock Item '" + itemName + "' does not exist!"};
        }
        // The billed quantity is preferred and the actual one is used only when the billed text
        // holds no number. If neither does, the quantity is stored as zero.
        auto quantity = parseQuantity(childText(entry, "BILLEDQTY"));
        if (!quantity) {
            quantity = parseQuantity(childText(entry, "ACTUALQTY"));
        }
        // Stock lines carry no ledger of their own: the ledger comes from the accounting
        // allocation, so a line without one could not be posted.
        const auto allocations = childrenNamed(entry, {"ACCOUNTINGALLOCATIONS.LIST"});
        if (allocations.empty()) {
            throw Refusal{"No accounting allocation for Stock Item '" + itemName + "'"};
        }
        const Paise amount = sidedAmount(entry, "Stock Item '" + itemName + "'");
        const auto rate = parseQuantity(childText(entry, "RATE"));
        const std::string allocationLedger = childText(allocations.front(), "LEDGERNAME");
        // The rate is parsed in thousandths and stored in hundredths, with the half rounded up:
        // "12.345/Nos" is read as 12345, and (12345 + 5) / 10 gives 1235. A missing rate is stored
        // as zero.
        v.inventory.push_back({*item, ledgerNamed(company, allocationLedger), quantity ? quantity->first : 0,
                               rate ? (rate->first + 5) / 10 : 0, amount});
        // The allocation's own amount enters the balance when it has one, with its own check of
        // flag and sign; otherwise the amount of the stock line stands in for it.
        total += childNamed(allocations.front(), "AMOUNT")
                     ? sidedAmount(allocations.front(), "Ledger '" + allocationLedger + "'")
                     : amount;
        // A single stock line is enough to make the voucher an invoice.
        v.invoice = true;
    }
    if (v.entries.empty() && v.inventory.empty()) {
        throw Refusal{"No Entries in Voucher!"};
    }
    // The two sides are summed only for the message. With entries of -500.00 and 450.00 the debit
    // is 500.00, the credit 450.00, and the difference of 50.00 is reported as "Dr" because the
    // debit side is larger.
    if (total != 0) {
        Paise debit = 0;
        Paise credit = 0;
        for (const LedgerEntry& e : v.entries) {
            (e.amount < 0 ? debit : credit) += e.amount < 0 ? -e.amount : e.amount;
        }
        for (const InventoryEntry& e : v.inventory) {
            (e.amount < 0 ? debit : credit) += e.amount < 0 ? -e.amount : e.amount;
        }
        const Paise difference = debit - credit;
        throw Refusal{"Voucher totals do not match! Dr: " + formatAmount(debit) +
                      " Dr  Cr: " + formatAmount(credit) +
                      " Cr  Diff: " + formatAmount(difference < 0 ? -difference : difference) +
                      (difference < 0 ? " Cr" : " Dr")};
    }
    return v;
}

// Finds a voucher by the GUID element or, when that is empty, by the REMOTEID attribute. The text
// must match exactly. A request without either gives no result, which importVoucher reports in the
// same way as an unknown voucher.
std::optional<std::size_t> voucherByIdentity(const Company& company, pugi::xml_node node) {
    std::string guid = childText(node, "GUID");
    if (guid.empty()) {
        guid = trimmed(node.attribute("REMOTEID").value());
    }
    if (guid.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < company.vouchers.size(); ++i) {
        if (company.vouchers[i].guid == guid) {
            return i;
        }
    }
    return std::nullopt;
}

// Deleting, cancelling and altering need an existing voucher; any other action, or none, creates a
// new one. The IMPORTDUPS rule is not consulted for vouchers.
void importVoucher(Company& company, pugi::xml_node node, ImportCounts& counts) {
    const std::string action = upper(trimmed(node.attribute("ACTION").value()));
    if (action == "DELETE" || action == "CANCEL" || action == "ALTER") {
        const auto index = voucherByIdentity(company, node);
        if (!index) {
            throw Refusal{"Voucher does not exist!"};
        }
        Voucher& existing = company.vouchers[*index];
        if (action == "DELETE") {
            // Erasing moves the later vouchers down and invalidates the reference taken above,
            // hence the return without touching it again.
            company.vouchers.erase(company.vouchers.begin() + static_cast<std::ptrdiff_t>(*index));
            ++counts.deleted;
            return;
        }
        if (action == "CANCEL") {
            // A cancelled voucher stays in the books with its contents; only the mark and the
            // AlterID change.
            existing.cancelled = true;
            existing.alterId = company.nextAlterId();
            ++counts.cancelled;
            return;
        }
        // An alteration replaces the voucher as a whole, so fields the request omits are not
        // carried over; only the GUID and the master id are kept. Reading comes first, so a
        // refusal neither changes the old voucher nor uses up an AlterID.
        Voucher altered = readVoucher(company, node);
        altered.guid = existing.guid;
        altered.masterId = existing.masterId;
        altered.alterId = company.nextAlterId();
        existing = std::move(altered);
        ++counts.altered;
        return;
    }
    const Voucher& created = company.addVoucher(readVoucher(company, node));
    ++counts.created;
    counts.lastVoucherId = created.masterId;
}

// Sets the ledger fields that the request gives; fields it leaves out keep their values.
void readLedgerFields(Ledger& ledger, pugi::xml_node node) {
    // Two tags lead to the same state field. They are applied in this order, so STATENAME
    // overrides LEDSTATENAME when both are given.
    const std::pair<const char*, std::string*> texts[] = {
        {"LEDGERMOBILE", &ledger.mobile}, {"LEDGERPHONE", &ledger.phone},
        {"EMAIL", &ledger.email},         {"PARTYGSTIN", &ledger.gstin},
        {"INCOMETAXNUMBER", &ledger.pan}, {"MAILINGNAME", &ledger.mailingName},
        {"LEDSTATENAME", &ledger.state},  {"STATENAME", &ledger.state},
        {"PINCODE", &ledger.pincode}};
    // Works on one element and its direct children, so it can serve both the ledger itself and its
    // mailing details. Presence of the tag decides, not its content: an empty element clears the
    // field, a missing one leaves it alone.
    const auto apply = [&](pugi::xml_node scope) {
        for (const auto& [tag, field] : texts) {
            if (childNamed(scope, tag)) {
                *field = childText(scope, tag);
            }
        }
        // Comes after the table and therefore overrides both other state tags of the same scope.
        if (childNamed(scope, "STATE")) {
            ledger.state = childText(scope, "STATE");
        }
        if (pugi::xml_node list = childNamed(scope, "ADDRESS.LIST")) {
            // The address is replaced as a whole, so a shorter new one leaves no old lines behind.
            ledger.address.clear();
            for (pugi::xml_node line : childrenNamed(list, {"ADDRESS"})) {
                ledger.address.push_back(textOf(line));
            }
        }
    };
    apply(node);
    // Mailing details are applied after the ledger's own tags, so they win where both give a
    // field, and the last list wins among several.
    for (pugi::xml_node mailing : childrenNamed(node, {"LEDMAILINGDETAILS.LIST"})) {
        apply(mailing);
    }
    // Text without a number leaves the previous opening balance in place instead of clearing it.
    if (const auto opening = parseAmount(childText(node, "OPENINGBALANCE"))) {
        ledger.openingBalance = opening;
    }
}

// Returns the group's name as the company spells it, or an empty string for the top level, which
// is meant both by a missing parent and by "Primary". An unknown group is refused.
std::string parentOf(const Company& company, pugi::xml_node node) {
    const std::string parent = childText(node, "PARENT");
    if (parent.empty() || nameKey(parent) == "primary") {
        return {};
    }
    const auto group = company.findGroup(parent);
    if (!group) {
        throw Refusal{"Group '" + parent + "' does not exist!"};
    }
    return company.groups[*group].name;
}

// Every ledger stands under a group; only groups may stand at the top, under Primary.
std::string ledgerParentOf(const Company& company, pugi::xml_node node, const std::string& name) {
    std::string parent = parentOf(company, node);
    if (parent.empty()) {
        throw Refusal{"Ledger '" + name + "' has no Group!"};
    }
    return parent;
}

// What happens when a master of the same name exists: Ignore leaves it alone, Modify overwrites
// the given fields, and Combine does the same but adds up the opening balances of ledgers.
enum class Duplicates { Ignore, Modify, Combine };

// A missing or unrecognised IMPORTDUPS ends up as Combine.
Duplicates duplicatesRule(const Envelope& envelope) {
    const std::string rule = upper(envelope.variable("IMPORTDUPS").value_or(""));
    if (rule == "@@DUPIGNORE") {
        return Duplicates::Ignore;
    }
    if (rule == "@@DUPMODIFY") {
        return Duplicates::Modify;
    }
    return Duplicates::Combine;
}

// The name decides between changing an existing ledger and creating one. An explicit ACTION of
// ALTER takes precedence over the duplicates rule: it changes the ledger even under Ignore, and it
// replaces the opening balance even under Combine.
void importLedger(Company& company, pugi::xml_node node, Duplicates rule, ImportCounts& counts) {
    const std::string name = objectName(node);
    if (name.empty()) {
        throw Refusal{"Ledger has no name!"};
    }
    const std::string action = upper(trimmed(node.attribute("ACTION").value()));
    if (const auto existing = company.findLedger(name)) {
        if (rule == Duplicates::Ignore && action != "ALTER") {
            ++counts.ignored;
            return;
        }
        Ledger& ledger = company.ledgers[*existing];
        // Kept because readLedgerFields overwrites the balance that Combine needs for its sum.
        const std::optional<Paise> before = ledger.openingBalance;
        // The parent is handled first because it is the only step here that can refuse; no other
        // field has changed by then.
        if (childNamed(node, "PARENT")) {
            ledger.parent = ledgerParentOf(company, node, ledger.name);
        }
        readLedgerFields(ledger, node);
        // An old balance of 100.00 and a given one of 50.00 combine to 150.00. The test for the
        // element matters: a request without OPENINGBALANCE leaves the old value in the ledger,
        // and the sum would then count it twice.
        if (rule == Duplicates::Combine && action != "ALTER" && before && ledger.openingBalance &&
            childNamed(node, "OPENINGBALANCE")) {
            ledger.openingBalance = *before + *ledger.openingBalance;
        }
        ledger.alterId = company.nextAlterId();
        ++(rule == Duplicates::Combine && action != "ALTER" ? counts.combined : counts.altered);
        return;
    }
    if (action == "ALTER") {
        throw Refusal{"Ledger '" + name + "' does not exist!"};
    }
    // Filled completely before it is added, so a missing or unknown group leaves no ledger behind.
    Ledger ledger;
    ledger.name = name;
    ledger.parent = ledgerParentOf(company, node, name);
    readLedgerFields(ledger, node);
    const Ledger& created = company.addLedger(std::move(ledger));
    ++counts.created;
    counts.lastMasterId = created.masterId;
}

// Unlike a ledger, a group is handled without regard to ACTION. Modify and Combine do the same
// work here and differ only in the counter they raise.
void importGroup(Company& company, pugi::xml_node node, Duplicates rule, ImportCounts& counts) {
    const std::string name = objectName(node);
    if (name.empty()) {
        throw Refusal{"Group has no name!"};
    }
    if (const auto existing = company.findGroup(name)) {
        if (rule == Duplicates::Ignore) {
            ++counts.ignored;
            return;
        }
        Group& group = company.groups[*existing];
        // A PARENT that is empty or "Primary" moves the group to the top; without the element the
        // group stays where it is.
        if (childNamed(node, "PARENT")) {
            group.parent = parentOf(company, node);
        }
        group.alterId = company.nextAlterId();
        ++(rule == Duplicates::Combine ? counts.combined : counts.altered);
        return;
    }
    const Group& created = company.addGroup(name, parentOf(company, node));
    ++counts.created;
    counts.lastMasterId = created.masterId;
}

} // namespace

// Turns an amount text into signed paise, a debit being negative. "-1,250.50" loses its comma,
// gives the magnitude 1250.5 and ends as -125050; "100 Dr" ends as -10000. Either mark of a debit
// is enough, and both together do not cancel out. Other trailing text, "Cr" included, has no
// effect on the sign.
std::optional<Paise> parseAmount(const std::string& text) {
    std::string t;
    for (const char c : trimmed(text)) {
        if (c != ',') {
            t += c;
        }
    }
    std::size_t i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (negative || (i < t.size() && t[i] == '+')) {
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) {
        ++i;
    }
    if (i == digitsStart) {
        return std::nullopt;
    }
    const double magnitude = std::strtod(t.substr(digitsStart, i - digitsStart).c_str(), nullptr);
    // Rounding is needed because the product can fall just short of the whole number: 0.29 * 100.0
    // is slightly below 29 in a double, and truncation would give 28.
    Paise paise = std::llround(magnitude * 100.0);
    const std::string rest = upper(trimmed(t.substr(i)));
    if (negative || rest == "DR") {
        paise = -paise;
    }
    return paise;
}

// Objects are applied in document order to the live company, so a voucher can use a ledger created
// earlier in the same request. Without a company nothing is read and the answer holds a single
// error.
ImportCounts importData(Company* company, const Envelope& envelope) {
    ImportCounts counts;
    if (!company) {
        counts.errors = 1;
        counts.lineErrors.push_back("Could not set 'SVCurrentCompany' to '" +
                                    envelope.variable("SVCURRENTCOMPANY").value_or("") + "'");
        return counts;
    }
    const Duplicates rule = duplicatesRule(envelope);
    bool any = false;
    for (pugi::xml_node message : childrenNamed(envelope.requestData, {"TALLYMESSAGE"})) {
        for (pugi::xml_node object = message.first_child(); object; object = object.next_sibling()) {
            // Text and comments between the elements are not objects and must not count as
            // exceptions.
            if (object.type() != pugi::node_element) {
                continue;
            }
            // Set for elements of an unknown kind as well, so the check after the loop does not
            // count an exception for them a second time.
            any = true;
            const std::string kind = upper(object.name());
            try {
                if (kind == "VOUCHER") {
                    importVoucher(*company, object, counts);
                } else if (kind == "LEDGER") {
                    importLedger(*company, object, rule, counts);
                } else if (kind == "GROUP") {
                    importGroup(*company, object, rule, counts);
                } else {
                    ++counts.exceptions;
                }
            } catch (const Refusal& refusal) {
                ++counts.errors;
                counts.lineErrors.push_back(refusal.message);
            }
        }
    }
    if (!any) {
        ++counts.exceptions;
    }
    return counts;
}

std::string importResponse(const ImportCounts& counts) {
    std::string out;
    XmlWriter xml(out);
    xml.open(0, "RESPONSE");
    // Exceptions have no text of their own, so the response shows an empty LINEERROR for them, but
    // only when no refusal supplies a real one.
    if (counts.lineErrors.empty() && counts.exceptions > 0) {
        out += " <LINEERROR/>\r\n";
    }
    for (const std::string& error : counts.lineErrors) {
        xml.value(1, "LINEERROR", "", error);
    }
    const std::pair<const char*, std::int64_t> rows[] = {
        {"CREATED", counts.created},      {"ALTERED", counts.altered},
        {"DELETED", counts.deleted},      {"LASTVCHID", counts.lastVoucherId},
        {"LASTMID", counts.lastMasterId}, {"COMBINED", counts.combined},
        {"IGNORED", counts.ignored},      {"ERRORS", counts.errors},
        {"CANCELLED", counts.cancelled},  {"EXCEPTIONS", counts.exceptions}};
    for (const auto& [tag, value] : rows) {
        xml.raw(1, tag, "", std::to_string(value));
    }
    xml.close(0, "RESPONSE");
    return out;
}

} // namespace tallysim
