/*
 * Checks which party contacts and details are sent to the service, in what form, and how refusals
 * and failures come back. The table tests call the format checks and the builders directly and
 * compare exact JSON text. The fixture tests run the two staging steps against the simulated
 * service, then compare the recorded bodies with what the report collected. A refusal by the
 * service is counted and logged and the step goes on, while an ended session or a lost connection
 * leaves the step as an exception.
 */
#include "service_fixture.h"

#include "common/failures.h"
#include "run_task.h"
#include "sync/run_report.h"
#include "sync/vendor_contacts.h"

#include <QStringList>

namespace sync_rules_testing {
namespace {

using testing_support::runTask;

// The faults and the recorded bodies are both looked up by these two paths, so they must match the
// ones the client posts to.
const std::string contactPath = "/account/tally/party/contact";
const std::string detailsPath = "/account/tally/party/details";

// Keeps the two kinds of report text apart. The tests expect a refusal in both lists but a saved
// detail in lines alone, so the code under test has to call both log and problem for a refusal.
class RecordingReport final : public RunReport {
public:
    void log(const QString& line) override { lines.append(line); }
    void problem(const QString& text) override { problems.append(text); }

    QStringList lines;
    QStringList problems;
};

// The guid is the name in lower case after "l-", so Acme gets l-acme, the id that the expected
// bodies carry. The parent makes it a customer unless a test changes it.
TallyLedger party(const char* name) {
    TallyLedger made;
    made.guid = QStringLiteral("l-") + QString::fromLatin1(name).toLower();
    made.name = QString::fromLatin1(name);
    made.parent = QStringLiteral("Sundry Debtors");
    made.alterId = 3;
    return made;
}

// Format checks

TEST(PartyFormats, EachCheckTakesOnlyTheWholeValueInAsciiCapitalsAndDigits) {
    struct Case {
        bool (*check)(const QString&);
        const char* label;
        QString value;
        bool valid;
    };
    // The trailing line breaks are here because a pattern that ends in $ can also match just
    // before one, and the foreign digits because a digit class may take in other Unicode digits.
    // The checks do no cleaning of their own, so lower case and surrounding blanks fail here.
    const std::vector<Case> cases{
        {&VendorContacts::pan, "PAN", "ABCDE1234F", true},
        {&VendorContacts::pan, "PAN in lower case", "abcde1234f", false},
        {&VendorContacts::pan, "PAN of nine", "ABCDE1234", false},
        {&VendorContacts::pan, "PAN of eleven", "ABCDE1234FG", false},
        {&VendorContacts::pan, "PAN with a line break", "ABCDE1234F\n", false},
        {&VendorContacts::pan, "PAN with a blank", " ABCDE1234F", false},
        {&VendorContacts::pan, "PAN with Devanagari digits",
         QStringLiteral(u"ABCDE\u0967\u0968\u0969\u096AF"), false},
        {&VendorContacts::pan, "PAN with a letter for a digit", "ABCDE123OF", false},
        {&VendorContacts::gstin, "GSTIN", "27ABCDE1234F1Z5", true},
        {&VendorContacts::gstin, "GSTIN with letters at the ends", "29ABCDE1234FKZA", true},
        {&VendorContacts::gstin, "GSTIN whose fourteenth is not Z", "27ABCDE1234F1Y5", false},
        {&VendorContacts::gstin, "GSTIN in lower case", "27abcde1234f1z5", false},
        {&VendorContacts::gstin, "GSTIN of fourteen", "27ABCDE1234F1Z", false},
        {&VendorContacts::gstin, "GSTIN with a line break", "27ABCDE1234F1Z5\n", false},
        {&VendorContacts::gstin, "GSTIN with Arabic-Indic digits",
         QStringLiteral(u"\u0662\u0667ABCDE1234F1Z5"), false},
        {&VendorContacts::pincode, "PIN code", "400001", true},
        {&VendorContacts::pincode, "PIN code of five", "40001", false},
        {&VendorContacts::pincode, "PIN code of seven", "4000011", false},
        {&VendorContacts::pincode, "PIN code with a line break", "400001\n", false},
        {&VendorContacts::pincode, "PIN code in Devanagari",
         QStringLiteral(u"\u0969\u0966\u0966\u0966\u0966\u0967"), false},
        {&VendorContacts::pincode, "PIN code in full-width digits",
         QStringLiteral(u"\uFF14\uFF10\uFF10\uFF10\uFF10\uFF11"), false},
        {&VendorContacts::pincode, "empty", "", false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(item.check(item.value), item.valid) << item.label;
    }
}

// What is sent

TEST(PartyDetailsRequest, HoldsOnlyTheValuesThatPassTheirChecks) {
    struct Case {
        const char* label;
        std::optional<QString> address;
        std::optional<QString> pincode;
        std::optional<QString> gstin;
        std::optional<QString> pan;
        std::optional<std::string> body; // absent: nothing is sent
    };
    // Cleaning comes before the checks: "400 001" loses its inner blank and becomes 400001, and "
    // abcde1234f" becomes ABCDE1234F, though the check alone refuses lower case. The address is
    // trimmed at its ends but keeps its inner line break. An invalid value drops just its own key,
    // and when no value is left there is no request.
    const std::vector<Case> cases{
        {"every value, cleaned", "  12 Marine Drive\nMumbai  ", "400 001", " 27abcde1234f1z5 ", " abcde1234f",
         R"({"companyId":9,"ledgerGuid":"l-g","address":"12 Marine Drive\nMumbai","pincode":"400001",)"
         R"("gst":"27ABCDE1234F1Z5","pan":"ABCDE1234F"})"},
        {"PIN code with blanks of every kind", std::nullopt, QStringLiteral(u"\t40\u00A00 001 "),
         std::nullopt, std::nullopt, R"({"companyId":9,"ledgerGuid":"l-g","pincode":"400001"})"},
        {"PIN code of five", "Pune", "41100", std::nullopt, std::nullopt,
         R"({"companyId":9,"ledgerGuid":"l-g","address":"Pune"})"},
        {"PIN code of seven", "Pune", "4110011", std::nullopt, std::nullopt,
         R"({"companyId":9,"ledgerGuid":"l-g","address":"Pune"})"},
        {"GSTIN whose fourteenth is not Z", std::nullopt, std::nullopt, "27ABCDE1234F1Y5", "ABCDE1234F",
         R"({"companyId":9,"ledgerGuid":"l-g","pan":"ABCDE1234F"})"},
        {"only an invalid PAN", std::nullopt, std::nullopt, std::nullopt, "ABCDE1234", std::nullopt},
        {"an address of blanks", " \t ", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"every value invalid", "", "12", "27ABCDE1234F1Z", "ABC", std::nullopt},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& item : cases) {
        TallyLedger ledger = party("G");
        ledger.address = item.address;
        ledger.pincode = item.pincode;
        ledger.gstin = item.gstin;
        ledger.pan = item.pan;
        const std::optional<PartyDetails> details = VendorContacts::detailsOf(9, ledger);
        // A mismatch ends the test here, so the body below is not dereferenced when it is absent.
        ASSERT_EQ(details.has_value(), item.body.has_value()) << item.label;
        if (details) {
            // Comparing the dumped text fixes the order of the keys as well as their values.
            EXPECT_EQ(KovraApi::partyDetailsBody(*details).dump(), *item.body) << item.label;
        }
    }
}

TEST(PartyContactRequest, SendsThePhoneAndEmailAsTallyHoldsThem) {
    struct Case {
        std::optional<QString> phone;
        std::optional<QString> email;
        std::optional<std::string> body;
    };
    // Phone and email are not cleaned: the blanks around +91 98200 00000 stay in the body, unlike
    // those around an address. A party with neither gives no contact.
    const std::vector<Case> cases{
        {" +91 98200 00000 ", std::nullopt,
         R"({"companyId":9,"ledgerGuid":"l-g","phone":" +91 98200 00000 "})"},
        {std::nullopt, "a@b.example", R"({"companyId":9,"ledgerGuid":"l-g","email":"a@b.example"})"},
        {"022-1234", "a@b.example",
         R"({"companyId":9,"ledgerGuid":"l-g","phone":"022-1234","email":"a@b.example"})"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& item : cases) {
        TallyLedger ledger = party("G");
        ledger.phone = item.phone;
        ledger.email = item.email;
        const std::optional<PartyContact> contact = VendorContacts::contactOf(9, ledger);
        ASSERT_EQ(contact.has_value(), item.body.has_value()) << item.body.value_or("nothing");
        if (contact) {
            EXPECT_EQ(KovraApi::partyContactBody(*contact).dump(), *item.body);
        }
    }
}

// Against the service

class VendorContactsTest : public ServiceFixture {
protected:
    // The base setup must come first, because the upsert and the object under test use the client
    // it creates. The parties are chosen to differ: acme has a phone and valid details, steel an
    // email but no valid detail, quiet nothing to send, and ghost both a phone and a GSTIN.
    void SetUp() override {
        ServiceFixture::SetUp();
        acme = party("Acme");
        acme.phone = "98200 00000";
        acme.address = "12 Marine Drive";
        acme.pincode = "400 001";
        steel = party("Steel");
        steel.email = "accounts@steel.example";
        // This parent makes upsertLedgers send steel as a supplier, so that both kinds of party
        // are covered.
        steel.parent = QStringLiteral("Sundry Creditors");
        steel.pan = "ABCDE1234"; // invalid: nothing to send for its details
        quiet = party("Quiet");
        upsertLedgers({acme, steel, quiet});
        ghost = party("Ghost"); // never upserted, so the service refuses it
        ghost.phone = "1";
        ghost.gstin = "27ABCDE1234F1Z5";
        contacts = std::make_unique<VendorContacts>(*api, report);
    }
    void TearDown() override {
        // Built on the client, so it goes before the base teardown destroys that client.
        contacts.reset();
        ServiceFixture::TearDown();
    }
    [[nodiscard]] std::string company() const { return std::to_string(companyId); }

    TallyLedger acme;
    TallyLedger steel;
    TallyLedger quiet;
    TallyLedger ghost;
    RecordingReport report;
    std::unique_ptr<VendorContacts> contacts;
};

TEST_F(VendorContactsTest, ContactsAreSentForPartiesThatHaveThemAndRefusalsCounted) {
    // Four parties give three requests, since quiet has neither phone nor email. steel stands
    // after the refused ghost on purpose: its request shows that a refusal does not stop the step.
    const int failed = runTask(contacts->stageContacts(companyId, {acme, quiet, ghost, steel}));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(
        bodiesTo(contactPath),
        (std::vector<std::string>{
            R"({"companyId":)" + company() + R"(,"ledgerGuid":"l-acme","phone":"98200 00000"})",
            R"({"companyId":)" + company() + R"(,"ledgerGuid":"l-ghost","phone":"1"})",
            R"({"companyId":)" + company() + R"(,"ledgerGuid":"l-steel","email":"accounts@steel.example"})",
        }));
    const QStringList expected{"Ghost: contact not sent: Kovra has no ledger l-ghost for this company"};
    EXPECT_EQ(report.lines, expected);
    EXPECT_EQ(report.problems, expected);
}

TEST_F(VendorContactsTest, DetailsAreValidatedSentAndTheirOutcomeLogged) {
    // steel has nothing but an invalid PAN and quiet has no details, so two requests go out for
    // four parties, and the refusal of ghost gives the 1.
    EXPECT_EQ(runTask(contacts->stageDetails(companyId, {acme, steel, quiet, ghost})), 1);
    EXPECT_EQ(bodiesTo(detailsPath),
              (std::vector<std::string>{
                  R"({"companyId":)" + company() +
                      R"(,"ledgerGuid":"l-acme","address":"12 Marine Drive","pincode":"400001"})",
                  R"({"companyId":)" + company() + R"(,"ledgerGuid":"l-ghost","gst":"27ABCDE1234F1Z5"})",
              }));
    EXPECT_EQ(report.lines,
              QStringList({"Acme: details saved",
                           "Ghost: details not sent: Kovra has no ledger l-ghost for this company"}));
    EXPECT_EQ(report.problems,
              QStringList({"Ghost: details not sent: Kovra has no ledger l-ghost for this company"}));

    // The same details again are passed over by the service; different ones wait for approval.
    report.lines.clear();
    EXPECT_EQ(runTask(contacts->stageDetails(companyId, {acme})), 0);
    EXPECT_TRUE(report.lines.isEmpty());
    // One changed field is enough for the service to treat the details as different. Waiting for
    // approval is an outcome to log, not a failure, so the count stays 0.
    acme.address = "14 Marine Drive";
    EXPECT_EQ(runTask(contacts->stageDetails(companyId, {acme})), 0);
    EXPECT_EQ(report.lines, QStringList({"Acme: different details sent for approval"}));
}

TEST_F(VendorContactsTest, AnAnswerWithoutActionLogsNothing) {
    // The reply reports success, but its one row holds a note and no action. It counts as sent, so
    // the result is 0, yet there is no outcome to put into words.
    server->setFault(detailsPath, kovrasim::Fault::raw(200, R"({"status":1,"data":{"rs0":[{"note":"x"}]}})"));
    EXPECT_EQ(runTask(contacts->stageDetails(companyId, {acme})), 0);
    EXPECT_TRUE(report.lines.isEmpty());
    EXPECT_TRUE(report.problems.isEmpty());
}

TEST_F(VendorContactsTest, ARefusedContactAndRefusedDetailsAreTwoFailures) {
    server->setFault(contactPath, kovrasim::Fault::refuse("Phone numbers are locked"));
    // This refusal carries no message, so the reported text falls back to the status: "Request
    // failed (HTTP 500)".
    server->setFault(detailsPath, kovrasim::Fault::refuse(std::nullopt, 500));
    // Each step returns its own count, so one refusal in each gives 1 + 1 = 2.
    const int failed = runTask(contacts->stageContacts(companyId, {acme})) +
                       runTask(contacts->stageDetails(companyId, {acme}));
    EXPECT_EQ(failed, 2);
    const QStringList expected{"Acme: contact not sent: Phone numbers are locked",
                               "Acme: details not sent: Request failed (HTTP 500)"};
    EXPECT_EQ(report.problems, expected);
    EXPECT_EQ(report.lines, expected);
}

TEST_F(VendorContactsTest, AnExpiredSessionStopsTheStep) {
    // An ended session concerns the whole step and not one party, so it must reach the caller as
    // an exception instead of being counted and logged like a refusal.
    server->expireSessions();
    for (const bool details : {false, true}) {
        try {
            if (details) {
                runTask(contacts->stageDetails(companyId, {acme, steel}));
            } else {
                runTask(contacts->stageContacts(companyId, {acme, steel}));
            }
            // Reached just when nothing was thrown. It records the failure without leaving the
            // test, so the other step is still tried.
            ADD_FAILURE() << "the expiry did not reach the caller";
        } catch (const ApiException& expiry) {
            EXPECT_TRUE(expiry.sessionEnded());
        }
    }
    EXPECT_TRUE(report.lines.isEmpty());
    EXPECT_TRUE(report.problems.isEmpty());
    // The party after the one that met the expiry is never offered.
    std::vector<std::string> bodies = bodiesTo(contactPath);
    const std::vector<std::string> details = bodiesTo(detailsPath);
    bodies.insert(bodies.end(), details.begin(), details.end());
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(bodies.empty());
    // steel has an email, so if the contacts step went on after acme, its guid would turn up in
    // one of these bodies.
    for (const std::string& body : bodies) {
        EXPECT_EQ(body.find("l-steel"), std::string::npos) << body;
    }
}

TEST_F(VendorContactsTest, AFailedConnectionStopsTheStep) {
    // With the server gone there is no reply to count as a refusal, so each step throws and the
    // report gets no problem.
    server->stop();
    EXPECT_THROW(runTask(contacts->stageContacts(companyId, {acme})), NetworkFailure);
    EXPECT_THROW(runTask(contacts->stageDetails(companyId, {acme})), NetworkFailure);
    EXPECT_TRUE(report.problems.isEmpty());
}

} // namespace
} // namespace sync_rules_testing
