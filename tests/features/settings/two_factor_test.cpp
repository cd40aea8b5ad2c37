// Two-step verification: the status chips, the authenticator set-up with a
// QR code that a real scanner (zbarimg) reads back, enabling and disabling
// with codes, and the failure paths, which always leave a usable screen.
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/features/settings/data/two_factor_service.h"
#include "app/features/settings/presentation/qr_code_item.h"
#include "app/features/settings/presentation/two_factor_screen_state.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Action = TwoFactorScreenState::Action;

// The fake set-up answer serves this text and both scans are compared with it byte for byte. The
// label keeps its escaped %40, so the QR path must carry the address unchanged: decoding it to @
// on the way would fail the tests.
const char* kUri = "otpauth://totp/CaSORU:anna%40x.com?secret=JBFHX9CSUMMI2IFV&issuer=CaSORU";

// What zbarimg reads from a picture ("" when it finds no code).
QString scan(const QImage& image)
{
    // The directory is deleted when this function returns, so the picture exists for as long as
    // the scanner runs and nothing is left behind.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    EXPECT_TRUE(image.save(file));
    QProcess p;
    // With --raw the scanner prints only the content, without the code type in front. The tool has
    // to be on the PATH: if it can't start, waitForFinished returns false, the check below fails
    // and the result is empty.
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    EXPECT_TRUE(p.waitForFinished(5000));
    // zbarimg ends its output with a newline, which would spoil the exact comparison with kUri.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The fixture plays the server: the two flags are its memory, the enable and disable handlers
// change them, and the status handler reports them. A test chooses the starting point by setting a
// flag before the state loads, or replaces a route to make a request fail.
class TwoFactor : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // The flags are read when a request arrives, not when the route is set, so a status
        // fetched after a successful enable already reports the change.
        backend->route("GET", "/twofactor/status", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"totpEnabled", totpOn}, {"emailEnabled", emailOn}});
        });
        backend->route("POST", "/twofactor/totp/setup",
                       FakeResponse::envelope(Json{{"otpauthUri", kUri}, {"secret", "JBFHX9CSUMMI2IFV"}}));
        backend->route("POST", "/twofactor/totp/enable", [this](const RecordedRequest& r) {
            // The comparison is exact: " 123456 " would get the 400 answer. A test that types
            // blanks and still succeeds therefore proves that the app removed them.
            if (r.json.value("code", "") != "123456")
                return FakeResponse::json(400, Json{{"success", false}, {"message", "Invalid code"}});
            totpOn = true;
            return FakeResponse::envelope(Json::object());
        });
        backend->route("POST", "/twofactor/totp/disable", [this](const RecordedRequest& r) {
            // Disabling takes another code than enabling, so a code left over from the enable step
            // can't pass here by accident.
            if (r.json.value("code", "") != "654321")
                return FakeResponse::json(400, Json{{"success", false}});
            totpOn = false;
            return FakeResponse::envelope(Json::object());
        });
        backend->route("POST", "/twofactor/email/send", FakeResponse::envelope(Json::object()));
        backend->route("POST", "/twofactor/email/enable", [this](const RecordedRequest& r) {
            emailOn = r.json.value("code", "") == "777777";
            return emailOn ? FakeResponse::envelope(Json::object()) : FakeResponse::json(400, Json{{"success", false}});
        });
    }

    bool totpOn = false;
    bool emailOn = false;
};

TEST_F(TwoFactor, StatusKeysAndMissingMap)
{
    // Both spellings of the key are read and a true in either one is enough: in the next line
    // totpEnabled is false, isTotpEnabled is true, and the result is on.
    EXPECT_TRUE(TwoFactorStatus::fromJson(Json{{"isTotpEnabled", true}}).totp);
    EXPECT_TRUE(TwoFactorStatus::fromJson(Json{{"totpEnabled", false}, {"isTotpEnabled", true}}).totp);
    const TwoFactorStatus pascal =
        TwoFactorStatus::fromJson(Json{{"isEmailTwoFactorEnabled", true}, {"isSmsTwoFactorEnabled", true}});
    EXPECT_TRUE(pascal.email);
    EXPECT_TRUE(pascal.sms);
    // An answer without a status map arrives as nullopt and has to read as everything off.
    const TwoFactorStatus none = TwoFactorStatus::fromJson(std::nullopt);
    EXPECT_FALSE(none.totp || none.email || none.sms);
    // The strings "true" or 1 are not the value true.
    EXPECT_FALSE(TwoFactorStatus::fromJson(Json{{"smsEnabled", "true"}, {"totpEnabled", 1}}).sms);
}

TEST_F(TwoFactor, QrCodeDecodesToTheBackendsAddress)
{
    const QImage modules = QrCodeItem::encode(QString::fromLatin1(kUri));
    // A null image has width 0 and would leave only an 80 by 80 white picture below, so the test
    // stops here instead of reporting a failed scan.
    ASSERT_FALSE(modules.isNull());
    // Scaled up with a white margin, as the screen draws it.
    QImage drawn(modules.width() * 6 + 80, modules.width() * 6 + 80, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter p(&drawn);
    // Each pixel of the encoded image becomes a 6 by 6 square inside a 40 pixel border. An encoded
    // width of 33, for example, gives 198 pixels of code in a 278 pixel picture.
    p.drawImage(QRect(40, 40, modules.width() * 6, modules.width() * 6), modules);
    // Painting has to be finished before the image is saved for the scanner; otherwise the painter
    // would stay active on it until the end of the test.
    p.end();
    EXPECT_EQ(scan(drawn), QString::fromLatin1(kUri));
}

TEST_F(TwoFactor, SetUpShowsTheQrAndKeyThenEnablingTurnsTheChipOn)
{
    QQuickItem* page = open(QStringLiteral("TwoFactorScreen"), {700, 1100});
    ASSERT_NE(page, nullptr);
    auto* state = page->property("screenState").value<TwoFactorScreenState*>();
    // The page starts loading by itself when it opens. Reading the chip before the load is over
    // would check a start value, not the server's answer.
    ASSERT_TRUE(eventually([&] { return !state->loading(); }));
    harness().settle();
    QQuickItem* totpCard = find(page, QStringLiteral("totpCard"));
    // The label is taken as the chip's first child, so a new item placed before it in the chip
    // would break this check and the one at the end.
    EXPECT_EQ(find(totpCard, QStringLiteral("chip"))->childItems().at(0)->property("text").toString(), "Disabled");

    harness().tap(find(page, QStringLiteral("totpSetUp")));
    ASSERT_TRUE(eventually([&] { return state->hasSetup(); }));
    harness().settle();
    EXPECT_EQ(find(page, QStringLiteral("totpSecret"))->property("text").toString(), "Or key: JBFHX9CSUMMI2IFV");

    // A real scanner reads the code the window shows.
    QQuickItem* qr = find(page, QStringLiteral("totpQr"));
    ASSERT_NE(qr, nullptr);
    const QImage window = harness().grab();
    // The grab covers the whole window, so the item's rectangle is mapped to scene coordinates and
    // widened by 10 on each side to keep some margin for the scanner. The crop uses scene units as
    // image pixels, which holds for a grab at scale 1.
    const QRectF box = qr->mapRectToScene(QRectF(0, 0, qr->width(), qr->height())).adjusted(-10, -10, 10, 10);
    EXPECT_EQ(scan(window.copy(box.toRect())), QString::fromLatin1(kUri));
    harness().saveScreenshot(QStringLiteral("two_factor_setup"));

    // A wrong code is refused and the card keeps asking.
    state->setTotpCode(QStringLiteral("000000"));
    // Six digits satisfy the length rule, so this refusal comes from the server. The toast is the
    // general text, not the server's "Invalid code", and the set-up and the typed digits stay for
    // another try.
    EXPECT_FALSE(runSync(state->runNow(Action::totpEnable, QStringLiteral("000000"))));
    EXPECT_EQ(state->toast(), "Request failed.");
    EXPECT_TRUE(state->hasSetup());
    EXPECT_EQ(state->totpCode(), "000000");
    EXPECT_FALSE(state->totpBusy());

    state->setTotpCode(QStringLiteral(" 123456 "));
    // The button is searched inside the code row, so one with the same name elsewhere on the page
    // can't be hit instead.
    harness().tap(find(find(page, QStringLiteral("totpCodeRow")), QStringLiteral("enableButton")));
    // Waiting for both conditions matters: the checks below describe the finished action, when the
    // set-up is gone and the code field is empty.
    ASSERT_TRUE(eventually([&] { return state->totpOn() && !state->totpBusy(); }));
    EXPECT_EQ(backend->requestsTo("POST", "/twofactor/totp/enable").last().json, Json({{"code", "123456"}}));
    EXPECT_FALSE(state->hasSetup());
    EXPECT_TRUE(state->totpCode().isEmpty());
    EXPECT_EQ(state->toast(), "Authenticator enabled");
    harness().settle();
    EXPECT_EQ(find(totpCard, QStringLiteral("chip"))->childItems().at(0)->property("text").toString(), "Enabled");
}

TEST_F(TwoFactor, EnableRefusesACodeShorterThanSixDigits)
{
    TwoFactorScreenState state;
    runSync(state.loadNow());
    // Digits count, not characters: " 12345 " has seven characters and "12a456" and "1234 5" have
    // six, yet each holds only five digits. A plain length check would let them through.
    for (const char* code : {"", "12345", " 12345 ", "12a456", "1234 5"}) {
        SCOPED_TRACE(code);
        const int serial = state.toastSerial();
        state.setTotpCode(QString::fromLatin1(code));
        state.enableTotp();
        state.setEmailCode(QString::fromLatin1(code));
        state.enableEmail();
        state.setSmsCode(QString::fromLatin1(code));
        state.enableSms();
        // The three refusals show the same text, so only the serial can tell that each method
        // raised its own toast.
        EXPECT_EQ(state.toastSerial(), serial + 3);
        EXPECT_EQ(state.toast(), "Enter the 6-digit code");
        EXPECT_FALSE(state.totpBusy() || state.emailBusy() || state.smsBusy());
    }
    // A request sent by mistake gets a chance to go out before the list is read. Only paths ending
    // in /enable are checked, because loading the status has been recorded too.
    QCoreApplication::processEvents();
    for (const RecordedRequest& r : backend->requests())
        EXPECT_FALSE(r.path.endsWith("/enable")) << r.path.toStdString();

    // A copied code with a blank inside is the same six digits.
    state.setTotpCode(QStringLiteral("123 456"));
    state.enableTotp();
    ASSERT_TRUE(eventually([&] { return state.totpOn() && !state.totpBusy(); }));
    EXPECT_EQ(backend->requestsTo("POST", "/twofactor/totp/enable").last().json, Json({{"code", "123456"}}));
}

TEST_F(TwoFactor, DisablingTheAuthenticatorNeedsACode)
{
    // Set before loadNow, so that the first status answer already reports the authenticator as on.
    totpOn = true;
    TwoFactorScreenState state;
    runSync(state.loadNow());
    ASSERT_TRUE(state.totpOn());
    // Cancel or an empty answer sends nothing.
    state.disableTotp(QString());
    state.disableTotp(QStringLiteral("   "));
    harness();  // let queued work run
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend->requestsTo("POST", "/twofactor/totp/disable").isEmpty());

    EXPECT_TRUE(runSync(state.runNow(Action::totpDisable, QStringLiteral("654321"))));
    EXPECT_FALSE(state.totpOn());
    EXPECT_EQ(state.toast(), "Authenticator disabled");
}

TEST_F(TwoFactor, EmailCodeSentThenEnabled)
{
    TwoFactorScreenState state;
    runSync(state.loadNow());
    EXPECT_TRUE(runSync(state.runNow(Action::emailSend)));
    EXPECT_TRUE(state.emailCodeSent());
    EXPECT_EQ(state.toast(), "We emailed you a code");
    state.setEmailCode(QStringLiteral("777777"));
    EXPECT_TRUE(runSync(state.runNow(Action::emailEnable, QStringLiteral("777777"))));
    EXPECT_TRUE(state.emailOn());
    // Success also ends the code step: the sent mark and the typed code are cleared, as they are
    // for the authenticator.
    EXPECT_FALSE(state.emailCodeSent());
    EXPECT_TRUE(state.emailCode().isEmpty());
    EXPECT_EQ(state.toast(), "Email verification enabled");
}

TEST_F(TwoFactor, FailedStatusShowsRetryInsteadOfLoadingForever)
{
    // This replaces the route from SetUp and has to come before open, since the page asks for the
    // status as it opens.
    backend->route("GET", "/twofactor/status", FakeResponse::json(500, Json{{"success", false}}));
    QQuickItem* page = open(QStringLiteral("TwoFactorScreen"));
    auto* state = page->property("screenState").value<TwoFactorScreenState*>();
    ASSERT_TRUE(eventually([&] { return !state->loading(); }));
    harness().settle();
    EXPECT_FALSE(find(page, QStringLiteral("twoFactorLoading"))->isVisible());
    EXPECT_TRUE(find(page, QStringLiteral("twoFactorError"))->isVisible());

    // The new answer turns on SMS, which no earlier answer did, so smsOn becoming true proves that
    // the retry fetched and applied a fresh status.
    backend->route("GET", "/twofactor/status", FakeResponse::envelope(Json{{"smsEnabled", true}}));
    harness().tap(find(page, QStringLiteral("twoFactorRetry")));
    ASSERT_TRUE(eventually([&] { return state->smsOn(); }));
    EXPECT_TRUE(state->loadError().isEmpty());
    EXPECT_FALSE(state->loading());
}

TEST_F(TwoFactor, FailedSetUpFreesTheCardAndCardsDoNotShareABusyFlag)
{
    backend->route("POST", "/twofactor/totp/setup", FakeResponse::json(500, Json{{"success", false}}));
    TwoFactorScreenState state;
    runSync(state.loadNow());
    runSync(state.startTotpSetupNow());
    EXPECT_FALSE(state.totpBusy());
    EXPECT_FALSE(state.hasSetup());
    EXPECT_EQ(state.toast(), "Request failed.");

    // A slow e-mail request keeps only its own card busy.
    backend->route("POST", "/twofactor/email/send", [](const RecordedRequest&) {
        FakeResponse r = FakeResponse::envelope(Json::object());
        // The delay has to outlast the whole authenticator set-up below, because emailBusy is
        // expected to be still true after it.
        r.delayMs = 300;
        return r;
    });
    // This answer has no secret: the address alone is enough for hasSetup to become true.
    backend->route("POST", "/twofactor/totp/setup", FakeResponse::envelope(Json{{"otpauthUri", kUri}}));
    state.sendEmailCode();
    ASSERT_TRUE(eventually([&] { return state.emailBusy(); }));
    runSync(state.startTotpSetupNow());
    EXPECT_TRUE(state.hasSetup());
    EXPECT_FALSE(state.totpBusy());
    EXPECT_TRUE(state.emailBusy());
    ASSERT_TRUE(eventually([&] { return !state.emailBusy(); }));
    EXPECT_TRUE(state.emailCodeSent());
}

}  // namespace
