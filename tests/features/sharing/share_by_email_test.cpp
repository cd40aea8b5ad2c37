// Sharing by e-mail with a confirmation code, and revoking a person: the
// form's checks, the code request and its answer, the dialog's confirm,
// cancel and refused code (also through its real view, in both designs and
// brightnesses), the reload after a share, and the revoke by user id or
// e-mail.
#include <gtest/gtest.h>

#include "app/features/sharing/presentation/share_confirm_dialog_state.h"
#include "tests/features/sharing/sharing_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Puts two named curtains in the list and lets a test steer the server's side of sharing. The
// members codeAnswer and revokeFails are read when a request arrives, so a test can change them
// between two calls without a new route.
class ShareByEmail : public Sharing {
protected:
    void SetUp() override
    {
        // The base fills the answers and registers the routes first. The entries below then
        // replace some of those answers, and they must be in place before loaded() reads them.
        Sharing::SetUp();
        answers["/Curtain/getByUserId"] =
            Json{{"curtains",
                  Json::array({{{"id", "lamp"}, {"curtainName", "Lamp"}}, {{"id", "fan"}, {"curtainName", "Fan"}}})}};
        // t0 has no name, which the dialog's message has to cope with.
        answers["/Temperature/getByUserId"] = Json{{"temperatures", Json::array({{{"id", "t0"}}})}};
        backend->route("POST", "/Sharing/share/request-code",
                       [this](const RecordedRequest&) { return FakeResponse::envelope(codeAnswer); });
        // The comparison is exact, so a code typed with spaces passes here only if the dialog has
        // trimmed it before sending.
        backend->route("POST", "/Sharing/share/confirm", [](const RecordedRequest& r) {
            return r.json.value("code", "") == "123456"
                ? FakeResponse::envelope(nullptr)
                : FakeResponse::json(400, Json{{"success", false}, {"message", "That code is not valid."}});
        });
        backend->route("DELETE", "/Sharing/share", [this](const RecordedRequest&) {
            return revokeFails ? FakeResponse::json(500, Json{{"success", false}, {"message", "Try later"}})
                               : FakeResponse::envelope(nullptr);
        });
        // Has to be set before loaded().
        usage = Json{{"shares", {{"used", 2}, {"limit", 3}}}};
        s = loaded();
        // The first load has already asked for the shares and the usage. Clearing the log lets a
        // test read a later GET as a reload and an empty log as nothing sent.
        backend->clearRequests();
    }

    // Ticks the ids and fills the form.
    void fill(const QString& email, const QStringList& ids, const QString& group = {})
    {
        // Ticks are added to those already there. A test that fills in another choice has to
        // untick the old devices itself.
        s->setEmail(email);
        s->setGroupName(group);
        for (const QString& id : ids)
            s->setInviteTicked(id, true);
    }
    // Starts the invite and waits for its dialog.
    ShareConfirmDialogState* dialogAfterInvite()
    {
        // invite() returns before the code request is answered, so the dialog has to be waited
        // for. An ASSERT cannot be used in a function that returns a value. On a timeout this
        // therefore returns null, and the callers check the pointer before using it.
        s->invite();
        EXPECT_TRUE(eventually([&] { return s->confirmDialog() != nullptr; }));
        return s->confirmDialog();
    }

    Json codeAnswer = Json{{"confirmationId", "cf1"}};
    bool revokeFails = false;
    std::unique_ptr<SharingScreenState> s;
};

}  // namespace

// The checks come in two kinds: an address of the wrong shape, and a form with something missing.
TEST_F(ShareByEmail, TheFormIsCheckedBeforeAnythingIsSent)
{
    struct Case {
        const char* email;
        bool ticked;
        const char* error;
    };
    const char* const invalid = "Enter a valid email address.";
    const char* const missing = "Enter an email and select at least one device.";
    // A space, no @, two @ and a domain without a dot make the address invalid. Blanks alone count
    // as no address at all, so they give the other message even with a device ticked. The last
    // case has a good address and no device.
    for (const Case& c : {Case{"a b@c.d", true, invalid}, Case{"ab.cd", true, invalid}, Case{"a@b@c.d", true, invalid},
                          Case{"a@bcd", true, invalid}, Case{"   ", true, missing}, Case{"a@b.co", false, missing}}) {
        s->setEmail(QString::fromUtf8(c.email));
        // The state is shared by the six cases, so the tick is set in both directions. The last
        // case has to remove the one left by the case before it.
        s->setInviteTicked("lamp", c.ticked);
        runSync(s->inviteNow());
        EXPECT_EQ(s->errorText(), c.error) << c.email;
        EXPECT_FALSE(s->confirmDialog());
    }
    // One look after the loop covers the six cases, because the log was emptied in SetUp.
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_TRUE(SharingScreenState::isValidEmail("a.b@c.d.e"));
    // A pattern that ends in $ can accept a trailing line break, so the check is asked directly
    // here.
    EXPECT_FALSE(SharingScreenState::isValidEmail("a@b.c\n"));
}

// Four things vary over the three rounds: the number of devices, whether they have names, the kind
// of confirmation id and the place the code went to.
TEST_F(ShareByEmail, TheCodeRequestNamesTheDevicesAndTheDialogSaysWhereTheCodeWent)
{
    // The blanks around the address and the group name must not reach the server. The ticks are
    // made fan first, while the list has lamp first.
    fill(" a@b.co ", {"fan", "lamp"}, "  Family ");
    ShareConfirmDialogState* d = dialogAfterInvite();
    ASSERT_TRUE(d);
    const QList<RecordedRequest> sent = backend->requestsTo("POST", "/Sharing/share/request-code");
    ASSERT_EQ(sent.size(), 1);
    // In the order of the list, whatever order they were ticked in.
    EXPECT_EQ(sent[0].json,
              Json({{"sharedEmail", "a@b.co"},
                    {"deviceIds", Json::array({"lamp", "fan"})},
                    {"deviceSummary", "Lamp, Fan"},
                    {"groupName", "Family"}}));
    EXPECT_EQ(d->title(), "Confirm sharing");
    // The answer so far holds neither "sentTo" nor "channel", so the message falls back to "your
    // device".
    EXPECT_EQ(d->message(),
              "Enter the code we sent to your device to share 2 devices (Lamp, Fan) with a@b.co. "
              "This stops anyone sharing your devices without you.");
    EXPECT_FALSE(s->busy()) << "the page is not busy while the dialog waits";
    d->cancel();
    // The old dialog has to be gone before the next invite. dialogAfterInvite() waits for any
    // dialog, and a leftover one would satisfy it at once.
    ASSERT_TRUE(eventually([&] { return !s->confirmDialog(); }));

    // One device without a name; the place from "sentTo", else "channel".
    s->setInviteTicked("lamp", false);
    s->setInviteTicked("fan", false);
    s->setInviteTicked("t0", true);
    // The id arrives as a number and is kept as the text "77". With t0 as the sole device there is
    // no name to list, so the brackets disappear and "device" is singular.
    codeAnswer = Json{{"confirmationId", 77}, {"channel", "SMS"}};
    d = dialogAfterInvite();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->confirmationId(), "77");
    EXPECT_EQ(d->message(),
              "Enter the code we sent to SMS to share 1 device with a@b.co. "
              "This stops anyone sharing your devices without you.");
    d->cancel();
    ASSERT_TRUE(eventually([&] { return !s->confirmDialog(); }));
    // Both places are given, and "sentTo" wins over "channel". t0 is still ticked from the round
    // before.
    codeAnswer = Json{{"confirmationId", "cf2"}, {"sentTo", "o***@x.test"}, {"channel", "SMS"}};
    d = dialogAfterInvite();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message().startsWith("Enter the code we sent to o***@x.test to share"));
}

TEST_F(ShareByEmail, ACodeRequestThatFailsShowsWhy)
{
    fill("a@b.co", {"lamp"});
    // The request succeeds but brings no confirmationId. A code could not be confirmed without it,
    // so this counts as a failure, with the page's own text because the server gave none.
    codeAnswer = Json{{"sentTo", "me@x.test"}};
    runSync(s->inviteNow());
    EXPECT_EQ(s->errorText(), "Could not start the share.");
    EXPECT_EQ(shown.last(), "Could not start the share.");
    EXPECT_FALSE(s->confirmDialog());
    EXPECT_FALSE(s->busy());

    // This route takes the place of the one from SetUp. Its message reaches the user as it is,
    // instead of the general text.
    backend->route("POST", "/Sharing/share/request-code",
                   FakeResponse::json(429, Json{{"success", false}, {"message", "Too many codes today"}}));
    runSync(s->inviteNow());
    EXPECT_EQ(s->errorText(), "Too many codes today");
    EXPECT_EQ(shown.last(), "Too many codes today");
    EXPECT_EQ(s->selectedInviteDeviceIds(), QStringList{"lamp"}) << "the form stays for another try";
}

// One run through the dialog's outcomes: cancelled, empty code, refused code, accepted code. The
// form must survive the first three and be cleared by the last.
TEST_F(ShareByEmail, CancelKeepsTheFormAndTheRightCodeSharesClearsAndReloads)
{
    fill("a@b.co", {"lamp", "fan"}, "Family");
    ShareConfirmDialogState* d = dialogAfterInvite();
    ASSERT_TRUE(d);
    d->cancel();
    ASSERT_TRUE(eventually([&] { return !s->confirmDialog(); }));
    EXPECT_EQ(s->email(), "a@b.co");
    EXPECT_EQ(s->groupName(), "Family");
    EXPECT_EQ(s->selectedInviteDeviceIds(), (QStringList{"lamp", "fan"}));
    EXPECT_TRUE(backend->requestsTo("POST", "/Sharing/share/confirm").isEmpty());
    // Nothing was shared, so nothing is loaded again.
    EXPECT_TRUE(backend->requestsTo("GET", "/Sharing/my-shares").isEmpty());

    // A new id for the second dialog. The confirm request further down must carry cf9, not the cf1
    // of the cancelled one.
    codeAnswer = Json{{"confirmationId", "cf9"}};
    d = dialogAfterInvite();
    ASSERT_TRUE(d);
    // Without a code the dialog answers by itself, and the server is not asked.
    runSync(d->confirmNow());
    EXPECT_EQ(d->errorText(), "Enter the code.");
    EXPECT_TRUE(backend->requestsTo("POST", "/Sharing/share/confirm").isEmpty());
    d->setCode("000000");
    runSync(d->confirmNow());
    EXPECT_EQ(d->errorText(), "That code is not valid.");
    EXPECT_TRUE(d->isOpen());
    d->setCode(" 123456 ");
    runSync(d->confirmNow());
    const QList<RecordedRequest> confirms = backend->requestsTo("POST", "/Sharing/share/confirm");
    // Three attempts but two requests: the empty one sent nothing, "000000" was refused and
    // "123456" accepted.
    ASSERT_EQ(confirms.size(), 2);
    EXPECT_EQ(confirms[1].json, Json({{"confirmationId", "cf9"}, {"code", "123456"}}));
    // The reload goes on after confirmNow() has returned. The usage request is the sign that it
    // has got far enough for the count of my-shares below.
    ASSERT_TRUE(eventually([&] { return !backend->requestsTo("GET", "/Sharing/usage-stats").isEmpty(); }));
    EXPECT_FALSE(s->confirmDialog());
    EXPECT_TRUE(shown.contains("Shared"));
    EXPECT_EQ(s->email(), "");
    EXPECT_EQ(s->groupName(), "");
    EXPECT_TRUE(s->selectedInviteDeviceIds().isEmpty());
    EXPECT_EQ(backend->requestsTo("GET", "/Sharing/my-shares").size(), 1) << "the lists are loaded again";
    // Lets the reload finish before the fixture is taken down.
    ASSERT_TRUE(eventually([&] { return s->used() == 2 && !s->busy(); }));
}

// The same steps as with the bare state, but through taps and keys, so the bindings between the
// view and the state are tested too.
TEST_F(ShareByEmail, TheDialogInItsView)
{
    DesignFixture design;
    fill("a@b.co", {"lamp", "fan"});
    // The Loader builds the dialog while the state has one and drops it afterwards. "sharing"
    // starts as null, so the scene can load before the state is handed over.
    QQuickItem* host = harness().show(R"(
import QtQuick
import Casoru.Features
Item {
    id: host
    property var sharing: null
    Loader {
        active: host.sharing !== null && host.sharing.confirmDialog !== null
        sourceComponent: Component { ShareConfirmDialog { dialogState: host.sharing.confirmDialog } }
    }
}
)",
                                      {900, 700});
    ASSERT_TRUE(host);
    host->setProperty("sharing", QVariant::fromValue<QObject*>(s.get()));
    ShareConfirmDialogState* d = dialogAfterInvite();
    ASSERT_TRUE(d);
    // The search starts at the window's root rather than at host, so it finds the dialog wherever
    // in the window it is placed.
    QQuickItem* top = harness().window().contentItem();
    ASSERT_TRUE(eventually([&] {
        QQuickItem* t = find(top, "shareConfirmTitle");
        return t && t->isVisible();
    }));
    EXPECT_EQ(find(top, "shareConfirmTitle")->property("text").toString(), "Confirm sharing");
    EXPECT_EQ(find(top, "shareConfirmMessage")->property("text").toString(), d->message());
    QQuickItem* field = find(top, "shareConfirmCode");
    ASSERT_TRUE(field);
    EXPECT_TRUE(eventually([&] { return field->property("focused").toBool(); })) << "the code field has the keyboard";
    EXPECT_EQ(field->property("keyboardType").toString(), "number");

    // An empty code: the dialog says so and sends nothing.
    harness().tap(find(top, "shareConfirmSubmit"));
    // No waiting is needed, since an empty code is refused without a request.
    EXPECT_EQ(find(top, "shareConfirmError")->property("text").toString(), "Enter the code.");
    EXPECT_TRUE(backend->requestsTo("POST", "/Sharing/share/confirm").isEmpty());

    // A wrong code typed and sent with Enter: the server's message under the field.
    harness().type(field, "111111");
    // The key goes to the window, not to the field, so it arrives through the keyboard focus
    // checked above.
    QTest::keyClick(&harness().window(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return d->errorText() == "That code is not valid."; }));
    harness().settle();
    EXPECT_TRUE(find(top, "shareConfirmError")->isVisible());
    EXPECT_TRUE(find(top, "shareConfirmTitle")->isVisible()) << "the dialog stays open";
    // The dialog is still open with its error, so the four pictures show the error line as well.
    // The design is switched while the dialog is on screen.
    for (auto [dz, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        DesignFixture::use(dz, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("share_confirm_") + name);
    }

    // The code is set on the state and sent with the button, the other way besides Enter.
    d->setCode("123456");
    harness().settle();
    harness().tap(find(top, "shareConfirmSubmit"));
    ASSERT_TRUE(eventually([&] { return !s->confirmDialog(); }));
    harness().settle();
    // Looked up afresh, because the Loader may have destroyed the items found earlier. A missing
    // title and a hidden one both count as closed.
    QQuickItem* gone = find(top, "shareConfirmTitle");
    EXPECT_TRUE(!gone || !gone->isVisible());
    EXPECT_TRUE(shown.contains("Shared"));
}

// The argument is a person's key, either a user id or an e-mail, and the request body must use the
// matching field.
TEST_F(ShareByEmail, RevokeNamesThePersonAndReloads)
{
    ASSERT_EQ(s->people().size(), 3);
    runSync(s->revokeAllNow("u2"));
    QList<RecordedRequest> sent = backend->requestsTo("DELETE", "/Sharing/share");
    ASSERT_EQ(sent.size(), 1);
    // u2 has an e-mail too, but the id alone is sent.
    EXPECT_EQ(sent[0].json, Json({{"sharedUserId", "u2"}}));
    EXPECT_TRUE(shown.contains("Revoked all access"));
    EXPECT_EQ(backend->requestsTo("GET", "/Sharing/my-shares").size(), 1);
    EXPECT_FALSE(s->busy());

    // Known by e-mail alone: the e-mail names the person, never an empty id.
    runSync(s->revokeAllNow("bob@x.test"));
    sent = backend->requestsTo("DELETE", "/Sharing/share");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].json, Json({{"sharedEmail", "bob@x.test"}}));

    // A refused revoke: the error line, no notice, the lists as they were.
    revokeFails = true;
    // The two revokes before have left their notices here, which would hide whether the refused
    // one adds another.
    shown.clear();
    const QList<SharedPerson> before = s->people();
    runSync(s->revokeAllNow("u2"));
    EXPECT_EQ(s->errorText(), "ApiException(500): Try later");
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(s->people(), before);
    // The two are the reloads after the successful revokes.
    EXPECT_EQ(backend->requestsTo("GET", "/Sharing/my-shares").size(), 2) << "no reload after a failure";
    EXPECT_FALSE(s->busy());
}
