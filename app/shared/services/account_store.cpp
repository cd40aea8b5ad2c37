#include "app/shared/services/account_store.h"

#include <QSet>

#include <memory>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/services/auth_refresh_gate.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/services/user_service.h"
#include "app/shared/utils/completion.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace {

constexpr qint64 enrichTimeoutMs = 8000;

void registerPushInBackground(const QString& userId)
{
    spawnGuarded(registerPushToken(userId), QStringLiteral("accounts.push"));
}

struct StoreState {
    std::shared_ptr<Completion> tail;
    AccountStore::PushHook pushHook = registerPushInBackground;
};

StoreState& store()
{
    return ServiceRegistry::current().state<StoreState>();
}

QString jsonText(const nlohmann::ordered_json& v)
{
    if (v.is_null())
        return {};
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

struct CheckedList {
    bool ok = false;
    QList<SavedAccount> accounts;
    QString raw;  // the stored text as read
};

QCoro::Task<CheckedList> readAccountsOrThrow()
{
    const std::optional<QString> raw =
        co_await SecureStore::instance().read(QString::fromLatin1(AccountStore::accountsKey));
    if (!raw || raw->isEmpty())
        co_return CheckedList{true, {}, {}};
    const auto json = parseJsonBounded(raw->toStdString());
    if (json.is_discarded())
        co_return CheckedList{false, {}, *raw};
    CheckedList result{true, {}, *raw};
    if (!json.is_array())
        co_return result;
    for (const auto& element : json) {
        if (!element.is_object())
            continue;
        SavedAccount account = SavedAccount::fromJson(element);
        if (!account.userId.isEmpty())
            result.accounts.append(account);
    }
    co_return result;
}

QCoro::Task<CheckedList> readAccountsChecked()
{
    return orFallback(readAccountsOrThrow(), CheckedList{false, {}, {}});
}

QString encodeAccounts(const QList<SavedAccount>& accounts)
{
    auto array = nlohmann::ordered_json::array();
    for (const auto& a : accounts)
        array.push_back(a.toJson());
    return QString::fromStdString(array.dump());
}

QCoro::Task<> writeAccounts(QString encoded)
{
    try {
        co_await SecureStore::instance().write(QString::fromLatin1(AccountStore::accountsKey), encoded);
    } catch (...) {
    }
}

// Runs step after every earlier step of the chain has ended, successful or
// not; the caller gets the step's own outcome.
QCoro::Task<> synchronized(std::function<QCoro::Task<>()> step)
{
    auto previous = store().tail;
    auto mine = std::make_shared<Completion>();
    store().tail = mine;
    co_await waitFor(previous);
    try {
        co_await step();
    } catch (...) {
        mine->finish();
        throw;
    }
    mine->finish();
}

// Read, change and write the list under the lock; a list that cannot be read
// is left as it is. Answers whether the change ran.
QCoro::Task<bool> mutateList(std::function<QList<SavedAccount>(QList<SavedAccount>)> change)
{
    bool ran = false;
    // Lambdas are built in their own statement, never inside a co_await
    // expression (GCC 12 destroys such a temporary twice).
    auto job = synchronized([&change, &ran]() -> QCoro::Task<> {
        const CheckedList current = co_await readAccountsChecked();
        if (!current.ok)
            co_return;
        const QList<SavedAccount> next = change(current.accounts);
        const QString encoded = encodeAccounts(next);
        ran = true;
        // Nothing to store when the text would not change (an absent list
        // that stays empty included): each write may reach the keyring.
        if (encoded == current.raw || (current.raw.isEmpty() && next.isEmpty()))
            co_return;
        co_await writeAccounts(encoded);
    });
    co_await job;
    co_return ran;
}

QString trimmed(const std::optional<QString>& s)
{
    return s.value_or(QString()).trimmed();
}

SavedAccount accountFromSession(const api_deps::Session& session, const QString& userId, const QString& token)
{
    SavedAccount a;
    a.userId = userId;
    a.token = token;
    a.refreshToken = session.refreshToken.value_or(QString());
    a.role = session.role.value_or(QString());
    a.expireDate = session.expireDate.value_or(QString());
    a.refreshTokenExpireDate = session.refreshTokenExpireDate.value_or(QString());
    a.provider = session.provider.value_or(QString());
    a.providerToken = session.providerToken.value_or(QString());
    return a;
}

void reRegisterPushBestEffort(const QString& userId)
{
    if (userId.isEmpty() || !store().pushHook)
        return;
    try {
        store().pushHook(userId);
    } catch (...) {
    }
}

QCoro::Task<> enrichOrThrow(QString userId)
{
    {
        struct Outcome {
            std::optional<UserProfile> profile;
        };
        auto outcome = std::make_shared<Outcome>();
        auto done = std::make_shared<Completion>();
        spawnGuarded(
            [userId, outcome, done]() -> QCoro::Task<> {
                try {
                    outcome->profile = co_await UserService::getById(userId);
                } catch (...) {
                }
                done->finish();
            },
            QStringLiteral("accounts.enrich"));
        const bool finished = co_await waitFor(done, enrichTimeoutMs);
        if (!finished || !outcome->profile)
            co_return;
        const UserProfile& p = *outcome->profile;
        QString name = (p.firstName.value_or(QString()) + QLatin1Char(' ') + p.lastName.value_or(QString())).trimmed();
        if (name.isEmpty())
            name = p.userName.value_or(QString());
        SavedAccount update;
        update.userId = userId;
        update.email = p.email.value_or(QString());
        update.displayName = name;
        update.avatarUrl = p.pictureUrl.value_or(QString());
        co_await AccountStore::addOrUpdateAccount(update);
    }
}

QCoro::Task<> enrichSavedProfile(QString userId)
{
    return ignoreFailure(enrichOrThrow(std::move(userId)));
}

}  // namespace

QString SavedAccount::label() const
{
    if (!displayName.isEmpty())
        return displayName;
    if (!email.isEmpty())
        return email;
    return userId;
}

SavedAccount SavedAccount::mergedWith(const SavedAccount& u) const
{
    SavedAccount m = *this;
    const auto take = [](QString& field, const QString& value) {
        if (!value.isEmpty())
            field = value;
    };
    take(m.email, u.email);
    take(m.displayName, u.displayName);
    take(m.avatarUrl, u.avatarUrl);
    take(m.token, u.token);
    take(m.refreshToken, u.refreshToken);
    take(m.role, u.role);
    take(m.expireDate, u.expireDate);
    take(m.refreshTokenExpireDate, u.refreshTokenExpireDate);
    take(m.provider, u.provider);
    take(m.providerToken, u.providerToken);
    return m;
}

nlohmann::ordered_json SavedAccount::toJson() const
{
    return {{"userId", userId.toStdString()},
            {"email", email.toStdString()},
            {"displayName", displayName.toStdString()},
            {"avatarUrl", avatarUrl.toStdString()},
            {"token", token.toStdString()},
            {"refreshToken", refreshToken.toStdString()},
            {"role", role.toStdString()},
            {"expireDate", expireDate.toStdString()},
            {"refreshTokenExpireDate", refreshTokenExpireDate.toStdString()},
            {"provider", provider.toStdString()},
            {"providerToken", providerToken.toStdString()}};
}

SavedAccount SavedAccount::fromJson(const nlohmann::ordered_json& json)
{
    const auto field = [&](const char* key) {
        if (!json.is_object())
            return QString();
        const auto it = json.find(key);
        return it == json.end() ? QString() : jsonText(*it);
    };
    SavedAccount a;
    a.userId = field("userId");
    a.email = field("email");
    a.displayName = field("displayName");
    a.avatarUrl = field("avatarUrl");
    a.token = field("token");
    a.refreshToken = field("refreshToken");
    a.role = field("role");
    a.expireDate = field("expireDate");
    a.refreshTokenExpireDate = field("refreshTokenExpireDate");
    a.provider = field("provider");
    a.providerToken = field("providerToken");
    return a;
}

void ActiveAccountNotifier::setValue(const QString& value)
{
    if (value == value_)
        return;
    value_ = value;
    emit valueChanged(value_);
}

ActiveAccountNotifier& AccountStore::activeChanged()
{
    return ServiceRegistry::current().state<ActiveAccountNotifier>();
}

void AccountStore::setPushReRegistrationHook(PushHook hook)
{
    store().pushHook = hook ? std::move(hook) : PushHook(registerPushInBackground);
}

QCoro::Task<> AccountStore::settle()
{
    co_await waitFor(store().tail);
}

QCoro::Task<QList<SavedAccount>> AccountStore::listAccounts()
{
    const CheckedList list = co_await readAccountsChecked();
    co_return list.ok ? list.accounts : QList<SavedAccount>{};
}

static QCoro::Task<std::optional<QString>> readActiveOrThrow()
{
    const auto id = co_await SecureStore::instance().read(QString::fromLatin1(AccountStore::activeKey));
    if (!id || id->isEmpty())
        co_return std::nullopt;
    co_return id;
}

QCoro::Task<std::optional<QString>> AccountStore::getActiveUserId()
{
    return orFallback(readActiveOrThrow(), std::optional<QString>());
}

QCoro::Task<> AccountStore::addOrUpdateAccount(SavedAccount account)
{
    if (account.userId.isEmpty())
        co_return;
    bool added = false;
    auto job = mutateList([account, &added](QList<SavedAccount> list) {
        for (auto& entry : list) {
            if (entry.userId == account.userId) {
                entry = entry.mergedWith(account);
                return list;
            }
        }
        list.append(account);
        added = true;
        return list;
    });
    const bool ran = co_await job;
    if (ran && added)
        api_deps::telemetry(QStringLiteral("account.added"), {{QStringLiteral("userId"), account.userId}});
}

static QCoro::Task<> snapshotOrThrow()
{
    {
        const auto session = co_await api_deps::readSession();
        const QString userId = trimmed(session.userId);
        const QString token = trimmed(session.token);
        if (userId.isEmpty() || token.isEmpty())
            co_return;
        const auto accounts = co_await AccountStore::listAccounts();
        if (std::none_of(accounts.begin(), accounts.end(), [&](const SavedAccount& a) { return a.userId == userId; }))
            co_return;
        co_await AccountStore::addOrUpdateAccount(accountFromSession(session, userId, token));
    }
}

QCoro::Task<> AccountStore::snapshotActiveSession()
{
    return ignoreFailure(snapshotOrThrow());
}

QCoro::Task<bool> AccountStore::setActive(QString userId)
{
    auto accounts = co_await listAccounts();
    if (std::none_of(accounts.begin(), accounts.end(), [&](const SavedAccount& a) { return a.userId == userId; }))
        co_return false;
    const auto previous = co_await getActiveUserId();
    co_await snapshotActiveSession();

    // A refresh still on its way for the account being left must not land in
    // the new session.
    AuthRefreshGate::reset();
    api_deps::endRefreshLock();
    api_deps::bumpSessionEpoch();

    accounts = co_await listAccounts();
    const auto it =
        std::find_if(accounts.begin(), accounts.end(), [&](const SavedAccount& a) { return a.userId == userId; });
    if (it == accounts.end())
        co_return false;
    const auto orNone = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    api_deps::Session session;
    session.token = it->token;
    session.refreshToken = it->refreshToken;
    session.userId = it->userId;
    session.role = orNone(it->role);
    session.expireDate = orNone(it->expireDate);
    session.refreshTokenExpireDate = orNone(it->refreshTokenExpireDate);
    session.provider = orNone(it->provider);
    session.providerToken = orNone(it->providerToken);
    co_await api_deps::saveSession(session);

    co_await SecureStore::instance().write(QString::fromLatin1(activeKey), userId);
    activeChanged().setValue(userId);
    reRegisterPushBestEffort(userId);
    api_deps::telemetry(
        QStringLiteral("account.switched"),
        {{QStringLiteral("fromUserId"), previous.value_or(QString())}, {QStringLiteral("toUserId"), userId}});
    co_return true;
}

static QCoro::Task<> captureOrThrow()
{
    {
        const auto session = co_await api_deps::readSession();
        const QString userId = trimmed(session.userId);
        const QString token = trimmed(session.token);
        if (userId.isEmpty() || token.isEmpty())
            co_return;
        co_await AccountStore::addOrUpdateAccount(accountFromSession(session, userId, token));
        co_await SecureStore::instance().write(QString::fromLatin1(AccountStore::activeKey), userId);
        AccountStore::activeChanged().setValue(userId);
        reRegisterPushBestEffort(userId);
        spawnGuarded([userId]() -> QCoro::Task<> { co_await enrichSavedProfile(userId); },
                     QStringLiteral("accounts.enrich"));
    }
}

QCoro::Task<> AccountStore::captureActiveSession()
{
    return ignoreFailure(captureOrThrow());
}

QCoro::Task<> AccountStore::removeAccount(QString userId)
{
    const auto active = co_await getActiveUserId();
    const bool wasActive = active && *active == userId;
    auto job = mutateList([userId](QList<SavedAccount> list) {
        list.removeIf([&](const SavedAccount& a) { return a.userId == userId; });
        return list;
    });
    co_await job;
    if (wasActive)
        co_await SecureStore::instance().remove(QString::fromLatin1(activeKey));
    api_deps::telemetry(QStringLiteral("account.removed"),
                        {{QStringLiteral("userId"), userId},
                         {QStringLiteral("wasActive"), wasActive ? QStringLiteral("true") : QStringLiteral("false")}});
    api_deps::telemetry(
        QStringLiteral("session.revoked"),
        {{QStringLiteral("userId"), userId}, {QStringLiteral("reason"), QStringLiteral("account_removed")}});
}

QList<SavedAccount> AccountStore::keepRestorable(const QList<SavedAccount>& accounts, const QString& currentUserId)
{
    QList<SavedAccount> kept;
    for (const auto& a : accounts) {
        const bool live = !currentUserId.isEmpty() && currentUserId == a.userId;
        if (live || !a.refreshToken.trimmed().isEmpty())
            kept.append(a);
    }
    return kept;
}

static QCoro::Task<QStringList> pruneOrThrow()
{
    {
        const QString current = (co_await api_deps::getUserId()).value_or(QString()).trimmed();
        QStringList removed;
        auto job = mutateList([current, &removed](QList<SavedAccount> list) {
            if (list.isEmpty())
                return list;
            const QList<SavedAccount> kept = AccountStore::keepRestorable(list, current);
            if (kept.size() == list.size())
                return list;
            QSet<QString> keptIds;
            for (const auto& a : kept)
                keptIds.insert(a.userId);
            for (const auto& a : list) {
                if (!keptIds.contains(a.userId))
                    removed.append(a.userId);
            }
            return kept;
        });
        co_await job;
        if (removed.isEmpty())
            co_return QStringList{};
        const auto active = co_await AccountStore::getActiveUserId();
        if (active && removed.contains(*active))
            co_await SecureStore::instance().remove(QString::fromLatin1(AccountStore::activeKey));
        for (const QString& id : removed) {
            const bool wasActive = active && *active == id;
            api_deps::telemetry(
                QStringLiteral("account.removed"),
                {{QStringLiteral("userId"), id},
                 {QStringLiteral("wasActive"), wasActive ? QStringLiteral("true") : QStringLiteral("false")}});
            api_deps::telemetry(
                QStringLiteral("session.revoked"),
                {{QStringLiteral("userId"), id}, {QStringLiteral("reason"), QStringLiteral("unrestorable_pruned")}});
        }
        co_return removed;
    }
}

QCoro::Task<QStringList> AccountStore::pruneUnrestorable()
{
    return orFallback(pruneOrThrow(), QStringList{});
}

QCoro::Task<> AccountStore::clearAll()
{
    try {
        auto job = synchronized([]() -> QCoro::Task<> {
            co_await SecureStore::instance().remove(QString::fromLatin1(accountsKey));
            co_await SecureStore::instance().remove(QString::fromLatin1(activeKey));
        });
        co_await job;
    } catch (...) {
    }
}

QCoro::Task<> FreshInstallGuard::ensureCleanInstall()
{
    try {
        auto& prefs = PreferencesStore::instance();
        const QString marker = QString::fromLatin1(markerKey);
        const bool markerSet = prefs.getBool(marker).value_or(false);
        const QStringList keys = prefs.keys();
        const bool otherKeys = std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return k != marker; });
        // A store that replaced a damaged file, or one held in memory because
        // no file could be used, is empty without being a fresh installation:
        // the secrets of the signed-in accounts stay.
        const bool storeTrusted = !prefs.isTemporary() && prefs.recoveredFrom().isEmpty();
        if (!markerSet && !otherKeys && storeTrusted) {
            // Only this application's own items: the store never lists or
            // deletes another program's secrets.
            try {
                co_await SecureStore::instance().removeAll();
            } catch (...) {
            }
            co_await AccountStore::clearAll();
            try {
                co_await api_deps::clearSession();
            } catch (...) {
            }
        }
        if (!markerSet)
            prefs.setBool(marker, true);
    } catch (...) {
    }
}

static QCoro::Task<QString> scopeOrThrow()
{
    const auto session = co_await api_deps::readSession();
    const QString id = trimmed(session.userId);
    co_return id.isEmpty() ? QStringLiteral("anon") : id;
}

QCoro::Task<QString> activeUserScope()
{
    return orFallback(scopeOrThrow(), QStringLiteral("anon"));
}

}  // namespace casoru
