/*
 * Fills the preferences, the per-user cache, the secure store and the documents folder, runs the
 * purge, and checks what is gone and what is left. Every test writes its data first, because a key
 * or file that was never there would prove nothing. The last test locks the preferences database
 * to show that one failing store does not keep the purge from the rest.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/user_data_cleanup.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include <SQLiteCpp/SQLiteCpp.h>

using namespace casoru;
using casoru::testing::runSync;
using Json = nlohmann::ordered_json;

class UserDataCleanupTest : public casoru::testing::CoreFixture {};

TEST_F(UserDataCleanupTest, PurgeTable)
{
    // Some keys go by their full name, others by how they begin. For instance schedule:dev1:2 and
    // tempRules:x both go, whatever follows the colon.
    const QStringList removed = {
        "push_notification_token",
        "casoru:call:pending",
        "casoru:callHistory:v1",
        "scheduleClipboard",
        "uploads_labels",
        "uploads_last",
        "uploads_draft",
        "uploads_pending_v1",
        "last_model_folder",
        "schedule:dev1:2",
        "tempRules:x",
        "casoru:app_cache:12:dashboard:12",
        "casoru:app_cache:anon:x",
        "casoru:app_cache:99:resp:99:https://h/a",
        "casoru:callHistory:v1:12",
        "casoru:callerNameCache:v1:anon",
        "chat_room_title_abc",
        "FlameDetectorRules:u1:d1",
        "GasDetectorRules:u1:d1",
        "SmokeDetectorRules:u1:d1",
        "ai_detection_config",
        "ai_detection_enabled",
        "ai_label_previews_v1_12",
    };
    // Besides settings of the device, these are near misses. The bare schedule lacks the colon,
    // xschedule:1 has the prefix but not at its start, callHistory:v2 has another version, and
    // Push_notification_token differs only in case. A looser match would delete them.
    const QStringList kept = {
        "app_theme_mode",
        "nav_bottom_bar_routes_v1",
        "casoru_push_device_id",
        "applock_last_active_ms",
        "applock_enabled",
        "install_guard_v1",
        "schedule",
        "xschedule:1",
        "tempRules",
        "chat_room_title",
        "casoru:callHistory:v2",
        "Push_notification_token",
        "GasDetectorRules",
        "ai_label_previews_v1",
    };
    for (const QString& k : removed + kept)
        prefs().setString(k, "v");
    // The per-user cache of two users, and the session and saved accounts in the secure store.
    runSync(AuthStorage::save("t", "r", "12"));
    // Each entry is written while its own user is signed in, so the purge meets the cache of the
    // current user, 99, and that of an earlier one, 12.
    runSync(AppDataCache::instance().writeJson("dashboard:12", Json{{"v", 1}}));
    runSync(AuthStorage::save("t", "r", "99"));
    runSync(AppDataCache::instance().writeJson("dashboard:99", Json{{"v", 2}}));
    secure().data()["saved_accounts"] = "[]";

    runSync(UserDataCleanup::purge());

    for (const QString& k : removed)
        EXPECT_FALSE(prefs().contains(k)) << k.toStdString();
    for (const QString& k : kept)
        EXPECT_TRUE(prefs().contains(k)) << k.toStdString();
    EXPECT_EQ(runSync(AppDataCache::instance().readJson("dashboard:99")), std::nullopt);
    // User 12 is signed in again, as at the time of the write, so the missing entry cannot be put
    // down to the session of user 99.
    runSync(AuthStorage::save("t", "r", "12"));
    EXPECT_EQ(runSync(AppDataCache::instance().readJson("dashboard:12")), std::nullopt);
    EXPECT_TRUE(secure().data().contains("saved_accounts"));
    EXPECT_TRUE(secure().data().contains("auth_token"));
}

TEST_F(UserDataCleanupTest, OfflineSnapshotIsDeletedAndItsAbsenceIsFine)
{
    // Without the file the answer is nullopt, not the path where it would be. The same call gives
    // the path once the file exists.
    EXPECT_EQ(runSync(UserDataCleanup::getOfflineHtmlPath()), std::nullopt);
    runSync(UserDataCleanup::purge());  // nothing there: completes

    const QString path = QDir(AppPaths::documentsDir()).filePath("offline_login.html");
    // A second HTML file in the same folder shows that the deletion goes by the exact name, not by
    // the extension or the folder.
    const QString neighbour = QDir(AppPaths::documentsDir()).filePath("notes.html");
    for (const QString& p : {path, neighbour}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    EXPECT_EQ(runSync(UserDataCleanup::getOfflineHtmlPath()), path);
    runSync(UserDataCleanup::purge());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(neighbour));
}

TEST_F(UserDataCleanupTest, BrokenPreferencesDoNotStopThePurge)
{
    prefs().setString("scheduleClipboard", "v");
    const QString path = QDir(AppPaths::documentsDir()).filePath("offline_login.html");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    {
        // A second connection to the same file holds an exclusive transaction, so the purge cannot
        // write to the preferences. The key has to be stored before this point, and the rollback
        // has to come before the check that reads it.
        SQLite::Database other((AppPaths::supportDir() + "/preferences.db").toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        runSync(UserDataCleanup::purge());  // never throws
        other.exec("ROLLBACK");
    }
    EXPECT_TRUE(prefs().contains("scheduleClipboard"));  // stays until the next logout
    EXPECT_FALSE(QFile::exists(path));
}
