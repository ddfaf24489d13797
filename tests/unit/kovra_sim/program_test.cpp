/*
 * Runs the built simulator binary as a real child process and checks what is visible from outside:
 * its standard output, HTTP replies, exit code and standard error. The serving tests start it
 * through the fixture, read the port from the printed address and then sign in over HTTP. The
 * failing-start cases run their own short-lived processes, since those must exit without being
 * told to.
 */
#include "sim_fixture.h"

#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <fstream>

namespace kovra_sim_testing {
namespace {

// The program as a child process: it prints its address and serves until it is told to stop.
class ProgramTest : public ::testing::Test {
protected:
    // Returns the port taken from the printed address, or 0 when none was found. ASSERT macros
    // need a void function, so failures here are only recorded and callers must check for a port
    // above 0 before connecting.
    int startProgram(const QStringList& arguments) {
        process.setProgram(QStringLiteral(KOVRA_SIM_PROGRAM));
        process.setArguments(arguments);
        process.start();
        EXPECT_TRUE(process.waitForStarted(10000));
        QByteArray output;
        const QRegularExpression address(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        // Output can arrive in pieces, so it is gathered until a newline shows the first line is
        // complete. With 100 waits of 100 ms, a silent program is given up on after about 10
        // seconds.
        for (int tries = 0; tries < 100 && !output.contains('\n'); ++tries) {
            process.waitForReadyRead(100);
            output += process.readAllStandardOutput();
        }
        const QRegularExpressionMatch match = address.match(QString::fromUtf8(output));
        EXPECT_TRUE(match.hasMatch()) << output.toStdString();
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }
    // Runs even when an ASSERT has left the test early, so a child that is still serving does not
    // outlive its test.
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

std::string signInBody(const std::string& user, const std::string& password) {
    return SimJson{{"username", user}, {"password", password}, {"mode", "app"}}.dump();
}

TEST_F(ProgramTest, TheDemoSeedServesUntilSigterm) {
    const int port = startProgram({"--port", "0", "--demo"});
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Post("/ca/login", signInBody("demo", "demo"), "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(SimJson::parse(reply->body)["data"]["firm_name"], "Kovra Demo Traders");
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // A process that dies from an unhandled SIGTERM is reported as CrashExit, so NormalExit with
    // code 0 shows that the program caught the signal and shut down by itself.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(ProgramTest, ASeedFileSetsUpItsFirmsAndUsers) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("seed.json")).toStdString();
    // The temporary stream closes at the end of this statement, so the seed is fully written
    // before the program starts.
    std::ofstream(path) << R"({"firms": [{"name": "Sharma Traders", "billingAccountId": 9}],
                              "users": [{"userName": "ravi", "password": "pw", "role": "Owner", "firm": "Sharma Traders"}]})";
    const int port = startProgram({"--port", "0", "--seed", QString::fromStdString(path)});
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const auto ravi = client.Post("/ca/login", signInBody("ravi", "pw"), "application/json");
    ASSERT_TRUE(ravi);
    EXPECT_EQ(SimJson::parse(ravi->body)["data"]["billing_account_id"], 9);
    const auto demo = client.Post("/ca/login", signInBody("demo", "demo"), "application/json");
    // This only proves that a response came back; a refused sign-in passes too, hence the separate
    // status check.
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->status, 401) << "the demo users are not part of this seed";
}

TEST_F(ProgramTest, ABadSeedOrArgumentEndsWithAMessage) {
    QTemporaryDir dir;
    const QString seed = dir.filePath(QStringLiteral("seed.json"));
    std::ofstream(seed.toStdString())
        << R"({"users": [{"userName": "ravi", "password": "pw", "firm": "Nowhere"}]})";
    struct Case {
        QStringList arguments;
        int exitCode;
        QString message;
    };
    // Exit code 1 goes with a seed that cannot be used, 2 with wrong arguments.
    const Case cases[] = {
        {{"--port", "0", "--seed", seed}, 1, "user ravi: no firm Nowhere"},
        {{"--port", "0", "--seed", dir.filePath("missing.json")}, 1, "Cannot read the seed file"},
        {{"--port", "zero"}, 2, "the port zero is not a number"},
        {{"--tls-cert", "cert.pem"}, 2, "--tls-cert and --tls-key go together"},
        {{"--verbose"}, 2, "unknown argument --verbose"},
    };
    for (const Case& each : cases) {
        QProcess run;
        run.start(QStringLiteral(KOVRA_SIM_PROGRAM), each.arguments);
        ASSERT_TRUE(run.waitForFinished(10000));
        EXPECT_EQ(run.exitCode(), each.exitCode) << each.arguments.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.readAllStandardError()).contains(each.message))
            << each.arguments.join(' ').toStdString();
    }
}

} // namespace
} // namespace kovra_sim_testing
