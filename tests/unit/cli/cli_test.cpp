// quillset-cli as support staff run it: a separate process against tally-sim, read from its output and
// status.

#include "loopback_server.h"

#include "kovra_sim/server.h"
#include "tally_sim/company_generator.h"
#include "tally_sim/server.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using Json = nlohmann::json;

struct Outcome {
    int status = -1;
    QString output;
    // Standard output read as JSON lines; a line that is not JSON reads as discarded.
    QList<Json> lines;
    QString errors;
};

Outcome runCli(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(QUILLSET_CLI), arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
    Outcome outcome;
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    outcome.output = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& line : outcome.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        outcome.lines.append(Json::parse(line.toStdString(), nullptr, false));
    }
    return outcome;
}

class CliAgainstTally : public testing::Test {
protected:
    tallysim::Server tally{tallysim::demoCompany()};
    QString company = QStringLiteral("Kovra Demo Traders");

    void SetUp() override { ASSERT_TRUE(tally.start(0)); }

    [[nodiscard]] QString address() const { return QString::fromStdString(tally.url()); }

    Outcome exportOf(const char* kind, QStringList more = {}) {
        return runCli(QStringList{"tally", "export", kind, "--company", company, "--tally", address()} +
                      more);
    }

    template <typename Count>
    std::size_t inModel(Count count) {
        std::size_t found = 0;
        tally.simulator().withCompany(company.toStdString(),
                                      [&](tallysim::Company& model) { found = count(model); });
        return found;
    }
};

TEST_F(CliAgainstTally, TheConnectionTestListsTheCompaniesWithTheirYearsAndTheActiveOne) {
    const Outcome outcome = runCli({"tally", "test", "--tally", address()});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    ASSERT_EQ(outcome.lines.size(), 1);
    const Json& result = outcome.lines.first();
    EXPECT_EQ(result["activeCompany"], "Kovra Demo Traders");
    ASSERT_EQ(result["companies"].size(), 1U);
    EXPECT_EQ(result["companies"][0]["startingFrom"], "2026-04-01");
    EXPECT_EQ(result["companies"][0]["financialYear"], "2026-27");
    EXPECT_EQ(result["companies"][0]["syncTo"], "2027-03-31");
}

TEST_F(CliAgainstTally, EachExportPrintsOneRecordALineWithEveryField) {
    const Outcome groups = exportOf("groups");
    ASSERT_EQ(groups.status, 0) << groups.errors.toStdString();
    EXPECT_EQ(groups.lines.size(),
              inModel([](const tallysim::Company& model) { return model.groups.size(); }));
    for (const Json& group : groups.lines) {
        EXPECT_EQ(group.size(), 4U);
        EXPECT_TRUE(group["alterId"].is_number_integer());
    }

    const Outcome ledgers = exportOf("ledgers");
    ASSERT_EQ(ledgers.status, 0) << ledgers.errors.toStdString();
    EXPECT_EQ(ledgers.lines.size(),
              inModel([](const tallysim::Company& model) { return model.ledgers.size(); }));
    const auto withGstin = std::count_if(ledgers.lines.begin(), ledgers.lines.end(),
                                         [](const Json& ledger) { return ledger["gstin"].is_string(); });
    EXPECT_GT(withGstin, 0);
    EXPECT_TRUE(ledgers.lines.first().contains("openingBalance"));

    const Outcome stock = exportOf("stock");
    ASSERT_EQ(stock.status, 0) << stock.errors.toStdString();
    EXPECT_EQ(stock.lines.size(), inModel([](const tallysim::Company& model) { return model.items.size(); }));

    // without dates: the company's financial year as Tally lists it
    const Outcome vouchers = exportOf("vouchers");
    ASSERT_EQ(vouchers.status, 0) << vouchers.errors.toStdString();
    EXPECT_EQ(vouchers.lines.size(),
              inModel([](const tallysim::Company& model) { return model.vouchers.size(); }));
    const Json& first = vouchers.lines.first();
    for (const char* field :
         {"guid", "alterId", "date", "type", "number", "narration", "lines", "stock", "reference", "newBill",
          "isCancelled", "isOptional", "masterId", "againstBills"}) {
        EXPECT_TRUE(first.contains(field)) << field;
    }
    EXPECT_TRUE(first["lines"][0].contains("ledger"));
    EXPECT_TRUE(first["lines"][0].contains("debit"));
    EXPECT_TRUE(first["lines"][0].contains("credit"));
}

TEST_F(CliAgainstTally, DatesAndTheAlterIdNarrowTheExport) {
    const Outcome june = exportOf("vouchers", {"--from", "2026-06-01", "--to", "2026-06-30"});
    ASSERT_EQ(june.status, 0) << june.errors.toStdString();
    const std::size_t expected = inModel([](const tallysim::Company& model) {
        return std::count_if(model.vouchers.begin(), model.vouchers.end(),
                             [](const tallysim::Voucher& voucher) {
                                 return voucher.date.year == 2026 && voucher.date.month == 6;
                             });
    });
    ASSERT_GT(expected, 0U);
    EXPECT_EQ(june.lines.size(), expected);
    for (const Json& voucher : june.lines) {
        EXPECT_EQ(voucher["date"].get<std::string>().substr(0, 7), "2026-06");
    }

    const Outcome all = exportOf("ledgers");
    ASSERT_GT(all.lines.size(), 2);
    const qint64 middle = all.lines.at(all.lines.size() / 2)["alterId"].get<qint64>();
    const Outcome changed = exportOf("ledgers", {"--after-alter", QString::number(middle)});
    ASSERT_EQ(changed.status, 0) << changed.errors.toStdString();
    EXPECT_FALSE(changed.lines.isEmpty());
    EXPECT_LT(changed.lines.size(), all.lines.size());
    for (const Json& ledger : changed.lines) {
        EXPECT_GT(ledger["alterId"].get<qint64>(), middle);
    }
}

TEST_F(CliAgainstTally, FailuresPrintTheirMessageAndExitNonZero) {
    struct Row {
        const char* name;
        QStringList arguments;
        int status;
        QString errorsStartWith;
    };
    const QString refused = testing_support::refusedUrl();
    const Row rows[] = {
        {"company not open",
         {"tally", "export", "vouchers", "--company", "Nobody Ltd", "--tally", address()},
         1,
         QStringLiteral("Nobody Ltd is no longer open in Tally")},
        {"nothing at the address",
         {"tally", "test", "--tally", refused},
         1,
         QStringLiteral("Nothing answered at %1.").arg(refused)},
        {"no company", {"tally", "export", "groups"}, 2, QStringLiteral("export needs --company NAME")},
        {"unknown kind",
         {"tally", "export", "bills", "--company", "X", "--tally", address()},
         2,
         QStringLiteral("unknown kind of record: bills")},
        {"half a range",
         {"tally", "export", "vouchers", "--company", "X", "--from", "2026-04-01"},
         2,
         QStringLiteral("--from and --to go together")},
        {"bad date",
         {"tally", "export", "vouchers", "--company", "X", "--from", "1/4/2026", "--to", "2026-04-30"},
         2,
         QStringLiteral("--from takes a date written YYYY-MM-DD")},
        {"no command", {}, 2, QStringLiteral("Usage: quillset-cli")},
    };
    for (const Row& row : rows) {
        const Outcome outcome = runCli(row.arguments);
        EXPECT_EQ(outcome.status, row.status) << row.name;
        EXPECT_TRUE(outcome.errors.startsWith(row.errorsStartWith))
            << row.name << ": " << outcome.errors.toStdString();
        EXPECT_TRUE(outcome.lines.isEmpty()) << row.name;
    }
}

TEST_F(CliAgainstTally, ATallyFaultIsReportedAsTheClientsFailure) {
    tallysim::Faults faults;
    faults.status = 503;
    tally.simulator().setFaults(faults);
    const Outcome outcome = exportOf("groups");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, QStringLiteral("Tally replied HTTP 503"));
}

class CliParse : public testing::Test {
protected:
    QTemporaryDir folder;

    QString saved(const QByteArray& bytes) {
        const QString path = folder.filePath(QStringLiteral("reply.xml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(CliParse, ASavedReplyIsReadAsARepliesBytesWouldBe) {
    // a control character reference, malformed UTF-8 and CRLF, as real replies carry them
    const QString path =
        saved("<ENVELOPE>\r\n<COMPANY NAME=\" Caf\xC3\xA9 \xFF&#4;\"><GUID>g1</GUID>"
              "<STARTINGFROM TYPE=\"Date\">20240101</STARTINGFROM></COMPANY>\r\n</ENVELOPE>");
    const Outcome outcome = runCli({"tally", "parse", "companies", path});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    ASSERT_EQ(outcome.lines.size(), 1);
    EXPECT_EQ(outcome.lines.first()["name"], " Caf\xC3\xA9 \xEF\xBF\xBD");
    EXPECT_EQ(outcome.lines.first()["financialYear"], "2024");
    EXPECT_EQ(outcome.lines.first()["endingAt"], nullptr);
}

TEST_F(CliParse, AnImportReplySaysWhetherTallyCreatedTheObject) {
    const QString created =
        saved("<RESPONSE><CREATED>1</CREATED><ALTERED>0</ALTERED><ERRORS>0</ERRORS></RESPONSE>");
    Outcome outcome = runCli({"tally", "parse", "import-reply", created});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    EXPECT_EQ(outcome.lines.first(), Json::parse(R"({"created":true,"refusal":null})"));

    const QString refused = saved("<RESPONSE><LINEERROR>Ledger 'Nobody' does not exist!</LINEERROR><CREATED>0"
                                  "</CREATED><ERRORS>1</ERRORS></RESPONSE>");
    outcome = runCli({"tally", "parse", "import-reply", refused});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    EXPECT_EQ(outcome.lines.first()["created"], false);
    EXPECT_TRUE(outcome.lines.first()["refusal"].get<std::string>().find("does not exist") !=
                std::string::npos);
}

TEST_F(CliParse, AReplyThatIsNotXmlOrAFileThatIsMissingFails) {
    Outcome outcome = runCli({"tally", "parse", "vouchers", saved("<ENVELOPE><VOUCHER>")});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(outcome.errors.isEmpty());
    outcome = runCli({"tally", "parse", "groups", folder.filePath(QStringLiteral("missing.xml"))});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("Could not read "))) << outcome.errors.toStdString();
}

// "quillset-cli sync" against both simulators, with a settings file of its own per test.
class CliSync : public testing::Test {
protected:
    tallysim::Server tally{tallysim::demoCompany()};
    kovrasim::Server service;
    QTemporaryDir folder;

    void SetUp() override {
        ASSERT_TRUE(tally.start(0));
        service.start(0);
    }

    Outcome sync(const QByteArray& password, QStringList more = {}) {
        return runCli(QStringList{"sync", "--user", "demo", "--tally", QString::fromStdString(tally.url()),
                                  "--service", QString::fromStdString(service.url()), "--settings",
                                  folder.filePath(QStringLiteral("cli.sqlite"))} +
                          more,
                      password + "\n");
    }
};

TEST_F(CliSync, ARunPrintsTheLogAndTheSummaryAndKeepsItsMemoriesForTheNext) {
    const Outcome first = sync("demo");
    ASSERT_EQ(first.status, 0) << first.output.toStdString() << first.errors.toStdString();
    EXPECT_TRUE(first.output.contains(QStringLiteral("  Sync started: Kovra Demo Traders\n")));
    EXPECT_TRUE(first.output.contains(QStringLiteral("  Sync finished: success: ")));
    EXPECT_TRUE(first.output.contains(QStringLiteral("\nSummary: success: ")));
    EXPECT_FALSE(first.output.contains(QStringLiteral("demo\n"))) << "the password was echoed";

    const Outcome second = sync("demo");
    ASSERT_EQ(second.status, 0) << second.output.toStdString() << second.errors.toStdString();
    EXPECT_TRUE(second.output.contains(QStringLiteral(" groups, 0 ledgers, 0 vouchers, 0 errors")))
        << second.output.toStdString();
}

TEST_F(CliSync, TheCompanyIsChosenByGuidOrNameAndAnUnknownOneIsRefused) {
    Outcome outcome = sync("demo", {"--company", "Kovra Demo Traders"});
    EXPECT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    outcome = sync("demo", {"--company", "Nobody Ltd"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, QStringLiteral("Tally has no open company \"Nobody Ltd\""));
}

TEST_F(CliSync, FailuresEndWithTheirMessageAndStatus) {
    Outcome outcome = sync("wrong");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, QStringLiteral("Invalid username or password"));

    outcome = runCli({"sync"}, "demo\n");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("sync needs --user NAME")))
        << outcome.errors.toStdString();

    tally.stop();
    outcome = sync("demo");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("Nothing answered at ")))
        << outcome.errors.toStdString();
    ASSERT_TRUE(tally.start(0));

    service.setFault("/account/tally/run/start", kovrasim::Fault::refuse("Runs are paused"));
    outcome = sync("demo");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors,
              QStringLiteral("failed: 0 groups, 0 ledgers, 0 vouchers, 1 errors (Runs are paused)"))
        << "a failed run is told on standard error too";
    EXPECT_TRUE(outcome.output.contains(
        QStringLiteral("Summary: failed: 0 groups, 0 ledgers, 0 vouchers, 1 errors (Runs are paused)")))
        << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains(
        QStringLiteral("  - Stopped while registering the company: Runs are paused")));
}

TEST_F(CliSync, ACompanyClosedInTallyDuringTheRunIsAPartialRun) {
    tallysim::Faults faults;
    faults.closeAfter = 4;
    tally.simulator().setFaults(faults);
    const Outcome outcome = sync("demo");
    EXPECT_EQ(outcome.status, 2) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("(Kovra Demo Traders is no longer open in Tally)")))
        << outcome.output.toStdString();
    EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("partial: ")) &&
                outcome.errors.endsWith(QStringLiteral("(Kovra Demo Traders is no longer open in Tally)")))
        << outcome.errors.toStdString();
}

TEST_F(CliSync, NeverLooksForUpdates) {
    const Outcome outcome = sync("demo", {"--verbose"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    EXPECT_TRUE(outcome.errors.contains(QStringLiteral("quillset.api"))) << "the diagnostic log is on";
    EXPECT_FALSE(outcome.errors.contains(QStringLiteral("update"), Qt::CaseInsensitive))
        << outcome.errors.toStdString();
}

} // namespace
