#pragma once
// What the rest of the application needs to know about the signed-in user:
// the profile (UserService), the server-side settings flags
// (SettingsService) and the companies the user belongs to (CompanyAccess).
// All requests go through ApiClient::request.

#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/shared/models/user_org.h"
#include "app/shared/models/user_profile.h"
#include "app/shared/models/user_settings.h"

namespace casoru {

class UserService {
public:
    // The remembered profile when it was fetched for this user, else
    // "/User/get". Failures reach the caller and keep what was remembered.
    static QCoro::Task<UserProfile> getById(QString userId);
    static void clearCachedProfile();
};

class SettingsService {
public:
    static constexpr const char* kUnreadableAnswer = "The server sent settings this app can't read.";

    // No data: every flag off. Data that is not an object raises
    // std::runtime_error(kUnreadableAnswer); a refused request ApiException.
    static QCoro::Task<UserSettings> get(QString userId);
    static QCoro::Task<bool> getAllowSearch(QString userId);

    static QCoro::Task<bool> setAllowSearch(QString userId, bool value);
    static QCoro::Task<bool> setTrackUserLocation(QString userId, bool value);
    static QCoro::Task<bool> setAllowChatNotification(QString userId, bool value);
    static QCoro::Task<bool> setShowVoiceButton(QString userId, bool value);
    static QCoro::Task<bool> setAllowPush(QString userId, bool value);
    static QCoro::Task<bool> setSaveLog(QString userId, bool value);
    static QCoro::Task<bool> setAiHistory(QString userId, bool value);
    static QCoro::Task<bool> setShowCompanyOnDashboard(QString userId, bool value);
};

// Whether the user has a company, as a value screens bind to.
class CompanyFlag : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)
public:
    bool value() const { return value_; }
    void setValue(bool value);

signals:
    void valueChanged(bool value);
    // A load of the organisations ended (answered or failed).
    void loadEnded();

private:
    bool value_ = false;
};

class CompanyAccess {
public:
    // Loads the organisations once per signed-in user; a call while that
    // load runs completes when it ends, so its caller reads the answer.
    static QCoro::Task<> ensureLoaded();
    // Reloads "/orgs"; never fails: on failure answers the last known flag.
    static QCoro::Task<bool> refresh();
    static std::optional<UserOrg> primary(const QString& userId);
    static QList<UserOrg> orgs();
    static void reset();
    static CompanyFlag& hasCompany();
};

}  // namespace casoru
