#include "app/shared/services/user_data_cleanup.h"

#include <QDir>
#include <QFile>

#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/picture_drafts.h"
#include "app/shared/services/app_data_cache.h"

namespace casoru {

const QStringList& UserDataCleanup::exactKeys()
{
    static const QStringList keys = {
        "push_notification_token", "casoru:call:pending",
        "casoru:callHistory:v1",   "scheduleClipboard",
        "uploads_labels",          "uploads_last",
        "uploads_draft",           "uploads_pending_v1",
        "last_model_folder",       "uploads_pending_v1_unreadable",
        "ai_detection_config",     "ai_detection_enabled",
    };
    return keys;
}

const QStringList& UserDataCleanup::prefixes()
{
    static const QStringList list = {
        "schedule:",
        "tempRules:",
        "FlameDetectorRules:",
        "GasDetectorRules:",
        "SmokeDetectorRules:",
        QString::fromLatin1(AppDataCache::kKeyPrefix),
        "casoru:callHistory:v1:",
        "casoru:callerNameCache:v1:",
        "chat_room_title_",
        "ai_label_previews_v1_",
    };
    return list;
}

namespace {

void clearPreferences()
{
    try {
        PreferencesStore& prefs = PreferencesStore::instance();
        const QStringList keys = prefs.keys();
        for (const QString& key : keys) {
            bool drop = UserDataCleanup::exactKeys().contains(key);
            for (const QString& prefix : UserDataCleanup::prefixes())
                drop = drop || key.startsWith(prefix);
            if (drop)
                prefs.remove(key);
        }
    } catch (...) {
        // The keys removed so far stay removed; the rest go at the next logout.
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> UserDataCleanup::getOfflineHtmlPath()
{
    const QString path = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("offline_login.html"));
    if (!QFile::exists(path))
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<> UserDataCleanup::purge()
{
    clearPreferences();
    // The canvas draft's picture goes with its entry.
    QFile::remove(PictureDrafts::canvasImagePath());
    // The per-user cache lives in its own files rather than under its
    // preference prefix; logout empties it the same way.
    co_await AppDataCache::instance().clearAll();
    try {
        const std::optional<QString> path = co_await getOfflineHtmlPath();
        if (path && QFile::exists(*path))
            QFile::remove(*path);
    } catch (...) {
    }
    // Face pictures, the trained face model and the enrolled faces are the
    // account's biometric data: none of it stays for the next account.
    try {
        co_await FaceRecognitionService::purgeLocalFaceData();
    } catch (...) {
    }
}

}  // namespace casoru
