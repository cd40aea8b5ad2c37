/*
 * Gives a test a fake server whose answers are looked up at the moment a request arrives. SetUp()
 * fills in the data and registers the routes. The test then changes the data members, and loaded()
 * runs a whole load against the result. Later changes take effect with the next request, without
 * new routes. The cache helpers go past the page's state and touch its stored record directly.
 */
#pragma once
// Ground for the sharing page's tests: the signed-in user "u1" and a fake
// backend answering all sixteen sources of the page (every family with a
// device or two, three people, one of them with a whole plug, two known by
// e-mail alone), the plugs' sockets, the connections and the usage figures.
// A test changes `answers`, lets a path fail (`failing`) or holds every
// source back (`hold`).

#include <QSet>

#include "app/core/row_list_model.h"
#include "app/features/sharing/presentation/sharing_screen_state.h"
#include "tests/features/settings/account_fixture.h"

namespace casoru::testing {

// SetUp() registers one GET route for each path listed. A path added here also needs an entry in
// `answers`, because looking up a missing key creates a null there and the page would receive
// that.
inline const char* const kSharingPaths[] = {"/Extension/getByUserId",
                                            "/Temperature/getByUserId",
                                            "/cameras",
                                            "/IR/devices",
                                            "/Hub/getByUserId",
                                            "/Sharing/my-shares",
                                            "/Sharing/owners",
                                            "/Sharing/accessible-device-ids",
                                            "/FlameDetector/getByUserId",
                                            "/GasDetector/getByUserId",
                                            "/SmokeDetector/getByUserId",
                                            "/Curtain/getByUserId",
                                            "/GarageDoor/getByUserId",
                                            "/Window/getByUserId",
                                            "/DoorRail/getByUserId",
                                            "/Blind/getByUserId"};

// Held answers reach the backend six at a time: the client opens at most
// six connections to one host, and the other requests wait for them.
inline constexpr int kHeldAtOnce = 6;

// Each override of SetUp() has to call this one before it changes an answer, or its change is
// overwritten.
class Sharing : public AccountFixture {
protected:
    void SetUp() override
    {
        // Has to come first, since the routes below need `backend`.
        AccountFixture::SetUp();
        // The three plugs differ in their sockets. p1 brings its own, the second without a name.
        // p2 and p3 list none and depend on the socket route further down, which gives p2 the
        // socket k1 and refuses p3.
        answers["/Extension/getByUserId"] =
            Json{{"extensions",
                  Json::array({{{"deviceId", "p1"},
                                {"deviceName", "Desk"},
                                {"userId", "u1"},
                                {"sockets", Json::array({{{"id", "s1"}, {"name", "A"}}, {{"id", "s2"}}})}},
                               {{"deviceId", "p2"}, {"deviceName", "Lamp plug"}, {"userId", "u1"}},
                               {{"deviceId", "p3"}, {"deviceName", "Broken plug"}, {"userId", "u1"}}})}};
        // The capital "Id" is deliberate data: the readers must accept that spelling, and the
        // missing name then falls back to "t-7".
        answers["/Temperature/getByUserId"] = Json{{"temperatures", Json::array({{{"Id", "t-7"}}})}};
        // c1 has its kind in "type" and no owner. c2 has no kind, but a device token from which
        // one can be told.
        answers["/cameras"] =
            Json{{"cameras",
                  Json::array({{{"cameraId", "c1"}, {"name", "Garden"}, {"type", "Network"}},
                               {{"cameraId", "c2"}, {"name", "Door"}, {"deviceToken", "tok"}, {"userId", "u1"}}})}};
        // A bare list, where the other device families wrap theirs in an object.
        answers["/IR/devices"] = Json::array({{{"id", "i1"}, {"controllerId", "h1"}}});
        answers["/Hub/getByUserId"] = Json{{"hubs", Json::array({{{"id", "h1"}}})}};
        // u2 holds the whole plug p1 and also its socket s2, so adding the plug's sockets must not
        // list s2 twice. An access level is given for p1 alone. Ann's address has capitals, which
        // matters because an address serves as the key of a person without a user id.
        answers["/Sharing/my-shares"] =
            Json::array({{{"sharedUserId", "u2"},
                          {"sharedEmail", "mia@x.test"},
                          {"deviceIds", Json::array({"p1", "s2"})},
                          {"devices", Json::array({{{"deviceId", "p1"}, {"accessLevel", "view"}}})}},
                         {{"sharedEmail", "Ann@X.test"}, {"deviceIds", Json::array({"t-7"})}},
                         {{"sharedEmail", "bob@x.test"}, {"deviceIds", Json::array({"i1"})}}});
        // This owner has the same address as the person u2, but another user id.
        answers["/Sharing/owners"] = Json::array({{{"userId", "mia"}, {"email", "mia@x.test"}}});
        // g9 is the garage door that belongs to mia. The null beside it must be dropped by the
        // reader.
        answers["/Sharing/accessible-device-ids"] = Json{{"deviceIds", Json::array({"g9", nullptr})}};
        answers["/FlameDetector/getByUserId"] = Json{{"flameDetectors", Json::array({{{"id", "f1"}}})}};
        answers["/GasDetector/getByUserId"] = Json{{"gasDetectors", Json::array({{{"id", "gas1"}}})}};
        answers["/SmokeDetector/getByUserId"] = Json{{"smokeDetectors", Json::array({{{"id", "sm1"}}})}};
        answers["/Curtain/getByUserId"] = Json{{"curtains", Json::array({{{"id", "cu1"}}})}};
        answers["/GarageDoor/getByUserId"] =
            Json{{"garageDoors", Json::array({{{"id", "g9"}, {"garageDoorName", "Mia's garage"}, {"userId", "mia"}}})}};
        answers["/Window/getByUserId"] = Json{{"windows", Json::array({{{"id", "w1"}}})}};
        answers["/DoorRail/getByUserId"] = Json{{"doorRails", Json::array({{{"id", "d1"}}})}};
        answers["/Blind/getByUserId"] = Json{{"blinds", Json::array({{{"id", "b1"}}})}};
        for (const char* path : kSharingPaths) {
            const QString p = QString::fromLatin1(path);
            // The path is captured by value, since the handler runs long after this loop has
            // ended.
            backend->route("GET", p, [this, p](const RecordedRequest&) {
                FakeResponse r = failing.contains(p)
                    ? FakeResponse::json(500, Json{{"success", false}, {"message", "hub store down"}})
                    : FakeResponse::envelope(answers[p.toStdString()]);
                // A refused answer is held back just like a good one. With `hold` null the answer
                // goes out at once.
                return hold ? r.heldBy(hold) : r;
            });
        }
        // Not among the listed paths, so `failing` and `hold` have no effect on it.
        backend->route("GET", "/socket/getByExtensionId", [](const RecordedRequest& r) {
            if (r.query.queryItemValue("extensionId") == "p3")
                return FakeResponse::json(404, Json{{"success", false}, {"message", "Device not found"}});
            return FakeResponse::envelope(
                Json{{"sockets", Json::array({{{"socketId", "k1"}, {"socketName", "Left"}}})}});
        });
        backend->route("GET", "/connections/list", [this](const RecordedRequest&) {
            if (connectionsFail)
                return FakeResponse::json(500, Json{{"success", false}});
            // The list sits in a "data" field of its own inside the envelope.
            return FakeResponse::envelope(
                Json{{"data",
                      Json::array({{{"connectionId", "k9"},
                                    {"status", "Accepted"},
                                    {"user", {{"userId", "mia"}, {"email", "mia@x.test"}, {"firstName", "Mia"}}}}})}});
        });
        backend->route("GET", "/Sharing/usage-stats",
                       [this](const RecordedRequest&) { return FakeResponse::envelope(usage); });
    }

    // Whatever the first load should see must be set before this call, which returns when
    // loadData() has finished.
    std::unique_ptr<SharingScreenState> loaded()
    {
        auto s = std::make_unique<SharingScreenState>();
        runSync(s->loadData());
        return s;
    }
    // Keeps the order of the list, so a test can check the order as well as the content.
    static QStringList ids(const QList<DeviceItem>& devices)
    {
        QStringList out;
        for (const DeviceItem& d : devices)
            out << d.deviceId;
        return out;
    }
    // Gives null for an unknown id, so a test has to check the result before it reads from it.
    static const DeviceItem* byId(const SharingScreenState& s, const QString& id)
    {
        for (const DeviceItem& d : s.devices()) {
            if (d.deviceId == id)
                return &d;
        }
        return nullptr;
    }
    // The key contains the id of the signed-in user, so a fixture with another user would miss
    // this record.
    void cache(const Json& record) { runSync(AppDataCache::instance().writeJson("sharing:u1", record)); }
    std::optional<Json> cached() { return runSync(AppDataCache::instance().readJson("sharing:u1")); }

    // Starts as null and becomes an object with the first path assigned to it.
    Json answers;
    QSet<QString> failing;
    bool connectionsFail = false;
    // Empty at first, so a test that looks at the figures has to supply them.
    Json usage = Json::object();
    // Shared, because the answers being held refer to it as well as the test.
    std::shared_ptr<FakeHold> hold;
};

}  // namespace casoru::testing
