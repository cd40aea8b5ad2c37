/*
 * Holds the signed-in session in memory and mirrors it to the secure store. save() and clear()
 * change memory first and the store afterwards; read() goes to the store only while memory holds
 * nothing. Two counters guard the awaits in between: epoch tells one session from the next for
 * saveIfEpoch() and the watchers, generation tells one save or clear from the next.
 * canStoreSession() retries a record whose write failed, and beginRefresh() with endRefresh()
 * forms a lock whose waiters share one future.
 */
#include "app/shared/services/auth_storage.h"

#include <QMap>
#include <QPromise>

#include <map>
#include <memory>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

struct State {
    std::optional<SessionRecord> memory;
    // Moves when the session is replaced or ended. A renewal through saveIfEpoch() leaves it
    // alone, so work of the same session goes on.
    quint64 epoch = 0;
    // Raised by every save and clear, also the saves that keep the epoch, so a
    // read that waited on the store never installs an older record.
    quint64 generation = 0;
    // Set before the first await of the migration, so overlapping callers do not copy the legacy
    // keys twice.
    bool migrationAttempted = false;
    // The record in memory never reached the store (a full disk).
    bool unsaved = false;
    // Not null exactly while the refresh lock is held; refreshFuture is then its future, handed to
    // those who come later.
    std::shared_ptr<QPromise<void>> refreshSignal;
    QFuture<void> refreshFuture;
    std::map<quint64, std::function<void()>> epochWatchers;
    quint64 nextEpochWatcher = 1;
};

State& state()
{
    return ServiceRegistry::current().state<State>();
}

void epochMoved()
{
    // A copy: a watcher may unwatch itself or another.
    const std::map<quint64, std::function<void()>> watchers = state().epochWatchers;
    // A watcher added during this round is missing from the copy and is first called at the next
    // move.
    for (const auto& [id, watcher] : watchers) {
        if (watcher)
            watcher();
    }
}

const QStringList& legacyKeys()
{
    static const QStringList keys = {AuthStorage::kTokenKey,      AuthStorage::kRefreshTokenKey,
                                     AuthStorage::kUserIdKey,     AuthStorage::kRoleKey,
                                     AuthStorage::kExpireDateKey, AuthStorage::kRefreshExpireDateKey};
    return keys;
}

std::optional<QString> nonEmpty(const std::optional<QString>& v)
{
    if (!v || v->isEmpty())
        return std::nullopt;
    return v;
}

// Takes the middle part of "header.payload.signature"; two parts are enough. Text without a dot,
// broken Base64 and broken JSON give none, so an opaque token simply has no claims to read.
std::optional<Json> jwtPayload(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return std::nullopt;
    // Without the abort option Qt skips characters outside the alphabet and would decode a damaged
    // part into other bytes.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& bytes = *decoded;
    // nlohmann rejects text that is not valid UTF-8, which covers that step.
    Json payload = parseJsonBounded(bytes);
    if (payload.is_discarded())
        return std::nullopt;
    return payload;
}

SessionRecord fromStore(const QMap<QString, QString>& all)
{
    auto get = [&](const char* key) -> std::optional<QString> {
        auto it = all.constFind(QString::fromLatin1(key));
        if (it == all.constEnd())
            return std::nullopt;
        return *it;
    };
    SessionRecord r;
    r.token = get(AuthStorage::kTokenKey);
    r.refreshToken = get(AuthStorage::kRefreshTokenKey);
    r.userId = get(AuthStorage::kUserIdKey);
    // A record stored without a user id takes it from the token's claims. When the token has none
    // either, the stored value stays as it is, absent or empty.
    if ((!r.userId || r.userId->isEmpty()) && r.token && !r.token->isEmpty()) {
        if (auto fromToken = AuthStorage::userIdFromToken(r.token))
            r.userId = fromToken;
    }
    r.role = get(AuthStorage::kRoleKey);
    r.expireDate = get(AuthStorage::kExpireDateKey);
    r.refreshTokenExpireDate = get(AuthStorage::kRefreshExpireDateKey);
    r.provider = get(AuthStorage::kProviderKey);
    r.providerToken = get(AuthStorage::kProviderTokenKey);
    return r;
}

// Absent and empty both delete the key, so a value of the previous session, such as its role, does
// not live on beside the new token.
QCoro::Task<> writeOrDelete(SecureStore& store, QString key, std::optional<QString> value)
{
    if (value && !value->isEmpty())
        co_await store.write(key, *value);
    else
        co_await store.remove(key);
}

// The first three keys are written even when their value is absent, then as empty text, which is
// why readers test isEmpty() as well. The writes run one after another, and a throw leaves the
// later keys untouched; the callers then count the whole record as unsaved and not just a part of
// it.
QCoro::Task<> writeSessionRecord(SecureStore& store, SessionRecord record)
{
    co_await store.write(QString::fromLatin1(AuthStorage::kTokenKey), record.token.value_or(QString()));
    co_await store.write(QString::fromLatin1(AuthStorage::kRefreshTokenKey), record.refreshToken.value_or(QString()));
    co_await store.write(QString::fromLatin1(AuthStorage::kUserIdKey), record.userId.value_or(QString()));
    co_await writeOrDelete(store, QString::fromLatin1(AuthStorage::kRoleKey), record.role);
    co_await writeOrDelete(store, QString::fromLatin1(AuthStorage::kExpireDateKey), record.expireDate);
    co_await writeOrDelete(store, QString::fromLatin1(AuthStorage::kRefreshExpireDateKey),
                           record.refreshTokenExpireDate);
    co_await writeOrDelete(store, QString::fromLatin1(AuthStorage::kProviderKey), record.provider);
    co_await writeOrDelete(store, QString::fromLatin1(AuthStorage::kProviderTokenKey), record.providerToken);
}

}  // namespace

std::optional<QString> SessionRecord::entry(const QString& name) const
{
    if (name == QLatin1String("token"))
        return token;
    if (name == QLatin1String("refreshToken"))
        return refreshToken;
    if (name == QLatin1String("userId"))
        return userId;
    if (name == QLatin1String("role"))
        return role;
    if (name == QLatin1String("expireDate"))
        return expireDate;
    if (name == QLatin1String("refreshTokenExpireDate"))
        return refreshTokenExpireDate;
    if (name == QLatin1String("provider"))
        return provider;
    if (name == QLatin1String("providerToken"))
        return providerToken;
    // An unknown name looks the same to the caller as an entry without a value.
    return std::nullopt;
}

// Memory is updated first and the store second. A store failure does not reach the caller; it only
// sets the unsaved flag.
QCoro::Task<> AuthStorage::save(QString token, QString refreshToken, QString userId, SessionSaveOptions options)
{
    // An expiry handed in wins over the token's own "exp" claim. With neither, the record has no
    // expiry.
    std::optional<QString> expiry = nonEmpty(options.expireDateUtc);
    if (!expiry)
        expiry = jwtExpIsoUtc(token);
    if (userId.isEmpty())
        userId = userIdFromToken(token).value_or(QString());

    SessionRecord record;
    record.token = token;
    record.refreshToken = refreshToken;
    record.userId = userId;
    record.role = options.role;
    record.expireDate = expiry;
    record.refreshTokenExpireDate = nonEmpty(options.refreshExpireDateUtc);
    // Lower case is the stored form: "Google" becomes "google". An empty name counts as no
    // provider.
    record.provider = nonEmpty(options.provider ? std::optional<QString>(options.provider->toLower()) : std::nullopt);
    record.providerToken = nonEmpty(options.providerToken);

    State& s = state();
    // Nothing is awaited up to here, so the epoch comparison in saveIfEpoch() and this assignment
    // cannot be separated by another coroutine on the same thread. Readers see the new session
    // before the store has it.
    s.memory = record;
    ++s.generation;
    if (options.bumpEpoch) {
        ++s.epoch;
        epochMoved();
    }

    const quint64 generation = s.generation;
    try {
        // Must come before the write. The write removes optional keys that have no value, and a
        // later migration would find them missing and fill them with the legacy values, giving the
        // new session an old role, for example.
        co_await migrateLegacyIfNeeded();
        co_await writeSessionRecord(SecureStore::instance(), record);
        // Only the newest save or clear may settle the flag: an older write that ends late says
        // nothing about the record now in memory.
        if (state().generation == generation)
            state().unsaved = false;
    } catch (...) {
        // The session holds in memory; canStoreSession() writes it again
        // before the next renewal.
        if (state().generation == generation)
            state().unsaved = true;
    }
}

// Probes the store with a throwaway value, then writes a pending record. False means that one of
// the two failed.
QCoro::Task<bool> AuthStorage::canStoreSession()
{
    SecureStore& store = SecureStore::instance();
    std::optional<SessionRecord> current = state().memory;
    // Counts characters over all eight entries. A record of 1500 gives a probe of 5596 characters;
    // without a record in memory the probe has 4096.
    qsizetype size = 0;
    if (current) {
        for (const char* key : {"token", "refreshToken", "userId", "role", "expireDate", "refreshTokenExpireDate",
                                "provider", "providerToken"})
            size += current->entry(QString::fromLatin1(key)).value_or(QString()).size();
    }
    // Room for the whole record once more and some: a renewed one is about
    // as large as the one it replaces.
    const QString probe(size + 4096, QLatin1Char('x'));
    // A probe that can be written but not removed also counts as a failure.
    try {
        co_await store.write(QString::fromLatin1(kWriteProbeKey), probe);
        co_await store.remove(QString::fromLatin1(kWriteProbeKey));
    } catch (...) {
        co_return false;
    }
    // A rotated token that could not be stored when it came goes to disk
    // now, before the server is asked for the next one.
    State& s = state();
    if (s.unsaved && s.memory) {
        const quint64 generation = s.generation;
        // Copied before the await, because a save or clear may replace the record in memory while
        // the write is running.
        const SessionRecord record = *s.memory;
        try {
            co_await writeSessionRecord(store, record);
        } catch (...) {
            co_return false;
        }
        // If the generation moved meanwhile, the flag belongs to a newer record and stays as that
        // save left it.
        if (state().generation == generation)
            state().unsaved = false;
    }
    co_return true;
}

QCoro::Task<bool> AuthStorage::saveIfEpoch(quint64 epoch, QString token, QString refreshToken, QString userId,
                                           SessionSaveOptions options)
{
    // If the caller read epoch 4 before its request and clear() has since made it 5, the late
    // answer is turned away and the ended session does not come back.
    if (epoch != state().epoch)
        co_return false;
    // A renewal continues the same session, so the epoch stays and no watcher is called.
    options.bumpEpoch = false;
    co_await save(token, refreshToken, userId, options);
    // True means that the record was taken into memory. A failed store write still ends here and
    // shows only in the unsaved flag.
    co_return true;
}

QCoro::Task<SessionRecord> AuthStorage::read()
{
    State& s = state();
    if (s.memory) {
        SessionRecord copy = *s.memory;
        co_return copy;
    }
    // Taken before the first await, to be compared once the store has answered.
    const quint64 generation = s.generation;
    co_await migrateLegacyIfNeeded();
    QMap<QString, QString> all;
    try {
        all = co_await SecureStore::instance().readAll();
    } catch (...) {
        // The empty record is not kept in memory, so the next call tries the store again.
        co_return SessionRecord{};
    }
    if (s.generation != generation) {
        // A save or clear ran while we waited: its state is the newer one.
        SessionRecord current = s.memory.value_or(SessionRecord{});
        co_return current;
    }
    SessionRecord record = fromStore(all);
    // An empty store is remembered too: later reads get an empty record without asking it again,
    // until a save or clear changes memory.
    s.memory = record;
    co_return record;
}

QCoro::Task<std::optional<QString>> AuthStorage::getUserId()
{
    State& s = state();
    if (s.memory) {
        if (s.memory->userId && !s.memory->userId->isEmpty()) {
            std::optional<QString> id = s.memory->userId;
            co_return id;
        }
        co_return userIdFromToken(s.memory->token);
    }
    // Without a record in memory only the keys needed are read, and memory is not filled. The
    // token is fetched only when the stored id is absent or empty.
    co_await migrateLegacyIfNeeded();
    SecureStore& store = SecureStore::instance();
    std::optional<QString> id = co_await store.read(QString::fromLatin1(kUserIdKey));
    if (id && !id->isEmpty())
        co_return id;
    std::optional<QString> token = co_await store.read(QString::fromLatin1(kTokenKey));
    co_return userIdFromToken(token);
}

QCoro::Task<> AuthStorage::clear()
{
    // Memory, both counters and the watchers come before the first deletion, so the session is
    // over for this process even if the store then throws.
    State& s = state();
    s.memory.reset();
    ++s.epoch;
    ++s.generation;
    epochMoved();
    SecureStore& store = SecureStore::instance();
    for (const QString& key : legacyKeys())
        co_await store.remove(key);
    // These two were never preference keys, so legacyKeys() does not cover them.
    co_await store.remove(QString::fromLatin1(kProviderKey));
    co_await store.remove(QString::fromLatin1(kProviderTokenKey));
    // Legacy copies left in the preferences would be migrated at the next start and sign the user
    // in again. A failure here is swallowed, unlike one from the secure store.
    try {
        PreferencesStore::instance().removeKeys(legacyKeys());
    } catch (...) {
    }
}

std::optional<QString> AuthStorage::userIdFromToken(const std::optional<QString>& token)
{
    if (!token || token->isEmpty())
        return std::nullopt;
    const std::optional<Json> payload = jwtPayload(*token);
    if (!payload || !payload->is_object())
        return std::nullopt;
    // The order is the precedence, and only non-empty text counts: {"userId": 42, "sub": "7"}
    // gives "7", because the number is passed over.
    for (const char* name : {"UserId", "userId", "sub", "jti", "Jti"}) {
        auto it = payload->find(name);
        if (it != payload->end() && it->is_string() && !it->get<std::string>().empty())
            return qstr(it->get<std::string>());
    }
    return std::nullopt;
}

std::optional<QString> AuthStorage::jwtExpIsoUtc(const QString& token)
{
    if (token.isEmpty())
        return std::nullopt;
    const std::optional<Json> payload = jwtPayload(token);
    if (!payload || !payload->is_object())
        return std::nullopt;
    auto it = payload->find("exp");
    if (it == payload->end())
        return std::nullopt;
    qint64 seconds = 0;
    // The number 1700000000 and the text " 1700000000 " give the same expiry; 17.5 and the text
    // "17.5" give none.
    if (it->is_number_integer()) {
        seconds = it->get<qint64>();
    } else if (it->is_string()) {
        bool ok = false;
        seconds = qstr(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;  // fractional or another type
    }
    // Beyond year 9999 the text form breaks; such a token has no usable expiry.
    if (seconds < -62135596800LL || seconds > 253402300799LL)
        return std::nullopt;
    return toIsoUtc(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

// Copies the legacy preference keys into the secure store and deletes them only after the loop has
// gone through all of them. Failures are swallowed, so callers can await it ahead of their own
// work.
QCoro::Task<> AuthStorage::migrateLegacyIfNeeded()
{
    State& s = state();
    if (s.migrationAttempted)
        co_return;
    s.migrationAttempted = true;
    try {
        PreferencesStore& prefs = PreferencesStore::instance();
        bool any = false;
        for (const QString& key : legacyKeys())
            any = any || prefs.contains(key);
        // The usual case once nothing is left to move; the secure store is not touched.
        if (!any)
            co_return;
        SecureStore& store = SecureStore::instance();
        for (const QString& key : legacyKeys()) {
            const std::optional<PreferencesStore::Json> value = prefs.value(key);
            if (!value)
                continue;
            // Keys copied earlier in the loop stay in the secure store, and the preferences keep
            // all of theirs.
            if (!value->is_string())
                co_return;  // not ours to interpret: keep the legacy keys for the next start
            const QString text = qstr(value->get<std::string>());
            if (text.isEmpty())
                continue;
            // A value already in the secure store wins, so a migration repeated at a later start
            // does not put an older token over a newer one.
            const std::optional<QString> existing = co_await store.read(key);
            if (!existing)
                co_await store.write(key, text);
        }
        // Reached only when every copy went through; a throw above skips it, and nothing is lost.
        prefs.removeKeys(legacyKeys());
    } catch (...) {
        // Tried once in this process; the keys stay for the next start.
    }
}

quint64 AuthStorage::epoch()
{
    return state().epoch;
}

// Leaves the record and the generation alone; only work that remembered the old epoch is turned
// away.
void AuthStorage::bumpEpoch()
{
    ++state().epoch;
    epochMoved();
}

quint64 AuthStorage::watchEpoch(std::function<void()> watcher)
{
    State& s = state();
    // Ids start at 1, so 0 is free to mean "not watching".
    const quint64 id = s.nextEpochWatcher++;
    s.epochWatchers.emplace(id, std::move(watcher));
    return id;
}

void AuthStorage::unwatchEpoch(quint64 id)
{
    // An owner may unwatch after the registry is gone; there is then no state left to erase from.
    if (ServiceRegistry::currentOrNull())
        state().epochWatchers.erase(id);
}

// The check and the taking of the lock have no await between them, so two coroutines on one thread
// cannot both get none. A caller that receives a future does not hold the lock after waiting on
// it.
std::optional<QFuture<void>> AuthStorage::beginRefresh()
{
    State& s = state();
    if (s.refreshSignal)
        return s.refreshFuture;
    s.refreshSignal = std::make_shared<QPromise<void>>();
    s.refreshSignal->start();
    s.refreshFuture = s.refreshSignal->future();
    return std::nullopt;
}

void AuthStorage::endRefresh()
{
    State& s = state();
    // The fields are emptied before finish(), so a waiter that continues from it finds the lock
    // free and can take it with beginRefresh().
    std::shared_ptr<QPromise<void>> signal = std::move(s.refreshSignal);
    s.refreshSignal.reset();
    s.refreshFuture = QFuture<void>();
    if (signal && !signal->future().isFinished())
        signal->finish();
}

// True only when a refresh is known to be pointless: there is no token, or the refresh token's
// expiry has passed. An absent or unreadable expiry gives false, so the refresh is still tried,
// and the exact moment of expiry does not count as passed.
bool AuthStorage::isRefreshUnrecoverable(const std::optional<QString>& token,
                                         const std::optional<QString>& refreshTokenExpireDate)
{
    if (!token || token->isEmpty())
        return true;
    if (!refreshTokenExpireDate || refreshTokenExpireDate->isEmpty())
        return false;
    const std::optional<QDateTime> expiry = parseIsoTime(*refreshTokenExpireDate);
    if (!expiry)
        return false;
    return Clock::instance().now() > *expiry;
}

QCoro::Task<bool> AuthStorage::isSessionUnrecoverable()
{
    const SessionRecord s = co_await read();
    co_return isRefreshUnrecoverable(s.token, s.refreshTokenExpireDate);
}

void AuthStorage::resetForTest()
{
    // The epoch, the generation and the watchers carry on; waiters on the lock are released by
    // endRefresh().
    State& s = state();
    endRefresh();
    s.memory.reset();
    s.migrationAttempted = false;
}

}  // namespace casoru
