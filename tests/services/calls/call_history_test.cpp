// The call history: the lenient reading of the backend's call log items,
// the call-log requests (list, create, delete) against the HTTPS fake, and
// the store with a real settings file: the stored list first, then the
// server's, missed calls recorded here that survive a server list without
// them, and deletes that never send an id that could leave its segment.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/platform/preferences_store.h"
#include "app/services/call_history_store.h"
#include "app/services/calls/call_api.h"
#include "app/services/calls/call_log.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The CallLogReading tests turn JSON into CallLogDto and CallHistoryLog without any request, while
// the CallHistoryTest ones run a CallHistoryStore against routes on the fake backend. There the
// list lives twice, in the store and in the settings under U1's key, and the tests compare ids()
// with storedIds() to see that both change together. The fixed moment kNow stands in for the
// current time, so that fallbacks for an unreadable start can be compared exactly.
const QDateTime kNow = QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC);

// Takes both steps of the reading, from JSON to the DTO and on to the history entry, so a case
// covers the defaults of either.
CallHistoryLog fromItem(const char* item)
{
    return CallHistoryLog::fromDto(CallLogDto::fromMap(Json::parse(item), kNow));
}

TEST(CallLogReading, WrappedAndBareListsGiveTheSameItems)
{
    const Json item = Json::parse(R"({"id": "c1", "peerUserId": "u2", "startedAt": "2024-05-01T10:00:00Z"})");
    // The 7 and the "x" are not objects and are dropped without failing the rest: three elements,
    // one item.
    const auto wrapped = CallApi::extractCallLogItems(Json{{"items", Json::array({item, 7, "x"})}});
    // The REST client hands a bare list on as "value".
    const auto bare = CallApi::extractCallLogItems(Json{{"value", Json::array({item})}});
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_EQ(wrapped, bare);
    // A data map that is one log is that one item; an empty one is none.
    EXPECT_EQ(CallApi::extractCallLogItems(item), std::vector<Json>{item});
    EXPECT_TRUE(CallApi::extractCallLogItems(Json::object()).empty());
    // A raw array gives nothing, since this function expects the map that the REST client makes of
    // it.
    EXPECT_TRUE(CallApi::extractCallLogItems(Json::array({item})).empty());
    // The list key is found in capitals as well, and a single object in place of the list counts
    // as a list of one.
    EXPECT_EQ(CallApi::extractCallLogItems(Json{{"Items", item}}), std::vector<Json>{item});
}

TEST(CallLogReading, ItemsReadLeniently)
{
    // Keys match whatever their case, and a numeric id becomes text. An unknown outcome reads as
    // pending, a missing direction as outgoing and a missing type as voice. Without an id the
    // e-mail address serves as peerId, with its spaces, while the label is trimmed; with nothing
    // usable both are "Unknown".
    struct Case {
        const char* item;
        const char* peerId;
        const char* peerLabel;
        const char* outcome;
        bool outgoing;
        bool video;
    } cases[] = {
        {R"({"PeerUserId": "u2", "PeerFirstName": " Mia ", "PeerLastName": "Chen", "Outcome": " MISSED ",
             "Direction": "Incoming", "CallType": "VIDEO"})",
         "u2", "Mia Chen", "missed", false, true},
        {R"({"peerid": 42, "peerLastName": "Park", "outcome": "weird"})", "42", "Park", "pending", true, false},
        {R"({"peerEmail": " leo@casoru.test ", "outcome": "Declined"})", " leo@casoru.test ", "leo@casoru.test",
         "declined", true, false},
        {R"({"peerFirstName": "  ", "outcome": "ended"})", "Unknown", "Unknown", "ended", true, false},
    };
    for (const Case& c : cases) {
        const CallHistoryLog log = fromItem(c.item);
        EXPECT_EQ(log.peerId, c.peerId) << c.item;
        EXPECT_EQ(log.peerLabel, c.peerLabel) << c.item;
        EXPECT_EQ(log.outcome, c.outcome) << c.item;
        EXPECT_EQ(log.outgoing, c.outgoing) << c.item;
        EXPECT_EQ(log.isVideo, c.video) << c.item;
    }
}

TEST(CallLogReading, TimesAndDurations)
{
    const CallLogDto ms = CallLogDto::fromMap(Json::parse(R"({"startedAt": 1714557600000})"), kNow);
    // startRead tells a start that was read from one that was filled in; the two would otherwise
    // look alike.
    EXPECT_TRUE(ms.startRead);
    EXPECT_EQ(ms.startedAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    const CallLogDto offset =
        CallLogDto::fromMap(Json::parse(R"({"StartedAt": "2024-05-01T12:00:00+02:00", "endedAt": ""})"), kNow);
    // Noon at +02:00 is 10:00 UTC, the same instant as the milliseconds above, so the offset must
    // be applied and not cut off.
    EXPECT_EQ(offset.startedAt.toMSecsSinceEpoch(), ms.startedAt.toMSecsSinceEpoch());
    EXPECT_FALSE(offset.endedAt);
    const CallLogDto missing = CallLogDto::fromMap(Json::parse(R"({"startedAt": "soon"})"), kNow);
    EXPECT_FALSE(missing.startRead);
    // The fallback is the moment passed in. refresh() still leaves such a row out of the list, as
    // its own test shows.
    EXPECT_EQ(missing.startedAt, kNow);

    // The values are raw JSON text, so "\"75\"" is a string and 61 a number. A fraction is cut off
    // (12.9 gives 12), and text with a unit, a boolean or a number too large for qint64 gives no
    // duration instead of a wrong one.
    const struct {
        const char* value;
        std::optional<qint64> seconds;
    } durations[] = {{"61", 61},
                     {"12.9", 12},
                     {"\"75\"", 75},
                     {"\"1m\"", std::nullopt},
                     {"true", std::nullopt},
                     {"1e300", std::nullopt}};
    for (const auto& d : durations) {
        const Json item = Json::parse(std::string(R"({"durationSeconds": )") + d.value + "}");
        EXPECT_EQ(CallLogDto::fromMap(item, kNow).durationSeconds, d.seconds) << d.value;
    }
}

TEST(CallLogReading, TheStoredFormReadsBackAndTheOlderLocalFormStillReads)
{
    CallHistoryLog log = fromItem(R"({"id": "c1", "peerUserId": "u2", "peerEmail": "m@x.test", "callType": "video",
        "startedAt": "2024-05-01T10:00:00.250Z", "endedAt": "2024-05-01T10:01:00Z", "durationSeconds": 60,
        "connectionType": "relay"})");
    const Json stored = log.toJson();
    // The quarter second must survive: without milliseconds in the stored form the entry read back
    // would differ from the original.
    EXPECT_EQ(stored["startedAt"], "2024-05-01T10:00:00.250Z");
    EXPECT_EQ(CallHistoryLog::fromJson(stored), log);

    // Written by earlier versions: local time without a zone, no end.
    const QDateTime local(QDate(2024, 3, 1), QTime(14, 5), Qt::LocalTime);
    const std::optional<CallHistoryLog> old = CallHistoryLog::fromJson(
        Json{{"id", "c2"}, {"startedAt", local.toString(Qt::ISODateWithMs).toStdString()}, {"duration", "12"}});
    ASSERT_TRUE(old);
    EXPECT_EQ(old->startedAt.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    EXPECT_FALSE(old->endedAt);
    EXPECT_EQ(old->duration, 12);
    // Here an unreadable start rejects the entry, whereas CallLogDto::fromMap falls back to the
    // given moment.
    EXPECT_FALSE(CallHistoryLog::fromJson(Json{{"id", "c3"}, {"startedAt", "never"}}));
}

TEST(CallLogReading, TheNewLogBodyNamesOnlyWhatIsKnown)
{
    CallLogCreateRequest r;
    r.peerUserId = "u2";
    r.peerFirstName = "Mia";
    r.callType = "video";
    r.startedAt = kNow;
    // Direction and Outcome were not set above, so they show the defaults of the request. The
    // start is written in UTC with milliseconds, and fields without a value, such as the last
    // name, do not appear.
    EXPECT_EQ(r.toJson(), Json::parse(R"({"PeerUserId": "u2", "Direction": "outgoing", "CallType": "video",
        "Outcome": "pending", "StartedAt": "2024-05-10T12:00:00.000Z", "PeerFirstName": "Mia"})"));
}

class CallHistoryTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The account fixes the settings key that storedIds() reads, and the token is the one the
        // request check expects in the authorization header.
        signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
    }

    // Keys are capitalised, which the reading accepts like the small ones. Tests vary the id and
    // the start, since these decide whether a row is kept and where it stands.
    static Json item(const char* id, const char* startedAt, const char* outcome = "ended")
    {
        return Json{{"Id", id},           {"PeerUserId", "u2"},    {"PeerFirstName", "Mia"}, {"Direction", "incoming"},
                    {"Outcome", outcome}, {"StartedAt", startedAt}};
    }
    // Calling it again changes the answer for later refreshes; tests do so to play a server whose
    // list has changed.
    void serverLists(std::vector<Json> items)
    {
        backend->route("GET", "/Call/logs", FakeResponse::envelope(Json{{"items", items}}));
    }
    QStringList ids() const
    {
        QStringList out;
        for (const CallHistoryLog& log : store.logs())
            out << log.id;
        return out;
    }
    // Reads the settings directly and not through the store, so it shows what the next start would
    // find. No stored text gives an empty list, like a stored empty one.
    QStringList storedIds() const
    {
        QStringList out;
        const std::optional<QString> text =
            PreferencesStore::instance().getString(CallHistoryStore::prefsKeyFor(QStringLiteral("U1")));
        if (!text)
            return out;
        for (const Json& e : Json::parse(text->toStdString()))
            out << QString::fromStdString(e.value("id", ""));
        return out;
    }

    // Built with the fixture, before SetUp signs in. The store therefore has to find the user when
    // it is used, not when it is constructed.
    CallHistoryStore store;
};

TEST_F(CallHistoryTest, RefreshPaintsTheStoredListThenTheServersAndStoresIt)
{
    CallHistoryLog old;
    old.id = "stored";
    old.peerId = "u2";
    old.startedAt = kNow;
    PreferencesStore::instance().setString(CallHistoryStore::prefsKeyFor("U1"),
                                           QString::fromStdString(Json::array({old.toJson()}).dump()));
    serverLists({item("s1", "2024-05-01T10:00:00Z"), item("s2", "2024-05-02T10:00:00Z"),
                 item("", "2024-05-03T10:00:00Z"), item("s3", "yesterday")});
    std::vector<QStringList> published;
    // Takes a snapshot at every signal, as the end state alone could not show that the stored list
    // was published before the server's.
    QObject::connect(&store, &CallHistoryStore::changed, [&] { published.push_back(ids()); });
    runSync(store.refresh());
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0], QStringList{"stored"});
    // Newest first; rows without an id or a readable start are left out.
    EXPECT_EQ(published[1], (QStringList{"s2", "s1"}));
    EXPECT_EQ(storedIds(), (QStringList{"s2", "s1"}));
    const auto requests = backend->requestsTo("GET", "/Call/logs");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].query.queryItemValue("limit"), "100");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-1");
}

TEST_F(CallHistoryTest, AFailedLoadKeepsTheStoredListAndAnUnreadableOneIsReplaced)
{
    CallHistoryLog old;
    old.id = "stored";
    old.startedAt = kNow;
    PreferencesStore::instance().setString(CallHistoryStore::prefsKeyFor("U1"),
                                           QString::fromStdString(Json::array({old.toJson()}).dump()));
    backend->route("GET", "/Call/logs", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    runSync(store.refresh());
    // runSync passes failures on, so coming this far also shows that refresh() does not throw on a
    // 500.
    EXPECT_EQ(ids(), QStringList{"stored"});
    EXPECT_EQ(storedIds(), QStringList{"stored"});

    PreferencesStore::instance().setString(CallHistoryStore::prefsKeyFor("U1"), "{not json");
    serverLists({item("s1", "2024-05-01T10:00:00Z")});
    // A new store, because the other one already holds a list and the broken text has to be met by
    // one that starts empty.
    CallHistoryStore fresh;
    runSync(fresh.refresh());
    EXPECT_EQ(fresh.logs().size(), 1);
    EXPECT_EQ(storedIds(), QStringList{"s1"});
}

TEST_F(CallHistoryTest, AMissedCallRecordedHereSurvivesAServerListWithoutIt)
{
    serverLists({item("s1", "2024-05-01T10:00:00Z")});
    runSync(store.refresh());
    const CallHistoryLog missed = store.recordMissed("call-9", true, "u3", "Leo", kNow);
    EXPECT_EQ(missed.outcome, "missed");
    EXPECT_TRUE(missed.isVideo);
    // The same call again changes nothing.
    QSignalSpy changes(&store, &CallHistoryStore::changed);
    // The id decides: although the type differs and no time is given, the first entry is returned
    // and no change is signalled.
    EXPECT_EQ(store.recordMissed("call-9", false, "u3", "Leo").id, "call-9");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(ids(), (QStringList{"call-9", "s1"}));
    EXPECT_EQ(storedIds(), (QStringList{"call-9", "s1"}));

    // The server still lists s1 alone, so this refresh would drop call-9 if its local origin were
    // not remembered.
    runSync(store.refresh());
    EXPECT_EQ(ids(), (QStringList{"call-9", "s1"}));
    // A fresh start still knows it came from here.
    CallHistoryStore restarted;
    serverLists({});
    runSync(restarted.refresh());
    EXPECT_EQ(restarted.logs().size(), 1);
    EXPECT_EQ(restarted.logs()[0].id, "call-9");

    // Without an id the peer and the moment make one.
    const CallHistoryLog anonymous = store.recordMissed("", false, "u4", "Noor", kNow);
    EXPECT_EQ(anonymous.id, "missed_u4_" + QString::number(kNow.toMSecsSinceEpoch()));
}

TEST_F(CallHistoryTest, ARecordBeforeTheFirstRefreshKeepsTheStoredList)
{
    CallHistoryLog old;
    old.id = "stored";
    old.startedAt = kNow.addDays(-1);
    PreferencesStore::instance().setString(CallHistoryStore::prefsKeyFor("U1"),
                                           QString::fromStdString(Json::array({old.toJson()}).dump()));
    // No refresh has run, so the store has not shown the stored list yet. Writing just the new
    // entry would wipe "stored" from the settings.
    store.recordMissed("call-1", false, "u3", "Leo", kNow);
    // Waits, since the merged list need not be in the settings when recordMissed() returns. The
    // new call comes first, being a day younger.
    ASSERT_TRUE(waitUntil([&] { return storedIds().size() == 2; }));
    EXPECT_EQ(storedIds(), (QStringList{"call-1", "stored"}));
}

TEST_F(CallHistoryTest, DeletesSendTheIdAsOneSegmentAndRefuseIdsThatCannotBeOne)
{
    serverLists({item("a/../b", "2024-05-01T10:00:00Z"), item("s2", "2024-05-02T10:00:00Z")});
    runSync(store.refresh());
    backend->route("DELETE", "/Call/logs/*", FakeResponse::envelope(true));
    EXPECT_TRUE(runSync(store.deleteCallLog("a/../b")));
    ASSERT_EQ(backend->requestsTo("DELETE", "/Call/logs/a/../b").size(), 1);
    // The slashes go out as %2F, which keeps the id in one path segment. Sent plainly, "a/../b"
    // could be resolved to "b" and name another entry.
    EXPECT_TRUE(backend->requestsTo("DELETE", "/Call/logs/a/../b")[0].rawPath.startsWith("/Call/logs/a%2F..%2Fb"));
    EXPECT_EQ(ids(), QStringList{"s2"});
    EXPECT_EQ(storedIds(), QStringList{"s2"});

    backend->clearRequests();
    // Encoding does not help with "." and "..", because dots stay as they are in a URL and the
    // segment would still be read as a step in the path. An empty id would address the whole list.
    // These and the id with a line break are refused before any request.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\nb")})
        EXPECT_FALSE(runSync(store.deleteCallLog(id))) << id.toStdString();
    EXPECT_TRUE(backend->requests().isEmpty());

    // The server refuses: the entry stays.
    backend->route("DELETE", "/Call/logs/*", FakeResponse::envelope(nullptr, false, "no"));
    EXPECT_FALSE(runSync(store.deleteCallLog("s2")));
    EXPECT_EQ(ids(), QStringList{"s2"});
}

TEST_F(CallHistoryTest, CreatingALogAnswersTheCreatedOne)
{
    // Echoes the posted body with an id added, so the fields checked below show what was really
    // sent. The log sits under "value" inside the envelope.
    backend->route("POST", "/Call/logs", [](const RecordedRequest& r) {
        Json created = r.json;
        created["Id"] = "new-1";
        return FakeResponse::envelope(Json{{"value", created}});
    });
    CallLogCreateRequest request;
    request.peerUserId = "u2";
    request.startedAt = kNow;
    const CallLogDto created = runSync(CallApi::createCallLog(request));
    EXPECT_EQ(created.id, "new-1");
    EXPECT_EQ(created.peerUserId, "u2");
    const auto posts = backend->requestsTo("POST", "/Call/logs");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].header("content-type").startsWith("application/json"));

    // Success without a log in it is still a failure for the caller, who needs the created entry.
    // The 403 after it must come out as ApiException, so that a refusal by the server can be told
    // apart.
    backend->route("POST", "/Call/logs", FakeResponse::json(200, Json{{"success", true}}));
    EXPECT_THROW(runSync(CallApi::createCallLog(request)), std::runtime_error);
    backend->route("POST", "/Call/logs", FakeResponse::json(403, Json{{"success", false}}));
    EXPECT_THROW(runSync(CallApi::createCallLog(request)), ApiException);
}

TEST_F(CallHistoryTest, ResetEmptiesTheListAndKeepsTheStoredCopy)
{
    serverLists({item("s1", "2024-05-01T10:00:00Z")});
    runSync(store.refresh());
    store.reset();
    EXPECT_TRUE(store.logs().isEmpty());
    // reset() clears what is shown, not what is stored, so the next refresh can still begin with
    // the stored list.
    EXPECT_EQ(storedIds(), QStringList{"s1"});
}

}  // namespace
