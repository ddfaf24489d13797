#include "tally/tally_xml.h"

#include "common/amount.h"
#include "common/calendar.h"
#include "tally/tally_reading.h"

#include <QStringList>

using tally::child;

const QString TallyXml::groupsFetch = QStringLiteral("Name, Parent, GUID, AlterID");
const QString TallyXml::ledgersFetch =
    QStringLiteral("Name, Parent, GUID, AlterID, OpeningBalance, PartyGSTIN, IncomeTaxNumber, LedgerMobile, "
                   "LedgerPhone, Email, "
                   "LedMailingDetails.Address, LedMailingDetails.Pincode");
const QString TallyXml::stockItemsFetch = QStringLiteral("Name, GUID, AlterID");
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
    QString filters;
    QString formulae;
    const auto addFormula = [&](const QString& name, const QString& expression) {
        filters += QStringLiteral("<FILTER>%1</FILTER>").arg(name);
        formulae += QStringLiteral("<SYSTEM TYPE=\"Formulae\" NAME=\"%1\">%2</SYSTEM>").arg(name, expression);
    };
    if (afterAlter > 0) {
        addFormula(id + QStringLiteral("Altered"),
                   QStringLiteral("$AlterID &gt; ") + QString::number(afterAlter));
    }
    if (from) {
        addFormula(id + QStringLiteral("From"), QStringLiteral("$Date &gt;= ") + tdlDate(*from));
    }
    if (to) {
        addFormula(id + QStringLiteral("To"), QStringLiteral("$Date &lt; ") + tdlDate(to->addDays(1)));
    }
    const QString fromDate = from ? QStringLiteral("<SVFROMDATE>%1</SVFROMDATE>").arg(ymd(*from)) : QString();
    const QString toDate = to ? QStringLiteral("<SVTODATE>%1</SVTODATE>").arg(ymd(*to)) : QString();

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

QString TallyXml::vouchersRequest(const QString& company, QDate from, QDate to, qint64 afterAlter) {
    return collection(company, vouchersFetch, QStringLiteral("KVRVouchers"), QStringLiteral("Voucher"),
                      afterAlter, from, to);
}

QString TallyXml::esc(const QString& value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return escaped;
}

QString TallyXml::tdlDate(QDate date) {
    return QStringLiteral("$$Date:\"%1-%2-%3\"")
        .arg(date.day())
        .arg(calendar::monthAbbreviation(date.month()))
        .arg(date.year());
}

QString TallyXml::ymd(QDate date) {
    return QStringLiteral("%1%2%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Parsers

QList<TallyGroup> TallyXml::parseGroups(QByteArrayView reply) {
    const auto parsed = tally::parseReply(reply);
    QList<TallyGroup> groups;
    tally::forEachElement(parsed->document, "GROUP", [&groups](const pugi::xml_node& element) {
        TallyGroup group{
            .guid = child(element, "GUID").value_or(QString()),
            .name = tally::name(element),
            .parent = tally::parentName(child(element, "PARENT")),
            .alterId = tally::wholeNumber(child(element, "ALTERID")),
        };
        if (!group.guid.isEmpty() && !group.name.isEmpty()) {
            groups.append(std::move(group));
        }
    });
    return groups;
}

namespace {

// Address lines and PIN code come from the latest mailing details, or from the ledger itself without any.
void readMailing(const pugi::xml_node& ledgerElement, TallyLedger& ledger) {
    pugi::xml_node scope = ledgerElement;
    tally::forEachElement(ledgerElement, "LEDMAILINGDETAILS.LIST",
                          [&scope](const pugi::xml_node& element) { scope = element; });
    QStringList lines;
    std::optional<QString> pincode;
    tally::forEachElement(scope, "ADDRESS", [&lines](const pugi::xml_node& element) {
        const QString line = tally::textOf(element);
        if (!line.isEmpty()) {
            lines.append(line);
        }
    });
    tally::forEachElement(scope, "PINCODE", [&pincode](const pugi::xml_node& element) {
        if (!pincode) {
            pincode = tally::textOf(element);
        }
    });
    ledger.address =
        lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(QStringLiteral(", ")));
    ledger.pincode = tally::nonEmpty(pincode);
}

} // namespace

QList<TallyLedger> TallyXml::parseLedgers(QByteArrayView reply) {
    const auto parsed = tally::parseReply(reply);
    QList<TallyLedger> ledgers;
    tally::forEachElement(parsed->document, "LEDGER", [&ledgers](const pugi::xml_node& element) {
        TallyLedger ledger;
        ledger.guid = child(element, "GUID").value_or(QString());
        ledger.name = tally::name(element);
        if (ledger.guid.isEmpty() || ledger.name.isEmpty()) {
            return;
        }
        ledger.parent = tally::parentName(child(element, "PARENT"));
        ledger.alterId = tally::wholeNumber(child(element, "ALTERID"));
        ledger.openingBalance = tally::amount(child(element, "OPENINGBALANCE"));
        ledger.gstin = tally::nonEmpty(child(element, "PARTYGSTIN"));
        ledger.pan = tally::nonEmpty(child(element, "INCOMETAXNUMBER"));
        ledger.phone = tally::nonEmpty(child(element, "LEDGERMOBILE"));
        if (!ledger.phone) {
            ledger.phone = tally::nonEmpty(child(element, "LEDGERPHONE"));
        }
        ledger.email = tally::nonEmpty(child(element, "EMAIL"));
        readMailing(element, ledger);
        ledgers.append(std::move(ledger));
    });
    return ledgers;
}

QList<TallyLedger> TallyXml::parseStockItems(QByteArrayView reply) {
    const auto parsed = tally::parseReply(reply);
    QList<TallyLedger> items;
    tally::forEachElement(parsed->document, "STOCKITEM", [&items](const pugi::xml_node& element) {
        TallyLedger item;
        item.guid = child(element, "GUID").value_or(QString());
        item.name = tally::name(element);
        item.alterId = tally::wholeNumber(child(element, "ALTERID"));
        if (!item.guid.isEmpty() && !item.name.isEmpty()) {
            items.append(std::move(item));
        }
    });
    return items;
}

namespace {

std::optional<VoucherLine> readLine(const pugi::xml_node& element) {
    const QString ledger = child(element, "LEDGERNAME").value_or(QString());
    const std::optional<double> amount = tally::amount(child(element, "AMOUNT"));
    if (ledger.isEmpty() || !amount || *amount == 0.0) {
        return std::nullopt;
    }
    if (*amount < 0) {
        return VoucherLine{.ledger = ledger, .debit = -*amount, .credit = 0.0};
    }
    return VoucherLine{.ledger = ledger, .debit = 0.0, .credit = *amount};
}

bool isInventoryEntry(const pugi::xml_node& node) {
    return tally::hasLocalName(node, "ALLINVENTORYENTRIES.LIST") ||
           tally::hasLocalName(node, "INVENTORYENTRIES.LIST");
}

QList<VoucherLine> readLines(const pugi::xml_node& voucher) {
    QList<VoucherLine> main;
    QList<VoucherLine> second;
    for (pugi::xml_node node = voucher.first_child(); node; node = node.next_sibling()) {
        if (tally::hasLocalName(node, "ALLLEDGERENTRIES.LIST")) {
            if (auto line = readLine(node)) {
                main.append(std::move(*line));
            }
        } else if (tally::hasLocalName(node, "LEDGERENTRIES.LIST")) {
            if (auto line = readLine(node)) {
                second.append(std::move(*line));
            }
        } else if (isInventoryEntry(node)) {
            for (pugi::xml_node allocation = node.first_child(); allocation;
                 allocation = allocation.next_sibling()) {
                if (tally::hasLocalName(allocation, "ACCOUNTINGALLOCATIONS.LIST")) {
                    if (auto line = readLine(allocation)) {
                        second.append(std::move(*line));
                    }
                }
            }
        }
    }
    return main.isEmpty() ? second : main;
}

// All or nothing: one incomplete inventory entry empties the voucher's whole stock list.
QList<StockLine> readStock(const pugi::xml_node& voucher) {
    QList<StockLine> stock;
    for (pugi::xml_node entry = voucher.first_child(); entry; entry = entry.next_sibling()) {
        if (!isInventoryEntry(entry)) {
            continue;
        }
        const QString item = child(entry, "STOCKITEMNAME").value_or(QString());
        std::optional<QString> quantityText = child(entry, "BILLEDQTY");
        if (!quantityText) {
            quantityText = child(entry, "ACTUALQTY");
        }
        const std::optional<tally::Quantity> quantity = tally::quantity(quantityText);
        const std::optional<tally::Quantity> rate = tally::quantity(child(entry, "RATE"));
        const std::optional<double> amount = tally::amount(child(entry, "AMOUNT"));
        QStringList ledgers;
        for (pugi::xml_node allocation = entry.first_child(); allocation;
             allocation = allocation.next_sibling()) {
            if (tally::hasLocalName(allocation, "ACCOUNTINGALLOCATIONS.LIST")) {
                const QString ledger = child(allocation, "LEDGERNAME").value_or(QString());
                if (!ledger.isEmpty()) {
                    ledgers.append(ledger);
                }
            }
        }
        if (item.isEmpty() || !quantity || quantity->number <= 0 || !amount || ledgers.size() != 1) {
            return {};
        }
        const double magnitude = std::fabs(*amount);
        stock.append(StockLine{
            .item = item,
            .ledger = ledgers.front(),
            .quantity = quantity->number,
            .unit = quantity->unit,
            .rate = rate ? rate->number : magnitude / quantity->number,
            .amount = magnitude,
        });
    }
    return stock;
}

void readBills(const pugi::xml_node& voucherElement, TallyVoucher& voucher) {
    tally::forEachElement(
        voucherElement, "BILLALLOCATIONS.LIST", [&voucher](const pugi::xml_node& allocation) {
            const QString billType = child(allocation, "BILLTYPE").value_or(QString());
            const QString name = child(allocation, "NAME").value_or(QString());
            if (billType == QLatin1String("New Ref") && voucher.newBill.isEmpty() && !name.isEmpty()) {
                voucher.newBill = name;
            }
            if (billType != QLatin1String("Agst Ref") || name.isEmpty()) {
                return;
            }
            const std::optional<double> amount =
                tally::decimal(child(allocation, "AMOUNT").value_or(QString()));
            if (amount) {
                voucher.againstBills.set(name, std::fabs(*amount));
            }
        });
}

} // namespace

QList<TallyVoucher> TallyXml::parseVouchers(QByteArrayView reply) {
    const auto parsed = tally::parseReply(reply);
    QList<TallyVoucher> vouchers;
    tally::forEachElement(parsed->document, "VOUCHER", [&vouchers](const pugi::xml_node& element) {
        const std::optional<QDate> date = tally::date(child(element, "DATE"));
        QString guid = child(element, "GUID").value_or(QString());
        if (!date || guid.isEmpty()) {
            return;
        }
        TallyVoucher voucher;
        voucher.guid = std::move(guid);
        voucher.date = *date;
        voucher.alterId = tally::wholeNumber(child(element, "ALTERID"));
        voucher.masterId = tally::wholeNumber(child(element, "MASTERID"));
        const std::optional<QString> typeName = child(element, "VOUCHERTYPENAME");
        voucher.type = typeName ? *typeName : QString::fromUtf8(element.attribute("VCHTYPE").value());
        voucher.number = child(element, "VOUCHERNUMBER").value_or(QString());
        voucher.narration = child(element, "NARRATION").value_or(QString());
        voucher.reference = child(element, "REFERENCE").value_or(QString());
        voucher.lines = readLines(element);
        voucher.stock = readStock(element);
        readBills(element, voucher);
        voucher.isCancelled = tally::yes(child(element, "ISCANCELLED"));
        voucher.isOptional = tally::yes(child(element, "ISOPTIONAL"));
        vouchers.append(std::move(voucher));
    });
    return vouchers;
}

// Import envelopes

namespace {

QString deemedPositive(double amount) {
    return amount < 0 ? QStringLiteral("Yes") : QStringLiteral("No");
}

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
    const double sign = type == QLatin1String("Payment") ? -1.0 : 1.0;
    QString allocations;
    if (!bills.isEmpty()) {
        double billed = 0.0;
        for (const auto& [bill, billAmount] : bills.entries()) {
            allocations += QStringLiteral("<BILLALLOCATIONS.LIST><NAME>") + esc(bill) +
                           QStringLiteral("</NAME><BILLTYPE>Agst Ref</BILLTYPE><AMOUNT>") +
                           amounts::twoDecimals(sign * billAmount) +
                           QStringLiteral("</AMOUNT></BILLALLOCATIONS.LIST>");
            billed += billAmount;
        }
        const double remainder = amount - billed;
        if (remainder > 0.005) {
            allocations += QStringLiteral("<BILLALLOCATIONS.LIST><BILLTYPE>On Account</BILLTYPE><AMOUNT>") +
                           amounts::twoDecimals(sign * remainder) +
                           QStringLiteral("</AMOUNT></BILLALLOCATIONS.LIST>");
        }
    }
    const QString escapedType = esc(type);
    const QString escapedParty = esc(party);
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
    const QString mobileElement =
        mobile ? QStringLiteral("<LEDGERMOBILE>") + esc(*mobile) + QStringLiteral("</LEDGERMOBILE>")
               : QString();
    const QString emailElement =
        email ? QStringLiteral("<EMAIL>") + esc(*email) + QStringLiteral("</EMAIL>") : QString();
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

std::optional<QString> TallyXml::importRefusal(QByteArrayView reply) {
    const auto parsed = tally::parseReply(reply);
    const auto firstText = [&parsed](const char* name) -> std::optional<QString> {
        std::optional<QString> text;
        tally::forEachElement(parsed->document, name, [&text](const pugi::xml_node& element) {
            if (!text) {
                text = tally::textOf(element);
            }
        });
        return text;
    };
    if (firstText("CREATED").value_or(QString()) == QLatin1String("1")) {
        return std::nullopt;
    }
    const QString lineError = firstText("LINEERROR").value_or(QString());
    if (!lineError.isEmpty()) {
        return lineError;
    }
    return QStringLiteral("Tally did not accept it");
}
