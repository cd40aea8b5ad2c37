// The account screen: loading the profile, the public handle with its
// debounced availability check, the profile save with the phone rule and
// verification, the picture upload and removal, and the password tab.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/features/settings/domain/account_rules.h"
#include "app/features/settings/presentation/account_screen_state.h"
#include "app/platform/image_picker.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Drives the account screen's state object, and in some tests its real QML page, against a fake
// backend, and checks requests, notices and resulting state. FakePicker stands in for the image
// chooser, and the Account fixture installs it and serves a profile that tests may edit. Most
// tests start from a loaded state, replace a route, run one action to its end and read the last
// notice. Timed behaviour runs on the virtual clock, while network answers take real time, so
// tests advance the clock first and then wait.
class FakePicker : public ImagePicker {
public:
    // The picture the next call hands out; an empty value plays a user who closes the chooser
    // without a choice.
    std::optional<PickedImage> next;
    bool fail = false;
    int asked = 0;
    QCoro::Task<std::optional<PickedImage>> pickFromLibrary(int maxWidth, int maxHeight, int quality) override
    {
        ++asked;
        EXPECT_EQ(maxWidth, 2000);
        EXPECT_EQ(maxHeight, 2000);
        EXPECT_EQ(quality, 90);
        // This function is a coroutine, so the exception is kept in the task and reaches the
        // caller when it awaits the result, not at the call itself.
        if (fail)
            throw std::runtime_error("no chooser");
        // Handing out a copy leaves `next` in place, so later uploads in the same test send the
        // same picture until it is replaced or reset.
        auto copy = next;
        co_return copy;
    }
};

// Adds the picker, the profile and the phone verification answer to the account ground. Tests
// change these members between actions, and the route and verifier set up here read them when
// called, so a change takes effect on the next request or question.
class Account : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        auto p = std::make_unique<FakePicker>();
        // The plain pointer is taken before ownership moves to ImagePicker, so tests can still
        // steer the fake. It must not be used once TearDown has replaced the instance.
        picker = p.get();
        ImagePicker::setInstance(std::move(p));
        // The handler reads `profile` at request time, so a test can erase a key and load again
        // without setting a new route.
        backend->route("GET", "/user/get", [this](const RecordedRequest&) { return FakeResponse::envelope(profile); });
    }
    void TearDown() override
    {
        // Removes the fake before the base fixture is taken down, so the next test does not
        // inherit it.
        ImagePicker::setInstance(nullptr);
        AccountFixture::TearDown();
    }

    // A loaded state whose phone verification answers `sheetAnswer`.
    std::unique_ptr<AccountScreenState> loaded()
    {
        auto s = std::make_unique<AccountScreenState>();
        // Replaces the on-screen sheet: the phone asked about is recorded, and the answer is read
        // at that moment, so a test can flip `sheetAnswer` between two verifications.
        s->setPhoneVerifier([this](QString phone) -> QCoro::Task<bool> {
            sheetAsked << phone;
            co_return sheetAnswer;
        });
        // Runs the load to its end, whether it succeeds or fails, so callers can check the outcome
        // at once.
        runSync(s->loadNow());
        return s;
    }

    // The keys differ in case and the last name is blank, and the tests expect both to be handled.
    // The picture address points at localhost, so loading has to move it to the backend's base.
    Json profile = Json{{"FirstName", "anna maria"}, {"lastName", "  "},
                        {"email", "anna@x.com"},     {"userName", "annax"},
                        {"accountName", "Anna_X"},   {"PhoneNumber", "+447911123456"},
                        {"isPhoneConfirmed", true},  {"pictureUrl", "http://localhost:5000/p/a.png?v=2"},
                        {"HasPassword", true}};
    FakePicker* picker = nullptr;
    QStringList sheetAsked;
    bool sheetAnswer = false;
};

// Pins when an address takes over the scheme, host and port of the API base, and when it is left
// as it stands.
TEST(AccountRules, MediaAddresses)
{
    struct Row {
        const char* in;
        const char* base;
        const char* out;
    };
    for (const Row& r : {Row{"http://localhost:5000/p.png?x=1#f", "https://api.casoru.example",
                             "https://api.casoru.example/p.png?x=1#f"},
                         Row{"http://127.0.0.1/p.png", "https://api.x:8443", "https://api.x:8443/p.png"},
                         Row{"https://cdn.x:9000/p.png", "https://api.x", "https://api.x/p.png"},
                         Row{"https://cdn.x/p.png", "https://api.x:1", "https://cdn.x/p.png"},
                         Row{"/media/p.png", "https://api.x", "/media/p.png"}, Row{"  ", "https://api.x", ""}}) {
        EXPECT_EQ(account::normalizeMediaUrl(QString::fromUtf8(r.in), QString::fromUtf8(r.base)),
                  QString::fromUtf8(r.out))
            << r.in;
    }
}

// Covers the pure helpers with values close to their limits; no backend or screen is needed.
TEST(AccountRules, PasswordRulesPhoneAndInitials)
{
    // "abcdefg1" has eight characters, so length passes and just the two missing character kinds
    // are named, in this order.
    EXPECT_EQ(account::missingPasswordRules("abcdefg1"), (QStringList{"uppercase", "special"}));
    EXPECT_EQ(account::missingPasswordRules("Abcdefg!"), (QStringList{"digit"}));
    // Seven characters with all four kinds present: length alone is missing. One more character,
    // as in the next check, satisfies the rules.
    EXPECT_EQ(account::missingPasswordRules("Ab1!xyz"), (QStringList{"length"}));
    EXPECT_TRUE(account::missingPasswordRules("Ab1!xyzw").isEmpty());
    // An empty phone is acceptable because the field is optional; a filled one needs a leading
    // plus, no spaces and enough digits.
    EXPECT_TRUE(account::phoneAcceptable(""));
    EXPECT_TRUE(account::phoneAcceptable("+447911123456"));
    EXPECT_FALSE(account::phoneAcceptable("+44 7911 123456"));
    EXPECT_FALSE(account::phoneAcceptable("447911123456"));
    EXPECT_FALSE(account::phoneAcceptable("+123456"));
    // Two words in the first name already give both letters, so the "x" of the last name is not
    // used.
    EXPECT_EQ(account::initials("anna maria", "x", ""), "AM");
    // A blank first name and an empty last name fall through to the third argument, whose first
    // letter is put in upper case.
    EXPECT_EQ(account::initials(" ", "", "zed"), "Z");
    EXPECT_EQ(account::initials("", "", ""), "");
    // The address is found inside a nested object and with spaces around the colon, but the key
    // must match in case, as the next check shows.
    EXPECT_EQ(account::pictureUrlIn(R"({"data": {"pictureUrl" :  "https://a/b.png"}})"), "https://a/b.png");
    EXPECT_EQ(account::pictureUrlIn(R"({"PictureUrl": "x"})"), "");
}

// Reads back what one load puts into the form, the header and the flags.
TEST_F(Account, LoadFillsTheFormAndHeader)
{
    auto s = loaded();
    EXPECT_FALSE(s->loading());
    EXPECT_FALSE(s->loadFailed());
    EXPECT_EQ(backend->requestsTo("GET", "/user/get").at(0).query.queryItemValue("UserId"), "u1");
    EXPECT_EQ(s->firstName(), "anna maria");
    EXPECT_EQ(s->savedHandle(), "Anna_X");
    EXPECT_EQ(s->headerLine(), "@Anna_X");
    EXPECT_EQ(s->initials(), "AM");
    EXPECT_EQ(s->displayName(), "anna maria");
    EXPECT_TRUE(s->phoneVerified());
    EXPECT_TRUE(s->hasPassword());
    // The localhost origin of the profile's picture gives way to the backend's own, while the path
    // and the "?v=2" query are kept.
    EXPECT_EQ(s->pictureUrl(), backend->baseUrl() + "/p/a.png?v=2");
    // With the first name cleared and the last name blank, the display name falls back to the user
    // name "annax", and the initials to its first letter.
    s->setFirstName({});
    EXPECT_EQ(s->displayName(), "annax");
    EXPECT_EQ(s->initials(), "A");
}

// Both failures end in the failure view, but the notice tells a server's refusal from a connection
// that cannot be made.
TEST_F(Account, LoadFailuresShowTheFailureViewOrLoadAgainAfterRecovery)
{
    backend->route("GET", "/user/get", FakeResponse::json(500, Json{{"success", false}}));
    auto s = loaded();
    EXPECT_TRUE(s->loadFailed());
    EXPECT_FALSE(s->loading());
    EXPECT_EQ(shown.last(), "Failed to load account");

    // With the server stopped the request gets no HTTP answer at all, which is what selects the
    // network notice instead of the general one.
    backend->stop();
    runSync(s->loadNow());
    EXPECT_TRUE(s->loadFailed());
    EXPECT_EQ(shown.last(), "Network not connected");
}

// Walks one state through several edits. Virtual time decides when a check is sent, and real time
// decides when its answer arrives.
TEST_F(Account, HandleCheckIsDebouncedAndStaleAnswersAreIgnored)
{
    auto s = loaded();
    // The answer depends on the name asked about: "OldName" is available but slow, "bad" is
    // invalid, and other names are taken. The order of arrival can thus differ from the order of
    // asking.
    backend->route("GET", "/User/CheckAccountName", [](const RecordedRequest& r) {
        const QString name = r.query.queryItemValue("accountName");
        if (name == "OldName") {
            FakeResponse slow = FakeResponse::envelope(Json{{"available", true}});
            slow.delayMs = 400;
            return slow;
        }
        if (name == "bad")
            return FakeResponse::envelope(Json{{"available", false}, {"reason", "invalid"}});
        return FakeResponse::envelope(Json{{"available", false}});
    });

    // The saved handle in other case, with "@": nothing to check.
    s->editHandle(QStringLiteral(" @anna_x "));
    // The "@", the spaces and the letter case are ignored in the comparison, so " @anna_x " equals
    // the saved "Anna_X" and no timer is started.
    EXPECT_EQ(s->handleStatus(), AccountScreenState::HandleUnchecked);
    EXPECT_FALSE(s->checkPending());

    // Two edits in a row restart the wait, so a single request goes out and it carries the later
    // text.
    s->editHandle(QStringLiteral("@Old"));
    s->editHandle(QStringLiteral("@OldName"));
    // The status changes at the edit itself, before a request has been sent.
    EXPECT_EQ(s->handleStatus(), AccountScreenState::HandleChecking);
    // One millisecond short of the 450 ms wait nothing may have been sent; the next advance of 1
    // completes it.
    clock.advance(449);
    EXPECT_TRUE(backend->requestsTo("GET", "/User/CheckAccountName").isEmpty());
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/User/CheckAccountName").size() == 1; }));
    EXPECT_EQ(backend->requestsTo("GET", "/User/CheckAccountName")[0].query.queryItemValue("accountName"), "OldName");

    // The user moves on before the slow answer arrives.
    s->editHandle(QStringLiteral("NewName"));
    // The check for "NewName" leaves while the 400 ms answer for "OldName" may still be on its
    // way, and its own quick answer says taken.
    clock.advance(450);
    ASSERT_TRUE(eventually([&] { return s->handleStatus() == AccountScreenState::HandleTaken; }));
    EXPECT_EQ(s->handleStatusMessage(), "Already taken");
    // The older "available" answer arrives later and changes nothing.
    QTest::qWait(600);
    // The wait of 600 ms is longer than the 400 ms delay, so the late answer has had time to
    // arrive. If it were accepted, the status would now be available for a name the field no
    // longer holds.
    EXPECT_EQ(s->handleStatus(), AccountScreenState::HandleTaken);
    EXPECT_FALSE(s->canSaveHandle());

    s->editHandle(QStringLiteral("bad"));
    clock.advance(450);
    // An unavailable name with the reason "invalid" gets its own status and explains the format,
    // whereas an answer without a reason counts as taken.
    ASSERT_TRUE(eventually([&] { return s->handleStatus() == AccountScreenState::HandleInvalid; }));
    EXPECT_EQ(s->handleStatusMessage(), "3–32 chars: letters, numbers or _, starting with a letter");
    EXPECT_FALSE(s->canSaveHandle());
}

// Saves an available handle twice: first against a conflict, then with success, without editing
// the field in between.
TEST_F(Account, SavingTheHandle)
{
    auto s = loaded();
    backend->route("GET", "/User/CheckAccountName", FakeResponse::envelope(Json{{"available", true}}));
    s->editHandle(QStringLiteral("@Fresh"));
    clock.advance(450);
    ASSERT_TRUE(eventually([&] { return s->handleStatus() == AccountScreenState::HandleAvailable; }));
    EXPECT_TRUE(s->canSaveHandle());

    // The check said available, yet the save itself can still meet a 409 when the name has gone in
    // the meantime. The status then turns to taken.
    backend->route("PUT", "/User/UpdateAccountName", FakeResponse::json(409, Json{{"success", false}}));
    runSync(s->saveHandleNow());
    EXPECT_EQ(shown.last(), "That account name is already taken");
    EXPECT_EQ(s->handleStatus(), AccountScreenState::HandleTaken);
    // The "@" typed in the field is not part of the name that is sent.
    EXPECT_EQ(backend->requestsTo("PUT", "/User/UpdateAccountName")[0].json, Json({{"accountName", "Fresh"}}));
    // A refused check or save never refreshes the token.
    EXPECT_TRUE(backend->requestsTo("POST", "/token/refresh").isEmpty());

    backend->route("PUT", "/User/UpdateAccountName", FakeResponse::envelope(Json{{"accountName", "fresh"}}));
    runSync(s->saveHandleNow());
    EXPECT_EQ(shown.last(), "Account name saved.");
    // The server's spelling wins over the typed one: "Fresh" was sent, "fresh" came back, and both
    // the saved handle and the field take it.
    EXPECT_EQ(s->savedHandle(), "fresh");
    EXPECT_EQ(s->handle(), "fresh");
    // The field now equals the saved handle, so no check is due, and the server's spelling put
    // into the field must not start one.
    EXPECT_EQ(s->handleStatus(), AccountScreenState::HandleUnchecked);
    EXPECT_FALSE(s->checkPending());
    EXPECT_EQ(s->headerLine(), "@fresh");
}

// Follows one state through a refused phone, an unchanged one, a changed one and an empty one. The
// saved phone left by each save decides what the next step does.
TEST_F(Account, ProfileSaveChecksThePhoneAndVerifiesAChangedOne)
{
    auto s = loaded();
    backend->route("PUT", "/user/update", FakeResponse::envelope(Json::object()));
    backend->route("POST", "/phone/verify/request", FakeResponse::envelope(Json::object()));

    s->setPhone(QStringLiteral("+44 7911 123456"));
    runSync(s->saveProfileNow());
    EXPECT_EQ(shown.last(), "Include country code, e.g. +447911123456");
    // The phone rule runs before the request, so a refused number leaves the whole profile
    // unsaved.
    EXPECT_TRUE(backend->requestsTo("PUT", "/user/update").isEmpty());
    EXPECT_FALSE(s->savingProfile());

    // Unchanged phone: no verification.
    s->setPhone(QStringLiteral("+447911123456"));
    runSync(s->saveProfileNow());
    EXPECT_EQ(shown.last(), "Profile saved.");
    EXPECT_TRUE(sheetAsked.isEmpty());
    const RecordedRequest put = backend->requestsTo("PUT", "/user/update").at(0);
    EXPECT_EQ(put.query.queryItemValue("UserId"), "u1");
    // The blank last name "  " from the profile goes out as an empty string.
    EXPECT_EQ(put.json, Json({{"firstName", "anna maria"}, {"lastName", ""}, {"phone", "+447911123456"}}));

    // Changed phone: code requested, sheet opened, answered no.
    s->setPhone(QStringLiteral("+15551234567"));
    runSync(s->saveProfileNow());
    // The steps run in order: the profile is saved, a code is requested for the new number, and
    // then the verifier is asked.
    EXPECT_EQ(backend->requestsTo("POST", "/phone/verify/request").at(0).json, Json({{"phone", "+15551234567"}}));
    EXPECT_EQ(sheetAsked, QStringList{"+15551234567"});
    EXPECT_FALSE(s->phoneVerified());
    // Declining the code does not undo the save: the new number is stored, but marked as not
    // verified.
    EXPECT_EQ(s->savedPhone(), "+15551234567");
    // Both notices must appear, in this order, so the user learns that the save worked before
    // being told what is left to do.
    EXPECT_EQ(shown.mid(shown.size() - 2),
              (QStringList{"Profile saved.", "Phone not verified yet — use Verify to finish."}));

    // Verify afterwards, answered yes.
    sheetAnswer = true;
    // The field still equals the saved phone, which is the precondition for verifying without
    // another save.
    runSync(s->verifyPhoneNow());
    EXPECT_TRUE(s->phoneVerified());
    EXPECT_EQ(shown.last(), "Phone number verified.");

    // An unsaved phone cannot be verified; a code that cannot be sent says so.
    s->setPhone(QStringLiteral("+15550000000"));
    runSync(s->verifyPhoneNow());
    EXPECT_EQ(shown.last(), "Save your profile first, then verify.");
    backend->route("POST", "/phone/verify/request", FakeResponse::json(500, Json{{"success", false}}));
    // Going back to the saved number passes the unsaved check, so this time the failing code
    // request is what stops the step.
    s->setPhone(QStringLiteral("+15551234567"));
    runSync(s->verifyPhoneNow());
    EXPECT_EQ(shown.last(), "Couldn't send the verification code — use Verify to retry.");

    // An empty phone saves without the rule and without verification.
    sheetAsked.clear();
    // The list was cleared first, so an entry found afterwards could come just from this save.
    s->setPhone(QString());
    runSync(s->saveProfileNow());
    EXPECT_EQ(shown.last(), "Profile saved.");
    EXPECT_TRUE(sheetAsked.isEmpty());
}

// Runs the picture change through success, an answer without an address, a server refusal, a
// cancelled choice and a failing chooser.
TEST_F(Account, PictureUploadIsMultipartWithProgress)
{
    auto s = loaded();
    // The body is 300 * 1024 = 307200 bytes, and the check below looks for that whole run in the
    // received request.
    QByteArray bytes(300 * 1024, 'j');
    picker->next = PickedImage{QStringLiteral("/home/a/Pictures/me.jpg"), QStringLiteral("me.jpg"), bytes};
    backend->route("POST", "/user/picture",
                   FakeResponse::envelope(Json{{"pictureUrl", "http://localhost:5000/new.jpg"}}));
    QList<double> progress;
    // Samples the progress at each change signal while an upload is running; changes outside it
    // are skipped, so the last sample has to be the finished upload, 1.0.
    QObject::connect(s.get(), &AccountScreenState::changed, s.get(), [&] {
        if (s->pictureBusy())
            progress << s->uploadProgress();
    });
    runSync(s->changePictureNow());
    const RecordedRequest r = backend->requestsTo("POST", "/user/picture").at(0);
    EXPECT_EQ(r.query.queryItemValue("userId"), "u1");
    // The upload carries the signed-in user's token even though its body is multipart and not
    // JSON.
    EXPECT_EQ(r.header("authorization"), "Bearer access-1");
    EXPECT_TRUE(r.header("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(r.body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"me.jpg\""));
    EXPECT_TRUE(r.body.contains(bytes));
    EXPECT_EQ(shown.last(), "Profile picture updated");
    // The address in the answer is treated like the one in the profile: the localhost origin is
    // replaced and the path kept.
    EXPECT_TRUE(s->pictureUrl().endsWith("/new.jpg"));
    EXPECT_FALSE(s->pictureUrl().contains(":5000"));
    EXPECT_FALSE(s->pictureBusy());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);

    // No "pictureUrl" in the answer clears the picture; a path ending in "\" sends "profile.jpg".
    picker->next = PickedImage{QStringLiteral("C:\\x\\"), QStringLiteral("C:\\x\\"), QByteArray("abc")};
    // The answer holds an address under "url", a key that is not read, so the upload succeeds but
    // no picture is left to show.
    backend->route("POST", "/user/picture", FakeResponse::envelope(Json{{"url", "x"}}));
    runSync(s->changePictureNow());
    EXPECT_TRUE(s->pictureUrl().isEmpty());
    EXPECT_EQ(shown.last(), "Profile picture updated");
    EXPECT_TRUE(backend->requestsTo("POST", "/user/picture").last().body.contains("filename=\"profile.jpg\""));

    backend->route("POST", "/user/picture", FakeResponse::json(413, Json{{"success", false}}));
    // The same picture is sent again, as the picker still holds it; the notice includes the HTTP
    // status.
    runSync(s->changePictureNow());
    EXPECT_EQ(shown.last(), "Upload failed (413)");

    // Cancelled: nothing sent; a chooser failure is a failed upload.
    const auto sent = backend->requestsTo("POST", "/user/picture").size();
    picker->next.reset();
    runSync(s->changePictureNow());
    EXPECT_EQ(backend->requestsTo("POST", "/user/picture").size(), sent);
    picker->fail = true;
    runSync(s->changePictureNow());
    EXPECT_EQ(shown.last(), "Failed to upload picture");
    // The exception from the chooser must also end the busy state, or the screen would go on
    // showing an upload.
    EXPECT_FALSE(s->pictureBusy());
}

// Checks that removal clears the picture and reports failures, and then how both picture requests
// behave without a token.
TEST_F(Account, PictureRemovalAndNoTokenNoAuthorization)
{
    auto s = loaded();
    backend->route("DELETE", "/user/picture", FakeResponse::envelope(Json::object()));
    runSync(s->removePictureNow());
    EXPECT_EQ(shown.last(), "Profile picture removed");
    EXPECT_TRUE(s->pictureUrl().isEmpty());
    EXPECT_EQ(backend->requestsTo("DELETE", "/user/picture").at(0).header("authorization"), "Bearer access-1");

    backend->route("DELETE", "/user/picture", FakeResponse::json(500, Json{{"success", false}}));
    runSync(s->removePictureNow());
    EXPECT_EQ(shown.last(), "Failed to delete picture");

    // Signed in without a token: the requests carry no authorisation at all.
    signIn(QStringLiteral("u1"), QString(), QString());
    backend->route("DELETE", "/user/picture", FakeResponse::envelope(Json::object()));
    runSync(s->removePictureNow());
    // The test looks for the header's absence, since an empty token must not turn into a "Bearer"
    // header with nothing after it.
    EXPECT_FALSE(backend->requestsTo("DELETE", "/user/picture").last().headers.contains("authorization"));
    picker->next = PickedImage{QStringLiteral("/p/me.jpg"), QStringLiteral("me.jpg"), QByteArray("abc")};
    backend->route("POST", "/user/picture", FakeResponse::envelope(Json::object()));
    runSync(s->changePictureNow());
    EXPECT_FALSE(backend->requestsTo("POST", "/user/picture").last().headers.contains("authorization"));
}

// Local checks come first and send nothing; after them come a wrong current password, a server
// message, success and a lost connection.
TEST_F(Account, PasswordChangeValidatesAndMapsFailures)
{
    auto s = loaded();
    backend->route("PUT", "/password/changepassword", FakeResponse::envelope(Json::object()));
    struct Row {
        const char* current;
        const char* fresh;
        const char* confirm;
        const char* notice;
    };
    // Each row trips one local check: an empty field, a confirmation that differs in its last
    // letter, two missing character kinds, and a password of seven characters.
    for (const Row& r : {Row{"", "Ab1!xyzw", "Ab1!xyzw", "Please fill all password fields."},
                         Row{"old", "Ab1!xyzw", "Ab1!xyzv", "New passwords do not match."},
                         Row{"old", "abcdefg1", "abcdefg1", "Password must have: uppercase, special"},
                         Row{"old", "Ab1!xyz", "Ab1!xyz", "Password must have: length"}}) {
        s->setCurrentPassword(QString::fromUtf8(r.current));
        s->setNewPassword(QString::fromUtf8(r.fresh));
        s->setConfirmPassword(QString::fromUtf8(r.confirm));
        runSync(s->changePasswordNow());
        EXPECT_EQ(shown.last(), QString::fromUtf8(r.notice));
        EXPECT_FALSE(s->changingPassword());
    }
    // A route that would accept the change was in place, so an empty list proves that the rows
    // were stopped before sending.
    EXPECT_TRUE(backend->requestsTo("PUT", "/password/changepassword").isEmpty());

    // The spaces belong to the password: they must reach the server untouched, as the body check
    // further down confirms.
    s->setCurrentPassword(QStringLiteral(" old pw "));
    s->setNewPassword(QStringLiteral("Ab1!xyzw"));
    s->setConfirmPassword(QStringLiteral("Ab1!xyzw"));
    backend->route("PUT", "/password/changepassword", FakeResponse::json(401, Json{{"success", false}}));
    runSync(s->changePasswordNow());
    EXPECT_EQ(shown.last(), "Current password is incorrect");
    // A 401 from this endpoint means a wrong password, not an expired token, so it must not set
    // off a token refresh.
    EXPECT_TRUE(backend->requestsTo("POST", "/token/refresh").isEmpty());
    // The fields survive a failure, so the user can correct one of them; the next two attempts
    // here rely on that and send the same values.
    EXPECT_EQ(s->currentPassword(), " old pw ");

    backend->route("PUT", "/password/changepassword",
                   FakeResponse::json(400, Json{{"success", false}, {"message", "Password was used before"}}));
    runSync(s->changePasswordNow());
    // A message in the server's refusal is shown as it is.
    EXPECT_EQ(shown.last(), "Password was used before");

    backend->route("PUT", "/password/changepassword", FakeResponse::envelope(Json::object()));
    runSync(s->changePasswordNow());
    EXPECT_EQ(shown.last(), "Password changed successfully.");
    const RecordedRequest put = backend->requestsTo("PUT", "/password/changepassword").last();
    EXPECT_EQ(put.query.queryItemValue("userId"), "u1");
    EXPECT_EQ(put.json,
              Json({{"currentPassword", " old pw "}, {"newPassword", "Ab1!xyzw"}, {"confirmNewPassword", "Ab1!xyzw"}}));
    // Success clears the three fields, which is why they are filled again before the next attempt.
    EXPECT_TRUE(s->currentPassword().isEmpty() && s->newPassword().isEmpty() && s->confirmPassword().isEmpty());

    backend->stop();
    s->setCurrentPassword(QStringLiteral("a"));
    s->setNewPassword(QStringLiteral("Ab1!xyzw"));
    s->setConfirmPassword(QStringLiteral("Ab1!xyzw"));
    runSync(s->changePasswordNow());
    EXPECT_EQ(shown.last(), "Network not connected");
}

// For an account without a password the tab offers a reset code by email in place of the change
// form's request.
TEST_F(Account, AccountWithoutPasswordAsksForAResetCode)
{
    // A profile that lacks the key counts as having no password.
    profile.erase("HasPassword");
    auto s = loaded();
    EXPECT_FALSE(s->hasPassword());
    EXPECT_TRUE(s->passwordExplanation().contains("code at anna@x.com. Enter it"));
    QStringList opened;
    // Catches the route the state wants opened, so the test can check it without a navigator.
    s->setRouteOpener([&](const QString& r) { opened << r; });
    backend->route("POST", "/Password/ForgetPassword", FakeResponse::envelope(Json::object()));
    runSync(s->setPasswordViaEmailNow());
    EXPECT_EQ(backend->requestsTo("POST", "/Password/ForgetPassword").at(0).json, Json({{"email", "anna@x.com"}}));
    EXPECT_EQ(shown.last(), "A password-reset code has been sent to anna@x.com.");
    EXPECT_EQ(opened, QStringList{"/reset-password"});

    profile.erase("email");
    // The erased email takes effect with this second load, because the profile route reads the
    // member afresh.
    runSync(s->loadNow());
    EXPECT_TRUE(s->passwordExplanation().contains("code at your email address."));
    runSync(s->setPasswordViaEmailNow());
    EXPECT_EQ(shown.last(), "Could not determine your email address.");
    // The count is still the 1 from the first attempt: without an address no request is sent.
    EXPECT_EQ(backend->requestsTo("POST", "/Password/ForgetPassword").size(), 1);
}

// Loads the registered page and checks that the QML follows the state, from the form to the other
// two tabs.
TEST_F(Account, ScreenShowsTheFormAndTheHandleStatusLine)
{
    backend->route("GET", "/User/CheckAccountName", FakeResponse::envelope(Json{{"available", true}}));
    QQuickItem* page = open(QStringLiteral("AccountScreen"), {900, 1000});
    ASSERT_NE(page, nullptr);
    // The page owns its state, so the test takes it from the page instead of using `loaded()`, and
    // waits for the load that the page starts itself.
    auto* s = page->property("screenState").value<AccountScreenState*>();
    ASSERT_TRUE(eventually([&] { return !s->loading(); }));
    harness().settle();
    EXPECT_TRUE(find(page, QStringLiteral("profileForm"))->isVisible());
    EXPECT_EQ(find(page, QStringLiteral("accountName"))->property("text").toString(), "anna maria");
    EXPECT_EQ(find(page, QStringLiteral("accountHeaderLine"))->property("text").toString(), "@Anna_X");
    EXPECT_EQ(find(page, QStringLiteral("phoneStatusText"))->property("text").toString(), "Phone verified");
    // The save button stays hidden while the handle equals the saved one; it appears further down
    // once a new name is found available.
    EXPECT_FALSE(find(page, QStringLiteral("saveHandleButton"))->isVisible());

    s->editHandle(QStringLiteral("@brandnew"));
    clock.advance(450);
    ASSERT_TRUE(eventually([&] { return s->handleStatus() == AccountScreenState::HandleAvailable; }));
    // The state has changed by now, but the page needs a turn of the event loop before its texts
    // and visibility are read.
    harness().settle();
    EXPECT_EQ(find(page, QStringLiteral("handleStatusText"))->property("text").toString(), "Available");
    EXPECT_TRUE(find(page, QStringLiteral("saveHandleButton"))->isVisible());
    harness().saveScreenshot(QStringLiteral("account_profile"));

    s->setTab(AccountScreenState::PasswordTab);
    harness().settle();
    EXPECT_TRUE(find(page, QStringLiteral("changePasswordButton"))->isVisible());
    s->setTab(AccountScreenState::SecurityTab);
    harness().settle();
    EXPECT_TRUE(find(page, QStringLiteral("securityTab"))->isVisible());
}

}  // namespace

namespace {

// A 401 that outlasts the client's own renewal is recovered and loaded again, without the user
// seeing a failure.
TEST_F(Account, A401WhoseRecoverySucceedsLoadsAgainWithoutTheFailureView)
{
    // Counts the profile requests: the first is refused, the repeat after renewal is refused too,
    // and the third, after recovery, gets the profile. The expected total of 3 also rules out
    // further loads.
    int asked = 0;
    backend->route("GET", "/user/get", [&](const RecordedRequest&) {
        // Refused even after the client's own renewal; accepted once recovered.
        return ++asked <= 2 ? FakeResponse::json(401, Json{{"success", false}, {"message", "unauthorized"}})
                            : FakeResponse::envelope(profile);
    });
    backend->route("POST", "/token/refresh",
                   FakeResponse::envelope(Json{{"token", "access-2"},
                                               {"refreshToken", "refresh-2"},
                                               {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    auto s = loaded();
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(s->loadFailed());
    EXPECT_FALSE(s->loading());
    EXPECT_EQ(s->firstName(), "anna maria");
}

// Uses the page's own sheet instead of the fixture's verifier, from the tap on the save button to
// the choice to verify later.
TEST_F(Account, ChangedPhoneOpensTheVerificationSheetOnScreen)
{
    backend->route("PUT", "/user/update", FakeResponse::envelope(Json::object()));
    backend->route("POST", "/phone/verify/request", FakeResponse::envelope(Json::object()));
    QQuickItem* page = open(QStringLiteral("AccountScreen"), {900, 1000});
    ASSERT_NE(page, nullptr);
    auto* s = page->property("screenState").value<AccountScreenState*>();
    ASSERT_TRUE(eventually([&] { return !s->loading(); }));
    s->setPhone(QStringLiteral("+15551234567"));
    harness().tap(find(page, QStringLiteral("saveProfileButton")));
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", "/phone/verify/request").size() == 1; }));
    // The sheet is searched for as a QObject among the page's children, and the wait is needed
    // because it appears after the code request has been answered.
    ASSERT_TRUE(eventually([&] { return page->findChild<QObject*>(QStringLiteral("phoneVerifySheet")); }));
    harness().settle();
    EXPECT_EQ(find(page, QStringLiteral("phoneStatusText"))->property("text").toString(), "Phone not verified");
    QObject* sheet = page->findChild<QObject*>(QStringLiteral("phoneVerifySheet"));
    EXPECT_TRUE(sheet->property("visible").toBool());
    EXPECT_EQ(sheet->property("phone").toString(), "+15551234567");
    QObject* sheetState = sheet->property("verifyState").value<QObject*>();
    ASSERT_NE(sheetState, nullptr);
    // Postponing counts as a "no": the waiting step goes on, shows the reminder and leaves the
    // phone unverified.
    QMetaObject::invokeMethod(sheetState, "verifyLater");
    ASSERT_TRUE(eventually([&] { return shown.contains("Phone not verified yet — use Verify to finish."); }));
    EXPECT_FALSE(s->phoneVerified());
}

// Taps the two rows of the security tab and reads from the navigator which screen came on top.
TEST_F(Account, SecurityRowsOpenTheirScreens)
{
    // Puts the account route on the navigator first, since the page is loaded by the harness and
    // not by a push.
    navigator.pushNamed(QStringLiteral("/dashboard/account"));
    QQuickItem* page = open(QStringLiteral("AccountScreen"), {900, 1000});
    ASSERT_NE(page, nullptr);
    page->property("screenState").value<AccountScreenState*>()->setTab(AccountScreenState::SecurityTab);
    harness().settle();
    QQuickItem* tab = find(page, QStringLiteral("securityTab"));
    ASSERT_NE(tab, nullptr);
    QStringList opened;
    for (const char* title : {"Two-step verification", "Active sessions"}) {
        QQuickItem* row = nullptr;
        for (QQuickItem* item : tab->findChildren<QQuickItem*>()) {
            // A title alone may match a label inside a row, so the item must also have a "screen"
            // property.
            if (item->property("title").toString() == QLatin1String(title) && item->property("screen").isValid())
                row = item;
        }
        ASSERT_NE(row, nullptr) << title;
        harness().tap(row);
        // The page stays in the harness window when the navigator moves on, so the second row can
        // be tapped without going back.
        opened << navigator.top()->screen();
    }
    EXPECT_EQ(opened, (QStringList{"TwoFactorScreen", "ActiveSessionsScreen"}));
}

}  // namespace

namespace {

// Checks the limit on the whole load with a server that takes the request and does not answer.
TEST_F(Account, AProfileThatNeverArrivesEndsInTheFailureViewAfter15s)
{
    FakeResponse hang = FakeResponse::envelope(profile);
    hang.hang = true;
    backend->route("GET", "/user/get", hang);
    AccountScreenState s;
    // Starts the load without waiting for its end, because the test has to move the clock while
    // the request is open.
    s.load();
    // The request must have reached the server before time moves, so that the load is known to be
    // waiting for its answer.
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("GET", "/user/get").size() == 1; }));
    clock.advance(11000);
    // Gives due timers and queued work a chance to run, so a load that gave up after 11 s would be
    // noticed here. The next 4 s make up the 15.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.loading());
    clock.advance(4000);
    ASSERT_TRUE(eventually([&] { return !s.loading(); }));
    EXPECT_TRUE(s.loadFailed());
}

// Works on real files in a temporary directory and decodes the result to check its size and
// format.
TEST(ImagePickerPrepare, ScalesDownToTheBoxAndEncodesJpeg)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.png"));
    QImage image(3000, 1500, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(big));
    // The wider side sets the scale: 3000 to 2000 is two thirds, so 1500 becomes 1000 and the
    // proportions are kept.
    const PickedImage picked = ImagePicker::prepare(big, 2000, 2000, 90);
    // The name stays that of the chosen file, although the bytes are now JPEG.
    EXPECT_EQ(picked.name, "big.png");
    QImage back;
    ASSERT_TRUE(back.loadFromData(picked.bytes, "JPEG"));
    EXPECT_EQ(back.size(), QSize(2000, 1000));

    const QString small = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(small));
    ASSERT_TRUE(back.loadFromData(ImagePicker::prepare(small, 2000, 2000, 90).bytes, "JPEG"));
    // A picture that already fits the box is encoded again but not enlarged.
    EXPECT_EQ(back.size(), QSize(40, 30));

    const QString notAPicture = dir.filePath(QStringLiteral("x.jpg"));
    QFile f(notAPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    // Closing writes the buffered text to disk before `prepare` reads the file. The content
    // decides, not the ".jpg" ending, so the text is refused with an exception.
    f.close();
    EXPECT_THROW(ImagePicker::prepare(notAPicture, 2000, 2000, 90), std::runtime_error);
}

}  // namespace

// Destroys the state while its verification step is suspended, and checks that the step still ends
// and stays silent.
TEST_F(Account, ClosingTheScreenWithItsPhoneSheetOpenEndsTheVerificationStep)
{
    backend->route("POST", "/phone/verify/request", FakeResponse::envelope(Json::object()));
    // A plain pointer lets the test delete the state at a chosen point in the middle of the step.
    auto* s = new AccountScreenState();  // no verifier: the step asks a sheet through the screen
    runSync(s->loadNow());
    bool asked = false;
    QObject::connect(s, &AccountScreenState::phoneVerificationRequested, [&asked] { asked = true; });
    QCoro::Task<> step = s->verifyPhoneNow();
    // The signal shows that the code request is done and the step now waits for the sheet, which
    // is the moment the deletion has to hit.
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    const int noticesBefore = static_cast<int>(shown.size());
    delete s;  // the screen closes; its sheet never answers
    // The task outlives the state and must finish within the limit; a step still waiting for the
    // sheet's answer would run into it.
    runSync(std::move(step), 2000);
    EXPECT_EQ(static_cast<int>(shown.size()), noticesBefore);  // nothing is said about a screen that is gone
}

// Types with real key events, so the path from the editors to the state and back is covered, not
// just the state's setters.
TEST_F(Account, TypedPasswordFieldsClearAfterTheChangeAndEnterSubmits)
{
    backend->route("PUT", "/password/changepassword", FakeResponse::envelope(Json::object()));
    QQuickItem* page = open(QStringLiteral("AccountScreen"), {900, 1000});
    ASSERT_NE(page, nullptr);
    auto* s = page->property("screenState").value<AccountScreenState*>();
    ASSERT_TRUE(eventually([&] { return !s->loading(); }));
    s->setTab(AccountScreenState::PasswordTab);
    harness().settle();

    // The three fields share the inner name "fieldInput", so the outer field is found first and
    // the search goes on inside it.
    auto editorOf = [&](const char* field) { return find(find(page, QString::fromLatin1(field)), "fieldInput"); };
    auto typeInto = [&](const char* field, const char* text) {
        QQuickItem* editor = editorOf(field);
        ASSERT_NE(editor, nullptr) << field;
        // Key events go to the window and from there to the focused item, so the editor needs the
        // focus before typing.
        editor->forceActiveFocus();
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&harness().window(), *c);
    };
    typeInto("currentPasswordField", "Old1!pass");
    typeInto("newPasswordField", "New1!pass");
    typeInto("confirmPasswordField", "New1!pass");
    EXPECT_EQ(s->confirmPassword(), "New1!pass");
    // The focus is still in the confirmation field, so Return is pressed there and no button is
    // tapped.
    QTest::keyClick(&harness().window(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return shown.contains("Password changed successfully."); }));
    harness().settle();
    // Reads the editors' own text, since the state could be empty while the typed characters were
    // still on screen.
    for (const char* field : {"currentPasswordField", "newPasswordField", "confirmPasswordField"})
        EXPECT_EQ(editorOf(field)->property("text").toString(), "") << field;

    // The next change starts from empty fields, not from what was typed before.
    typeInto("currentPasswordField", "x");
    // One new letter gives exactly "x"; text left over from "Old1!pass" would show up in front of
    // it.
    EXPECT_EQ(s->currentPassword(), "x");
    EXPECT_EQ(s->newPassword(), "");
}
