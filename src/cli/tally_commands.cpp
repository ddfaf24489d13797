/*
 * Talks to Tally, or reads a saved reply, and prints what was found as JSON lines. The arguments
 * become one Options value, from which dispatch picks the connection test, an export or the
 * parsing of a reply; each checks for itself the positionals it needs. Exports and saved replies
 * share the record writers, so a kind of record prints the same way from either. Mistakes and
 * failures are thrown from wherever they are found and become exit statuses in runTallyCommand
 * alone.
 */
#include "tally_commands.h"

#include "json_output.h"
#include "record_json.h"
#include "usage_error.h"

#include "common/calendar.h"
#include "common/failures.h"
#include "tally/tally_client.h"
#include "tally/tally_source.h"
#include "tally/tally_xml.h"

#include <QCommandLineParser>
#include <QFile>

#include <functional>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

const QString defaultTallyAddress = QStringLiteral("http://localhost:9000");

struct Options {
    // The command itself comes first: for "export ledgers", 0 holds "export" and 1 holds
    // "ledgers".
    QStringList positional;
    QString tally = defaultTallyAddress;
    QString company;
    std::optional<QDate> from;
    std::optional<QDate> to;
    // Absent differs from 0: an export reads from 0 in both cases, but a given 0 is still refused
    // for groups and stock.
    std::optional<qint64> afterAlter;
};

// An option that was not given is absent, while one that names no real day, such as 2024-02-30, is
// a mistake.
std::optional<QDate> dashedDate(const QCommandLineParser& parser, const QString& name) {
    if (!parser.isSet(name)) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(parser.value(name), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        throw UsageError(QStringLiteral("--%1 takes a date written YYYY-MM-DD").arg(name));
    }
    return date;
}

Options parseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("tally"), QStringLiteral("Tally's address"), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("company"), QStringLiteral("company name"), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("from"), QStringLiteral("first date"), QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("to"), QStringLiteral("last date"), QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("after-alter"), QStringLiteral("AlterID"), QStringLiteral("N")});
    parseArguments(parser, arguments);
    Options options;
    options.positional = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("tally"))) {
        options.tally = parser.value(QStringLiteral("tally"));
    }
    options.company = parser.value(QStringLiteral("company"));
    options.from = dashedDate(parser, QStringLiteral("from"));
    options.to = dashedDate(parser, QStringLiteral("to"));
    // Later code relies on this pairing: it tests only from and then reads to without a check.
    if (options.from.has_value() != options.to.has_value()) {
        throw UsageError(QStringLiteral("--from and --to go together"));
    }
    if (parser.isSet(QStringLiteral("after-alter"))) {
        bool ok = false;
        options.afterAlter = parser.value(QStringLiteral("after-alter")).toLongLong(&ok);
        // toLongLong answers 0 for text such as "12x", so ok is what tells it from a real 0; "-1"
        // converts and is stopped by the second test.
        if (!ok || *options.afterAlter < 0) {
            throw UsageError(QStringLiteral("--after-alter takes a whole number of zero or more"));
        }
    }
    return options;
}

// Prints one line per record; an empty list prints nothing and is no failure.
template <typename Record, typename Writer>
void printRecords(const QList<Record>& records, Writer writer) {
    for (const Record& record : records) {
        json_output::printLine(writer(record));
    }
}

Task<int> connectionTest(Options options) {
    TallyClient client(options.tally);
    const TallyConnectionResult result = co_await client.test();
    if (result.message) {
        json_output::printFailure(*result.message);
        co_return 1;
    }
    Json companies = Json::array();
    for (const TallyCompany& company : result.companies) {
        companies.push_back(record_json::company(company));
    }
    Json summary;
    // Both branches are made Json so that the conditional has one type; with no active company the
    // member is there as null.
    summary["activeCompany"] =
        result.activeCompany ? Json(result.activeCompany->toStdString()) : Json(nullptr);
    summary["companies"] = std::move(companies);
    json_output::printLine(summary);
    co_return 0;
}

// The financial year of the named company as Tally lists it, for an export of vouchers without dates.
Task<std::pair<QDate, QDate>> financialYearOf(TallyClient& client, QString company) {
    // The list is asked for afresh, and the name has to match exactly, upper and lower case
    // included.
    const QByteArray reply = co_await client.request(TallyClient::companiesRequest);
    for (const TallyCompany& listed : TallyClient::parseCompanies(reply)) {
        if (listed.name != company) {
            continue;
        }
        if (!listed.startingFrom || !listed.syncTo()) {
            throw FormatFailure(
                QStringLiteral("Tally gives no financial year for %1; give --from and --to.").arg(company));
        }
        co_return std::pair{*listed.startingFrom, *listed.syncTo()};
    }
    // The company is not in the list. This is a Failure, so the command ends with 1 rather than
    // with the usage lines.
    throw CompanyShut(company);
}

Task<int> exportRecords(Options options) {
    // Two positionals are the word "export" and the kind.
    if (options.positional.size() != 2) {
        throw UsageError(QStringLiteral("export takes one kind of record"));
    }
    if (options.company.isEmpty()) {
        throw UsageError(QStringLiteral("export needs --company NAME"));
    }
    const QString kind = options.positional.at(1);
    const bool datedKind = kind == QLatin1String("vouchers");
    const bool alteredKind = datedKind || kind == QLatin1String("ledgers");
    // Options that do not fit the kind are refused before Tally is asked. An unknown kind given
    // with dates is therefore told about the dates, not about the kind.
    if (options.from && !datedKind) {
        throw UsageError(QStringLiteral("--from and --to apply to vouchers only"));
    }
    if (options.afterAlter && !alteredKind) {
        throw UsageError(QStringLiteral("--after-alter applies to ledgers and vouchers only"));
    }
    TallyHttpSource source(TallyClient(options.tally), options.company);
    const qint64 afterAlter = options.afterAlter.value_or(0);
    if (kind == QLatin1String("groups")) {
        printRecords(co_await source.groups(), record_json::group);
    } else if (kind == QLatin1String("ledgers")) {
        printRecords(co_await source.ledgers(afterAlter), record_json::ledger);
    } else if (kind == QLatin1String("stock")) {
        // Stock items go through the ledger writer, so their lines have the members of a ledger's
        // line.
        printRecords(co_await source.stockItems(), record_json::ledger);
    } else if (datedKind) {
        std::pair<QDate, QDate> range;
        if (options.from) {
            range = {*options.from, *options.to};
        } else {
            // The client is passed by reference; source stays in this coroutine's frame until the
            // wait is over.
            range = co_await financialYearOf(source.client(), options.company);
        }
        printRecords(co_await source.vouchers(range.first, range.second, afterAlter), record_json::voucher);
    } else {
        throw UsageError(QStringLiteral("unknown kind of record: %1").arg(kind));
    }
    co_return 0;
}

// The entry counts as created when the reply holds no refusal: {"created": true, "refusal": null}.
// Otherwise created is false and refusal carries the text.
Json importOutcome(const QByteArray& reply) {
    const std::optional<QString> refusal = TallyXml::importRefusal(reply);
    Json outcome;
    outcome["created"] = !refusal.has_value();
    outcome["refusal"] = refusal ? Json(refusal->toStdString()) : Json(nullptr);
    return outcome;
}

// Works without a running Tally and without waiting, so it is a plain function. The file is read
// before the kind is looked at: with both wrong, the unreadable file is the one told.
int parseFile(const Options& options) {
    if (options.positional.size() != 3) {
        throw UsageError(QStringLiteral("parse takes a kind of reply and a file"));
    }
    const QString kind = options.positional.at(1);
    QFile file(options.positional.at(2));
    if (!file.open(QIODevice::ReadOnly)) {
        throw FormatFailure(QStringLiteral("Could not read %1: %2").arg(file.fileName(), file.errorString()));
    }
    // The parsers below take the decoded reply, not the bytes as they were saved.
    const QByteArray reply = TallyClient::decodeReply(file.readAll());
    if (kind == QLatin1String("groups")) {
        printRecords(TallyXml::parseGroups(reply), record_json::group);
    } else if (kind == QLatin1String("ledgers")) {
        printRecords(TallyXml::parseLedgers(reply), record_json::ledger);
    } else if (kind == QLatin1String("stock")) {
        printRecords(TallyXml::parseStockItems(reply), record_json::ledger);
    } else if (kind == QLatin1String("vouchers")) {
        printRecords(TallyXml::parseVouchers(reply), record_json::voucher);
    } else if (kind == QLatin1String("companies")) {
        printRecords(TallyClient::parseCompanies(reply), record_json::company);
    } else if (kind == QLatin1String("import-reply")) {
        json_output::printLine(importOutcome(reply));
    } else {
        throw UsageError(QStringLiteral("unknown kind of reply: %1").arg(kind));
    }
    return 0;
}

Task<int> dispatch(QStringList arguments) {
    const Options options = parseOptions(arguments);
    // value(0) gives an empty string when there are no positionals, where at(0) would be out of
    // range; the last throw turns that into "missing command".
    const QString command = options.positional.value(0);
    if (command == QLatin1String("test")) {
        if (options.positional.size() != 1) {
            throw UsageError(QStringLiteral("test takes no arguments"));
        }
        co_return co_await connectionTest(options);
    }
    if (command == QLatin1String("export")) {
        co_return co_await exportRecords(options);
    }
    if (command == QLatin1String("parse")) {
        co_return parseFile(options);
    }
    throw UsageError(command.isEmpty() ? QStringLiteral("missing command")
                                       : QStringLiteral("unknown command: %1").arg(command));
}

} // namespace

QString tallyUsage() {
    return QStringLiteral(
        "  quillset-cli tally test [--tally URL]\n"
        "  quillset-cli tally export groups|ledgers|stock|vouchers --company NAME\n"
        "               [--from YYYY-MM-DD --to YYYY-MM-DD] [--after-alter N] [--tally URL]\n"
        "  quillset-cli tally parse groups|ledgers|stock|vouchers|companies|import-reply FILE");
}

// dispatch is awaited inside the try because a coroutine's exception comes out where it is
// awaited; handing its task on unawaited would let failures past these handlers. A mistake in the
// command line ends with 2, a Failure with 1, and an exception of another type goes on to the
// caller.
Task<int> runTallyCommand(QStringList arguments) {
    try {
        co_return co_await dispatch(std::move(arguments));
    } catch (const UsageError& mistake) {
        co_return toldMistake(mistake, tallyUsage());
    } catch (const Failure& failure) {
        json_output::printFailure(failure.message());
        co_return 1;
    }
}
