// Saved accounts: serialised writes, merging, pruning, switching, the
// fresh-install guard and the account scope.

#include <QDir>
#include <QFile>

#include "app/shared/services/secure_credentials.h"
#include "tests/support/api_fixture.h"
#include "tests/support/storage_notice_capture.h"

using namespace casoru;
using namespace casoru::testing;
using casoru::testing::StorageNoticeCapture;

namespace {

// Adds account-specific helpers to ApiFixture. The tests reach past AccountStore into the secure
// store's raw data wherever the exact stored text or a leftover key matters.
class AccountStoreTest : public ApiFixture {
protected:
    // Builds an entry whose values follow from the id: "a" gets the token "t-a". The default
    // refresh token "r" makes it restorable. Pruning tests pass an empty or blank one instead, and
    // the fields not set here stay empty.
    SavedAccount account(const QString& id, const QString& refresh = QStringLiteral("r"))
    {
        SavedAccount a;
        a.userId = id;
        a.token = "t-" + id;
        a.refreshToken = refresh;
        a.email = id + "@x";
        return a;
    }
    // Reads through listAccounts, so the ids come back in list order. An unreadable list shows up
    // as no ids at all.
    QStringList storedIds()
    {
        QStringList ids;
        for (const auto& a : runSync(AccountStore::listAccounts()))
            ids << a.userId;
        return ids;
    }
    // Replaces the preferences file (and its journals) as damage would;
    // empty content: no file at all.
    static void overwritePreferencesWith(const QByteArray& content)
    {
        // The store has to let go of the file before it is replaced, or an open connection could
        // still work on the old one.
        PreferencesStore::resetInstance();
        const QString file = AppPaths::supportDir() + "/preferences.db";
        // The empty suffix is the database file itself, the other two are SQLite's side files.
        // Left in place, they could be applied to the new content.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(file + suffix);
        if (content.isEmpty())
            return;
        QFile f(file);
        // A fatal assertion needs a function returning void and leaves only this helper. The
        // calling test carries on after it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Turns each telemetry event of that name into one string of key=value pairs joined by commas,
    // such as "userId=a,wasActive=true". A single comparison then covers the number of events,
    // their order and all their extras.
    QStringList events(const QString& name)
    {
        QStringList out;
        for (const auto& t : on("telemetry", name)) {
            QStringList parts;
            for (const auto& [k, v] : t.extras)
                parts << k + "=" + v;
            out << parts.join(",");
        }
        return out;
    }
};

}  // namespace

TEST(SavedAccountRecord, JsonLabelAndMerge)
{
    // The label prefers the display name, then the email, then the id. Each check below sets or
    // omits one of them to reach the next step.
    SavedAccount a;
    a.userId = "u1";
    a.email = "e@x";
    EXPECT_EQ(a.label(), "e@x");
    a.displayName = "Anna";
    EXPECT_EQ(a.label(), "Anna");
    EXPECT_EQ(SavedAccount{.userId = "u2"}.label(), "u2");

    const Json json = a.toJson();
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys << QString::fromStdString(it.key());
    // Only three fields are filled, yet all eleven keys are expected, so empty fields are written
    // too. The comparison also fixes the order of the keys.
    EXPECT_EQ(keys,
              (QStringList{"userId", "email", "displayName", "avatarUrl", "token", "refreshToken", "role", "expireDate",
                           "refreshTokenExpireDate", "provider", "providerToken"}));
    EXPECT_EQ(SavedAccount::fromJson(json), a);
    // Stored values of another type are turned into text instead of failing the whole record: 7
    // reads as "7", true as "true" and null as an empty string.
    const SavedAccount odd = SavedAccount::fromJson(Json{{"userId", 7}, {"email", nullptr}, {"role", true}});
    EXPECT_EQ(odd.userId, "7");
    EXPECT_EQ(odd.email, "");
    EXPECT_EQ(odd.role, "true");

    // The update carries a different id, a new token and no name. Merging takes over the token,
    // keeps the original id, and does not let the empty name erase "Anna".
    SavedAccount update;
    update.userId = "other";
    update.token = "new";
    const SavedAccount merged = a.mergedWith(update);
    EXPECT_EQ(merged.userId, "u1");
    EXPECT_EQ(merged.token, "new");
    EXPECT_EQ(merged.displayName, "Anna");
}

TEST_F(AccountStoreTest, TwentyConcurrentWritesAllPersist)
{
    // With the secure store answering asynchronously, the additions can overlap. Each one changes
    // the same stored list, so two that read it before either wrote would lose an account. Only
    // writes that take turns end with all twenty.
    secure->setAsync(true);
    int done = 0;
    for (int i = 0; i < 20; ++i) {
        // The index is captured by value because the loop changes it before a suspended coroutine
        // is done with it. The counter is shared, hence the reference.
        spawnGuarded([this, i, &done]() -> QCoro::Task<> {
            co_await AccountStore::addOrUpdateAccount(account(QStringLiteral("u%1").arg(i)));
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return done == 20; }));
    // The ids are expected as u0 to u19 in that order, so the writes must also be applied in the
    // order they were started.
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected << QStringLiteral("u%1").arg(i);
    EXPECT_EQ(storedIds(), expected);
    EXPECT_EQ(events("account.added").size(), 20);
}

TEST_F(AccountStoreTest, MergeKeepsPositionAndNeverBlanksAField)
{
    runSync(AccountStore::addOrUpdateAccount(account("a")));
    runSync(AccountStore::addOrUpdateAccount(account("b")));
    // An update with only an id and a name. The token and email it leaves empty must survive in
    // the stored entry, which stays at index 0.
    SavedAccount enrich;
    enrich.userId = "a";
    enrich.displayName = "Anna";
    runSync(AccountStore::addOrUpdateAccount(enrich));
    // A record without a user id can't be matched to anything and is ignored, so the list still
    // has two entries.
    runSync(AccountStore::addOrUpdateAccount(SavedAccount{}));
    const auto list = runSync(AccountStore::listAccounts());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].userId, "a");
    EXPECT_EQ(list[0].displayName, "Anna");
    EXPECT_EQ(list[0].token, "t-a");
    EXPECT_EQ(list[0].email, "a@x");
    // Two events for three valid calls: enriching an existing account is not reported as adding
    // one.
    EXPECT_EQ(events("account.added").size(), 2);
}

TEST_F(AccountStoreTest, CorruptListBlocksChangesWithoutLosingIt)
{
    // The text breaks off in the middle of the list and can't be parsed. Adding and removing must
    // both leave it untouched, because writing a new list would destroy the accounts it may still
    // hold.
    secure->data()["saved_accounts"] = "[{\"userId\": \"a\"";
    runSync(AccountStore::addOrUpdateAccount(account("b")));
    runSync(AccountStore::removeAccount("a"));
    EXPECT_TRUE(runSync(AccountStore::listAccounts()).isEmpty());
    EXPECT_EQ(secure->data()["saved_accounts"], "[{\"userId\": \"a\"");
    EXPECT_TRUE(events("account.added").isEmpty());

    // Valid JSON that is not a list counts as empty and is overwritten.
    secure->data()["saved_accounts"] = "{\"userId\": \"a\"}";
    // Unlike the broken text above, this value parses, so it does not block the change and the new
    // list replaces it.
    runSync(AccountStore::addOrUpdateAccount(account("b")));
    EXPECT_EQ(storedIds(), QStringList{"b"});

    secure->data()["saved_accounts"] = "garbage";
    // clearAll deletes the key without needing to understand its content. This is the way out of
    // the blocked state, as the addition after it shows.
    runSync(AccountStore::clearAll());
    EXPECT_FALSE(secure->data().contains("saved_accounts"));
    runSync(AccountStore::addOrUpdateAccount(account("c")));
    EXPECT_EQ(storedIds(), QStringList{"c"});
}

TEST_F(AccountStoreTest, FailingStoreReadsEmptyAndWritesNothing)
{
    runSync(AccountStore::addOrUpdateAccount(account("a")));
    // From here the secure store reports failures. Reads must come back empty instead of throwing.
    secure->setFailing(true);
    EXPECT_TRUE(runSync(AccountStore::listAccounts()).isEmpty());
    EXPECT_FALSE(runSync(AccountStore::getActiveUserId()));
    // A failed read must not be taken for an empty list. Once the store works again only "a" is
    // there, so "b" was neither written nor kept for later.
    runSync(AccountStore::addOrUpdateAccount(account("b")));
    secure->setFailing(false);
    EXPECT_EQ(storedIds(), QStringList{"a"});
}

TEST_F(AccountStoreTest, PruningTable)
{
    // The live session has no refresh token, and neither does its saved entry below. That entry
    // may stay only because it belongs to the signed-in user.
    signIn("live", "t", "");
    runSync(AccountStore::addOrUpdateAccount(account("live", "")));
    // Three spaces count as no refresh token, the same as an empty one.
    runSync(AccountStore::addOrUpdateAccount(account("blank", "   ")));
    runSync(AccountStore::addOrUpdateAccount(account("ok", "r-ok")));
    // Marks the account about to be pruned as the active one, so pruning must also remove this
    // marker and report wasActive=true.
    secure->data()["saved_accounts_active"] = "blank";

    // The answer lists the ids that were removed, not the ones kept.
    EXPECT_EQ(runSync(AccountStore::pruneUnrestorable()), QStringList{"blank"});
    EXPECT_EQ(storedIds(), (QStringList{"live", "ok"}));
    EXPECT_FALSE(secure->data().contains("saved_accounts_active"));
    EXPECT_EQ(events("account.removed"), QStringList{"userId=blank,wasActive=true"});
    EXPECT_EQ(events("session.revoked"), QStringList{"reason=unrestorable_pruned,userId=blank"});

    // A second run finds nothing more to remove, so pruning can be repeated.
    EXPECT_TRUE(runSync(AccountStore::pruneUnrestorable()).isEmpty());
    // With an empty second argument no entry gets the exception made for the live user. "x" has no
    // refresh token and goes, "y" has the default "r" and stays.
    const QList<SavedAccount> kept = AccountStore::keepRestorable({account("x", ""), account("y")}, "");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].userId, "y");
}

TEST_F(AccountStoreTest, SetActiveSwitchesTheSessionAndSnapshotsTheOldOne)
{
    runSync(AccountStore::addOrUpdateAccount(account("a")));
    SavedAccount b = account("b");
    b.role = "admin";
    b.provider = "google";
    runSync(AccountStore::addOrUpdateAccount(b));
    // The session now holds newer tokens than the saved entry of "a", which still has "t-a".
    // Switching away must copy them into that entry first, or the renewed tokens would be lost.
    signIn("a", "t-a-renewed", "r-a-renewed");
    QStringList seen;
    // The listener is the context of the connection and is declared after the list it fills. It is
    // destroyed first, which ends the connection before the list goes away.
    QObject listener;
    QObject::connect(&AccountStore::activeChanged(), &ActiveAccountNotifier::valueChanged, &listener,
                     [&](const QString& v) { seen << v; });
    QStringList pushed;
    // The hook outlives this test unless it is cleared, and it refers to a local list. The last
    // line of the test therefore sets an empty one.
    AccountStore::setPushReRegistrationHook([&](const QString& id) { pushed << id; });
    const quint64 epoch = api_deps::sessionEpoch();

    // An id that isn't saved is refused before anything changes: the session stays with "a" and no
    // listener hears of it.
    EXPECT_FALSE(runSync(AccountStore::setActive("nobody")));
    EXPECT_EQ(session().userId, "a");
    EXPECT_TRUE(seen.isEmpty());

    EXPECT_TRUE(runSync(AccountStore::setActive("b")));
    // The epoch changes with the session. The test compares only for a difference, since the size
    // of the step does not matter.
    EXPECT_NE(api_deps::sessionEpoch(), epoch);
    const auto s = session();
    EXPECT_EQ(s.userId, "b");
    EXPECT_EQ(s.token, "t-b");
    EXPECT_EQ(s.role, "admin");
    EXPECT_EQ(s.provider, "google");
    // The saved entry of "b" has no expiry, so none may be carried over from the session of "a".
    EXPECT_FALSE(s.expireDate);
    EXPECT_EQ(secure->data()["saved_accounts_active"], "b");
    // Index 0 is still "a", now with the token its session had just before the switch.
    EXPECT_EQ(runSync(AccountStore::listAccounts())[0].token, "t-a-renewed");
    EXPECT_EQ(seen, QStringList{"b"});
    EXPECT_EQ(pushed, QStringList{"b"});
    // fromUserId is expected empty although the session belonged to "a": no active account had
    // been set in this test before the switch.
    EXPECT_EQ(events("account.switched"), QStringList{"fromUserId=,toUserId=b"});

    // Setting the value it already has must not notify again.
    AccountStore::activeChanged().setValue("b");
    EXPECT_EQ(seen.size(), 1);
    AccountStore::setPushReRegistrationHook({});
}

TEST_F(AccountStoreTest, CaptureAddsTheSignedInAccountAndEnrichesItsProfile)
{
    // The profile that the capture fetches. First and last name are expected to be joined as they
    // stand, in lower case, to "anna berg".
    backend->route("GET", "/User/get",
                   FakeResponse::envelope(Json{{"id", "u1"},
                                               {"firstName", "anna"},
                                               {"lastName", "berg"},
                                               {"email", "anna@x.com"},
                                               {"pictureUrl", "https://p/1.png"}}));
    runSync(AccountStore::addOrUpdateAccount(account("first")));
    signIn("u1", "tok", "ref");
    runSync(AccountStore::captureActiveSession());
    EXPECT_EQ(AccountStore::activeChanged().value(), "u1");
    // The session is saved first and the profile arrives later, so the test waits until the name
    // shows up in the raw stored text. Reading at once could find an entry without it.
    ASSERT_TRUE(waitUntil([&] { return secure->data().value("saved_accounts").contains("anna berg"); }));
    // Index 1, because "first" was saved before the captured account.
    const SavedAccount saved = runSync(AccountStore::listAccounts())[1];
    EXPECT_EQ(saved.token, "tok");
    EXPECT_EQ(saved.refreshToken, "ref");
    EXPECT_EQ(saved.email, "anna@x.com");
    EXPECT_EQ(saved.avatarUrl, "https://p/1.png");

    // A second sign-in keeps the position and adds nothing.
    UserService::clearCachedProfile();
    runSync(AccountStore::captureActiveSession());
    EXPECT_EQ(storedIds(), (QStringList{"first", "u1"}));
    // One event for each of the two accounts. The repeated capture updates its entry and reports
    // no addition.
    EXPECT_EQ(events("account.added").size(), 2);
}

TEST_F(AccountStoreTest, SnapshotOnlyRefreshesAnExistingEntry)
{
    // The signed-in user has no saved entry. captureActiveSession would add one, while a snapshot
    // may only update what is there, so the list stays empty.
    signIn("ghost", "t", "r");
    runSync(AccountStore::snapshotActiveSession());
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(AccountStoreTest, RemoveAccount)
{
    runSync(AccountStore::addOrUpdateAccount(account("a")));
    runSync(AccountStore::addOrUpdateAccount(account("b")));
    secure->data()["saved_accounts_active"] = "a";
    runSync(AccountStore::removeAccount("a"));
    EXPECT_EQ(storedIds(), QStringList{"b"});
    EXPECT_FALSE(secure->data().contains("saved_accounts_active"));
    EXPECT_EQ(events("account.removed"), QStringList{"userId=a,wasActive=true"});
    // A removal ends the session of the account as well. The reason distinguishes it from pruning,
    // which reports unrestorable_pruned.
    EXPECT_EQ(events("session.revoked"), QStringList{"reason=account_removed,userId=a"});
}

TEST_F(AccountStoreTest, FreshInstallGuardTable)
{
    // Stored sign-ins are wiped only when neither the marker nor any other preference exists. A
    // preference without the marker means the app has been used before, so "upgrade" keeps its
    // data.
    struct Case {
        const char* name;
        bool marker;
        bool otherPreference;
        bool wiped;
    };
    for (const Case c :
         {Case{"fresh", false, false, true}, Case{"upgrade", false, true, false}, Case{"marked", true, false, false}}) {
        auto& prefs = PreferencesStore::instance();
        // All rows share one store, so whatever the previous row left, including the marker set by
        // the guard, is removed first.
        for (const QString& k : prefs.keys())
            prefs.remove(k);
        if (c.marker)
            prefs.setBool("install_guard_v1", true);
        if (c.otherPreference)
            prefs.setString("app_theme_mode", "dark");
        // Two unrelated entries, so that an empty store afterwards means a complete wipe and not
        // just the removal of the accounts.
        secure->data()["saved_accounts"] = "[]";
        secure->data()["auth_token"] = "t";
        runSync(FreshInstallGuard::ensureCleanInstall());
        EXPECT_EQ(secure->data().isEmpty(), c.wiped) << c.name;
        // The marker must be set after each row, whether or not it wiped, so that the next start
        // is not taken for a first one.
        EXPECT_EQ(prefs.getBool("install_guard_v1"), std::optional<bool>(true)) << c.name;
    }
}

// A damaged preferences file leaves an empty store behind it, which is not a
// fresh installation: the signed-in account and the saved ones stay.
TEST_F(AccountStoreTest, RecoveredPreferencesNeverWipeTheSignedInAccounts)
{
    // Created before the damaged store is opened, so the notice raised on opening can be counted.
    StorageNoticeCapture notices;
    signIn("u1", "t-u1", "r-u1");
    secure->data()["saved_accounts"] = R"([{"userId":"u1","token":"t-u1","refreshToken":"r-u1"}])";
    // A copy of the whole secure store. Comparing against it catches any key that is changed,
    // removed or added.
    const QMap<QString, QString> before = secure->data();
    // 8192 bytes of '#' are no database, so the store has to recover with an empty one. An empty
    // store without a marker is also what a fresh installation looks like.
    overwritePreferencesWith(QByteArray(8192, '#'));

    runSync(FreshInstallGuard::ensureCleanInstall());
    EXPECT_EQ(secure->data(), before);
    EXPECT_EQ(runSync(AuthStorage::read()).token, "t-u1");
    // The damaged file is kept under another name, once, and the user is told once.
    EXPECT_EQ(QDir(AppPaths::supportDir()).entryList({"preferences.db.damaged-*"}, QDir::Files).size(), 1);
    EXPECT_EQ(notices.texts.size(), 1);

    // The next start is an ordinary one: nothing wiped, nothing said.
    PreferencesStore::resetInstance();
    // The notice count below includes the first start, so it must still be 1. An empty
    // recoveredFrom shows that this opening needed no recovery.
    runSync(FreshInstallGuard::ensureCleanInstall());
    EXPECT_EQ(secure->data(), before);
    EXPECT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(PreferencesStore::instance().recoveredFrom().isEmpty());
}

TEST_F(AccountStoreTest, SettingsHeldInMemoryNeverWipeTheSignedInAccounts)
{
    signIn("u1", "t-u1", "r-u1");
    const QMap<QString, QString> before = secure->data();
    // The file is removed first, because the directory on the next line could not be created while
    // a file has that name.
    overwritePreferencesWith({});
    ASSERT_TRUE(QDir().mkpath(AppPaths::supportDir() + "/preferences.db"));  // no file can be opened there
    runSync(FreshInstallGuard::ensureCleanInstall());
    // The settings now exist only in memory and start out empty. The guard must not read that as a
    // fresh installation.
    EXPECT_TRUE(PreferencesStore::instance().isTemporary());
    EXPECT_EQ(secure->data(), before);
}

TEST_F(AccountStoreTest, ActiveUserScope)
{
    EXPECT_EQ(runSync(activeUserScope()), "anon");
    // The spaces around the id are trimmed, so the scope is the same however the id was stored.
    // Without a session it is "anon".
    signIn(" u7 ", "t", "r");
    EXPECT_EQ(runSync(activeUserScope()), "u7");
}
