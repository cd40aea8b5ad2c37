/*
 * Checks that secrets survive restarts, failures and a change of backend. One shared contract runs
 * against the memory and file stores; the file store is then tried with damaged contents and on a
 * full disk. Tests of the Secret Service and of the choice between backends come in pairs: a
 * parent prepares an environment with a private keyring or a dead bus address, and runs a _Child
 * test in a new process through runSelf. The child's exit code carries the result back. Several
 * children depend on what an earlier one left in the keyring or the application root, so their
 * order inside the parent matters.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/core/debug_print.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "tests/support/async_test.h"
#include "tests/support/child_process.h"
#include "tests/support/secret_service_fixture.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/storage_notice_capture.h"

using namespace casoru;
using casoru::testing::runSync;

namespace {

// The contract every backend keeps.
void exerciseContract(SecureStore& store)
{
    // Starts from nothing, so the contract can run more than once on the same store.
    runSync(store.removeAll());
    EXPECT_EQ(runSync(store.read("auth_token")), std::nullopt);
    runSync(store.write("auth_token", "tok\u00e9n with spaces"));
    runSync(store.write("saved_accounts", R"([{"userId":"12"}])"));
    runSync(store.write("auth_token", "replaced"));
    EXPECT_EQ(runSync(store.read("auth_token")), "replaced");
    // An empty value is a stored value: it reads back as "", while a key that is not there reads
    // as nullopt.
    runSync(store.write("empty", ""));
    EXPECT_EQ(runSync(store.read("empty")), "");
    const QMap<QString, QString> all = runSync(store.readAll());
    EXPECT_EQ(all.value("saved_accounts"), R"([{"userId":"12"}])");
    // A QMap sorts its keys, so the expected order is alphabetical and not the order of writing.
    // keys() has to give the same order.
    EXPECT_EQ(all.keys(), (QStringList{"auth_token", "empty", "saved_accounts"}));
    EXPECT_EQ(runSync(store.keys()), all.keys());
    runSync(store.remove("auth_token"));
    // Removing an unknown key is no error.
    runSync(store.remove("never-stored"));
    EXPECT_EQ(runSync(store.read("auth_token")), std::nullopt);
    runSync(store.removeAll());
    EXPECT_TRUE(runSync(store.readAll()).isEmpty());
}

}  // namespace

TEST(SecureStoreTest, MemoryStoreKeepsTheContractAndCanFail)
{
    MemorySecureStore store;
    exerciseContract(store);
    // The whole contract again with the other way of answering, so both modes keep the same rules.
    store.setAsync(true);
    exerciseContract(store);
    store.setFailing(true);
    // A failure is raised and not answered with nullopt, so callers can tell a broken store from a
    // missing secret.
    EXPECT_THROW(runSync(store.read("k")), SecureStoreError);
    EXPECT_THROW(runSync(store.write("k", "v")), SecureStoreError);
}

TEST(SecureStoreTest, FileStoreKeepsTheContractInAPrivateFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_store.json");
    FileSecureStore store(path);
    exerciseContract(store);
    // The contract ends with an empty store, so something is written again before the file's
    // permissions are read.
    runSync(store.write("auth_refresh_token", "r1"));
    // Takes away the owner's read and write bits. Whatever is left, for group, others or
    // execution, must be nothing.
    EXPECT_EQ(QFileInfo(path).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    // A second instance (the next run) reads what the first wrote.
    FileSecureStore next(path);
    EXPECT_EQ(runSync(next.read("auth_refresh_token")), "r1");
}

// The same secret written again leaves the file as it is (no rewrite that
// waits for the disk); a new value still replaces it.
TEST(SecureStoreTest, FileStoreRewritesItsFileOnlyForAChangedSecret)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_store.json");
    FileSecureStore store(path);
    runSync(store.write("lan_key", "k1"));
    // Three days back, so a rewrite, which stamps the present time, shows at once even when
    // compared in whole seconds.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Read back from the file and not taken from old, as a file system may store times more
    // coarsely.
    const qint64 oldTime = QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toSecsSinceEpoch();

    runSync(store.write("lan_key", "k1"));
    EXPECT_EQ(QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toSecsSinceEpoch(), oldTime);

    runSync(store.write("lan_key", "k2"));
    EXPECT_NE(QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toSecsSinceEpoch(), oldTime);
    // A new instance for the read, so the answer comes from the file and not from the memory of
    // the store that wrote it.
    EXPECT_EQ(runSync(FileSecureStore(path).read("lan_key")), "k2");
    // An empty value for a key not held yet is a change too.
    runSync(store.write("empty", ""));
    EXPECT_EQ(runSync(FileSecureStore(path).read("empty")), "");
}

// A damaged file never silently turns into an empty store, nor blocks every
// later sign-in: it is kept aside, the user hears of it once, and the store
// works again.
TEST(SecureStoreTest, DamagedFileIsKeptAsideAndTheNextSignInIsStoredAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_store.json");
    // Three ways to be unreadable: text that is no JSON, valid JSON that is a list where an object
    // is needed, and nothing but zero bytes.
    for (const QByteArray& damage : {QByteArray("{not json"), QByteArray("[\"a list\"]"), QByteArray(3000, '\0')}) {
        SCOPED_TRACE(damage.left(12).toStdString());
        // Clears the repaired file and the kept copy of the case before, so that exactly one copy
        // is expected each time.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damage);
        f.close();
        casoru::testing::StorageNoticeCapture notices;

        FileSecureStore store(path);
        // The damage does not raise: the read answers as if nothing were stored, and the write
        // after it succeeds.
        EXPECT_EQ(runSync(store.read("auth_token")), std::nullopt);
        runSync(store.write("auth_token", "after-repair"));
        const QStringList kept = QDir(dir.path()).entryList({"secure_store.json.damaged-*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile old(dir.filePath(kept.first()));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), damage);
        ASSERT_EQ(notices.texts.size(), 1);
        EXPECT_TRUE(notices.texts.first().contains(kept.first()));
        // The notice names the kept file, but must not carry a secret.
        EXPECT_FALSE(notices.texts.first().contains("after-repair"));

        // The next run reads the sign-in back, and nothing more is said.
        FileSecureStore next(path);
        EXPECT_EQ(runSync(next.read("auth_token")), "after-repair");
        EXPECT_EQ(notices.texts.size(), 1);
    }
}

// A full disk must never replace the saved sign-in with a short or empty
// file: the save fails, the user hears of it once, and the next start reads
// the previous session as it was.
TEST(SecureStoreTest, FileSecureStoreOnAFullDiskKeepsTheOldFileAndSaysSoOnce)
{
    // A file system of 64 KiB that can really be filled up. Where the machine does not allow the
    // mount, the test is skipped and the reason given.
    casoru::testing::SmallTmpfs disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.refusal().toStdString();
    const QString path = disk.filePath("secure_store.json");
    casoru::testing::StorageNoticeCapture notices;
    const QString session = R"({"token":"access-1","refreshToken":"refresh-1","userId":"u1"})";
    {
        // Saves the session while there is still room; its raw bytes are then the measure for
        // every later comparison.
        FileSecureStore store(path);
        runSync(store.write("auth_session", session));
    }
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray saved = before.readAll();
    before.close();

    ASSERT_TRUE(disk.fill());
    // A new instance on the full disk, as after a restart, so it starts from the saved session.
    FileSecureStore store(path);
    // Small and large changes alike: the small one fails only at the flush.
    for (const QString& value : {QString("a"), QString(20000, QChar('b'))}) {
        try {
            runSync(store.write("saved_accounts", value));
            ADD_FAILURE() << "a save on a full disk succeeded";
        } catch (const SecureStoreError& e) {
            // The system's own reason has to reach the caller inside the error text.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("No space left on device")) << e.what();
        }
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // Byte for byte the same after each failed save. Writing straight into the file would
        // already have cut it short.
        EXPECT_EQ(after.readAll(), saved);
    }
    // Two saves failed but only one notice came, so a repeated failure does not repeat the
    // message.
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts.first().startsWith("Your sign-in could not be saved (No space left on device)."))
        << notices.texts.first().toStdString();
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{".filler", "secure_store.json"}))
        << "a temporary file was left behind";

    // The next start is still signed in, and once there is room again the
    // store saves as before.
    FileSecureStore next(path);
    EXPECT_EQ(runSync(next.read("auth_session")), session);
    // Makes room again. The save that follows succeeds and adds no notice.
    disk.drain();
    runSync(next.write("saved_accounts", "[]"));
    EXPECT_EQ(runSync(FileSecureStore(path).read("saved_accounts")), "[]");
    EXPECT_EQ(notices.texts.size(), 1);
}

// Runs in a process whose session bus has no Secret Service.
TEST(SecureStore_Child, FallsBackToFileAndSaysSoOnce)
{
    CASORU_CHILD_ONLY();
    QStringList lines;
    // Installed before instance() is first called, so the line that reports the fallback is
    // caught.
    setDebugPrintHook([&](const QString& l) { lines << l; });
    auto& store = SecureStore::instance();
    // The backend is asked for its name only after a write and a read, when the choice has been
    // put to use.
    runSync(store.write("auth_token", "fallback-secret"));
    EXPECT_EQ(runSync(store.read("auth_token")), "fallback-secret");
    EXPECT_EQ(store.backendName(), "file");
    EXPECT_TRUE(runSync(store.keepsSecretsInFile()));
    int notices = 0;
    // Counted over both operations: the fallback is reported once per process, not once per call.
    for (const QString& l : lines)
        notices += l.startsWith("[SecureStore] no Secret Service reachable") ? 1 : 0;
    EXPECT_EQ(notices, 1);
    // No printed line, the fallback report included, may contain the secret.
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains("fallback-secret"));
    const QString path = FileSecureStore::defaultPath();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther));
    // Never in the preferences store.
    for (const QString& k : PreferencesStore::instance().keys())
        EXPECT_FALSE(PreferencesStore::instance().getString(k).value_or("").contains("fallback-secret"));
}

TEST(SecureStoreTest, WithoutSecretServiceTheSecretsGoToThePrivateFile)
{
    QTemporaryDir root;
    auto env = QProcessEnvironment::systemEnvironment();
    // A bus address where nothing listens: no Secret Service can answer.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus"));
    // Sends the child's files into the temporary root, so the fallback file is not written among
    // the user's own.
    env.insert("CASORU_TEST_APP_ROOT", root.path());
    const auto r = casoru::testing::runSelf("SecureStore_Child.FallsBackToFileAndSaysSoOnce", env);
    // The child's checks show here only as its exit code; its output is attached to explain a
    // failure.
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

// ---- the real Secret Service (gnome-keyring on a private bus) ----

TEST(SecretService_Child, WriteOwnItems)
{
    // Runs first of the two children in the round trip and leaves three items in the keyring for
    // the second.
    CASORU_CHILD_ONLY();
    SecretServiceStore store;
    // Stops here when no service answers, since the writes below would then fail for a reason that
    // is not under test.
    ASSERT_TRUE(SecretServiceStore::probe());
    runSync(store.write("auth_token", "jwt-\u00e9-1"));
    runSync(store.write("auth_refresh_token", "refresh-1"));
    runSync(store.write("auth_user_id", "12"));
    runSync(store.write("auth_user_id", "13"));  // replaces, no duplicate
}

TEST(SecretService_Child, ReadListAndRemoveOwnItemsOnly)
{
    CASORU_CHILD_ONLY();
    SecretServiceStore store;
    // This is a new process, so the value can only come from the keyring.
    EXPECT_EQ(runSync(store.read("auth_token")), "jwt-\u00e9-1");
    const QMap<QString, QString> all = runSync(store.readAll());
    // Three keys, with auth_user_id once although it was written twice. The other programs' two
    // items must not appear, even the one whose key is auth_token too.
    EXPECT_EQ(all.keys(), (QStringList{"auth_refresh_token", "auth_token", "auth_user_id"}));
    EXPECT_EQ(all.value("auth_user_id"), "13");
    runSync(store.remove("auth_refresh_token"));
    EXPECT_EQ(runSync(store.read("auth_refresh_token")), std::nullopt);
    // Clears everything the store calls its own; the parent then checks that the foreign items are
    // still there.
    runSync(store.removeAll());
    EXPECT_TRUE(runSync(store.readAll()).isEmpty());
}

TEST(SecretServiceTest, RoundTripAcrossProcessesTouchesOnlyOurItems)
{
    casoru::testing::PrivateSecretService keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    // Another program's items, one even with our key name.
    ASSERT_TRUE(keyring.store({{"application", "other"}, {"key", "auth_token"}}, "not ours"));
    ASSERT_TRUE(keyring.store({{"service", "mail"}}, "mail password"));

    auto r = casoru::testing::runSelf("SecretService_Child.WriteOwnItems", keyring.environment());
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Looked up from outside the store, which also fixes the attributes an item is filed under.
    // Changing them would leave secrets that are already stored out of reach.
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "auth_token"}}), "jwt-\u00e9-1");

    r = casoru::testing::runSelf("SecretService_Child.ReadListAndRemoveOwnItemsOnly", keyring.environment());
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(keyring.lookup({{"application", "other"}, {"key", "auth_token"}}), "not ours");
    EXPECT_EQ(keyring.lookup({{"service", "mail"}}), "mail password");
    // An empty answer means that no item was found.
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "auth_token"}}), "");
}

// A session whose keyring daemon holds no login keyring: the default alias
// names no collection, so the first write makes one through the service's
// own prompt, and what it wrote reads back in a later process.
TEST(SecretService_Child, WritesWhereTheDefaultAliasLeads)
{
    CASORU_CHILD_ONLY();
    SecretServiceStore store;
    // This write has to create the collection; the next one finds it already there.
    runSync(store.write("subscription_token", "svc-token-1"));
    runSync(store.write("subscription_token_expires_at", "2999-01-01T00:00:00Z"));
    EXPECT_EQ(runSync(store.read("subscription_token")), "svc-token-1");
}

TEST(SecretService_Child, ReadsBackWhatWasWritten)
{
    CASORU_CHILD_ONLY();
    SecretServiceStore store;
    // The write happened in another process, so the new collection must be found again and not
    // just remembered.
    EXPECT_EQ(runSync(store.read("subscription_token")), "svc-token-1");
    EXPECT_EQ(runSync(store.readAll()).keys(),
              (QStringList{"subscription_token", "subscription_token_expires_at"}));
}

TEST(SecretService_Child, SaysThereIsNoKeyringWhenNoneCanBeMade)
{
    CASORU_CHILD_ONLY();
    SecretServiceStore store;
    try {
        runSync(store.write("subscription_token", "svc-token-1"));
        ADD_FAILURE() << "the write went through";
    } catch (const SecureStoreError& e) {
        const QString text = QString::fromUtf8(e.what());
        // The message has to say what is wrong in plain words, and the service's raw error must
        // not show through.
        EXPECT_TRUE(text.contains("no keyring to keep secrets in")) << e.what();
        EXPECT_FALSE(text.contains("Object does not exist")) << e.what();
    }
    // Reading needs no keyring: nothing is there.
    EXPECT_EQ(runSync(store.read("subscription_token")), std::nullopt);
}

TEST(SecretServiceTest, WithoutALoginKeyringTheFirstWriteMakesTheDefaultOneThroughThePrompt)
{
    // With no login keyring present, the service asks for a password before it creates one; this
    // is the answer the prompt gets.
    casoru::testing::PrivateSecretService keyring({.loginKeyring = false, .promptPassword = "new-keyring-pw"});
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    auto r = casoru::testing::runSelf("SecretService_Child.WritesWhereTheDefaultAliasLeads", keyring.environment());
    // An ASSERT, because the second child can only read what the first has written.
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    r = casoru::testing::runSelf("SecretService_Child.ReadsBackWhatWasWritten", keyring.environment());
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "subscription_token"}}), "svc-token-1");
}

TEST(SecretServiceTest, WithoutALoginKeyringOrAPromptTheWriteSaysSoPlainly)
{
    // No password for a prompt this time, so no keyring can be made and the write has to fail.
    casoru::testing::PrivateSecretService keyring({.loginKeyring = false});
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    const auto r =
        casoru::testing::runSelf("SecretService_Child.SaysThereIsNoKeyringWhenNoneCanBeMade", keyring.environment());
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

TEST(SecureStore_Child, FileSecretsMoveIntoTheSecretService)
{
    CASORU_CHILD_ONLY();
    auto& store = SecureStore::instance();
    // Comes before the other checks: using the store is what brings the secret over from the file
    // the earlier child left.
    EXPECT_EQ(runSync(store.read("auth_token")), "fallback-secret");
    EXPECT_EQ(store.backendName(), "secret-service");
    // After the move the file is gone, so the secret is not kept in two places.
    EXPECT_FALSE(QFile::exists(FileSecureStore::defaultPath()));
}

TEST(SecretServiceTest, SecretsKeptInTheFallbackFileMoveOnceTheServiceAnswers)
{
    // One root for both children. The first leaves its fallback file there and the second finds
    // it; between the two runs only the bus changes.
    QTemporaryDir root;
    auto noBus = QProcessEnvironment::systemEnvironment();
    noBus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus"));
    noBus.insert("CASORU_TEST_APP_ROOT", root.path());
    auto r = casoru::testing::runSelf("SecureStore_Child.FallsBackToFileAndSaysSoOnce", noBus);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();

    casoru::testing::PrivateSecretService keyring;
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    auto env = keyring.environment();
    // The keyring brings an environment of its own, so the root has to be set again. Without it
    // the second child would look for the fallback file elsewhere.
    env.insert("CASORU_TEST_APP_ROOT", root.path());
    r = casoru::testing::runSelf("SecureStore_Child.FileSecretsMoveIntoTheSecretService", env);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Seen from outside, the moved secret is filed under the same attributes as one written
    // directly.
    EXPECT_EQ(keyring.lookup({{"application", "casoru"}, {"key", "auth_token"}}), "fallback-secret");
}
