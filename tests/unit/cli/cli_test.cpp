// quillset-cli as support staff run it: a separate process against tally-sim, read from its output and
// status.

#include "cli_process.h"
#include "loopback_server.h"

#include "kovra_sim/server.h"
#include "tally_sim/company_generator.h"
#include "tally_sim/server.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

using cli_testing::Json;
using cli_testing::Outcome;
using cli_testing::runCli;

// Runs quillset-cli as a child process against a tally-sim that lives in the test process, so a
// test can compare what the command printed with the model the server answered from. GoogleTest
// builds a new fixture object for each test, so a fault set or a company changed in one test
// doesn't reach the next.
class CliAgainstTally : public testing::Test {
protected:
    tallysim::Server tally{tallysim::demoCompany()};
    // Used both as the --company argument and as the key inModel looks the model up by, so it has
    // to be the exact name demoCompany() gives its company.
    QString company = QStringLiteral("Kovra Demo Traders");

    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs the command
    // against a server that didn't start. The URL is known only once the server runs, which is why
    // address() asks for it at each call instead of keeping a copy.
    void SetUp() override { ASSERT_TRUE(tally.start(0)); }

    [[nodiscard]] QString address() const { return QString::fromStdString(tally.url()); }

    // The options in more go after the shared ones, so a test states only what differs, such as a
    // date range or --after-alter.
    Outcome exportOf(const char* kind, QStringList more = {}) {
        return runCli(QStringList{"tally", "export", kind, "--company", company, "--tally", address()} +
                      more);
    }

    // Runs count on the model inside the withCompany callback and carries only the number out
    // through found, so no reference into the model outlives the callback. If the callback isn't
    // run, the answer is 0, which then shows up as a mismatch with the exported lines.
    template <typename Count>
    std::size_t inModel(Count count) {
        std::size_t found = 0;
        tally.simulator().withCompany(company.toStdString(),
                                      [&](tallysim::Company& model) { found = count(model); });
        return found;
    }
};

// The three dates describe one April-to-March year: it starts on 2026-04-01, is labelled 2026-27
// and is synced up to its last day, 2027-03-31.
TEST_F(CliAgainstTally, TheConnectionTestListsTheCompaniesWithTheirYearsAndTheActiveOne) {
    const Outcome outcome = runCli({"tally", "test", "--tally", address()});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    // This has to be an ASSERT: lines.first() below may not be called on an empty list.
    ASSERT_EQ(outcome.lines.size(), 1);
    const Json& result = outcome.lines.first();
    EXPECT_EQ(result["activeCompany"], "Kovra Demo Traders");
    ASSERT_EQ(result["companies"].size(), 1U);
    EXPECT_EQ(result["companies"][0]["startingFrom"], "2026-04-01");
    EXPECT_EQ(result["companies"][0]["financialYear"], "2026-27");
    EXPECT_EQ(result["companies"][0]["syncTo"], "2027-03-31");
}

// The expected numbers are counted in the model rather than written here, so the demo company can
// grow without this test changing. The field checks are about the shape of a record, not its
// values.
TEST_F(CliAgainstTally, EachExportPrintsOneRecordALineWithEveryField) {
    const Outcome groups = exportOf("groups");
    ASSERT_EQ(groups.status, 0) << groups.errors.toStdString();
    EXPECT_EQ(groups.lines.size(),
              inModel([](const tallysim::Company& model) { return model.groups.size(); }));
    for (const Json& group : groups.lines) {
        // The exact size pins the set of fields: a field added to or dropped from the group record
        // must be matched by a change here.
        EXPECT_EQ(group.size(), 4U);
        EXPECT_TRUE(group["alterId"].is_number_integer());
    }

    const Outcome ledgers = exportOf("ledgers");
    ASSERT_EQ(ledgers.status, 0) << ledgers.errors.toStdString();
    EXPECT_EQ(ledgers.lines.size(),
              inModel([](const tallysim::Company& model) { return model.ledgers.size(); }));
    // Each ledger must carry the gstin key, even when it holds no string, because operator[] on a
    // const Json requires the key to exist. One ledger with a string value is enough for the check
    // that follows.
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
    // contains() is true for a key whose value is null, so these checks demand that every field is
    // printed, not that the first voucher has something in it.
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
    // count_if returns a signed difference, which the lambda hands back and inModel stores as the
    // std::size_t that the comparison with lines.size() uses.
    const std::size_t expected = inModel([](const tallysim::Company& model) {
        return std::count_if(model.vouchers.begin(), model.vouchers.end(),
                             [](const tallysim::Voucher& voucher) {
                                 return voucher.date.year == 2026 && voucher.date.month == 6;
                             });
    });
    // Without at least one June voucher in the model, the comparison below could pass as 0 against
    // 0 and prove nothing about the range.
    ASSERT_GT(expected, 0U);
    EXPECT_EQ(june.lines.size(), expected);
    for (const Json& voucher : june.lines) {
        // The first seven characters of a YYYY-MM-DD date are its year and month, so 2026-06-30
        // gives 2026-06.
        EXPECT_EQ(voucher["date"].get<std::string>().substr(0, 7), "2026-06");
    }

    const Outcome all = exportOf("ledgers");
    ASSERT_GT(all.lines.size(), 2);
    // Takes the alterId of the ledger halfway down the list as the limit; of 11 ledgers that is
    // the one at index 5. The filtered export must then be non-empty yet smaller than the full
    // one, so both ignoring the option and returning nothing would be noticed.
    const qint64 middle = all.lines.at(all.lines.size() / 2)["alterId"].get<qint64>();
    const Outcome changed = exportOf("ledgers", {"--after-alter", QString::number(middle)});
    ASSERT_EQ(changed.status, 0) << changed.errors.toStdString();
    EXPECT_FALSE(changed.lines.isEmpty());
    EXPECT_LT(changed.lines.size(), all.lines.size());
    for (const Json& ledger : changed.lines) {
        // The bound is strict: the ledger whose alterId equals the limit counts as already seen
        // and must not be exported again.
        EXPECT_GT(ledger["alterId"].get<qint64>(), middle);
    }
}

// The rows separate two exit statuses: 1 when a well-formed command fails at its work, and 2 when
// the command line itself is wrong. Scripts calling the command can tell the two apart, so a new
// row should keep to that split.
TEST_F(CliAgainstTally, FailuresPrintTheirMessageAndExitNonZero) {
    struct Row {
        const char* name;
        QStringList arguments;
        int status;
        QString errorsStartWith;
    };
    // Kept in a variable because the same address is passed as the argument and expected back in
    // the message; two calls need not give the same one.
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
        // Only the start is compared, which leaves room for text after the message. For the row
        // with no command, the usage text is itself the expected start.
        EXPECT_TRUE(outcome.errors.startsWith(row.errorsStartWith))
            << row.name << ": " << outcome.errors.toStdString();
        // A failure must leave standard output without records, so that a reader of the JSON lines
        // never takes an error for data.
        EXPECT_TRUE(outcome.lines.isEmpty()) << row.name;
    }
}

TEST_F(CliAgainstTally, ATallyFaultIsReportedAsTheClientsFailure) {
    tallysim::Faults faults;
    // The fault is set on the simulator in this process while the command talks to it over HTTP,
    // so it takes effect without restarting the server. The HTTP status then has to appear in the
    // message, and the exit status is 1 because the command line was right.
    faults.status = 503;
    tally.simulator().setFaults(faults);
    const Outcome outcome = exportOf("groups");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, QStringLiteral("Tally replied HTTP 503"));
}

// Needs no server: the parse command reads a reply from a file, so these tests can feed it bytes
// that a simulator would not produce.
class CliParse : public testing::Test {
protected:
    QTemporaryDir folder;

    // Every call writes the same file, and opening it with WriteOnly truncates it, so run the
    // command on one reply before saving the next. The QFile closes as the function returns, which
    // flushes the bytes before the child process reads them. The check is an EXPECT because ASSERT
    // macros can't be used in a function that returns a value.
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
    // Follows each odd part of the name through: the leading space stays, the valid bytes C3 A9
    // stay as they are, the lone byte FF becomes the replacement character U+FFFD (EF BF BD), and
    // the control character reference &#4; disappears.
    EXPECT_EQ(outcome.lines.first()["name"], " Caf\xC3\xA9 \xEF\xBF\xBD");
    // A year that starts on 1 January lies within one calendar year, so its label is the single
    // year; an April start gives a label such as 2026-27.
    EXPECT_EQ(outcome.lines.first()["financialYear"], "2024");
    // The saved reply names no ending date, and the field is still printed, as null.
    EXPECT_EQ(outcome.lines.first()["endingAt"], nullptr);
}

// A refusal by Tally is a result to print, not a failure of the parse command, so both replies end
// with status 0 and differ only in the printed record.
TEST_F(CliParse, AnImportReplySaysWhetherTallyCreatedTheObject) {
    const QString created =
        saved("<RESPONSE><CREATED>1</CREATED><ALTERED>0</ALTERED><ERRORS>0</ERRORS></RESPONSE>");
    Outcome outcome = runCli({"tally", "parse", "import-reply", created});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    // Comparing the whole object also shows that refusal is printed as null on success and that
    // the record has no other fields.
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
    // The two elements are opened but never closed, so the XML breaks off before it is complete;
    // the command has to fail instead of printing zero vouchers with status 0.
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
    // The settings file lives here for the length of one test, so two runs in the same test share
    // what the first one remembered, while another test starts without it. The directory is
    // removed with the fixture.
    QTemporaryDir folder;

    void SetUp() override {
        ASSERT_TRUE(tally.start(0));
        service.start(0);
    }

    // The demo user's sign-in against both simulators, with this test's own settings file.
    [[nodiscard]] QStringList signInOptions() const {
        // The URLs are read at each call, so options built after a server was stopped and started
        // again carry its current address.
        return {"--user",     "demo",
                "--tally",    QString::fromStdString(tally.url()),
                "--service",  QString::fromStdString(service.url()),
                "--settings", folder.filePath(QStringLiteral("cli.sqlite"))};
    }

    // The password goes in as a line on standard input, with its newline added here, and is never
    // part of the arguments. Extra options come last, as in exportOf.
    Outcome sync(const QByteArray& password, QStringList more = {}) {
        return runCli(QStringList{"sync"} + signInOptions() + more, password + "\n");
    }
};

TEST_F(CliSync, ARunPrintsTheLogAndTheSummaryAndKeepsItsMemoriesForTheNext) {
    const Outcome first = sync("demo");
    ASSERT_EQ(first.status, 0) << first.output.toStdString() << first.errors.toStdString();
    EXPECT_TRUE(first.output.contains(QStringLiteral("  Sync started: Kovra Demo Traders\n")));
    EXPECT_TRUE(first.output.contains(QStringLiteral("  Sync finished: success: ")));
    // The leading newline requires the summary to start a line of its own, so the same words
    // inside a log line would not count.
    EXPECT_TRUE(first.output.contains(QStringLiteral("\nSummary: success: ")));
    // The search is case-sensitive and takes in the newline, so the company name, with its capital
    // D, doesn't match; only the typed password at the end of a line would.
    EXPECT_FALSE(first.output.contains(QStringLiteral("demo\n"))) << "the password was echoed";
    // Standard error is no terminal here: no progress line is drawn on it.
    EXPECT_FALSE(first.errors.contains(QStringLiteral("vouchers sent"))) << first.errors.toStdString();

    // The second run uses the same settings file and the same servers, so it has nothing new to
    // send: 0 ledgers and 0 vouchers. The text searched for begins just after the number of
    // groups, which leaves that number open.
    const Outcome second = sync("demo");
    ASSERT_EQ(second.status, 0) << second.output.toStdString() << second.errors.toStdString();
    EXPECT_TRUE(second.output.contains(QStringLiteral(" groups, 0 ledgers, 0 vouchers, 0 errors")))
        << second.output.toStdString();
}

TEST_F(CliSync, OnATerminalTheRunShowsWhereItStandsOnOneLineRedrawnInPlace) {
    // script(1) gives the command a terminal of its own and copies all it writes to standard output.
    const QString command = (QStringList{QStringLiteral(QUILLSET_CLI), "sync"} + signInOptions()).join(u' ');
    QProcess terminal;
    // The command is passed as one string that script hands to a shell, so the joined options must
    // hold no spaces or characters special to a shell. With -e, script exits with the status of
    // the command, which is what the exit code check below relies on; /dev/null takes the
    // recording it would otherwise write to a file.
    terminal.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    terminal.write("demo\n");
    terminal.closeWriteChannel();
    ASSERT_TRUE(terminal.waitForFinished(60000));
    // On a terminal both output streams of the command arrive together, so this text mixes the
    // log, the summary and the progress line, and the checks can't tell which stream a part came
    // from.
    const QString seen = QString::fromUtf8(terminal.readAllStandardOutput());
    EXPECT_EQ(terminal.exitCode(), 0) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Sending the entries of Apr 2026 (month 1 of 12) · ")))
        << seen.toStdString();
    // A carriage return goes back to the start of the line and ESC [K erases to its end, so each
    // drawing replaces the one before it.
    EXPECT_TRUE(seen.contains(QStringLiteral("\r\x1b[K"))) << "the line is not redrawn in place";
    EXPECT_TRUE(seen.contains(QStringLiteral("vouchers sent")));
    // The progress line is taken away before the summary, which stands on a line of its own.
    EXPECT_TRUE(seen.contains(QStringLiteral("\nSummary: success: ")) ||
                seen.contains(QStringLiteral("\x1b[KSummary: success: ")))
        << seen.toStdString();
}

// Whether a company is open can only be learned by asking Tally, so an unknown one ends with
// status 1, like other failures at work, and not with the 2 of a mistyped command.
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

    // Runs without signInOptions on purpose: the missing --user has to be found from the arguments
    // alone, and so gives status 2.
    outcome = runCli({"sync"}, "demo\n");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("sync needs --user NAME")))
        << outcome.errors.toStdString();

    // Stopping the simulator leaves nothing to answer at the address the command is given. It has
    // to be started again before the next step, which needs a Tally that answers to get as far as
    // the service's refusal.
    tally.stop();
    outcome = sync("demo");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("Nothing answered at ")))
        << outcome.errors.toStdString();
    ASSERT_TRUE(tally.start(0));

    // The refusal comes as the run is being started, before any record is sent, which is why every
    // count in the expected text is 0 and the only error is the refusal itself.
    service.setFault("/account/tally/run/start", kovrasim::Fault::refuse("Runs are paused"));
    outcome = sync("demo");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors,
              QStringLiteral("failed: 0 groups, 0 ledgers, 0 vouchers, 1 error (Runs are paused)"))
        << "a failed run is told on standard error too";
    EXPECT_TRUE(outcome.output.contains(
        QStringLiteral("Summary: failed: 0 groups, 0 ledgers, 0 vouchers, 1 error (Runs are paused)")))
        << outcome.output.toStdString();
    // The log names the stage at which the run stopped, while the summary carries only the reason.
    EXPECT_TRUE(outcome.output.contains(
        QStringLiteral("  - Stopped while registering the company: Runs are paused")));
}

// A run that stops part way is told apart from a failed one by its status: 2 here, against 1 in
// the refused run above. The same 2 also stands for a mistake in the command line, so a caller has
// to read the text to tell these apart.
TEST_F(CliSync, ACompanyClosedInTallyDuringTheRunIsAPartialRun) {
    tallysim::Faults faults;
    faults.closeAfter = 4;
    tally.simulator().setFaults(faults);
    const Outcome outcome = sync("demo");
    EXPECT_EQ(outcome.status, 2) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("(Kovra Demo Traders is no longer open in Tally)")))
        << outcome.output.toStdString();
    // Only the two ends of the message are fixed; the counts between them depend on how far the
    // run came before the company closed.
    EXPECT_TRUE(outcome.errors.startsWith(QStringLiteral("partial: ")) &&
                outcome.errors.endsWith(QStringLiteral("(Kovra Demo Traders is no longer open in Tally)")))
        << outcome.errors.toStdString();
}

TEST_F(CliSync, NeverLooksForUpdates) {
    const Outcome outcome = sync("demo", {"--verbose"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    // Has to hold for the next check to mean anything: with the log switched off, standard error
    // would lack the word whatever the command did.
    EXPECT_TRUE(outcome.errors.contains(QStringLiteral("quillset.api"))) << "the diagnostic log is on";
    EXPECT_FALSE(outcome.errors.contains(QStringLiteral("update"), Qt::CaseInsensitive))
        << outcome.errors.toStdString();
}

// "quillset-cli staged" against both simulators. The service pages its list three entries at a time, so
// that a handful of entries spans several pages.
TEST_F(CliSync, TheReportFollowsTheSummaryWhenAskedFor) {
    const Outcome plain = sync("demo");
    ASSERT_EQ(plain.status, 0) << plain.errors.toStdString();
    EXPECT_FALSE(plain.output.contains(QStringLiteral("Quillset 0.2.5")));

    const Outcome reported = sync("demo", {"--report"});
    ASSERT_EQ(reported.status, 0) << reported.errors.toStdString();
    // indexOf answers -1 for text it doesn't find. Once summary is known to be 0 or more, the
    // single comparison report > summary covers both a missing report and one printed too early.
    const qsizetype summary = reported.output.indexOf(QStringLiteral("\nSummary: success: "));
    // The two leading newlines demand an empty line before the report. The product version is part
    // of this text and of the check on the plain run, so a new version number means changing both.
    const qsizetype report = reported.output.indexOf(QStringLiteral(
        "\n\nQuillset 0.2.5\nCompany: Kovra Demo Traders\nFirm: Kovra Demo Traders\nLast sync: "));
    ASSERT_GE(summary, 0) << reported.output.toStdString();
    EXPECT_GT(report, summary) << reported.output.toStdString();
    EXPECT_TRUE(reported.output.contains(QStringLiteral("\nResult: success: ")));
    EXPECT_TRUE(reported.output.contains(QStringLiteral("\nLog:\n")));
    // trimmed() drops the newline at the end of the output; without that, the last section would
    // be the empty text after it rather than the last line.
    EXPECT_TRUE(reported.output.trimmed()
                    .section(QLatin1Char('\n'), -1)
                    .contains(QStringLiteral("  Sync finished: success: ")))
        << "the log, and so the report, ends with the run's last line";
}

TEST_F(CliSync, LinkOldCountsOrLinksAndPrintsTheCountsThenTheRows) {
    // The first pass leaves --apply out and the second adds it, so the body sent to the service
    // must say false and then true.
    for (const char* mode : {"count", "apply"}) {
        QStringList arguments = QStringList{"link-old"} + signInOptions();
        if (std::string(mode) == "apply") {
            arguments.append(QStringLiteral("--apply"));
        }
        // Forgets what the previous pass sent, so that exactly one request per run can be demanded
        // below.
        service.clearRequests();
        const Outcome outcome = runCli(arguments, "demo\n");
        ASSERT_EQ(outcome.status, 0) << mode << outcome.errors.toStdString();
        ASSERT_FALSE(outcome.lines.isEmpty()) << mode;
        EXPECT_TRUE(outcome.lines.front().is_object()) << "the counts come first";
        const auto asked = service.requestsTo("/account/tally/link/backfill");
        ASSERT_EQ(asked.size(), 1u) << mode;
        EXPECT_EQ(asked.front().json().at("apply"), std::string(mode) == "apply") << mode;
    }

    service.setFault("/account/tally/link/backfill", kovrasim::Fault::refuse("Linking is paused"));
    // The step is named before the service's own words, so the message reads as \"Linking old
    // entries\" followed by the refusal.
    const Outcome refused = runCli(
        {"link-old", "--user", "demo", "--tally", QString::fromStdString(tally.url()), "--service",
         QString::fromStdString(service.url()), "--settings", folder.filePath(QStringLiteral("cli.sqlite"))},
        "demo\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, QStringLiteral("Linking old entries: Linking is paused"));
    // The stray argument is a command line mistake, so the status is 2 although the fault set
    // above would have given 1.
    EXPECT_EQ(runCli({"link-old", "--user", "demo", "stray"}, "demo\n").status, 2);
}

TEST_F(CliSync, WriteBackWritesTheApprovedEntriesAndPrintsEachOutcome) {
    // Uses the same settings file as sync(), so each write-back in this test continues from the
    // state the earlier runs left behind.
    const auto writeBack = [this] {
        return runCli({"write-back", "--user", "demo", "--tally", QString::fromStdString(tally.url()),
                       "--service", QString::fromStdString(service.url()), "--settings",
                       folder.filePath(QStringLiteral("cli.sqlite"))},
                      "demo\n");
    };
    // The sync comes first because it registers the company with the service, which the lookup by
    // GUID further down depends on.
    ASSERT_EQ(sync("demo").status, 0);
    // The demo firm starts with entries of its own for Tally; once they are written and reported, the queue
    // is empty and a second write has nothing to do.
    const Outcome seeded = writeBack();
    // Either 0 or 2 is accepted, since some of the seeded entries may be turned down by Tally;
    // only 1, a command that stopped, is a failure here.
    EXPECT_NE(seeded.status, 1) << seeded.errors.toStdString();
    const Outcome nothing = writeBack();
    EXPECT_EQ(nothing.status, 0) << nothing.errors.toStdString();
    // The output also holds log lines, which aren't JSON and were read as discarded values.
    // contains() is false for anything that isn't an object, so such lines pass through this check
    // without special handling.
    EXPECT_TRUE(std::none_of(nothing.lines.begin(), nothing.lines.end(), [](const Json& line) {
        return line.contains("result");
    })) << nothing.output.toStdString();

    const kovrasim::Json registered = service.service().company(tallysim::demoCompany().guid);
    ASSERT_TRUE(registered.is_object()) << registered.dump();
    const std::int64_t companyId = registered.at("id").get<std::int64_t>();
    std::string customer;
    // Picks the first ledger under a parent whose name contains Debtors, so the receipt names a
    // party that Tally really has. The second receipt below deliberately names one it doesn't
    // have.
    for (const tallysim::Ledger& ledger : tallysim::demoCompany().ledgers) {
        if (customer.empty() && ledger.parent.find("Debtors") != std::string::npos) {
            customer = ledger.name;
        }
    }
    service.service().addToTally(companyId, "Receipt",
                                 {{"partyName", customer},
                                  {"moneyName", "HDFC Bank"},
                                  {"amount", "2500.00"},
                                  {"date", "2026-12-21"},
                                  {"entryId", 7001},
                                  {"narration", "Cheque 4411"}});
    const Outcome written = writeBack();
    EXPECT_EQ(written.status, 0) << written.errors.toStdString() << written.output.toStdString();
    // The output ends with a newline, so section -1 is the empty text after it and section -2 is
    // the last printed line.
    const QString row = written.output.section(QLatin1Char('\n'), -2, -2);
    // Compares the row as text, with its keys in alphabetical order as nlohmann::json writes them.
    // This check ends just before the date value and the next one begins just after it, so the
    // date itself is left open.
    EXPECT_TRUE(row.startsWith(QStringLiteral(R"({"amount":"2500.00","date":")"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral(R"(","kind":"Receipt","name":")") +
                             QString::fromStdString(customer) +
                             QStringLiteral(R"(","result":"written","warning":"")")))
        << row.toStdString();
    // Takes the first pair of spaces in the output as the sign of a log line and requires it to
    // come before the outcome row.
    EXPECT_TRUE(written.output.contains(QStringLiteral("  ")) &&
                written.output.indexOf(QStringLiteral("  ")) < written.output.indexOf(row))
        << "the log comes before the outcomes";

    service.service().addToTally(companyId, "Receipt",
                                 {{"partyName", "Nobody Known Traders"},
                                  {"moneyName", "HDFC Bank"},
                                  {"amount", "10.00"},
                                  {"date", "2026-12-21"},
                                  {"entryId", 7002},
                                  {"narration", ""}});
    // The receipt written above has left the queue, so only the new one is tried and the message
    // counts 1 of 1.
    const Outcome refused = writeBack();
    EXPECT_EQ(refused.status, 2) << "a result other than written";
    ASSERT_FALSE(refused.lines.isEmpty());
    EXPECT_NE(refused.lines.back().value("result", std::string()), "written");
    EXPECT_EQ(
        refused.errors,
        QStringLiteral("1 of 1 not written.\nReceipt Nobody Known Traders: refused: Tally has no ledger "
                       "\"Nobody Known Traders\""));

    // The reply is a success, with HTTP 200 and status 1, whose data says two-way sync is off. The
    // command must act on that value, not only on errors, and stop with status 1.
    service.setFault(
        "/account/tally/two-way/get",
        kovrasim::Fault::raw(200, R"({"status":1,"message":"","data":{"rs0":[{"two_way_enabled":0}]}})"));
    const Outcome off = writeBack();
    EXPECT_EQ(off.status, 1);
    EXPECT_EQ(off.errors, QStringLiteral("Get from Kovra stopped: Two-way sync is off for this firm"));
    EXPECT_EQ(runCli({"write-back", "--user", "demo", "stray"}, "demo\n").status, 2);
}

// Works on entries waiting for a decision. Tests place entries directly in the service, run the
// command as a child process, then check three things against each other: the printed lines, the
// request bodies the service recorded and the entries it now holds.
class CliStaged : public testing::Test {
protected:
    tallysim::Server tally{tallysim::demoCompany()};
    kovrasim::Server service{pagedSeed()};
    QTemporaryDir folder;

    // Static because it runs while the fixture's members are still being built, before the object
    // is complete.
    static kovrasim::Json pagedSeed() {
        kovrasim::Json seed = kovrasim::demoSeed();
        // Tests below depend on this 3, both in the rows they expect on each page and in the
        // cursor they work out from it.
        seed["pageSize"] = 3;
        return seed;
    }

    void SetUp() override {
        ASSERT_TRUE(tally.start(0));
        service.start(0);
    }

    // The subcommand and its own arguments go straight after \"staged\", ahead of the sign-in
    // options, so a test can put ids or options such as --company in command.
    Outcome stagedAs(const QString& user, const QByteArray& password, const QStringList& command) {
        return runCli(QStringList{"staged"} + command +
                          QStringList{"--user", user, "--tally", QString::fromStdString(tally.url()),
                                      "--service", QString::fromStdString(service.url()), "--settings",
                                      folder.filePath(QStringLiteral("cli.sqlite"))},
                      password + "\n");
    }

    Outcome staged(const QStringList& command) { return stagedAs(QStringLiteral("demo"), "demo", command); }

    // The service's id of the demo company, which the command line registers as the agent does.
    qint64 companyId() {
        // Running any staged command that signs in registers the company, and counts changes no
        // entry. The run is recorded by the service, so a test that counts requests must clear
        // them after calling this or stage().
        const Outcome counted = staged({"counts"});
        EXPECT_EQ(counted.status, 0) << counted.errors.toStdString();
        const kovrasim::Json state = service.service().dump();
        for (const kovrasim::Json& company : state["companies"]) {
            if (company["name"] == "Kovra Demo Traders") {
                return company["id"].get<qint64>();
            }
        }
        // ASSERT macros can't be used in a function that returns a value, so the failure is
        // recorded here and 0 is returned for the test to go on with.
        ADD_FAILURE() << "the company was not registered";
        return 0;
    }

    // Entries made on the service for Tally, one per status, oldest first; answers their stage ids.
    QList<qint64> stage(const QStringList& statuses) {
        const qint64 company = companyId();
        QList<qint64> ids;
        for (const QString& status : statuses) {
            // Numbers the parties by position, so the first entry is Party 1 and the second Party
            // 2; the numbering starts again with each call.
            const std::string party = "Party " + std::to_string(ids.size() + 1);
            ids.append(service.service().addToTally(company, "Receipt", {{"partyName", party}},
                                                    status.toStdString()));
        }
        return ids;
    }

    // The entry as the service holds it.
    Json held(qint64 stageId) {
        const kovrasim::Json state = service.service().dump();
        for (const kovrasim::Json& entry : state["staged"]) {
            if (entry["stage_id"] == stageId) {
                // Goes through text, which gives an independent copy and works whatever type the
                // simulator uses for its JSON.
                return Json::parse(entry.dump());
            }
        }
        // An id the service doesn't hold gives a null Json, which then fails the comparison in the
        // caller.
        return nullptr;
    }

    std::vector<Json> bodiesTo(const std::string& path) const {
        std::vector<Json> bodies;
        for (const kovrasim::RecordedRequest& request : service.requestsTo(path)) {
            // Parsing throws on a body that isn't JSON, which GoogleTest reports as a failed test,
            // so a malformed request can't go unnoticed.
            bodies.push_back(Json::parse(request.body));
        }
        return bodies;
    }
};

// Every line of a listing but the last is a row; the last tells the paging.
QList<Json> rowsOf(const Outcome& outcome) {
    // A listing without entries still prints its paging line, and the result is then empty. If
    // nothing was printed at all, the length is -1, which mid() takes as everything from the
    // start, again an empty list.
    return outcome.lines.mid(0, outcome.lines.size() - 1);
}

QList<qint64> idsOf(const QList<Json>& rows) {
    QList<qint64> ids;
    for (const Json& row : rows) {
        ids.append(row["stage_id"].get<qint64>());
    }
    return ids;
}

TEST_F(CliStaged, ARowCarriesTheEntryAsTheServiceHoldsItAndWhetherItCanBeDecided) {
    // Three entries fill exactly one page, so the single listing below shows them all.
    const QList<qint64> ids = stage({"Pending", "Failed", "Applied"});
    const Outcome outcome = staged({"list"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    const QList<Json> rows = rowsOf(outcome);
    // Ends the test unless there is one row per staged entry in the same order, which keeps the
    // indexes into ids and decidable in the loop within range.
    ASSERT_EQ(idsOf(rows), ids);
    const bool decidable[] = {true, true, false};
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const Json& row = rows[index];
        const Json entry = held(ids[index]);
        for (const char* field :
             {"stage_id", "stage_status", "kind", "action", "direction", "summary", "payload"}) {
            EXPECT_EQ(row[field], entry[field]) << field;
        }
        // The service holds this value as a number and the command prints it as a string, so the
        // expected value is converted first.
        EXPECT_EQ(row["proposed_at"], std::to_string(entry["proposed_at"].get<qint64>()));
        for (const char* absent : {"warning", "result_msg", "decision_note"}) {
            // The key has to be printed even when it has no value. contains() is tested first
            // because operator[] on a const Json needs an existing key.
            EXPECT_TRUE(row.contains(absent) && row[absent].is_null()) << absent;
        }
        EXPECT_EQ(row["decidable"], decidable[index]) << row["stage_status"];
    }
}

TEST_F(CliStaged, TheListShowsEveryStatusOrTheOneAsked) {
    const QList<qint64> ids = stage({"Pending", "Failed", "Applied", "Pending"});
    // The counts cover the whole list whatever filter is given, so every case expects the same
    // ones: 1 + 1 + 2 for the four entries. Statuses without entries, such as Approved, are left
    // out instead of shown as 0.
    const Json counts = {{"Applied", 1}, {"Failed", 1}, {"Pending", 2}};
    struct Case {
        QStringList options;
        std::optional<std::string> sentStatus;
        QList<qint64> rows;
        Json nextPage;
    };
    // Without a filter, four entries at three to a page leave one over, so nextPage is 2. Each
    // filtered list fits on one page and has null there. The last case finds nothing and is still
    // a success with a paging line.
    const Case cases[] = {
        {{}, std::nullopt, {ids[0], ids[1], ids[2]}, 2},
        {{"--status", "Pending"}, "Pending", {ids[0], ids[3]}, nullptr},
        {{"--status", "Failed"}, "Failed", {ids[1]}, nullptr},
        {{"--status", "Approved"}, "Approved", {}, nullptr},
    };
    for (const Case& each : cases) {
        service.clearRequests();
        const Outcome outcome = staged(QStringList{"list"} + each.options);
        const std::string name = each.options.join(' ').toStdString();
        ASSERT_EQ(outcome.status, 0) << name << ": " << outcome.errors.toStdString();
        EXPECT_EQ(idsOf(rowsOf(outcome)), each.rows) << name;
        EXPECT_EQ(outcome.lines.last(), Json({{"page", 1}, {"nextPage", each.nextPage}, {"counts", counts}}))
            << name;
        const std::vector<Json> sent = bodiesTo("/account/tally/stage/list");
        ASSERT_EQ(sent.size(), 1U) << name;
        // With no --status the key must be missing from the request, not sent empty or null.
        EXPECT_EQ(sent[0].contains("status"), each.sentStatus.has_value()) << name;
        if (each.sentStatus) {
            EXPECT_EQ(sent[0]["status"], *each.sentStatus) << name;
        }
    }
}

TEST_F(CliStaged, PageNFollowsTheCursorFromTheFirstPage) {
    const QList<qint64> ids =
        stage({"Pending", "Pending", "Applied", "Pending", "Pending", "Pending", "Pending", "Pending"});
    QList<qint64> pending = ids;
    // Removing the Applied entry at index 2 leaves seven pending ones, which make pages of 3, 3
    // and 1.
    pending.removeAt(2);
    struct Case {
        int page;
        QList<qint64> rows;
        Json nextPage;
        std::size_t listCalls;
    };
    // A page can only be reached by walking there, so page N costs N requests until the pages run
    // out: page 3 takes three, and page 4 takes three as well.
    const Case cases[] = {
        {1, pending.mid(0, 3), 2, 1},
        {2, pending.mid(3, 3), 3, 2},
        {3, pending.mid(6), nullptr, 3},
        // past the last page: no rows, and the service is asked no further than its last page
        {4, {}, nullptr, 3},
    };
    for (const Case& each : cases) {
        service.clearRequests();
        const Outcome outcome = staged({"list", "--status", "Pending", "--page", QString::number(each.page)});
        ASSERT_EQ(outcome.status, 0) << each.page << ": " << outcome.errors.toStdString();
        EXPECT_EQ(idsOf(rowsOf(outcome)), each.rows) << each.page;
        EXPECT_EQ(outcome.lines.last()["page"], each.page);
        EXPECT_EQ(outcome.lines.last()["nextPage"], each.nextPage) << each.page;
        const std::vector<Json> sent = bodiesTo("/account/tally/stage/list");
        ASSERT_EQ(sent.size(), each.listCalls) << each.page;
        EXPECT_FALSE(sent[0].contains("cursor"));
        for (std::size_t call = 1; call < sent.size(); ++call) {
            // The cursor is the id of the last row on the page before. Call 1 sends pending[2] and
            // call 2 sends pending[5], which is 3 * call - 1.
            EXPECT_EQ(sent[call]["cursor"], pending[qsizetype(3 * call - 1)])
                << each.page << " call " << call;
        }
        for (const Json& body : sent) {
            EXPECT_EQ(body["status"], "Pending") << "the filter holds on every page";
        }
    }
}

TEST_F(CliStaged, CountsAreTheWaitingEntries) {
    Outcome outcome = staged({"counts"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    // With nothing staged both numbers are printed as 0 and neither is left out.
    EXPECT_EQ(outcome.lines, QList<Json>{Json({{"approved", 0}, {"pending", 0}})});

    stage({"Pending", "Approved", "Failed", "Pending", "Rejected", "Applied", "Pending"});
    outcome = staged({"counts"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    // Of the seven entries only the three Pending and the one Approved still wait for something;
    // Failed, Rejected and Applied ones are in neither number.
    EXPECT_EQ(outcome.lines, QList<Json>{Json({{"approved", 1}, {"pending", 3}})});
}

TEST_F(CliStaged, ADecisionIsSentAndEachAnswerPrinted) {
    const QList<qint64> ids = stage({"Pending", "Pending", "Failed"});
    struct Case {
        QStringList command;
        QList<qint64> decided;
        Json body;
        std::string status;
        std::string message;
        Json note;
    };
    // Looked up before the loop because it runs a command of its own, whose requests must not mix
    // with those being checked.
    const qint64 company = companyId();
    const Case cases[] = {
        {{"decide", "--approve", QString::number(ids[0]), QString::number(ids[2])},
         {ids[0], ids[2]},
         {{"companyId", company}, {"ids", {ids[0], ids[2]}}, {"decision", "approve"}},
         "Approved",
         "Approved; waiting for Tally",
         nullptr},
        {{"decide", "--reject", QString::number(ids[1]), "--note", "  Wrong party  "},
         {ids[1]},
         {{"companyId", company}, {"ids", {ids[1]}}, {"decision", "reject"}, {"note", "Wrong party"}},
         "Rejected",
         "Rejected",
         "Wrong party"},
    };
    for (const Case& each : cases) {
        const std::string name = each.command.join(' ').toStdString();
        service.clearRequests();
        const Outcome outcome = staged(each.command);
        ASSERT_EQ(outcome.status, 0) << name << ": " << outcome.errors.toStdString();
        EXPECT_TRUE(outcome.errors.isEmpty()) << name;
        // Compares the whole body, so the approval must be sent without a note key, and the
        // rejection must send its note with the surrounding spaces removed.
        EXPECT_EQ(bodiesTo("/account/tally/stage/decide"), std::vector<Json>{each.body}) << name;
        ASSERT_EQ(outcome.lines.size(), each.decided.size()) << name;
        // The answers are printed one per entry in the order the ids were given. The approved pair
        // includes an entry that had Failed, so a failed entry can be put forward again.
        for (qsizetype index = 0; index < each.decided.size(); ++index) {
            EXPECT_EQ(outcome.lines[index], Json({{"stage_id", each.decided[index]},
                                                  {"stage_status", each.status},
                                                  {"message", each.message},
                                                  {"done", true}}))
                << name;
            const Json entry = held(each.decided[index]);
            EXPECT_EQ(entry["stage_status"], each.status) << name;
            // value() gives null when the entry has no decision_note, so an approval without a
            // note compares equal to the null in its case.
            EXPECT_EQ(entry.value("decision_note", Json()), each.note) << name;
        }
    }
    const Outcome rejected = staged({"list", "--status", "Rejected"});
    // One line for the rejected entry and one for the paging.
    ASSERT_EQ(rejected.lines.size(), 2);
    EXPECT_EQ(rejected.lines.first()["decision_note"], "Wrong party");
}

TEST_F(CliStaged, EntriesTheServiceDidNotDoAreToldAndFailTheCommand) {
    const QList<qint64> ids = stage({"Pending", "Pending", "Pending", "Applied"});
    // Both entries get the same message on purpose: the problem text must then give it once, after
    // \"2 of 2 not done\", and not once per entry.
    service.service().scriptDecision(ids[1], {"Failed", "Books are closed for April"});
    service.service().scriptDecision(ids[2], {"Failed", "Books are closed for April"});
    struct Case {
        const char* name;
        QList<qint64> ids;
        std::optional<QString> problems; // absent when every entry was done
        QList<bool> done;
    };
    const Case cases[] = {
        {"an id the service does not know",
         {ids[0], 999999},
         QStringLiteral("1 of 2 not done. NOT_FOUND: no entry 999999"),
         {true, false}},
        {"two failures with one message",
         {ids[1], ids[2]},
         QStringLiteral("2 of 2 not done. Books are closed for April"),
         {false, false}},
        {"an entry done already",
         {ids[3]},
         QStringLiteral("1 of 1 not done. ALREADY_DONE: the entry is Applied"),
         {false}},
    };
    for (const Case& each : cases) {
        QStringList command{"decide", "--approve"};
        for (const qint64 id : each.ids) {
            command.append(QString::number(id));
        }
        const Outcome outcome = staged(command);
        // One entry not done is enough for status 1, even when another in the same command was
        // decided, as in the first case.
        EXPECT_EQ(outcome.status, each.problems ? 1 : 0) << each.name;
        EXPECT_EQ(outcome.errors, each.problems.value_or(QString())) << each.name;
        ASSERT_EQ(outcome.lines.size(), each.done.size()) << each.name;
        for (qsizetype index = 0; index < each.done.size(); ++index) {
            // Each answer is matched by position, so failed and unknown ids must keep their place
            // among the lines.
            EXPECT_EQ(outcome.lines[index]["stage_id"], each.ids[index]) << each.name;
            EXPECT_EQ(outcome.lines[index]["done"], each.done[index]) << each.name;
        }
    }
    EXPECT_EQ(held(ids[0])["stage_status"], "Approved")
        << "the known entry was decided beside the unknown one";
}

TEST_F(CliStaged, FailuresEndWithTheirMessageAndStatusOne) {
    struct Case {
        const char* name;
        // Sets up the simulator just before the command runs; cases that fail by their user,
        // password or arguments leave it empty.
        std::function<void()> arrange;
        QString user;
        QByteArray password;
        QStringList command;
        QString errors;
    };
    const QString demo = QStringLiteral("demo");
    const Case cases[] = {
        {"a wrong password",
         [] {},
         demo,
         "wrong",
         {"counts"},
         QStringLiteral("Invalid username or password")},
        {"a user who may not decide",
         [] {},
         QStringLiteral("staff"),
         "staff",
         {"decide", "--approve", "1"},
         QStringLiteral("Only an Owner or a Partner can decide entries")},
        {"an unknown company",
         [] {},
         demo,
         "demo",
         {"counts", "--company", "Nobody Ltd"},
         QStringLiteral("Tally has no open company \"Nobody Ltd\"")},
        {"registration refused",
         [this] {
             // The company is registered before the list is asked for, so this refusal stops the
             // command earlier than the next case does, and its message names Approvals.
             service.setFault("/account/tally/company/register", kovrasim::Fault::refuse("Plan expired"));
         },
         demo,
         "demo",
         {"list"},
         QStringLiteral("Approvals: Plan expired")},
        {"the list refused",
         [this] {
             service.setFault("/account/tally/stage/list", kovrasim::Fault::refuse("Staging is paused"));
         },
         demo,
         "demo",
         {"list"},
         QStringLiteral("Staging is paused")},
        {"the counts refused",
         [this] {
             // The same fault as for list, but counts puts its own words in front, saying that the
             // counts were not read.
             service.setFault("/account/tally/stage/list", kovrasim::Fault::refuse("Staging is paused"));
         },
         demo,
         "demo",
         {"counts"},
         QStringLiteral("Waiting counts: not read: Staging is paused")},
        {"the session ended",
         [this] {
             service.setFault("/account/tally/stage/decide",
                              kovrasim::Fault::endSession(kovrasim::SessionEnd::InvalidSession));
         },
         demo,
         "demo",
         {"decide", "--reject", "1"},
         QStringLiteral("Your session has expired. Sign in again.")},
    };
    for (const Case& each : cases) {
        // Removes the fault of the case before; otherwise the refused registration would also
        // decide the cases that follow it.
        service.clearFaults();
        each.arrange();
        const Outcome outcome = stagedAs(each.user, each.password, each.command);
        EXPECT_EQ(outcome.status, 1) << each.name;
        EXPECT_EQ(outcome.errors, each.errors) << each.name;
        EXPECT_TRUE(outcome.lines.isEmpty()) << each.name;
    }
}

TEST_F(CliStaged, MistakesInTheCommandLineExitTwoBeforeAnythingIsAsked) {
    QStringList tooMany{"decide", "--approve"};
    // Makes 501 ids, one more than the command accepts at once, so the limit itself is tested.
    for (int id = 1; id <= 501; ++id) {
        tooMany.append(QString::number(id));
    }
    struct Case {
        QStringList command;
        QString problem;
    };
    const Case cases[] = {
        {{"list", "--status", "pending"},
         QStringLiteral("--status takes one of Pending|Approved|Failed|Applied|Rejected")},
        {{"list", "--page", "0"}, QStringLiteral("--page takes a whole number of 1 or more")},
        {{"list", "--page", "two"}, QStringLiteral("--page takes a whole number of 1 or more")},
        {{"list", "extra"}, QStringLiteral("list takes no arguments besides its options")},
        {{"counts", "--page", "2"}, QStringLiteral("Unknown option 'page'.")},
        {{"decide", "7"}, QStringLiteral("decide takes either --approve or --reject")},
        {{"decide", "--approve", "--reject", "7"},
         QStringLiteral("decide takes either --approve or --reject")},
        {{"decide", "--approve"}, QStringLiteral("decide needs the ids of the entries")},
        {{"decide", "--reject", "7", "x7"}, QStringLiteral("not a stage id: x7")},
        {tooMany, QStringLiteral("decide takes at most 500 ids at once")},
        {{"show"}, QStringLiteral("unknown command: show")},
    };
    for (const Case& each : cases) {
        const Outcome outcome = staged(each.command);
        // Keeps at most the first four words, so the case with 501 ids doesn't fill the failure
        // message.
        const std::string name = each.command.mid(0, 4).join(' ').toStdString();
        EXPECT_EQ(outcome.status, 2) << name;
        // The problem has to stand alone on the first line, followed directly by the usage text of
        // the staged commands.
        EXPECT_TRUE(
            outcome.errors.startsWith(each.problem + QStringLiteral("\nUsage:\n  quillset-cli staged list")))
            << name << ": " << outcome.errors.toStdString();
        EXPECT_TRUE(outcome.lines.isEmpty()) << name;
    }
    // Calls runCli directly because staged() adds --user to everything it runs.
    const Outcome noUser = runCli({"staged", "counts"}, "demo\n");
    EXPECT_EQ(noUser.status, 2);
    EXPECT_TRUE(noUser.errors.startsWith(QStringLiteral("staged counts needs --user NAME\nUsage:\n")))
        << noUser.errors.toStdString();
    const Outcome noCommand = runCli({"staged"}, "demo\n");
    EXPECT_EQ(noCommand.status, 2);
    EXPECT_TRUE(noCommand.errors.startsWith(QStringLiteral("missing command\nUsage:\n")))
        << noCommand.errors.toStdString();
    // No earlier step of this test may reach the service, not even to stage entries, since this
    // demands that it was never asked anything.
    EXPECT_TRUE(service.requests().empty()) << "a mistake signs nobody in";
}

TEST_F(CliStaged, NeverLooksForUpdates) {
    const Outcome outcome = staged({"counts", "--verbose"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors.toStdString();
    // Checked before the absence of the word below, which an empty log would satisfy without
    // proving anything.
    EXPECT_TRUE(outcome.errors.contains(QStringLiteral("quillset.api"))) << "the diagnostic log is on";
    EXPECT_FALSE(outcome.errors.contains(QStringLiteral("update"), Qt::CaseInsensitive))
        << outcome.errors.toStdString();
}

TEST(CliHelp, ListsEveryCommandWithItsOptions) {
    // Each entry must match the usage text letter for letter, spaces included. An entry may be
    // only the start of a usage line, as for write-back; the two adjacent strings for sync join
    // into one.
    const char* const commands[] = {
        "quillset-cli tally test [--tally URL]",
        "quillset-cli tally export groups|ledgers|stock|vouchers --company NAME",
        "quillset-cli tally parse groups|ledgers|stock|vouchers|companies|import-reply FILE",
        "quillset-cli sync [--report] --user NAME [--company GUID|NAME] [--tally URL] [--service URL] "
        "[--settings FILE]",
        "quillset-cli staged list [--status Pending|Approved|Failed|Applied|Rejected] [--page N]",
        "quillset-cli staged counts",
        "quillset-cli staged decide --approve|--reject ID... [--note TEXT]",
        "quillset-cli write-back",
        "quillset-cli link-old [--apply]",
    };
    // Help that was asked for goes to standard output with status 0. The same text for a call
    // without arguments goes to standard error with status 2, so it can't be mistaken for a
    // result.
    const Outcome asked = runCli({"--help"});
    EXPECT_EQ(asked.status, 0);
    const Outcome bare = runCli({});
    EXPECT_EQ(bare.status, 2);
    for (const char* command : commands) {
        EXPECT_TRUE(asked.output.contains(QString::fromLatin1(command))) << command;
        EXPECT_TRUE(bare.errors.contains(QString::fromLatin1(command))) << command;
    }
    // One for sync, three for staged list, counts and decide, one for write-back and one for
    // link-old make 6. A new command that signs in raises this number.
    EXPECT_EQ(asked.output.count(QStringLiteral("--user NAME [--company GUID|NAME]")), 6)
        << "sync, each staged command, write-back and link-old take the sign-in options";
}

} // namespace
