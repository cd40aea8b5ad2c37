/*
 * Turns typed text into one person to share with, or into the reason why there is none. The text
 * is first stripped to a needle, which is compared with the user's connections; only when that
 * does not give exactly one person is the user search asked. Both paths fill the same result,
 * whose id is sent and whose name and detail are shown for confirmation. Nothing here grants
 * anything.
 */
#include "app/features/location/domain/location_share_target.h"

#include <exception>
#include <optional>

#include "app/shared/services/connections_api.h"

namespace casoru {
namespace {

// Trimmed again after the "@" is cut, so " @ noor " gives "noor". A lone "@" gives an empty
// needle.
QString shareTargetNeedle(const QString& typed)
{
    QString needle = typed.trimmed();
    if (needle.startsWith(QLatin1Char('@')))
        needle = needle.mid(1).trimmed();
    return needle;
}

// A blank value matches nothing, not even an empty needle, so people with missing fields are not
// picked by accident.
bool shareTargetSame(const std::optional<QString>& value, const QString& needle)
{
    return value && !value->trimmed().isEmpty() && value->trimmed().compare(needle, Qt::CaseInsensitive) == 0;
}

bool shareTargetMailMatches(const std::optional<QString>& email, const QString& needle)
{
    if (shareTargetSame(email, needle))
        return true;
    if (!email)
        return false;
    const qsizetype at = email->indexOf(QLatin1Char('@'));
    return at > 0 && shareTargetSame(email->left(at), needle);
}

std::optional<QString> shareTargetFullName(const std::optional<QString>& first, const std::optional<QString>& last)
{
    // The outer trim removes the joining space when either half is missing; with both missing the
    // name is unset.
    const QString name =
        (first.value_or(QString()).trimmed() + QLatin1Char(' ') + last.value_or(QString()).trimmed()).trimmed();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

bool shareTargetHitMatches(const ConnectionSearchResult& hit, const QString& needle)
{
    return shareTargetSame(hit.userId, needle) || shareTargetSame(hit.accountName, needle) ||
        shareTargetMailMatches(hit.email, needle) ||
        shareTargetSame(shareTargetFullName(hit.firstName, hit.lastName), needle);
}

// The user id when the search gives one; else the handle, which the grant
// accepts as a user name and names the same one person.
QString shareTargetSendable(const ConnectionSearchResult& hit)
{
    if (hit.userId && !hit.userId->trimmed().isEmpty())
        return hit.userId->trimmed();
    return hit.accountName.value_or(QString()).trimmed();
}

LocationShareTarget shareTargetFromHit(const ConnectionSearchResult& hit)
{
    LocationShareTarget t;
    t.outcome = LocationShareTarget::Outcome::found;
    t.targetUserId = shareTargetSendable(hit);
    t.name = hit.displayName();
    // The address is preferred because it tells people of the same name apart. The handle stands
    // in only if it adds something to the name.
    if (hit.email && !hit.email->trimmed().isEmpty())
        t.detail = hit.email->trimmed();
    else if (const std::optional<QString> handle = hit.atHandle(); handle && *handle != t.name)
        t.detail = *handle;
    return t;
}

}  // namespace

QString LocationShareTarget::confirmation() const
{
    if (detail.isEmpty() || detail == name)
        return QStringLiteral("Share with %1?").arg(name);
    // Both texts go in with one arg() call, so a "%2" inside a name is not taken for a
    // placeholder.
    return QStringLiteral("Share with %1 (%2)?").arg(name, detail);
}

LocationShareTarget LocationShareTarget::fromConnections(const QList<ConnectionListItem>& connections,
                                                         const QString& typed)
{
    const QString needle = shareTargetNeedle(typed);
    const ConnectionUser* match = nullptr;
    // With several matches the pointer holds merely the last one, so it may be used only when this
    // count is exactly 1.
    int matches = 0;
    for (const ConnectionListItem& c : connections) {
        const ConnectionUser& u = c.user;
        // A connection without an id could not be named in the grant, so it must not count as a
        // match either.
        if (u.userId.trimmed().isEmpty())
            continue;
        if (shareTargetSame(u.userId, needle) || shareTargetMailMatches(u.email, needle) ||
            shareTargetSame(shareTargetFullName(u.firstName, u.lastName), needle)) {
            match = &u;
            ++matches;
        }
    }
    LocationShareTarget t;
    if (matches != 1 || needle.isEmpty())
        return t;
    t.outcome = Outcome::found;
    t.targetUserId = match->userId.trimmed();
    t.name = match->displayName();
    if (match->email && !match->email->trimmed().isEmpty())
        t.detail = match->email->trimmed();
    return t;
}

LocationShareTarget LocationShareTarget::fromSearch(const QList<ConnectionSearchResult>& hits, const QString& typed)
{
    const QString needle = shareTargetNeedle(typed);
    // Both lists point into hits and are used only within this call.
    QList<const ConnectionSearchResult*> usable;
    QList<const ConnectionSearchResult*> exact;
    for (const ConnectionSearchResult& hit : hits) {
        if (shareTargetSendable(hit).isEmpty())
            continue;
        usable << &hit;
        if (shareTargetHitMatches(hit, needle))
            exact << &hit;
    }
    LocationShareTarget t;
    if (needle.isEmpty() || usable.isEmpty())
        return t;
    if (exact.size() == 1)
        return shareTargetFromHit(*exact.front());
    // Looser hits count only when nothing matched exactly. One exact match among five hits is
    // found; two exact matches are ambiguous, and so are three loose ones.
    if (exact.isEmpty() && usable.size() == 1)
        return shareTargetFromHit(*usable.front());
    t.outcome = Outcome::ambiguous;
    return t;
}

// The text is taken by value so that the coroutine owns it across both waits.
QCoro::Task<LocationShareTarget> resolveLocationShareTarget(QString typed)
{
    // Stays unset if the request throws, which then skips the comparison with the connections.
    std::optional<QList<ConnectionListItem>> connected;
    try {
        connected = co_await ConnectionsApi::list(QStringLiteral("connected"));
    } catch (const std::exception&) {
        // The search below still finds a connected person.
    }
    if (connected) {
        const LocationShareTarget known = LocationShareTarget::fromConnections(*connected, typed);
        if (known.outcome == LocationShareTarget::Outcome::found)
            co_return known;
    }
    std::optional<QList<ConnectionSearchResult>> hits;
    try {
        hits = co_await ConnectionsApi::search(shareTargetNeedle(typed));
    } catch (const std::exception&) {
    }
    // Unset means that the search threw. An empty list is an answer and goes on to become
    // notFound.
    if (!hits) {
        LocationShareTarget failed;
        failed.outcome = LocationShareTarget::Outcome::failed;
        co_return failed;
    }
    co_return LocationShareTarget::fromSearch(*hits, typed);
}

}  // namespace casoru
