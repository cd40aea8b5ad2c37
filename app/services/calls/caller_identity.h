#pragma once
// Who is calling: names and pictures of the people the user is connected
// with, by user id, so a ringing call, the call overlay and a group call's
// tiles show a person instead of an id. The index is built from the
// per-user connections record the connections screen keeps, and from the
// connected list itself when that record holds nobody; it follows the
// signed-in account and is rebuilt at most every 30 s.
//
//   ResolvedCaller c = co_await CallerIdentityResolver::instance().resolve(fromId);
//   if (c.hasName()) title = *c.name;
//   ResolvedCaller now = CallerIdentityResolver::instance().resolveCached(id);   // never waits
//
// A call's label that looks like no name (empty, "unknown", an id) shows as
// "CaSORU Caller": friendlyCallerName().

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

struct ResolvedCaller {
    std::optional<QString> name;
    std::optional<QString> pictureUrl;
    bool hasName() const { return name && !name->trimmed().isEmpty(); }
    bool hasAvatar() const { return pictureUrl && !pictureUrl->trimmed().isEmpty(); }
    bool operator==(const ResolvedCaller&) const = default;
};

class CallerIdentityResolver {
public:
    static constexpr qint64 kFreshMs = 30'000;

    // The resolver of the running application.
    static CallerIdentityResolver& instance();

    // Refreshes the index when it is due, then looks the id up (case and
    // surrounding blanks do not matter); the empty result when unknown.
    QCoro::Task<ResolvedCaller> resolve(QString userId);
    // The same without refreshing.
    ResolvedCaller resolveCached(const QString& userId) const;
    // Rebuilds now.
    QCoro::Task<> refresh();
    // The index becomes the entries of a connections record: its
    // "connected", then "incoming", then "outgoing" lists; a later list wins
    // for the values it has and an earlier one fills its gaps.
    void rebuildFromCache(const std::optional<nlohmann::ordered_json>& cache);

    // Forgets the index and whose it was, so the next lookup builds it for
    // whoever is signed in then (sign-in, account switch, logout).
    void reset();

    int size() const { return int(index_.size()); }

private:
    QCoro::Task<> ensureIndex();
    void addBucket(const nlohmann::ordered_json& list);
    QCoro::Task<> primeFromApi(QString userId);

    QHash<QString, ResolvedCaller> index_;
    std::optional<QString> indexedAccount_;
    std::optional<qint64> builtAtMs_;
};

// What a call shows for a label: "CaSORU Caller" for nothing, "unknown" or
// an id, "CaSORU Support" for a support account, "CaSORU Hub (<label>)" for
// a hub's, else the label itself, trimmed.
QString friendlyCallerName(const std::optional<QString>& name);

}  // namespace casoru
