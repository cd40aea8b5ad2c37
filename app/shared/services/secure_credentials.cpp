/*
 * Keeps a user name and password per user id in the secure store, next to one unscoped pair that
 * serves when no user id is known or the user has no complete pair. Reads go through
 * readForUser(), mostly for the id that activeUserId() finds; the password is handed out only
 * after LocalAuth has confirmed the user, whereas the user name alone needs no prompt. The
 * yes-or-no questions about biometrics and device lock fall back to false. DeviceIdentity
 * remembers the installation's id in the state of the current service registry.
 */
#include "app/shared/services/secure_credentials.h"

#include <QSysInfo>
#include <QUuid>

#include "app/core/service_registry.h"
#include "app/observability/message_service.h"
#include "app/platform/local_auth.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace {

const QString legacyUserKey = QStringLiteral("sc_user");
const QString legacyPassKey = QStringLiteral("sc_pass");

QString userKey(const QString& userId)
{
    // User id "42" gives "sc_user:42"; the unscoped key has no colon, so the two cannot collide.
    return legacyUserKey + QLatin1Char(':') + userId;
}

QString passKey(const QString& userId)
{
    return legacyPassKey + QLatin1Char(':') + userId;
}

bool secureCredentialPresent(const std::optional<QString>& s)
{
    return s && !s->isEmpty();
}

// The session's user wins over the account store's. An empty result means nobody is known, and
// readForUser() then looks at the unscoped pair alone.
QCoro::Task<QString> activeUserId()
{
    const auto fromSession = co_await orFallback(api_deps::getUserId(), std::optional<QString>());
    if (fromSession && !fromSession->trimmed().isEmpty())
        co_return fromSession->trimmed();
    const auto fromAccounts = co_await AccountStore::getActiveUserId();
    if (fromAccounts && !fromAccounts->trimmed().isEmpty())
        co_return fromAccounts->trimmed();
    co_return QString();
}

QCoro::Task<bool> boolOrFalse(QCoro::Task<bool> task)
{
    return orFallback(std::move(task), false);
}

// Both halves must be present and not empty: a user name without its password counts as nothing
// saved under that id, and the search goes on to the unscoped pair. With adoptLegacy set, an
// unscoped pair found this way is moved under the user's id.
QCoro::Task<std::optional<SavedCredentials>> readForUser(QString userId, bool adoptLegacy)
{
    auto& store = SecureStore::instance();
    userId = userId.trimmed();
    if (!userId.isEmpty()) {
        const auto user = co_await store.read(userKey(userId));
        const auto pass = co_await store.read(passKey(userId));
        if (secureCredentialPresent(user) && secureCredentialPresent(pass))
            co_return SavedCredentials{*user, *pass};
    }
    const auto user = co_await store.read(legacyUserKey);
    const auto pass = co_await store.read(legacyPassKey);
    if (!secureCredentialPresent(user) || !secureCredentialPresent(pass))
        co_return std::nullopt;
    if (adoptLegacy && !userId.isEmpty()) {
        // Both copies are written before either original is removed, so a failing write leaves the
        // unscoped pair complete. The failure is swallowed because the pair is already in hand and
        // can still be returned.
        try {
            co_await store.write(userKey(userId), *user);
            co_await store.write(passKey(userId), *pass);
            co_await store.remove(legacyUserKey);
            co_await store.remove(legacyPassKey);
        } catch (...) {
        }
    }
    co_return SavedCredentials{*user, *pass};
}

struct DeviceIdMemory {
    QString id;
};

DeviceIdMemory& deviceIdMemory()
{
    return ServiceRegistry::current().state<DeviceIdMemory>();
}

}  // namespace

QCoro::Task<> SecureCredentials::saveForUser(QString userId, QString userName, QString password)
{
    auto& store = SecureStore::instance();
    userId = userId.trimmed();
    // Without an id the pair can only be kept unscoped, where readForUser() finds it for an empty
    // id.
    if (userId.isEmpty()) {
        co_await store.write(legacyUserKey, userName);
        co_await store.write(legacyPassKey, password);
        co_return;
    }
    co_await store.write(userKey(userId), userName);
    co_await store.write(passKey(userId), password);
    // The unscoped pair goes only if it holds the user name just saved; under another name it may
    // be someone else's and stays. The new pair is already stored by now, so a failure here does
    // not fail the save.
    try {
        const std::optional<QString> legacyUser = co_await store.read(legacyUserKey);
        if (legacyUser == std::optional<QString>(userName)) {
            co_await store.remove(legacyUserKey);
            co_await store.remove(legacyPassKey);
        }
    } catch (...) {
    }
}

QCoro::Task<bool> SecureCredentials::hasSavedCredentials()
{
    const QString userId = co_await activeUserId();
    const auto pair = co_await readForUser(userId, false);
    co_return pair.has_value();
}

QCoro::Task<std::optional<QString>> SecureCredentials::peekUsername()
{
    const QString userId = co_await activeUserId();
    const auto pair = co_await readForUser(userId, false);
    co_return pair ? std::optional<QString>(pair->userName) : std::nullopt;
}

QCoro::Task<std::optional<QString>> SecureCredentials::peekPassword()
{
    const QString userId = co_await activeUserId();
    const auto saved = co_await readForUser(userId, false);
    // Looking before prompting spares the user an authentication that could release nothing.
    if (!saved)
        co_return std::nullopt;
    const bool authenticated = co_await SecureCredentials::authenticate();
    if (!authenticated)
        co_return std::nullopt;
    // Read again because the store may have changed while the prompt was open.
    const auto pair = co_await readForUser(userId, false);
    co_return pair ? std::optional<QString>(pair->password) : std::nullopt;
}

// Authentication comes before any read of the store. This is the one path that adopts the unscoped
// pair, so the move happens only after the user was confirmed. A null or blank userId means the
// active user.
static QCoro::Task<std::optional<SavedCredentials>> biometricOrThrow(std::optional<QString> userId)
{
    const bool authenticated =
        co_await LocalAuth::instance().authenticate(QStringLiteral("Use Face ID to sign in"), true);
    if (!authenticated)
        co_return std::nullopt;
    QString id = userId ? userId->trimmed() : QString();
    if (id.isEmpty())
        id = co_await activeUserId();
    co_return co_await readForUser(id, true);
}

QCoro::Task<std::optional<SavedCredentials>> SecureCredentials::getWithBiometric(std::optional<QString> userId)
{
    return orFallback(biometricOrThrow(std::move(userId)), std::optional<SavedCredentials>());
}

// Compares trimmed, lower-case names, so " USER1 " finds "user1". The first match in the order of
// userIds wins, and the unscoped pair is not consulted because it names no user id.
QCoro::Task<std::optional<QString>> SecureCredentials::userIdForIdentifier(QString identifier, QStringList userIds)
{
    const QString wanted = identifier.trimmed().toLower();
    if (wanted.isEmpty())
        co_return std::nullopt;
    for (const QString& userId : userIds) {
        const auto saved = co_await SecureStore::instance().read(userKey(userId));
        if (saved && saved->trimmed().toLower() == wanted)
            co_return userId;
    }
    co_return std::nullopt;
}

QCoro::Task<> SecureCredentials::clearForUser(QString userId)
{
    auto& store = SecureStore::instance();
    userId = userId.trimmed();
    if (!userId.isEmpty()) {
        co_await store.remove(userKey(userId));
        co_await store.remove(passKey(userId));
    }
    const QString active = co_await activeUserId();
    // readForUser() falls back to the unscoped pair, so leaving it would make the active user's
    // credentials reappear after clearing. For a user who is not active it stays, since it may
    // serve the active one.
    if (userId.isEmpty() || userId == active) {
        co_await store.remove(legacyUserKey);
        co_await store.remove(legacyPassKey);
    }
}

QCoro::Task<> SecureCredentials::clear()
{
    const QString userId = co_await activeUserId();
    co_await clearForUser(userId);
}

static QCoro::Task<bool> biometricAvailableOrThrow()
{
    auto& auth = LocalAuth::instance();
    // The cheap question first: asking whether the device is supported can
    // start a system helper, which the login screen must not wait on when no
    // biometrics can be checked at all.
    const bool canCheck = co_await auth.canCheckBiometrics();
    if (!canCheck)
        co_return false;
    const bool supported = co_await auth.isDeviceSupported();
    if (!supported)
        co_return false;
    const auto enrolled = co_await auth.enrolledBiometrics();
    co_return !enrolled.isEmpty();
}

static QCoro::Task<bool> faceOrThrow()
{
    const auto enrolled = co_await LocalAuth::instance().enrolledBiometrics();
    co_return enrolled.contains(QStringLiteral("face"));
}

static QCoro::Task<bool> noLockOrThrow()
{
    const bool supported = co_await LocalAuth::instance().isDeviceSupported();
    co_return !supported;
}

QCoro::Task<bool> SecureCredentials::secretsKeptInFile()
{
    SecureStore& store = SecureStore::instance();
    const bool inFile = co_await orFallback(store.keepsSecretsInFile(), false);
    // The store can be replaced while the question is awaited, so the address is compared again.
    // firstFileNotice() stands last and is asked only for the store still in force, and only when
    // secrets do go to the file.
    if (inFile && &store == &SecureStore::instance() && store.firstFileNotice())
        MessageService::show(QString::fromUtf8(kSecretsInFileNotice));
    co_return inFile;
}

QCoro::Task<bool> SecureCredentials::isBiometricAvailable()
{
    return boolOrFalse(biometricAvailableOrThrow());
}

QCoro::Task<bool> SecureCredentials::hasFaceUnlock()
{
    return boolOrFalse(faceOrThrow());
}

// A failed query also answers false, which means that a lock is assumed to exist.
QCoro::Task<bool> SecureCredentials::deviceHasNoLock()
{
    return boolOrFalse(noLockOrThrow());
}

QCoro::Task<bool> SecureCredentials::authenticate()
{
    return boolOrFalse(LocalAuth::instance().authenticate(QStringLiteral("Unlock CaSORU"), false));
}

static QCoro::Task<QString> storedDeviceIdOrThrow()
{
    // The id push registration keeps ("casoru_push_device_id").
    co_return co_await pushDeviceId();
}

QCoro::Task<QString> DeviceIdentity::id()
{
    auto& memory = deviceIdMemory();
    if (!memory.id.isEmpty())
        co_return QString(memory.id);  // a copy: co_return moves out of lvalues
    const QString stored = co_await orFallback(storedDeviceIdOrThrow(), QString());
    // Another call may have filled the memory during the wait. A stored id replaces whatever is
    // there; a random one is made only if the memory is still empty, so concurrent callers agree
    // on it. That random id is not written to the preferences here.
    if (!stored.isEmpty())
        memory.id = stored;
    else if (memory.id.isEmpty())
        memory.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    co_return QString(memory.id);
}

// No value gives "CaSORU app", an empty name "CaSORU on Linux", and "desk" gives "CaSORU on Linux
// (desk)".
QString DeviceIdentity::nameFor(const std::optional<QString>& hostName)
{
    if (!hostName)
        return QStringLiteral("CaSORU app");
    if (hostName->isEmpty())
        return QStringLiteral("CaSORU on Linux");
    return QStringLiteral("CaSORU on Linux (%1)").arg(*hostName);
}

QString DeviceIdentity::name()
{
    return nameFor(QSysInfo::machineHostName());
}

void DeviceIdentity::forgetForTests()
{
    deviceIdMemory() = DeviceIdMemory{};
}

}  // namespace casoru
