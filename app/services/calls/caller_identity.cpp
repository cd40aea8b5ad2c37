/*
 * Resolves user ids to names and pictures from an index held in memory, and turns a raw call label
 * into one fit to show. A lookup first lets ensureIndex() decide whether the index is still fresh;
 * if not, it is rebuilt from the account's cached connections record, and from the connections API
 * when that yields nobody. Keys are lower-cased user ids, both when entries go in and when they
 * are looked up. Errors while building are swallowed, so a lookup then answers with what the index
 * holds or with an empty result.
 */
#include "app/services/calls/caller_identity.h"

#include <QRegularExpression>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/connections_api.h"

namespace casoru {
namespace caller_identity {

using Json = nlohmann::ordered_json;

constexpr const char* kConnectionsPrefix = "connections:";

// The value of key, else of its capitalised form, in text form; nullopt when
// neither is there (or is null).
std::optional<QString> textOf(const Json& map, const char* key)
{
    // Both spellings are tried because records may carry "firstName" or "FirstName"; the given
    // spelling wins unless it is absent or null.
    std::string capital = key;
    capital[0] = char(std::toupper(static_cast<unsigned char>(capital[0])));
    for (const std::string& k : {std::string(key), capital}) {
        auto it = map.find(k);
        if (it == map.end() || it->is_null())
            continue;
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
        if (it->is_number() || it->is_boolean())
            return QString::fromStdString(it->dump());
        // An object or array under the key ends the search: the capitalised form is not tried
        // after it.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> trimmedText(const Json& map, const char* key)
{
    std::optional<QString> t = textOf(map, key);
    if (t)
        *t = t->trimmed();
    return t;
}

// First and last name joined, else the email, else nullopt, so a name that is present is never
// blank. The outer trim removes the joining space when one part is missing: "" and "Sato" give
// "Sato".
std::optional<QString> composeName(const Json& user)
{
    const QString first = trimmedText(user, "firstName").value_or(QString());
    const QString last = trimmedText(user, "lastName").value_or(QString());
    const QString full = (first + QLatin1Char(' ') + last).trimmed();
    if (!full.isEmpty())
        return full;
    const QString email = trimmedText(user, "email").value_or(QString());
    if (!email.isEmpty())
        return email;
    return std::nullopt;
}

bool filled(const std::optional<QString>& t)
{
    return t && !t->isEmpty();
}

}  // namespace caller_identity

using caller_identity::Json;

CallerIdentityResolver& CallerIdentityResolver::instance()
{
    return ServiceRegistry::current().state<CallerIdentityResolver>();
}

QCoro::Task<ResolvedCaller> CallerIdentityResolver::resolve(QString userId)
{
    const QString id = userId.trimmed();
    if (id.isEmpty())
        co_return ResolvedCaller{};
    co_await ensureIndex();
    co_return resolveCached(id);
}

// Trims and lower-cases like addBucket() does for its keys; an id that is not indexed gives a
// default ResolvedCaller with both fields unset.
ResolvedCaller CallerIdentityResolver::resolveCached(const QString& userId) const
{
    const QString id = userId.trimmed().toLower();
    if (id.isEmpty())
        return {};
    return index_.value(id);
}

void CallerIdentityResolver::reset()
{
    index_.clear();
    indexedAccount_.reset();
    builtAtMs_.reset();
}

// Dropping the build time alone makes the freshness test fail, while the old entries stay
// available to resolveCached() until the rebuild replaces them.
QCoro::Task<> CallerIdentityResolver::refresh()
{
    builtAtMs_.reset();
    co_await ensureIndex();
}

QCoro::Task<> CallerIdentityResolver::ensureIndex()
{
    // Monotonic time keeps the age right when the wall clock is changed. An index built at 1,000
    // ms is used up to 30,999 ms and is due again at 31,000 ms.
    const qint64 now = Clock::instance().monotonicMs();
    if (builtAtMs_ && indexedAccount_ && now - *builtAtMs_ < kFreshMs)
        co_return;
    try {
        const QString user = (co_await AuthStorage::getUserId()).value_or(QString()).trimmed();
        // Another account's people must not show up while this account's record is being read, so
        // they go before the next wait.
        if (!indexedAccount_ || *indexedAccount_ != user)
            index_.clear();
        indexedAccount_ = user;
        // With nobody signed in there is no record to read; the time is still stamped so that
        // lookups do not ask the storage again for 30 s.
        if (user.isEmpty()) {
            builtAtMs_ = Clock::instance().monotonicMs();
            co_return;
        }
        std::optional<Json> cache;
        try {
            cache = co_await AppDataCache::instance().readJson(
                QString::fromLatin1(caller_identity::kConnectionsPrefix) + user);
        } catch (const std::exception&) {
            // A record that does not read is as good as none: the list is asked for.
            cache.reset();
        }
        rebuildFromCache(cache);
        if (index_.isEmpty())
            co_await primeFromApi(user);
    } catch (const std::exception&) {
        // Whatever the index holds stays; the next try waits its 30 s.
    }
    // Stamped after failures too, otherwise each lookup would repeat a failing read or request.
    builtAtMs_ = Clock::instance().monotonicMs();
}

void CallerIdentityResolver::rebuildFromCache(const std::optional<Json>& cache)
{
    index_.clear();
    if (cache && cache->is_object()) {
        // The order matters: addBucket() lets a later list override the values of an earlier one.
        for (const char* bucket : {"connected", "incoming", "outgoing"}) {
            auto it = cache->find(bucket);
            if (it != cache->end() && it->is_array())
                addBucket(*it);
        }
    }
    // ensureIndex() treats an index without an account as stale, so a rebuild called directly,
    // before any account is known, marks it with an empty one.
    if (!indexedAccount_)
        indexedAccount_ = QString();
    builtAtMs_ = Clock::instance().monotonicMs();
}

void CallerIdentityResolver::addBucket(const Json& list)
{
    for (const Json& element : list) {
        if (!element.is_object())
            continue;
        // An entry either wraps the person under "user" or "User", or is itself the person.
        const Json* user = &element;
        if (auto it = element.find("user"); it != element.end())
            user = &*it;
        else if (auto cap = element.find("User"); cap != element.end())
            user = &*cap;
        if (!user->is_object())
            continue;
        const QString id = caller_identity::trimmedText(*user, "userId").value_or(QString());
        if (id.isEmpty())
            continue;
        ResolvedCaller next{caller_identity::composeName(*user), caller_identity::trimmedText(*user, "pictureUrl")};
        const QString key = id.toLower();
        // The same person may be in several lists. With a name and no picture in "connected" and
        // only a picture in "incoming", the merged entry has both, as blank values are filled from
        // the earlier one.
        if (auto existing = index_.constFind(key); existing != index_.constEnd()) {
            if (!caller_identity::filled(next.name))
                next.name = existing->name;
            if (!caller_identity::filled(next.pictureUrl))
                next.pictureUrl = existing->pictureUrl;
        }
        index_.insert(key, std::move(next));
    }
}

// Runs when the cached record gave no entries. An empty list or a failed request leaves both the
// index and the stored record as they were.
QCoro::Task<> CallerIdentityResolver::primeFromApi(QString userId)
{
    Json cache;
    try {
        const QList<ConnectionListItem> connected = co_await ConnectionsApi::list(QStringLiteral("connected"));
        if (connected.isEmpty())
            co_return;
        Json rows = Json::array();
        for (const ConnectionListItem& item : connected)
            rows.push_back(item.toJson());
        // The rows take the shape of the cached record, so rebuildFromCache() reads them now and
        // again when the record is loaded later.
        cache = Json{{"connected", std::move(rows)}};
        rebuildFromCache(cache);
    } catch (const std::exception&) {
        co_return;
    }
    try {
        co_await AppDataCache::instance().writeJson(QString::fromLatin1(caller_identity::kConnectionsPrefix) + userId,
                                                    std::move(cache));
    } catch (const std::exception&) {
        // The index has them; the record is only a head start for the next run.
    }
}

QString friendlyCallerName(const std::optional<QString>& name)
{
    // Matches a UUID, as 8 hex digits, a dash and at least 20 more hex digits or dashes, or an
    // unbroken run of 24 or more hex digits. A short hex word such as "Ada" stays a name.
    static const QRegularExpression idLike(QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F-]{20,}$|^[0-9a-fA-F]{24,}$"));
    const QString n = name.value_or(QString()).trimmed();
    const QString caller = QStringLiteral("CaSORU Caller");
    if (n.isEmpty() || n.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0 || idLike.match(n).hasMatch())
        return caller;
    const QString lower = n.toLower();
    if (lower.contains(QLatin1String("support")))
        return QStringLiteral("CaSORU Support");
    // "Osaka Hub" becomes "CaSORU Hub (Osaka Hub)"; a label that already starts with "casoru" in
    // any case is kept, so the prefix is not doubled.
    if (lower.contains(QLatin1String("hub")) && !lower.startsWith(QLatin1String("casoru")))
        return QStringLiteral("CaSORU Hub (%1)").arg(n);
    return n;
}

}  // namespace casoru
