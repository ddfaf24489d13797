/*
 * Exercises an update from the announced version to the started installer: version comparison and
 * descriptor parsing as plain calls, then the check and the installation against servers on the
 * loopback address. The check fetches a JSON descriptor and gives either an Update or nothing, so
 * its failures all look alike to the caller; an installation takes such an Update, downloads the
 * file, compares its digest, saves it in a new folder and hands its path to the host, and its
 * failures are told apart by exception type. The descriptor's address can come from an environment
 * variable, which the whole process shares, so tests that depend on it set it through an object
 * that restores it. The installation tests replace the host's two actions with recorders, so no
 * process is started or ended.
 */
#include "app/update_check.h"
#include "common/failures.h"
#include "loopback_server.h"
#include "run_task.h"
#include "tls_server.h"
#include "under_wine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using testing_support::LoopbackServer;
using testing_support::runTask;
using testing_support::TlsServer;
using testing_support::trustingTheTestAuthority;

// GoogleTest finds this by argument-dependent lookup, so it stays in the global namespace beside
// Update and not in the unnamed one below. It makes a failed comparison of an Update, also inside
// an optional, show readable fields.
void PrintTo(const Update& update, std::ostream* out) {
    *out << "Update{" << update.version.toStdString() << ", " << update.notes.toStdString() << ", "
         << update.url.toString().toStdString() << ", " << update.sha256.toStdString() << "}";
}

namespace {

// Gives 64 lower-case hexadecimal characters; a test that needs the upper-case form converts it
// itself.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

const QString descriptorPath = QStringLiteral("/downloads/quillset/latest.json");
// Serves as the base for resolving a descriptor's relative URLs and as the host an installer must
// share; it is handed to parse and never contacted.
const QUrl descriptorUrl(QStringLiteral("https://downloads.example.com/downloads/quillset/latest.json"));
// Well formed but not the digest of the test installer; used where just the length and the letters
// matter.
const QString digest = QString(64, QLatin1Char('a'));
// Where a test meets an HTTPS server that no authority of the system's store signed.
constexpr const char* untrustedServerUnderWine =
    "wine's TLS layer accepts a server certificate that no authority of the system store signed, where "
    "Windows refuses it";

TEST(UpdateNewer, ComparesTheFirstThreeNumbersWithTheRunningVersion) {
    // The table below is written against this running version, so a version change stops the test
    // here and asks for the rows to be revised.
    ASSERT_EQ(product::version, QStringLiteral("0.2.5"));
    // Missing numbers count as zero: "0.3" is 0.3.0 and newer, "0.2" is 0.2.0 and not. Numbers
    // compare by value, so 0.2.10 beats 0.2.5, and a fourth number is ignored. A part that is no
    // plain number gives no advantage: "0.2.6-beta" is not newer, while "1.0.0-beta" already wins
    // on its first number. The eleven-digit row does not fit in 32 bits and must still count as
    // newer.
    const std::pair<const char*, bool> cases[] = {
        {"0.2.6", true},           {"0.3", true},        {"1", true},
        {"0.2.5", false},          {"0.2.5.1", false},   {"0.2.5.99", false},
        {"v1.0.0", false},         {"", false},          {"0.2.4", false},
        {"0.1.99", false},         {"0.10.0", true},     {"0.2.10", true},
        {"00.002.006", true},      {"0.2.x", false},     {"0.2", false},
        {"0.2.5.", false},         {"1.0.0-beta", true}, {"0.2.6-beta", false},
        {"-1.0.0", false},         {"...", false},       {"0.2.6.0.0", true},
        {"99999999999.0.0", true},
    };
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(newer(QString::fromLatin1(version)), expected) << version;
    }
}

TEST(UpdateParse, AcceptsOnlyANewerHttpsInstallerOnTheDescriptorsHostWithA64CharacterDigest) {
    // An empty expected value means no offer. Where there is one, the whole Update is compared, so
    // a row also fixes the notes, the resolved URL and the case of the digest.
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<Update> expected;
    };
    // The row that uses this expects the lower-case digest back, so parse has to fold the case.
    const QByteArray upper = digest.toUpper().toLatin1();
    // A relative "setup.exe" replaces the last segment of the descriptor's path.
    // "//mirror.example.net/setup.exe" inherits https and so has to be refused for its host. Port
    // 443 named outright equals the unnamed default, while 8443 does not. The bodies nested 60,000
    // deep are balanced JSON and must end as no offer, not in an exhausted stack. In the last row
    // the byte E9 would open a multi-byte sequence in UTF-8, but a quote follows it.
    const Case cases[] = {
        {"relative url beside the descriptor",
         R"({"version":"0.2.6","url":"setup.exe","sha256":")" + digest.toLatin1() +
             R"(","notes":"Faster sync"})",
         Update{.version = "0.2.6",
                .notes = "Faster sync",
                .url = QUrl("https://downloads.example.com/downloads/quillset/setup.exe"),
                .sha256 = digest}},
        {"absolute url on the same host, upper-case digest, no notes, other members ignored",
         R"({"version":"1.0","url":"https://DOWNLOADS.example.com/files/q.exe","sha256":")" + upper +
             R"(","size":123})",
         Update{.version = "1.0",
                .notes = "",
                .url = QUrl("https://downloads.example.com/files/q.exe"),
                .sha256 = digest}},
        {"members of other types in their text form",
         R"({"version":1,"url":"setup.exe","sha256":")" + digest.toLatin1() + R"(","notes":true})",
         Update{.version = "1",
                .notes = "true",
                .url = QUrl("https://downloads.example.com/downloads/quillset/setup.exe"),
                .sha256 = digest}},
        {"a digest of 64 characters that is not hexadecimal is accepted",
         R"({"version":"0.3","url":"setup.exe","sha256":")" + QByteArray(64, 'z') + R"("})",
         Update{.version = "0.3",
                .notes = "",
                .url = QUrl("https://downloads.example.com/downloads/quillset/setup.exe"),
                .sha256 = QString(64, QLatin1Char('z'))}},
        {"plain http installer",
         R"({"version":"0.2.6","url":"http://downloads.example.com/setup.exe","sha256":")" +
             digest.toLatin1() + R"("})",
         std::nullopt},
        {"another host",
         R"({"version":"0.2.6","url":"https://mirror.example.net/setup.exe","sha256":")" + digest.toLatin1() +
             R"("})",
         std::nullopt},
        {"another host without a scheme",
         R"({"version":"0.2.6","url":"//mirror.example.net/setup.exe","sha256":")" + digest.toLatin1() +
             R"("})",
         std::nullopt},
        {"a sub-domain is another host",
         R"({"version":"0.2.6","url":"https://evil.downloads.example.com/setup.exe","sha256":")" +
             digest.toLatin1() + R"("})",
         std::nullopt},
        {"another port of the same host",
         R"({"version":"0.2.6","url":"https://downloads.example.com:8443/setup.exe","sha256":")" +
             digest.toLatin1() + R"("})",
         std::nullopt},
        {"the https port named is the same port",
         R"({"version":"0.2.6","url":"https://downloads.example.com:443/q.exe","sha256":")" +
             digest.toLatin1() + R"("})",
         Update{.version = "0.2.6",
                .notes = "",
                .url = QUrl("https://downloads.example.com:443/q.exe"),
                .sha256 = digest}},
        {"digest of 63 characters",
         R"({"version":"0.2.6","url":"setup.exe","sha256":")" + QByteArray(63, 'a') + R"("})", std::nullopt},
        {"digest of 65 characters",
         R"({"version":"0.2.6","url":"setup.exe","sha256":")" + QByteArray(65, 'a') + R"("})", std::nullopt},
        {"no digest", R"({"version":"0.2.6","url":"setup.exe"})", std::nullopt},
        {"the running version",
         R"({"version":"0.2.5","url":"setup.exe","sha256":")" + digest.toLatin1() + R"("})", std::nullopt},
        {"no version", R"({"url":"setup.exe","sha256":")" + digest.toLatin1() + R"("})", std::nullopt},
        {"not JSON", "<html>502 Bad Gateway</html>", std::nullopt},
        {"truncated JSON", R"({"version":"0.2.6","url":"setup.exe")", std::nullopt},
        {"an array", R"([{"version":"0.2.6","url":"setup.exe"}])", std::nullopt},
        {"a string", R"("0.2.6")", std::nullopt},
        {"empty body", "", std::nullopt},
        {"notes nested 60,000 deep",
         R"({"version":"0.2.6","url":"setup.exe","sha256":")" + digest.toLatin1() + R"(","notes":)" +
             QByteArray(60000, '[') + QByteArray(60000, ']') + "}",
         std::nullopt},
        {"a version nested 60,000 deep",
         R"({"url":"setup.exe","sha256":")" + digest.toLatin1() + R"(","version":)" +
             QByteArray(60000, '{').replace("{", R"({"v":)") + "1" + QByteArray(60000, '}') + "}",
         std::nullopt},
        {"notes nested a few levels, in their JSON text form",
         R"({"version":"0.2.6","url":"setup.exe","sha256":")" + digest.toLatin1() +
             R"(","notes":{"fixes":["sync"]}})",
         Update{.version = "0.2.6",
                .notes = R"({"fixes":["sync"]})",
                .url = QUrl("https://downloads.example.com/downloads/quillset/setup.exe"),
                .sha256 = digest}},
        {"not UTF-8",
         R"({"version":"0.2.6","url":"setup.exe","sha256":")" + digest.toLatin1() +
             "\",\"notes\":\"caf\xe9\"}",
         std::nullopt},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(parse(entry.body, descriptorUrl), entry.expected) << entry.name;
    }
}

TEST(UpdateMatches, ComparesTheSha256OfTheBytes) {
    const QByteArray installer("MZ installer bytes");
    // The digest is announced in upper case, so the match below also needs the case to be folded
    // on the way.
    const QByteArray descriptor = R"({"version":"0.2.6","url":"setup.exe","sha256":")" +
                                  sha256Of(installer).toUpper().toLatin1() + R"("})";
    // Goes through parse instead of building the Update by hand, so the digest is compared in the
    // form that a real descriptor leaves it in.
    const std::optional<Update> update = parse(descriptor, descriptorUrl);
    ASSERT_TRUE(update.has_value());
    EXPECT_TRUE(update->matches(installer));
    EXPECT_FALSE(update->matches(installer + "!"));
    // No bytes at all still have a SHA-256 of their own, which differs from the installer's; an
    // empty download is therefore a mismatch and not a special case.
    EXPECT_FALSE(update->matches(QByteArray()));
}

// Sets the variable for the life of the object, and puts back what was there.
class UpdateUrlNamed {
public:
    // A null value removes the variable, while an empty one that is not null, such as
    // QByteArray(""), sets it to nothing; the tests use both. The old state is read in the
    // initialiser list, before the body changes anything.
    explicit UpdateUrlNamed(const QByteArray& value)
        : before(qgetenv(product::updateUrlVariable))
        , wasSet(qEnvironmentVariableIsSet(product::updateUrlVariable)) {
        if (value.isNull()) {
            qunsetenv(product::updateUrlVariable);
        } else {
            qputenv(product::updateUrlVariable, value);
        }
    }
    // Objects in one scope are destroyed in reverse order, so a nested one puts back the outer
    // one's value before the outer one puts back the original.
    ~UpdateUrlNamed() {
        if (wasSet) {
            qputenv(product::updateUrlVariable, before);
        } else {
            qunsetenv(product::updateUrlVariable);
        }
    }
    // A copy would restore the variable a second time, at a moment of its own, so copying is ruled
    // out.
    UpdateUrlNamed(const UpdateUrlNamed&) = delete;
    UpdateUrlNamed& operator=(const UpdateUrlNamed&) = delete;

private:
    QByteArray before;
    // Kept apart from the value so that a variable which was absent is removed again and not left
    // behind with an empty text.
    bool wasSet;
};

TEST(UpdateCheck, AsksTheMakersDownloadHostOverHttps) {
    // Clears whatever the surrounding environment names, since a default UpdateSource takes its
    // address from the variable.
    const UpdateUrlNamed unset{QByteArray()};
    const QUrl url = UpdateSource{}.descriptorUrl;
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), product::downloadHost);
    EXPECT_EQ(url.path(), QStringLiteral("/downloads/quillset/latest.json"));
    EXPECT_EQ(UpdateSource{}.limit, 15s);
    // One mebibyte, 1,048,576 bytes, is the most a descriptor may take by default.
    EXPECT_EQ(UpdateSource{}.maxBytes, qint64(1) << 20);
    // Changes the variable while the first object is still alive. The next UpdateSource sees the
    // new state because the variable is read when a source is made.
    const UpdateUrlNamed empty{QByteArray("")};
    EXPECT_EQ(UpdateSource{}.descriptorUrl.host(), product::downloadHost)
        << "an empty variable names nothing";
}

TEST(UpdateCheck, ARunMayNameAnotherDescriptorButStillAsksOnlyOverHttps) {
    {
        // The block restores the variable before the second half names another address.
        const UpdateUrlNamed named{QByteArray("https://127.0.0.1:8443/downloads/quillset/latest.json")};
        EXPECT_EQ(UpdateSource{}.descriptorUrl,
                  QUrl(QStringLiteral("https://127.0.0.1:8443/downloads/quillset/latest.json")));
    }
    // Atomic because the server's handler runs on a thread of its own while the check runs here.
    std::atomic<bool> asked = false;
    LoopbackServer plain([&asked](const httplib::Request&, httplib::Response& response) {
        asked = true;
        response.set_content(R"({"version":"9.0.0","url":"setup.exe","sha256":")" + digest.toStdString() +
                                 "\"}",
                             "application/json");
    });
    // The address names plain http with the server's own port, so the variable is honoured as far
    // as the address goes and the scheme is what has to stop the check.
    const UpdateUrlNamed named{(plain.url() + QStringLiteral("/downloads/quillset/latest.json")).toUtf8()};
    EXPECT_FALSE(runTask(checkForUpdate(UpdateSource{})));
    // The missing offer alone would not show this: the relative installer URL would resolve to
    // http and be refused after the download too. The flag shows that no request was sent.
    EXPECT_FALSE(asked) << "plain http was asked";
}

TEST(UpdateCheck, FindsTheNewerReleaseThatTheDescriptorAnnounces) {
    TlsServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"version":"0.2.6","url":"setup.exe","sha256":")" + digest.toStdString() +
                                 R"(","notes":"Faster sync"})",
                             "application/json");
    });
    const QUrl url(server.url(descriptorPath));
    // The server's certificate comes from the tests' own authority, so the source has to carry
    // that trust; without it the connection is refused before any descriptor is read.
    const std::optional<Update> update = runTask(
        checkForUpdate(UpdateSource{.descriptorUrl = url, .limit = 5s, .tls = trustingTheTestAuthority()}));
    ASSERT_TRUE(update.has_value());
    EXPECT_EQ(update->version, QStringLiteral("0.2.6"));
    EXPECT_EQ(update->notes, QStringLiteral("Faster sync"));
    // The installer's address is resolved against the address that was asked, with its loopback
    // host and port, and not against the default download host.
    EXPECT_EQ(update->url, QUrl(server.url(QStringLiteral("/downloads/quillset/setup.exe"))));
    // One request and no other: the check reads the descriptor and leaves the installer alone.
    EXPECT_EQ(server.requestedPaths(), std::vector<std::string>{descriptorPath.toStdString()});
}

TEST(UpdateCheck, EveryFailureOfTheDownloadAreaMeansNoOffer) {
    // A descriptor that would be accepted with status 200. Rows that use it with another status
    // can therefore fail only for the status, and the slow row only for the time.
    const std::string good =
        R"({"version":"9.0.0","url":"setup.exe","sha256":")" + digest.toStdString() + R"("})";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::chrono::milliseconds delay;
        std::chrono::milliseconds limit;
    };
    // The last row waits 400 ms against a limit of 50 ms, a margin wide enough for a slow machine;
    // the other rows have 5 s and answer at once.
    const Case cases[] = {
        {"not found", 404, good, 0ms, 5s},
        {"server error", 500, good, 0ms, 5s},
        {"redirect", 302, good, 0ms, 5s},
        {"not JSON", 200, "<html>maintenance</html>", 0ms, 5s},
        {"a descriptor past the limit", 200, good, 400ms, 50ms},
    };
    for (const Case& entry : cases) {
        // A new server for each row, so that its list of requests starts empty and the count below
        // belongs to this row alone.
        TlsServer server([&entry](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(entry.delay);
            response.status = entry.status;
            // Sent with each status, though it has a meaning only for the 302, where it points to
            // another address.
            response.set_header("Location", "https://127.0.0.1:1/elsewhere.json");
            response.set_content(entry.body, "application/json");
        });
        const UpdateSource source{.descriptorUrl = QUrl(server.url(descriptorPath)),
                                  .limit = entry.limit,
                                  .tls = trustingTheTestAuthority()};
        EXPECT_EQ(runTask(checkForUpdate(source)), std::nullopt) << entry.name;
        // Exactly one request also means that a failed check is not tried again.
        EXPECT_EQ(server.requestedPaths().size(), 1U) << entry.name;
    }
}

TEST(UpdateCheck, ADescriptorPastItsSizeLimitGivesNoOffer) {
    // The same acceptable descriptor, padded with trailing blanks to 2 KiB.
    std::string padded =
        R"({"version":"9.0.0","url":"setup.exe","sha256":")" + digest.toStdString() + R"("})";
    // JSON allows blanks after the value, so the padded text stays valid at exactly 2048 bytes.
    padded.resize(2048, ' ');
    TlsServer server([&padded](const httplib::Request&, httplib::Response& response) {
        response.set_content(padded, "application/json");
    });
    // The limit is inclusive: 2048 bytes pass at 2048 and fail at 2047. At 1024 the whole JSON
    // object would still fit in front of the cut, so a check that merely truncated the body would
    // wrongly make an offer.
    const std::pair<qint64, bool> cases[] = {{1024, false}, {2047, false}, {2048, true}};
    for (const auto& [maxBytes, offered] : cases) {
        const UpdateSource source{.descriptorUrl = QUrl(server.url(descriptorPath)),
                                  .limit = 5s,
                                  .maxBytes = maxBytes,
                                  .tls = trustingTheTestAuthority()};
        EXPECT_EQ(runTask(checkForUpdate(source)).has_value(), offered) << maxBytes;
    }
}

TEST(UpdateCheck, AServerThatIsNotTrustedGivesNoOffer) {
    QUILLSET_SKIP_UNDER_WINE(untrustedServerUnderWine);
    TlsServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"version":"9.0.0","url":"setup.exe","sha256":")" + digest.toStdString() +
                                 R"("})",
                             "application/json");
    });
    // The system's authorities do not know the tests' own.
    EXPECT_EQ(runTask(checkForUpdate(UpdateSource{
                  .descriptorUrl = QUrl(server.url(descriptorPath)), .limit = 5s, .tls = std::nullopt})),
              std::nullopt);
    // The certificate is judged during the TLS handshake, before the HTTP request is sent, so the
    // server must have recorded no path.
    EXPECT_TRUE(server.requestedPaths().empty());
}

TEST(UpdateCheck, NeverAsksOverPlainHttpOrWhenNobodyListens) {
    std::atomic<int> requests = 0;
    LoopbackServer plain([&requests](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content(R"({"version":"9.0.0","url":"setup.exe","sha256":")" + digest.toStdString() +
                                 R"("})",
                             "application/json");
    });
    EXPECT_EQ(runTask(checkForUpdate(UpdateSource{
                  .descriptorUrl = QUrl(plain.url() + descriptorPath), .limit = 5s, .tls = std::nullopt})),
              std::nullopt);
    // The counter separates a request that was never sent from one that was sent and whose answer
    // was dropped.
    EXPECT_EQ(requests.load(), 0);

    QUrl refused(testing_support::refusedUrl() + descriptorPath);
    // With https the address gets past the scheme rule, so the failure comes from the connection
    // that nobody accepts.
    refused.setScheme(QStringLiteral("https"));
    EXPECT_EQ(
        runTask(checkForUpdate(UpdateSource{.descriptorUrl = refused, .limit = 5s, .tls = std::nullopt})),
        std::nullopt);
}

// Installation, into a download folder of the test's own, with a host that records instead of starting
// and ending processes.
class RunUpdateTest : public ::testing::Test {
protected:
    // Without a folder to download into, the tests' checks for empty folders would mean nothing,
    // so they end here.
    void SetUp() override { ASSERT_TRUE(temporary.isValid()); }

    // Makes fresh options on each call, while the lambdas write into this fixture through this;
    // the options must not outlive the test.
    InstallOptions recordingOptions() {
        return InstallOptions{
            .host = {.startDetached = [this](const QString& program) -> std::optional<QString> {
                         // The path is recorded before the answer is given, so a refused start is
                         // listed in started as well. An empty answer means started, a text is the
                         // reason for the refusal; startRefusal is read at the call and not when
                         // the options are made.
                         started.append(program);
                         return startRefusal;
                     },
                     .endProgram = [this](int exitCode) { exitCodes.append(exitCode); }},
            .limit = 5s,
            .tls = trustingTheTestAuthority(),
            .downloadFolder = temporary.path(),
        };
    }

    // Looks for the prefix that runUpdate gives its folders, so an empty list shows that nothing
    // was left in the download folder.
    [[nodiscard]] QStringList updateFolders() const {
        return QDir(temporary.path()).entryList({QStringLiteral("quillset_update*")}, QDir::Dirs);
    }

    static Update updateFor(const QString& url, const QString& sha256) {
        return Update{.version = "0.2.6", .notes = "", .url = QUrl(url), .sha256 = sha256};
    }

    QTemporaryDir temporary;
    QStringList started;
    QList<int> exitCodes;
    std::optional<QString> startRefusal;
    // 38 bytes repeated 5000 times make 190,000. The byte 0x90 cannot begin a UTF-8 character, so
    // a download that passed through text on its way to the disk would come out changed.
    const QByteArray installer = QByteArray("MZ\x90\x01 a real installer would be larger ").repeated(5000);
};

TEST_F(RunUpdateTest, SavesTheVerifiedInstallerInANewFolderAndStartsIt) {
    EXPECT_EQ(InstallOptions{}.downloadFolder, QDir::tempPath());
    TlsServer server([this](const httplib::Request&, httplib::Response& response) {
        response.set_content(installer.toStdString(), "application/octet-stream");
    });
    const QString url = server.url(QStringLiteral("/downloads/quillset/setup.exe"));
    // The announced digest is computed from the bytes that the server sends, so this is the one
    // combination that may be saved and started.
    runTask(runUpdate(updateFor(url, sha256Of(installer)), recordingOptions()));

    ASSERT_EQ(started.size(), 1);
    const QFileInfo program(started.front());
    EXPECT_EQ(program.fileName(), QStringLiteral("setup.exe"));
    // The host gets the path in the platform's own form, with backslashes on Windows.
    EXPECT_EQ(started.front(), QDir::toNativeSeparators(program.absoluteFilePath()));
    EXPECT_TRUE(program.dir().dirName().startsWith(QStringLiteral("quillset_update")));
    // Something has to follow the prefix, which is what keeps one installation's folder apart from
    // another's.
    EXPECT_GT(program.dir().dirName().size(), QStringLiteral("quillset_update").size());
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // link, which would make equal places differ as text.
    EXPECT_EQ(QDir(program.absolutePath() + QStringLiteral("/..")).canonicalPath(),
              QDir(temporary.path()).canonicalPath());
    QFile saved(program.absoluteFilePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), installer);
    // Starting the installer does not end the program; that is a separate step, endForInstaller,
    // which the caller takes afterwards.
    EXPECT_TRUE(exitCodes.isEmpty());

    // A second installation gets a folder of its own.
    runTask(runUpdate(updateFor(url, sha256Of(installer)), recordingOptions()));
    // The first folder is still there as well: a second installation neither reuses nor removes
    // it.
    EXPECT_EQ(updateFolders().size(), 2);
}

TEST_F(RunUpdateTest, EndingForTheInstallerEndsTheProgramWithExitCodeZero) {
    // The recorder returns to the caller where a real host would end the process, so the exit code
    // can be checked.
    endForInstaller(recordingOptions().host);
    EXPECT_EQ(exitCodes, QList<int>{0});
}

TEST_F(RunUpdateTest, AFailedDownloadSavesAndStartsNothing) {
    struct Case {
        const char* name;
        int status;
        QString sha256;
        QString expected;
    };
    // The rows with status 200 carry a wrong digest and the others the right one, so each has one
    // reason to fail. The digest of 64 times "z" is one that parse accepts; it is stopped here,
    // since no computed digest contains that letter.
    const Case cases[] = {
        {"wrong digest", 200, sha256Of(installer + "tampered"),
         QStringLiteral("The downloaded file does not match its hash")},
        {"not hexadecimal", 200, QString(64, QLatin1Char('z')),
         QStringLiteral("The downloaded file does not match its hash")},
        {"not found", 404, sha256Of(installer), QStringLiteral("Download failed (404)")},
        {"server error", 503, sha256Of(installer), QStringLiteral("Download failed (503)")},
        {"redirect", 302, sha256Of(installer), QStringLiteral("Download failed (302)")},
    };
    for (const Case& entry : cases) {
        TlsServer server([&](const httplib::Request&, httplib::Response& response) {
            response.status = entry.status;
            response.set_header("Location", "https://127.0.0.1:1/setup.exe");
            response.set_content(installer.toStdString(), "application/octet-stream");
        });
        const Update update = updateFor(server.url(QStringLiteral("/setup.exe")), entry.sha256);
        // Two exception types are expected: a status other than 200 gives DownloadFailure, and
        // bytes that do not match give FormatFailure. The status checks in the handlers make sure
        // that neither stands in for the other, and an exception of another type fails the test by
        // leaving it.
        try {
            runTask(runUpdate(update, recordingOptions()));
            ADD_FAILURE() << entry.name << ": installed";
        } catch (const DownloadFailure& failure) {
            EXPECT_EQ(failure.message(), entry.expected) << entry.name;
            EXPECT_NE(entry.status, 200) << entry.name;
        } catch (const FormatFailure& failure) {
            EXPECT_EQ(failure.message(), entry.expected) << entry.name;
            EXPECT_EQ(entry.status, 200) << entry.name;
        }
        // Checked after each row on the same folder and the same list, neither of which is
        // cleared, so a leftover from one row would also fail the rows after it.
        EXPECT_TRUE(updateFolders().isEmpty()) << entry.name;
        EXPECT_TRUE(started.isEmpty()) << entry.name;
    }
}

TEST_F(RunUpdateTest, DownloadsOnlyOverTrustedHttps) {
    std::atomic<int> requests = 0;
    LoopbackServer plain([&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content(installer.toStdString(), "application/octet-stream");
    });
    // A plain http address is refused as a DownloadFailure before anything is sent, even though
    // the digest fits the file; the counter below confirms it.
    EXPECT_THROW(
        runTask(runUpdate(updateFor(plain.url() + "/setup.exe", sha256Of(installer)), recordingOptions())),
        DownloadFailure);
    EXPECT_EQ(requests.load(), 0);

    // Skipped from here on and not from the top, so the plain http half still runs under wine.
    QUILLSET_SKIP_UNDER_WINE(untrustedServerUnderWine);
    TlsServer server([&](const httplib::Request&, httplib::Response& response) {
        response.set_content(installer.toStdString(), "application/octet-stream");
    });
    InstallOptions untrusting = recordingOptions();
    // Without a setting of its own the download relies on the system's authorities, which do not
    // know the one that signed the test server.
    untrusting.tls.reset();
    // A refused certificate counts as a failure of the connection, hence another type than for the
    // refused scheme above.
    EXPECT_THROW(runTask(runUpdate(updateFor(server.url(QStringLiteral("/setup.exe")), sha256Of(installer)),
                                   untrusting)),
                 NetworkFailure);
    EXPECT_TRUE(updateFolders().isEmpty());
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(RunUpdateTest, ADownloadPastItsLimitIsATimeOut) {
    TlsServer server([&](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(400ms);
        response.set_content(installer.toStdString(), "application/octet-stream");
    });
    InstallOptions options = recordingOptions();
    // The server waits 400 ms before it answers, eight times this limit.
    options.limit = 50ms;
    EXPECT_THROW(
        runTask(runUpdate(updateFor(server.url(QStringLiteral("/setup.exe")), sha256Of(installer)), options)),
        TimeoutFailure);
    EXPECT_TRUE(updateFolders().isEmpty());
}

TEST_F(RunUpdateTest, AnInstallerPastItsSizeLimitIsCutOffAndNothingIsSaved) {
    // The default is one gibibyte, 1,073,741,824 bytes, far above the test file; the options below
    // lower it to the file's own size.
    EXPECT_EQ(InstallOptions{}.maxBytes, qint64(1) << 30);
    TlsServer server([&](const httplib::Request&, httplib::Response& response) {
        response.set_content(installer.toStdString(), "application/octet-stream");
    });
    const Update update = updateFor(server.url(QStringLiteral("/setup.exe")), sha256Of(installer));
    InstallOptions options = recordingOptions();
    // One byte short, 189,999 against 190,000, to fix the exact edge.
    options.maxBytes = installer.size() - 1;
    EXPECT_THROW(runTask(runUpdate(update, options)), OversizeFailure);
    EXPECT_TRUE(updateFolders().isEmpty());
    EXPECT_TRUE(started.isEmpty());

    // A file of exactly the limit is accepted. The same Update and server are used again, so the
    // limit is all that differs from the refused attempt.
    options.maxBytes = installer.size();
    runTask(runUpdate(update, options));
    EXPECT_EQ(started.size(), 1);
}

TEST_F(RunUpdateTest, AnInstallerThatCannotStartIsReportedWithTheReason) {
    TlsServer server([&](const httplib::Request&, httplib::Response& response) {
        response.set_content(installer.toStdString(), "application/octet-stream");
    });
    // Set before the run: the recorder will answer with this reason after the download has been
    // verified and saved.
    startRefusal = QStringLiteral("access denied");
    try {
        runTask(runUpdate(updateFor(server.url(QStringLiteral("/setup.exe")), sha256Of(installer)),
                          recordingOptions()));
        ADD_FAILURE() << "reported as started";
    } catch (const InstallFailure& failure) {
        // Only the end of the message is compared: the host's reason has to appear word for word
        // after the colon, whatever the text in front names.
        EXPECT_TRUE(failure.message().endsWith(QStringLiteral("could not be started: access denied")))
            << failure.message().toStdString();
    }
    // A program whose installer did not start has to keep running, so its end must not have been
    // asked for.
    EXPECT_TRUE(exitCodes.isEmpty());
}

TEST(InstallerHost, TheSystemsHostSaysWhyAProgramDidNotStart) {
    QTemporaryDir folder;
    // The folder exists but its "missing" part does not, so the real host has no file to start and
    // no process comes of the test.
    const std::optional<QString> why =
        systemInstallerHost().startDetached(folder.filePath(QStringLiteral("missing/setup.exe")));
    ASSERT_TRUE(why.has_value());
    // The reason's wording may differ between systems, so the test asks just for some text.
    EXPECT_FALSE(why->isEmpty());
}

} // namespace
