// The call log of each account: the newest entries first ("limit", at most
// 200), a new entry from the caller's side, and the removal of one of the
// caller's own entries. A new demo account starts with a short history with
// Mia Chen: a missed voice call an hour ago, yesterday's video call, and two
// records of one call 2 s apart, as two devices may log it. The call hub's
// signals settle each one-to-one call: the caller's "pending" entry gets
// its outcome and length, and the callee gets an entry of their own.
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <map>

#include "tools/devserver/call_log_ledger.h"
#include "tools/devserver/demo_sharing.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace call_log_routes {

using casoru::testing::RecordedRequest;

constexpr int kCallLogMaxLimit = 200;
constexpr int kCallLogDefaultLimit = 100;
constexpr qsizetype kCallLogMaxField = 200;

std::string callLogText(const QString& s)
{
    return s.toStdString();
}

// UTC with milliseconds gives each time the same zone and width, so comparing two of these strings
// as text also compares the times. The sort in the GET route and the search for the caller's entry
// rely on it.
QString callLogIso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// A missing key, a null and a non-string value all read as an empty string, so rows with null
// fields can be compared without an exception.
QString callLogField(const Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The end is derived from the start: with 754 seconds "endedAt" lies 12 minutes 34 seconds after
// "startedAt". Without a length both "endedAt" and "durationSeconds" stay null, as for the missed
// call.
Json callLogRow(const QString& owner, const DevUser& peer, const char* direction, const char* type, const char* outcome,
                const QDateTime& startedAt, std::optional<int> seconds, bool withEmail = true)
{
    Json row{{"id", callLogText(QUuid::createUuid().toString(QUuid::WithoutBraces))},
             {"ownerUserId", callLogText(owner)},
             {"peerUserId", callLogText(peer.id)},
             {"peerFirstName", callLogText(peer.firstName)},
             {"peerLastName", callLogText(peer.lastName)},
             {"peerEmail", withEmail ? Json(callLogText(peer.email)) : Json(nullptr)},
             {"direction", direction},
             {"callType", type},
             {"outcome", outcome},
             {"startedAt", callLogText(callLogIso(startedAt))},
             {"endedAt", nullptr},
             {"durationSeconds", nullptr}};
    if (seconds) {
        row["durationSeconds"] = *seconds;
        row["endedAt"] = callLogText(callLogIso(startedAt.addSecs(*seconds)));
    }
    return row;
}

// Every account's entries: [{"id", "ownerUserId", "peerUserId", ...}].
Json& callLogsAll(DevServer& dev)
{
    Json& all = dev.store().areas["callLogs"];
    if (!all.is_array())
        all = Json::array();
    return all;
}

// Does nothing for accounts other than the demo user. A mark per user, not an empty list, tells
// whether the history was already given, so entries the user deletes do not come back.
void seedCallLogs(DevServer& dev, const QString& userId)
{
    if (userId.isEmpty() || userId != dev.store().demoUserId)
        return;
    Json& seeded = dev.store().areas["callLogs_seeded"];
    if (!seeded.is_object())
        seeded = Json::object();
    if (seeded.contains(callLogText(userId)))
        return;
    // Set before the peer is looked up, so a failed lookup is not tried again on later requests.
    seeded[callLogText(userId)] = true;
    const DevUser* mia = demoPeer(dev);
    if (!mia)
        return;
    const QDateTime now = dev.store().now();
    Json& all = callLogsAll(dev);
    all.push_back(callLogRow(userId, *mia, "incoming", "voice", "missed", now.addSecs(-3600), std::nullopt));
    all.push_back(callLogRow(userId, *mia, "outgoing", "video", "connected", now.addDays(-1).addSecs(-1800), 754));
    // One call, logged twice: the merge shows the record with the e-mail.
    const QDateTime pair = now.addDays(-3).addSecs(-7200);
    // Both records end at the same moment: 95 s after the first start, or 2 s later plus 93 s.
    all.push_back(callLogRow(userId, *mia, "incoming", "voice", "ended", pair, 95, false));
    all.push_back(callLogRow(userId, *mia, "incoming", "voice", "ended", pair.addSecs(2), 93));
}

// The smaller id goes first, so "a" calling "b" and "b" answering "a" both give "a|b". record()
// needs this to find the call from either side, and it means one open call per pair.
QString callLedgerKey(const QString& a, const QString& b)
{
    return a < b ? a + QLatin1Char('|') + b : b + QLatin1Char('|') + a;
}

// Accepts the session description as a string directly under "sdp" or one level deeper, as {"sdp":
// {"sdp": "..."}}. A payload of another shape counts as a voice call.
bool callLedgerOfferIsVideo(const Json& payload)
{
    const Json* sdp = &payload;
    if (payload.is_object() && payload.contains("sdp") && payload["sdp"].is_object())
        sdp = &payload["sdp"];
    const auto it = sdp->is_object() ? sdp->find("sdp") : sdp->end();
    return sdp->is_object() && it != sdp->end() && it->is_string() &&
        it->get<std::string>().find("m=video") != std::string::npos;
}

// The caller's own entry of this call: the newest "pending" outgoing entry
// for the callee, made at most a minute before the offer.
Json* callLedgerCallerEntry(DevServer& dev, const QString& caller, const QString& callee, const QDateTime& offeredAt)
{
    Json* best = nullptr;
    // Compared as text: for an offer at 12:00:00, entries from 11:59:00.000 on qualify. There is
    // no upper bound, so one stamped shortly after the offer matches too.
    const QString since = callLogIso(offeredAt.addSecs(-60));
    for (Json& row : callLogsAll(dev)) {
        if (callLogField(row, "ownerUserId") != caller || callLogField(row, "peerUserId") != callee ||
            callLogField(row, "direction") != QLatin1String("outgoing") ||
            callLogField(row, "outcome") != QLatin1String("pending") || callLogField(row, "startedAt") < since)
            continue;
        if (!best || callLogField(row, "startedAt") > callLogField(*best, "startedAt"))
            best = &row;
    }
    // Points into the stored list, so adding or removing an entry may invalidate it. Null when no
    // entry matches.
    return best;
}

std::optional<QString> callLogCaller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (user)
        seedCallLogs(dev, *user);
    return user;
}

QString callLogBodyText(const RecordedRequest& r, const char* key)
{
    return bodyText(r, key).trimmed().left(kCallLogMaxField);
}

void installCallLogRoutes(DevServer& dev)
{
    dev.backend().route("GET", "/Call/logs", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = callLogCaller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        bool ok = false;
        // Text that is not a number, zero and negative values give the default of 100; 500 becomes
        // 200.
        int limit = queryText(r, QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit <= 0)
            limit = kCallLogDefaultLimit;
        limit = std::min(limit, kCallLogMaxLimit);
        std::vector<Json> mine;
        for (const Json& row : callLogsAll(dev)) {
            if (callLogField(row, "ownerUserId") == *user)
                mine.push_back(row);
        }
        std::stable_sort(mine.begin(), mine.end(), [](const Json& a, const Json& b) {
            return callLogField(a, "startedAt") > callLogField(b, "startedAt");
        });
        Json items = Json::array();
        for (const Json& row : mine) {
            if (static_cast<int>(items.size()) >= limit)
                break;
            items.push_back(row);
        }
        // The total counts all of the user's entries, not the returned page: 250 entries with the
        // default limit give 100 items and a total of 250.
        return DevServer::ok(Json{{"items", items}, {"total", mine.size()}});
    });
    dev.backend().route("POST", "/Call/logs", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = callLogCaller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString peer = callLogBodyText(r, "peerUserId");
        if (peer.isEmpty())
            return DevServer::fail(400, QStringLiteral("PeerUserId is required"));
        const QDateTime started = QDateTime::fromString(callLogBodyText(r, "startedAt"), Qt::ISODateWithMs);
        const DevUser* peerUser = dev.store().findById(peer);
        const auto orNull = [](const QString& s) { return s.isEmpty() ? Json(nullptr) : Json(callLogText(s)); };
        QString first = callLogBodyText(r, "peerFirstName");
        QString last = callLogBodyText(r, "peerLastName");
        QString email = callLogBodyText(r, "peerEmail");
        if (peerUser && first.isEmpty() && last.isEmpty()) {
            first = peerUser->firstName;
            last = peerUser->lastName;
        }
        if (peerUser && email.isEmpty())
            email = peerUser->email;
        // The owner comes from the session, not from the body. Direction and outcome are
        // lower-cased because callLedgerCallerEntry looks for exactly "outgoing" and "pending";
        // the end and length stay null until settle() fills them.
        Json row{{"id", callLogText(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                 {"ownerUserId", callLogText(*user)},
                 {"peerUserId", callLogText(peer)},
                 {"peerFirstName", orNull(first)},
                 {"peerLastName", orNull(last)},
                 {"peerEmail", orNull(email)},
                 {"direction", callLogText(callLogBodyText(r, "direction").toLower())},
                 {"callType", callLogText(callLogBodyText(r, "callType").toLower())},
                 {"outcome", callLogText(callLogBodyText(r, "outcome").toLower())},
                 {"startedAt", callLogText(callLogIso(started.isValid() ? started : dev.store().now()))},
                 {"endedAt", nullptr},
                 {"durationSeconds", nullptr}};
        callLogsAll(dev).push_back(row);
        if (dev.log)
            dev.log(QStringLiteral("[devserver] call log %1 %2 call with %3")
                        .arg(callLogField(row, "direction"), callLogField(row, "callType"), peer));
        return DevServer::ok(row);
    });
    dev.backend().route("DELETE", "/Call/logs/*", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = callLogCaller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // The id is one encoded segment of the path as sent.
        QByteArray raw = r.rawPath;
        // The query is cut off first because it may itself hold a slash: "/Call/logs/a%2Fb?x=/y"
        // leaves "a%2Fb", which decodes to "a/b".
        raw = raw.left(raw.indexOf('?') < 0 ? raw.size() : raw.indexOf('?'));
        const QString id = QUrl::fromPercentEncoding(raw.mid(raw.lastIndexOf('/') + 1));
        Json& all = callLogsAll(dev);
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (callLogField(*it, "id") == id && callLogField(*it, "ownerUserId") == *user) {
                all.erase(it);
                return DevServer::ok(true);
            }
        }
        return DevServer::fail(404, QStringLiteral("Call log not found"));
    });
}

}  // namespace call_log_routes

// Looks the demo peer up by e-mail and creates the verified account on first use. Null when the
// store does not add the new user, so callers must check.
const DevUser* demoPeer(DevServer& dev)
{
    const QString email = QStringLiteral("mia@casoru.test");
    if (const DevUser* mia = dev.store().findByLogin(email))
        return mia;
    DevUser u;
    u.firstName = QStringLiteral("Mia");
    u.lastName = QStringLiteral("Chen");
    u.email = email;
    u.accountName = QStringLiteral("mia");
    u.phone = QStringLiteral("+447700900201");
    u.language = QStringLiteral("en");
    const std::optional<DevUser> added = dev.store().addUser(u, DevStore::randomPassword());
    if (!added)
        return nullptr;
    dev.store().markVerified(added->id);
    return dev.store().findById(added->id);
}

// Closes both sides of a call with one reading of the clock, so the two entries agree on end and
// length.
void CallLogLedger::settle(const Call& call, const char* callerOutcome, const char* calleeOutcome)
{
    const QDateTime now = dev_.store().now();
    std::optional<int> seconds;
    // The length counts from the answer, not from the offer, and cannot go below zero if the clock
    // was set back.
    if (call.answeredAt)
        seconds = static_cast<int>(std::max<qint64>(0, call.answeredAt->secsTo(now)));
    const auto finish = [&](Json& row, const char* outcome) {
        row["outcome"] = outcome;
        row["endedAt"] = call_log_routes::callLogText(call_log_routes::callLogIso(now));
        row["durationSeconds"] = seconds ? Json(*seconds) : Json(nullptr);
    };
    // This entry must be finished before the callee's is appended below, since the append may move
    // the rows this pointer refers to. Without a matching "pending" entry the caller's log is left
    // as it is.
    if (Json* mine = call_log_routes::callLedgerCallerEntry(dev_, call.caller, call.callee, call.offeredAt))
        finish(*mine, callerOutcome);
    const DevUser* caller = dev_.store().findById(call.caller);
    if (caller && dev_.store().findById(call.callee)) {
        // Built without a length because callLogRow would add it to the offer time. Offered at
        // 10:00:00, answered at 10:00:05 and ended at 10:01:35, the call lasts 90 s; finish() sets
        // the end to 10:01:35, where callLogRow would give 10:01:30.
        Json theirs = call_log_routes::callLogRow(call.callee, *caller, "incoming", call.video ? "video" : "voice",
                                                  calleeOutcome, call.offeredAt, std::nullopt);
        finish(theirs, calleeOutcome);
        call_log_routes::callLogsAll(dev_).push_back(std::move(theirs));
    }
    if (dev_.log)
        dev_.log(
            QStringLiteral("[devserver] call %1 → %2: %3").arg(call.caller, call.callee, QLatin1String(callerOutcome)));
}

// An offer opens a call, the callee's first answer starts its length, and a decline or hang-up
// settles and removes it. Signals other than an offer are ignored for a pair without an open call.
void CallLogLedger::record(const QString& method, const QString& from, const QString& to, const Json& payload)
{
    // Group calls keep no history here; their signals name their room.
    if (from.isEmpty() || to.isEmpty() || from == to || (payload.is_object() && payload.contains("roomId")))
        return;
    const QString key = call_log_routes::callLedgerKey(from, to);
    const auto it = open_.find(key);
    if (method == QLatin1String("SendOffer")) {
        // Offers during a call (renegotiation, ICE restarts) change nothing;
        // a ring long over whose end never came through is forgotten.
        const QDateTime now = dev_.store().now();
        // After 90 s the ring still counts, after 91 s it is dropped without an outcome. An
        // answered call is kept whatever its age.
        if (it != open_.end() && !it->second.answeredAt && it->second.offeredAt.secsTo(now) > 90)
            open_.erase(it);
        // Leaves an open call untouched, so the first offer fixes the caller, the start and the
        // call type, even when the other side offers later.
        open_.try_emplace(key, Call{from, to, call_log_routes::callLedgerOfferIsVideo(payload), now, {}});
        return;
    }
    if (it == open_.end())
        return;
    Call& call = it->second;
    if (method == QLatin1String("SendAnswer")) {
        if (from == call.callee && !call.answeredAt)
            call.answeredAt = dev_.store().now();
        return;
    }
    if (method == QLatin1String("SendDecline")) {
        settle(call, "declined", "declined");
    } else if (method == QLatin1String("SendHangUp")) {
        // Who hangs up matters only before the answer: the caller's hang-up gives "cancelled" and
        // "missed", the callee's gives "declined" on both sides.
        if (call.answeredAt)
            settle(call, "ended", "ended");
        else if (from == call.caller)
            settle(call, "cancelled", "missed");
        else
            settle(call, "declined", "declined");
    } else {
        // Other signals must return before the erase below, or they would end the call without an
        // outcome.
        return;
    }
    // Erased only after settle(), which reads the call through a reference into this map. A
    // repeated hang-up then finds no call and adds no second entry.
    open_.erase(it);
}

}  // namespace casoru::devserver

CASORU_DEVSERVER_ROUTES(&casoru::devserver::call_log_routes::installCallLogRoutes)
