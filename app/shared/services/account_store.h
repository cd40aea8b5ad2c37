#pragma once
// The accounts signed in on this computer. Each is a SavedAccount in one list
// in the secure store; one of them is the active account, whose session
// AuthStorage holds. List changes run one at a time, and a list that cannot
// be read is never overwritten.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

struct SavedAccount {
    QString userId;
    QString email;
    QString displayName;
    QString avatarUrl;
    QString token;
    QString refreshToken;
    QString role;
    QString expireDate;
    QString refreshTokenExpireDate;
    QString provider;
    QString providerToken;

    // displayName, else email, else userId.
    QString label() const;
    // A copy in which every non-empty field of update (userId aside) replaces
    // this account's value; an update can never blank a field.
    SavedAccount mergedWith(const SavedAccount& update) const;

    nlohmann::ordered_json toJson() const;
    static SavedAccount fromJson(const nlohmann::ordered_json& json);

    bool operator==(const SavedAccount&) const = default;
};

// The active user id as a value that tells its listeners only of changes.
class ActiveAccountNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY valueChanged)
public:
    QString value() const { return value_; }
    void setValue(const QString& value);

signals:
    void valueChanged(const QString& value);

private:
    QString value_;
};

class AccountStore {
public:
    static constexpr const char* accountsKey = "saved_accounts";
    static constexpr const char* activeKey = "saved_accounts_active";

    static QCoro::Task<QList<SavedAccount>> listAccounts();
    static QCoro::Task<std::optional<QString>> getActiveUserId();
    static QCoro::Task<> addOrUpdateAccount(SavedAccount account);
    // Makes a saved account the live session; false when it is not saved.
    // A failure writing the active id reaches the caller.
    static QCoro::Task<bool> setActive(QString userId);
    static QCoro::Task<> snapshotActiveSession();
    static QCoro::Task<> captureActiveSession();
    static QCoro::Task<> removeAccount(QString userId);
    static QCoro::Task<QStringList> pruneUnrestorable();
    static QList<SavedAccount> keepRestorable(const QList<SavedAccount>& accounts, const QString& currentUserId);
    static QCoro::Task<> clearAll();

    static ActiveAccountNotifier& activeChanged();

    // Re-registers the push token for a user; registerPushToken unless a
    // test installs another (an empty hook restores it).
    using PushHook = std::function<void(const QString& userId)>;
    static void setPushReRegistrationHook(PushHook hook);

    // Waits until every list change started so far has ended (tests).
    static QCoro::Task<> settle();
};

class FreshInstallGuard {
public:
    static constexpr const char* markerKey = "install_guard_v1";
    // On an installation whose preferences hold nothing but the marker, wipes
    // this application's secure items left by an earlier installation.
    static QCoro::Task<> ensureCleanInstall();
};

// The session's user id, trimmed, or "anon"; the user word in per-user keys.
QCoro::Task<QString> activeUserScope();

}  // namespace casoru
