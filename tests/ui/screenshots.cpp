// Drives the window through its main states against both simulators and saves a picture of each, for
// people to look at: nothing here checks how a screen looks, only that each state was reached.

#include "screenshot.h"
#include "ui_fixture.h"

#include <QToolButton>

namespace {

using namespace ui_testing;

class Screenshots : public UiTest {
protected:
    void SetUp() override {
        if (screenshotFolder().isEmpty()) {
            GTEST_SKIP() << "QUILLSET_SCREENSHOTS names no folder";
        }
        UiTest::SetUp();
    }

    void snap(const char* name) {
        QTest::qWait(30);
        saveScreenshot(window.get(), QString::fromLatin1(name));
    }

    [[nodiscard]] QLineEdit* field(const char* name) const {
        return screen()->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
};

TEST_F(Screenshots, SignIn) {
    snap("sign-in-empty");

    typeInto(field("usernameField"), QStringLiteral("demo"));
    typeInto(field("passwordField"), QStringLiteral("not the password"));
    click(buttonLabelled(screen(), QStringLiteral("Sign in")));
    waitFor([this] { return controller->message().has_value(); }, "the refusal");
    settle();
    snap("sign-in-refused");

    service.setFault("/ca/login", kovrasim::Fault::slow(std::chrono::milliseconds(1500)));
    click(screen()->findChild<QToolButton*>(QStringLiteral("serverToggle")));
    typeInto(field("passwordField"), QStringLiteral("demo"));
    click(buttonLabelled(screen(), QStringLiteral("Sign in")));
    ASSERT_TRUE(controller->busy());
    snap("sign-in-busy");
    settle();
}

} // namespace
