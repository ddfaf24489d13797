/*
 * Runs the agent's API client and its update check against the simulator over TLS, with a
 * self-signed certificate that the openssl program writes for each test. The client either trusts
 * that certificate or keeps its default settings, so the same sign-in succeeds in one test and
 * fails before any request in another. The update test follows one release from publication
 * through download to a recorded start of the installer. The certificate and key files must exist
 * before the server is constructed.
 */
#include "sim_fixture.h"

#include "api/kovra_api.h"
#include "app/update_check.h"
#include "common/failures.h"
#include "run_task.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace kovra_sim_testing {
namespace {

using testing_support::runTask;

// The simulator over HTTPS with a certificate made for the test, for 127.0.0.1.
class TlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        certificate = dir.filePath(QStringLiteral("cert.pem"));
        key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        // Clients connect by IP address, so the address has to stand in subjectAltName for the
        // host check to pass. With -nodes the key has no passphrase, which nothing here could
        // enter.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                       certificate});
        // False also when openssl could not be started, so a machine without the program fails
        // here and not later in a handshake.
        ASSERT_TRUE(openssl.waitForFinished(30000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        server = std::make_unique<kovrasim::Server>(
            testSeed(), kovrasim::TlsFiles{certificate.toStdString(), key.toStdString()});
        server->start(0);
    }
    void TearDown() override { server->stop(); }
    [[nodiscard]] std::unique_ptr<KovraApi> client(bool trusting) const {
        auto http = std::make_unique<HttpClient>();
        if (trusting) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            // Replaces the system's authorities for this client, so the test's certificate is the
            // only root it accepts.
            tls.setCaCertificates(QSslCertificate::fromPath(certificate));
            http->setTlsConfiguration(tls);
        }
        return std::make_unique<KovraApi>(QString::fromStdString(server->url()), std::move(http));
    }

    QTemporaryDir dir;
    QString certificate;
    QString key;
    std::unique_ptr<kovrasim::Server> server;
};

TEST_F(TlsTest, TheAgentSignsInOverHttpsWhenItTrustsTheCertificate) {
    EXPECT_EQ(server->url().rfind("https://127.0.0.1:", 0), 0u);
    auto trusting = client(true);
    runTask(trusting->login("demo", "demo"));
    EXPECT_EQ(trusting->firmName(), "Kovra Demo Traders");
    EXPECT_EQ(runTask(trusting->twoWay()), (TwoWayState{true, ""}));
}

TEST_F(TlsTest, AnUntrustedCertificateIsANetworkFailure) {
    auto wary = client(false);
    EXPECT_THROW(runTask(wary->login("demo", "demo")), NetworkFailure);
    EXPECT_FALSE(wary->signedIn());
    // The handshake breaks off before HTTP starts, so the simulator has no request to record.
    EXPECT_TRUE(server->requests().empty()) << "nothing reached the service";
}

// The demo's download area: nothing newer at first, then the release a script publishes, whose installer
// the agent downloads, checks and starts.
TEST_F(TlsTest, TheAgentFindsAndInstallsTheReleaseThatTheDownloadAreaPublishes) {
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.setCaCertificates(QSslCertificate::fromPath(certificate));
    UpdateSource source;
    source.descriptorUrl =
        QUrl(QString::fromStdString(server->url()) + QStringLiteral("/downloads/quillset/latest.json"));
    source.tls = trust;
    EXPECT_EQ(runTask(checkForUpdate(source)), std::nullopt) << "the running version is not offered";

    const std::string installer = "MZ the next installer";
    server->downloadArea().publish("0.2.6", "Faster sync", installer);
    const std::optional<Update> update = runTask(checkForUpdate(source));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, QStringLiteral("0.2.6"));
    EXPECT_EQ(update->notes, QStringLiteral("Faster sync"));
    EXPECT_TRUE(update->url.path().endsWith(QStringLiteral("/downloads/quillset/quillset-setup-0.2.6.exe")));

    InstallOptions install;
    install.tls = trust;
    QString started;
    // The path is only kept for the checks below; no process is started.
    install.host.startDetached = [&started](const QString& program) -> std::optional<QString> {
        started = program;
        return std::nullopt;
    };
    install.host.endProgram = [](int) {};
    runTask(runUpdate(*update, install));
    QFile saved(started);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << started.toStdString();
    EXPECT_EQ(saved.readAll().toStdString(), installer);
    // Reached only when the saved file could be opened. An empty path would make this the current
    // directory and delete its contents, so the assertion above must stay in front.
    QDir(QFileInfo(started).absolutePath()).removeRecursively();
}

TEST_F(TlsTest, AMissingCertificateIsRefusedAtConstruction) {
    // The key path is a real one, so the missing certificate alone causes the throw, before any
    // start().
    EXPECT_THROW(kovrasim::Server(testSeed(), kovrasim::TlsFiles{dir.filePath("none.pem").toStdString(),
                                                                 key.toStdString()}),
                 std::runtime_error);
}

} // namespace
} // namespace kovra_sim_testing
