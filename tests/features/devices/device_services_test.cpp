// A plug's sockets, the user's hubs and the infrared devices: what each
// listing sends and how loose answers are read.
#include <gtest/gtest.h>

#include "app/features/devices/data/device_services.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Checks the three device listings by putting a canned envelope on the fake backend, running the
// service's coroutine to its end with runSync, and comparing the parsed rows and the recorded
// request. Each test then hands odd JSON straight to the service's reader, with no request
// involved. SetUp signs in as u1 once the base fixture is up, so the requests go out within a
// session.
class DeviceServices : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }
};

TEST_F(DeviceServices, SocketsAreNumberedWhenTheyCarryNoIds)
{
    backend->route(
        "GET", "/socket/getByExtensionId",
        FakeResponse::envelope(Json{
            {"Sockets", Json::array({Json::object(), {{"name", "Fan"}}, {{"SocketId", 9}, {"socketName", "Lamp"}}})}}));
    const QList<SocketItem> sockets = runSync(SocketsService::getByExtensionId("u1", "e/1"));
    ASSERT_EQ(sockets.size(), 3);
    // The number is the row's place counted from 1: the empty first entry becomes id "1" named
    // "Socket 1", while the third keeps its own 9, as text.
    EXPECT_EQ(sockets[0], (SocketItem{"1", "Socket 1", ""}));
    EXPECT_EQ(sockets[1], (SocketItem{"2", "Fan", "Fan"}));
    EXPECT_EQ(sockets[2], (SocketItem{"9", "Lamp", ""}));
    const auto sent = backend->requestsTo("GET", "/socket/getByExtensionId");
    ASSERT_EQ(sent.size(), 1);
    // The id has a slash in it, so the value is decoded fully before it is compared.
    EXPECT_EQ(sent[0].query.queryItemValue("extensionId", QUrl::FullyDecoded), "e/1");
    EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");

    // A missing key reads as no sockets, but an object where the list belongs, or a 2 among the
    // rows, throws.
    EXPECT_TRUE(SocketsService::readSockets(Json::object()).isEmpty());
    EXPECT_THROW(SocketsService::readSockets(Json{{"sockets", {{"id", 1}}}}), JsonTypeError);
    EXPECT_THROW(SocketsService::readSockets(Json{{"sockets", Json::array({{{"id", 1}}, 2})}}), JsonTypeError);
}

TEST_F(DeviceServices, HubsGetANameFromTheirId)
{
    backend->route("GET", "/Hub/getByUserId",
                   FakeResponse::envelope(Json{{"hubs",
                                                Json::array({{{"deviceId", "abcdef123456"}},
                                                             {{"Id", "ab12"}},
                                                             Json::object(),
                                                             7,
                                                             {{"id", "h4"}, {"DeviceName", "Attic"}}})}}));
    const QList<HubDevice> hubs = runSync(HubDevicesService::list());
    // The name takes the last six characters of the id, and a shorter id whole. A row with no id
    // stays as plain "Hub", while the 7 is dropped: five entries, four rows.
    EXPECT_EQ(hubs,
              (QList<HubDevice>{{"abcdef123456", "Hub 123456"}, {"ab12", "Hub ab12"}, {"", "Hub"}, {"h4", "Attic"}}));
    ASSERT_EQ(backend->requestsTo("GET", "/Hub/getByUserId").size(), 1);
    EXPECT_TRUE(backend->requestsTo("GET", "/Hub/getByUserId")[0].query.isEmpty());
    EXPECT_EQ(HubDevicesService::readHubs(Json{{"value", Json::array({{{"id", "v"}}})}}).size(), 1);
    // An object in place of the list gives no hubs here, where the sockets reader throws.
    EXPECT_TRUE(HubDevicesService::readHubs(Json{{"Hubs", {{"id", "x"}}}}).isEmpty());
}

TEST_F(DeviceServices, InfraredRowsFromABareListOrAKey)
{
    // A bare list arrives as the envelope's {"value": [...]}.
    backend->route(
        "GET", "/IR/devices",
        FakeResponse::envelope(Json::array({{{"id", "ir1"}},
                                            {{"Id", ""}, {"label", "gone"}},
                                            {{"Id", 4}, {"Label", "TV"}, {"Brand", "Acme"}, {"deviceType", "tv"}}})));
    const QList<IrDevice> devices = runSync(IRService::getDevices());
    // The row with an empty id is dropped although it has a label, and the numeric 4 becomes text.
    EXPECT_EQ(devices, (QList<IrDevice>{{"ir1", "IR Device", "", ""}, {"4", "TV", "Acme", "tv"}}));
    EXPECT_EQ(IRService::readDevices(Json{{"Devices", Json::array({{{"id", "d"}}})}}).size(), 1);
    EXPECT_TRUE(IRService::readDevices(Json{{"id", "not a list"}}).isEmpty());
}

}  // namespace
