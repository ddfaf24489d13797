/*
 * Runs the simulator behind real HTTP on the loopback address, first as a Server object in the
 * test's own process and then, where TALLY_SIM_PROGRAM is defined, as a separate program. Requests
 * in Tally's XML go through tally, while control posts JSON to the /sim paths that set faults,
 * open and close companies or release held-back work; both act on the same simulator. Where HTTP
 * would be roundabout, tests read or change that simulator directly. The program tests learn the
 * port from the first line printed and read the saved company file after stopping the program.
 */
#include "sim_fixtures.h"
#include "tally_sim/company_generator.h"
#include "tally_sim/server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QProcess>

#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <future>

using namespace simtest;
using nlohmann::json;

namespace {

const std::string company = "O&apos;Brien &amp; Sons";

class SimServer : public ::testing::Test {
protected:
    // Declared before the client, so the client is destroyed first and the server outlives its
    // connection.
    tallysim::Server server{smallCompany()};
    std::unique_ptr<httplib::Client> client;

    void SetUp() override {
        // Port 0 lets the system pick a free one, so runs side by side do not collide. The client
        // has to be made afterwards, when the port is known.
        ASSERT_TRUE(server.start(0));
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(5, 0);
    }

    httplib::Result tally(const std::string& body, const std::string& path = "/") {
        return client->Post(path.c_str(), body, "text/xml; charset=utf-8");
    }
    // Without a body it sends {}, which the faults path takes as no faults. When no reply comes it
    // records a failure and returns a null value.
    json control(const std::string& path, const json& body = json::object()) {
        const auto result = client->Post(path.c_str(), body.dump(), "application/json");
        EXPECT_TRUE(result);
        return result ? json::parse(result->body) : json();
    }
    std::string groups() { return exportEnvelope({.company = company, .type = "Group", .fetch = "Name"}); }
};

TEST_F(SimServer, AnswersTallysRequestsOnAnyPath) {
    for (const char* path : {"/", "/tally", "/anything/at/all"}) {
        const auto reply = tally(groups(), path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->get_header_value("Content-Type"), "text/xml; charset=utf-8");
        // The small company has 29 groups; other tests use the same number as the sign of a
        // healthy reply and 0 for a closed company.
        EXPECT_EQ(parsed(reply->body).select_nodes("//COLLECTION/GROUP").size(), 29u);
    }
    const auto running = client->Get("/");
    ASSERT_TRUE(running);
    EXPECT_EQ(running->body, "<RESPONSE>TallyPrime Server is Running</RESPONSE>\r\n");
}

TEST_F(SimServer, LogsWhatItReceivedUntilCleared) {
    ASSERT_TRUE(tally(groups(), "/x"));
    ASSERT_TRUE(tally("second"));
    const auto log = client->Get("/sim/requests");
    ASSERT_TRUE(log);
    const json list = json::parse(log->body);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["path"], "/x");
    EXPECT_EQ(list[0]["body"], groups());
    EXPECT_EQ(list[1]["body"], "second");
    ASSERT_TRUE(client->Delete("/sim/requests"));
    EXPECT_TRUE(server.simulator().requests().empty());
    const auto totals = client->Get("/sim/totals");
    ASSERT_TRUE(totals);
    const json served = json::parse(totals->body);
    EXPECT_EQ(served["requests"], 2) << "the totals outlast the log";
    EXPECT_EQ(served["requestBytes"], groups().size() + std::string("second").size());
    EXPECT_GT(served["replyBytes"].get<std::int64_t>(), 0);
    EXPECT_GE(served["busySeconds"].get<double>(), 0.0);
}

struct FaultCase {
    const char* what;
    json faults;
    int status;
    // Whether pugixml can parse the body. It does not check that text is valid UTF-8, so BadUtf8
    // counts as well formed.
    bool wellFormed;
};

class SimServerFaults : public SimServer, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimServerFaults, MisbehavesForTheNextRequestsThenRecovers) {
    json faults = GetParam().faults;
    // Limits the fault to one request, so the second one below must be healthy. Without this field
    // a fault lasts until it is replaced or reset.
    faults["times"] = 1;
    control("/sim/faults", faults);
    const auto faulty = tally(groups());
    ASSERT_TRUE(faulty);
    EXPECT_EQ(faulty->status, GetParam().status);
    pugi::xml_document document;
    EXPECT_EQ(static_cast<bool>(document.load_buffer(faulty->body.data(), faulty->body.size())),
              GetParam().wellFormed);

    const auto healthy = tally(groups());
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 200);
    EXPECT_EQ(parsed(healthy->body).select_nodes("//COLLECTION/GROUP").size(), 29u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimServerFaults,
                         ::testing::Values(FaultCase{"Status", {{"status", 503}}, 503, false},
                                           FaultCase{"Broken", {{"broken", true}}, 200, false},
                                           FaultCase{"NonXml", {{"nonXml", true}}, 200, false},
                                           FaultCase{"BadUtf8", {{"badUtf8", true}}, 200, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SimServer, InsertsMalformedUtf8IntoTheText) {
    control("/sim/faults", {{"badUtf8", true}});
    const auto reply = tally(groups());
    ASSERT_TRUE(reply);
    // C3 starts a two-byte character, but 28 is a plain '(' and cannot continue it; FF occurs
    // nowhere in UTF-8. A strict decoder fails on both.
    EXPECT_NE(reply->body.find("<NAME>\xC3\x28\xFF"), std::string::npos);
}

TEST_F(SimServer, KeepsFaultsUntilReset) {
    control("/sim/faults", {{"status", 500}});
    EXPECT_EQ(tally(groups())->status, 500);
    EXPECT_EQ(tally(groups())->status, 500);
    EXPECT_EQ(control("/sim/faults")["status"], 0) << "posting no faults clears them";
    control("/sim/faults", {{"status", 500}});
    control("/sim/reset");
    EXPECT_EQ(tally(groups())->status, 200);
    EXPECT_EQ(server.simulator().requests().size(), 1u) << "reset empties the log too";
}

TEST_F(SimServer, ClosesTheCompanyAfterSomeRequests) {
    // The company closes after two answers, so the third request finds nothing. With no other
    // company open, the active name becomes empty.
    control("/sim/faults", {{"closeAfter", 2}});
    EXPECT_EQ(parsed(tally(groups())->body).select_nodes("//COLLECTION/GROUP").size(), 29u);
    EXPECT_EQ(parsed(tally(groups())->body).select_nodes("//COLLECTION/GROUP").size(), 29u);
    EXPECT_EQ(parsed(tally(groups())->body).select_nodes("//COLLECTION/GROUP").size(), 0u);
    const json state = json::parse(client->Get("/sim/state")->body);
    EXPECT_EQ(state["active"], "");
    EXPECT_EQ(state["companies"][0]["open"], false);
}

TEST_F(SimServer, EntersTheHeldBackWorkOnRequestOnce) {
    const auto vouchersNow = [this] {
        std::size_t count = 0;
        server.simulator().withCompany(
            smallName, [&count](tallysim::Company& company) { count = company.vouchers.size(); });
        return count;
    };
    const std::size_t before = vouchersNow();
    tallysim::LaterWork later;
    server.simulator().withCompany(smallName, [&later](tallysim::Company& company) {
        // The held-back work is a copy of the last voucher under a GUID of its own; with the same
        // GUID it would stand for a voucher already in the books.
        later.entries.push_back(company.vouchers.back());
        later.entries.back().guid = "later-1";
    });
    // Holding back stores the work beside the company and adds nothing to its books until
    // enter-later is posted.
    ASSERT_TRUE(server.simulator().holdBack(smallName, later));
    EXPECT_EQ(vouchersNow(), before);
    control("/sim/enter-later", {{"name", smallName}});
    EXPECT_EQ(vouchersNow(), before + 1);
    control("/sim/enter-later", {{"name", smallName}});
    EXPECT_EQ(vouchersNow(), before + 1) << "the work is done once";
    const auto missing =
        client->Post("/sim/enter-later", json{{"name", "Nobody"}}.dump(), "application/json");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(SimServer, OpensClosesAndActivatesCompaniesOnRequest) {
    tallysim::Company second = smallCompany();
    second.name = "Second Books";
    server.simulator().addCompany(second, false);
    const std::string companies = exportEnvelope({.type = "Company", .fetch = "Name"});
    EXPECT_EQ(parsed(tally(companies)->body).select_nodes("//COLLECTION/COMPANY").size(), 1u);

    // Opening a company leaves the active one as it was; closing the active one passes the role to
    // the company still open.
    EXPECT_EQ(control("/sim/open", {{"name", "Second Books"}})["active"], smallName);
    EXPECT_EQ(parsed(tally(companies)->body).select_nodes("//COLLECTION/COMPANY").size(), 2u);
    EXPECT_EQ(control("/sim/activate", {{"name", "second books"}})["active"], "Second Books");
    EXPECT_EQ(control("/sim/close", {{"name", "Second Books"}})["active"], smallName);

    const auto missing = client->Post("/sim/activate", json{{"name", "Nobody"}}.dump(), "application/json");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // A body that is not JSON gives 400, an unknown company 404, so a caller can tell a bad
    // request from a wrong name.
    const auto garbage = client->Post("/sim/faults", "{not json", "application/json");
    ASSERT_TRUE(garbage);
    EXPECT_EQ(garbage->status, 400);
}

TEST_F(SimServer, AnswersLaterThanAClientWaits) {
    control("/sim/faults", {{"delayMs", 2000}});
    // A client of its own, since the fixture's waits 5 seconds and would get the reply. This one
    // gives up after 50 * 1000 microseconds, 50 ms, far less than the 2000 ms delay.
    httplib::Client impatient("127.0.0.1", server.port());
    impatient.set_read_timeout(0, 50 * 1000);
    EXPECT_FALSE(impatient.Post("/", groups(), "text/xml"));
    // Stopping does not wait for the delay to run out.
    server.stop();
}

// Tally serves one request at a time: two clients that ask at once wait for each other, so the pair takes
// at least twice the delay however many threads the server has.
TEST_F(SimServer, HandlesOneRequestAtATime) {
    control("/sim/faults", {{"delayMs", 150}});
    const auto started = std::chrono::steady_clock::now();
    const auto ask = [this] {
        // Each call has its own client, so the waiting comes from the server and not from a shared
        // connection.
        httplib::Client other("127.0.0.1", server.port());
        const auto reply = other.Post("/", groups(), "text/xml");
        return reply && reply->status == 200;
    };
    // The async policy starts a thread for the call. The default policy may put a call off until
    // get, and the two would then run in turn and pass whatever the server does.
    auto first = std::async(std::launch::async, ask);
    auto second = std::async(std::launch::async, ask);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(server.simulator().requests().size(), 2u);
}

#ifdef TALLY_SIM_PROGRAM
// Waits for the started program to say where it listens: its port, or 0 (a failure) when it does not.
int listeningPort(QProcess& program) {
    if (!program.waitForStarted(5000) || !program.waitForReadyRead(20000)) {
        ADD_FAILURE() << "tally-sim did not start: " << program.readAllStandardError().toStdString();
        return 0;
    }
    const std::string line = program.readLine().trimmed().toStdString();
    const std::string prefix = "tally-sim listening on http://127.0.0.1:";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with the prefix.
    if (line.rfind(prefix, 0) != 0) {
        ADD_FAILURE() << "tally-sim said " << line;
        return 0;
    }
    return std::stoi(line.substr(prefix.size()));
}

// Stops the program as a service manager does; it ends cleanly.
void stopCleanly(QProcess& program) {
    // On Unix terminate sends SIGTERM, and the program has to handle it: one killed by the signal
    // would report CrashExit instead of NormalExit. A failed ASSERT here leaves this function but
    // not the calling test.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(SimProgram, ServesAGeneratedCompanyUntilTerminated) {
    QTemporaryDir dir;
    const QString saved = dir.filePath("generated.json");
    QProcess program;
    program.start(TALLY_SIM_PROGRAM, {"--port", "0", "--generate", "42", "--ledgers", "30",
                                      "--vouchers-per-month", "12", "--months", "2", "--save", saved});
    const int port = listeningPort(program);
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Post("/", exportEnvelope({.type = "Voucher", .fetch = "GUID"}), "text/xml");
    ASSERT_TRUE(reply);
    EXPECT_EQ(parsed(reply->body).select_nodes("//COLLECTION/VOUCHER").size(), 24u);

    stopCleanly(program);
    const tallysim::CompanyFile file = tallysim::loadCompanies(saved.toStdString());
    ASSERT_EQ(file.companies.size(), 1u);
    EXPECT_EQ(file.companies[0].vouchers.size(), 24u);
    EXPECT_EQ(file.companies[0].ledgers.size(), 30u);

    // The saved file serves the same company again.
    QProcess again;
    again.start(TALLY_SIM_PROGRAM, {"--port", "0", "--company", saved});
    const int secondPort = listeningPort(again);
    ASSERT_GT(secondPort, 0);
    httplib::Client reloaded("127.0.0.1", secondPort);
    const auto guids = reloaded.Post("/", exportEnvelope({.type = "Voucher", .fetch = "GUID"}), "text/xml");
    ASSERT_TRUE(guids);
    // The GUIDs are compared in order, so the second run must serve the vouchers in the same
    // sequence.
    EXPECT_EQ(allTexts(parsed(guids->body), "GUID"), allTexts(parsed(reply->body), "GUID"));
    again.terminate();
    EXPECT_TRUE(again.waitForFinished(5000));
}

// The smallest companies the program takes, with no vouchers, a month of them or a few months, are made
// whole and served.
TEST(SimProgram, GeneratesTheSmallestCompanies) {
    struct Case {
        int ledgers;
        int vouchersPerMonth;
        int months;
    };
    const int fewest = tallysim::minimumLedgers();
    // The smallest size and those one and two above it, with 120, 120, 0 and 0 vouchers. A zero in
    // either factor gives none.
    const std::array<Case, 4> cases{
        {{fewest, 40, 3}, {fewest + 1, 40, 3}, {fewest, 0, 12}, {fewest + 2, 30, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ledgers) + " ledgers, " + std::to_string(c.vouchersPerMonth) +
                     " vouchers a month for " + std::to_string(c.months) + " months");
        QTemporaryDir dir;
        const QString saved = dir.filePath("generated.json");
        QProcess program;
        program.start(TALLY_SIM_PROGRAM,
                      {"--port", "0", "--generate", "7", "--ledgers", QString::number(c.ledgers),
                       "--vouchers-per-month", QString::number(c.vouchersPerMonth), "--months",
                       QString::number(c.months), "--save", saved});
        ASSERT_GT(listeningPort(program), 0);
        stopCleanly(program);
        const tallysim::CompanyFile file = tallysim::loadCompanies(saved.toStdString());
        ASSERT_EQ(file.companies.size(), 1u);
        EXPECT_EQ(file.companies[0].ledgers.size(), static_cast<std::size_t>(c.ledgers));
        EXPECT_EQ(file.companies[0].vouchers.size(), static_cast<std::size_t>(c.vouchersPerMonth * c.months));
    }
}

// Fewer ledgers than a company's own books and one customer and one supplier are refused, naming the
// smallest size that works, and nothing is served.
TEST(SimProgram, RefusesTooFewLedgersToGenerate) {
    const int fewest = tallysim::minimumLedgers();
    // The last value is one below the limit, where an off-by-one in the check would show.
    // generateCompany raises such numbers to the minimum by itself, so the refusal belongs to the
    // program.
    for (const int ledgers : {0, 1, fewest - 1}) {
        SCOPED_TRACE(std::to_string(ledgers) + " ledgers");
        QProcess program;
        program.start(TALLY_SIM_PROGRAM,
                      {"--port", "0", "--generate", "42", "--ledgers", QString::number(ledgers),
                       "--vouchers-per-month", "40", "--months", "3"});
        ASSERT_TRUE(program.waitForFinished(5000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2);
        const std::string error = program.readAllStandardError().toStdString();
        // The comma after the number keeps a longer number from matching: a limit of 21 is not
        // found in 210.
        EXPECT_NE(error.find("tally-sim: --ledgers " + std::to_string(ledgers) +
                             " is too few: a generated company has at least " + std::to_string(fewest) + ","),
                  std::string::npos)
            << error;
        // The line that names the port goes to standard output, so an empty output shows that the
        // program did not report itself as listening.
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
    }
}

TEST(SimProgram, RefusesAnUnknownOption) {
    QProcess program;
    program.start(TALLY_SIM_PROGRAM, {"--colour"});
    ASSERT_TRUE(program.waitForFinished(5000));
    // Exit code 2 is the same as for a refused number of ledgers; both are mistakes in the
    // options.
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_NE(program.readAllStandardError().indexOf("unknown option --colour"), -1);
}
#endif

} // namespace
