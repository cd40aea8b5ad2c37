// The five screens load in the application's QML setup, bind to their
// states and drive them from their controls.
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/core/screen_registry.h"
#include "app/features/auth/presentation/login_screen_state.h"
#include "app/features/auth/presentation/reset_password_screen_state.h"
#include "app/platform/secure_store.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The harness is a member, so a test has one window and open() loads its pages there; find() then
// looks inside a page that open() returned.
class AuthScreensQml : public AuthFixture {
protected:
    casoru::testing::QmlHarness harness;

    // Loads a screen through the registry, as the application names it, and returns the root item
    // of its page, or null when nothing loaded. A name the registry does not know resolves to the
    // placeholder and is reported here.
    QQuickItem* open(const QString& screen)
    {
        const QUrl url = ScreenRegistry::urlFor(screen);
        EXPECT_NE(url, ScreenRegistry::placeholderUrl()) << screen.toStdString();
        const QByteArray qml = "import QtQuick\nLoader { source: \"" + url.toString().toUtf8() + "\" }";
        QQuickItem* loader = harness.show(qml, {900, 800});
        // Without this return a failed load would be dereferenced two lines down. The checks here
        // are EXPECT because gtest's ASSERT can't be used in a function that returns a value.
        if (!loader)
            return nullptr;
        // The page is what the Loader created; the Loader itself has neither the object name nor
        // the screenState the tests ask for.
        auto* page = loader->property("item").value<QQuickItem*>();
        EXPECT_NE(page, nullptr) << screen.toStdString();
        if (page)
            page->setSize({900, 800});
        harness.settle();
        return page;
    }

    // Reports a missing item by name but still returns null, so a test that reads on from the
    // result depends on the name being in the page.
    QQuickItem* find(QQuickItem* root, const QString& name)
    {
        // The qualified name is needed: a plain find() would call this method again.
        QQuickItem* item = casoru::testing::QmlHarness::find(root, name);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item;
    }
};

}  // namespace

TEST_F(AuthScreensQml, EveryScreenHasItsOwnPage)
{
    // One string serves twice: it is the registry's key and the objectName the page must carry.
    for (const char* name :
         {"LoginScreen", "SignupScreen", "VerifyCodeScreen", "ForgotPasswordScreen", "ResetPasswordScreen"}) {
        QQuickItem* page = open(QString::fromLatin1(name));
        ASSERT_NE(page, nullptr) << name;
        EXPECT_EQ(page->objectName(), name);
        EXPECT_NE(page->property("screenState").value<QObject*>(), nullptr) << name;
    }
}

TEST_F(AuthScreensQml, LoginFormShowsTheStatesErrorsAndFilledInName)
{
    QQuickItem* page = open(QStringLiteral("LoginScreen"));
    ASSERT_NE(page, nullptr);
    auto* state = qobject_cast<LoginScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(state, nullptr);
    // The visibility checks at the end depend on what the probes found, so the form is not touched
    // until the state is ready.
    ASSERT_TRUE(eventually([&] { return state->ready(); }));

    // The names fieldInput and fieldNote repeat in several fields, so they are looked up below
    // their own field and not from the page.
    QQuickItem* identifier = find(page, "identifierField");
    // With an "@" the text is judged as an address, and "a@b" is not a valid one.
    harness.type(find(identifier, "fieldInput"), QStringLiteral("a@b"));
    EXPECT_EQ(state->identifier(), "a@b");
    harness.tap(find(page, "signInButton"));
    ASSERT_TRUE(eventually([&] { return !state->identifierError().isEmpty(); }));
    harness.settle();
    QQuickItem* note = find(identifier, "fieldNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("text").toString(), "Enter a valid email address");
    EXPECT_EQ(find(find(page, "passwordField"), "fieldNote")->property("text").toString(), "Enter your password");
    // Both mistakes are found before anything reaches the backend.
    EXPECT_TRUE(backend->requests().isEmpty());

    // The biometric box and button follow the probes (fingerprint here, no
    // saved credentials yet).
    EXPECT_TRUE(find(page, "rememberBox")->isVisible());
    EXPECT_FALSE(find(page, "biometricButton")->isVisible());

    // A value the state fills in shows in the field.
    state->setIdentifier(QStringLiteral("anna@x.com"));
    harness.settle();
    EXPECT_EQ(identifier->property("text").toString(), "anna@x.com");
}

// Signing in waits on the keyring while its unlock prompt is open: the page
// says so, and stops saying so when the prompt closes.
TEST_F(AuthScreensQml, LoginPageSaysSoWhileTheKeyringPromptIsOpen)
{
    QQuickItem* page = open(QStringLiteral("LoginScreen"));
    ASSERT_NE(page, nullptr);
    QQuickItem* note = find(page, "keyringPromptNote");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    // Opens the shared prompt flag directly, so the test needs no real keyring.
    SecureStoreUnlockPrompt::current().setOpen(true);
    harness.settle();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->property("text").toString().contains(QLatin1String("keyring")));
    // Two screenshots of the same note, one light and one dark; the page stays open while the
    // design changes under it.
    for (auto [d, pal, mode, look] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, pal, mode);
        harness.settle();
        harness.saveScreenshot(QStringLiteral("login_keyring_prompt_") + QString::fromLatin1(look));
    }
    // Puts back the look the loop changed, so horizon in dark mode does not outlast the
    // screenshots.
    casoru::testing::DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    SecureStoreUnlockPrompt::current().setOpen(false);
    harness.settle();
    EXPECT_FALSE(note->isVisible());
}

TEST_F(AuthScreensQml, ResetFormShowsEveryErrorUnderItsField)
{
    QQuickItem* page = open(QStringLiteral("ResetPasswordScreen"));
    ASSERT_NE(page, nullptr);
    auto* state = qobject_cast<ResetPasswordScreenState*>(page->property("screenState").value<QObject*>());
    ASSERT_NE(state, nullptr);
    // The form is sent with all its fields empty.
    harness.tap(find(page, "resetButton"));
    ASSERT_TRUE(eventually([&] { return !state->emailError().isEmpty(); }));
    harness.settle();
    EXPECT_EQ(find(find(page, "email"), "fieldNote")->property("text").toString(), "Enter a valid email address");
    EXPECT_EQ(find(find(page, "code"), "fieldNote")->property("text").toString(), "Enter the reset code");
    EXPECT_EQ(find(find(page, "newPassword"), "fieldNote")->property("text").toString(), "Enter a new password");
    // Three fields complain but the confirmation does not: an empty one beside an empty new
    // password gets no note of its own.
    EXPECT_FALSE(find(find(page, "confirmation"), "fieldNote")->isVisible());
    EXPECT_EQ(find(page, "appBar")->property("title").toString(), "Reset Password");
}
