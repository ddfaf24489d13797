#pragma once

#include <QLatin1StringView>

// The two kinds of bill, with the words they put into the service's per-kind paths.
struct Bill {
    QLatin1StringView path;  // "sales" or "purchase": the catalog and invoice path word
    QLatin1StringView party; // "client" or "vendor": the service's account group of the parties

    static const Bill sales;
    static const Bill purchase;

    bool operator==(const Bill& other) const { return path == other.path; }
};

inline constexpr Bill Bill::sales{QLatin1StringView("sales"), QLatin1StringView("client")};
inline constexpr Bill Bill::purchase{QLatin1StringView("purchase"), QLatin1StringView("vendor")};

// The two kinds of money movement between a party and a cash or bank account.
struct Screen {
    QLatin1StringView label;       // "Receipt" or "Payment": the proposal's kind
    QLatin1StringView path;        // "receipt" or "payment": voucher type and entry path word
    QLatin1StringView party;       // "client" or "vendor"
    QLatin1StringView partyKey;    // "idClient" or "idVendor": names the party when listing its entries
    QLatin1StringView invoicePath; // "sales" or "purchase": the invoice path word
    QLatin1StringView journalType; // "SalesInvoice" or "Purchase": the journal type of its invoices

    static const Screen receipt;
    static const Screen payment;

    bool operator==(const Screen& other) const { return path == other.path; }
};

inline constexpr Screen Screen::receipt{QLatin1StringView("Receipt"), QLatin1StringView("receipt"),
                                        QLatin1StringView("client"),  QLatin1StringView("idClient"),
                                        QLatin1StringView("sales"),   QLatin1StringView("SalesInvoice")};
inline constexpr Screen Screen::payment{QLatin1StringView("Payment"),  QLatin1StringView("payment"),
                                        QLatin1StringView("vendor"),   QLatin1StringView("idVendor"),
                                        QLatin1StringView("purchase"), QLatin1StringView("Purchase")};
