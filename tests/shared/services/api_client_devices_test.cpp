// The device-family listings, registration and deep sleep against the fake
// backend: the paths and queries sent, the rows kept, and the answers that
// make a listing fail.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client_devices.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Signs a user in before each test and offers a way to compare listings by their ids alone.
class DeviceLists : public ApiFixture {
protected:
    void SetUp() override
    {
        // The override replaces the base set-up, so that has to be called explicitly, and before
        // signIn.
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }
    // Takes the first of the four id keys a row contains and skips rows with none. Numbers become
    // text, so an id of 5 gives "5".
    static QStringList ids(const QList<Json>& rows)
    {
        QStringList out;
        for (const Json& r : rows) {
            for (const char* k : {"deviceId", "id", "DeviceId", "Id"}) {
                if (r.contains(k)) {
                    // dump() on a string would add quotation marks, so strings are read out
                    // directly.
                    out << QString::fromStdString(r[k].is_string() ? r[k].get<std::string>() : r[k].dump());
                    // A row with several id keys must appear only once.
                    break;
                }
            }
        }
        return out;
    }
};

TEST_F(DeviceLists, EmptyUserIdSendsNothing)
{
    // One call for plugs, one for covers and one for detectors. The check on the recorded requests
    // shows that an empty id ends in an empty list without asking the server.
    EXPECT_TRUE(runSync(ApiClient::getExtensionsByUser(QString())).isEmpty());
    EXPECT_TRUE(runSync(fetchByUser(CoverKind::curtain, QString())).isEmpty());
    EXPECT_TRUE(runSync(fetchByUser(DetectorKind::gas, QString())).isEmpty());
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(DeviceLists, PlugRowsNeedAnIdAndANonEmptyNameWhenNamed)
{
    // The rows differ in one respect each: a numeric id without a name, an empty name, a name
    // under the other spelling, an empty deviceId beside a filled Id, an entry that is no object,
    // and a null name.
    backend->route("GET", "/extension/getByUserId",
                   FakeResponse::envelope(Json{{"extensions",
                                                Json::array({
                                                    {{"id", 5}},
                                                    {{"deviceId", "e2"}, {"deviceName", ""}},
                                                    {{"deviceId", "e3"}, {"DeviceName", "Desk"}, {"extra", {1, 2}}},
                                                    {{"deviceId", ""}, {"Id", "shadowed"}},
                                                    "not a row",
                                                    {{"DeviceId", "e4"}, {"deviceName", nullptr}, {"DeviceName", "x"}},
                                                })}}));
    const QList<Json> rows = runSync(ApiClient::getExtensionsByUser(QStringLiteral("u 1&x")));
    // Row by row: 5 stays because it has no name key at all, "e2" goes for its empty name, and
    // "e3" stays. An empty deviceId hides the "shadowed" Id and drops the row, and the plain text
    // goes. "e4" stays, as its null name is not treated like an empty one.
    EXPECT_EQ(ids(rows), (QStringList{"5", "e3", "e4"}));
    EXPECT_EQ(rows[1]["extra"], Json::array({1, 2})) << "unknown keys are carried through";
    const auto sent = backend->requestsTo("GET", "/extension/getByUserId");
    ASSERT_EQ(sent.size(), 1);
    // The id contains a space and an ampersand. Sent unencoded, the ampersand would end the
    // parameter and the server would see a shorter id.
    EXPECT_EQ(sent[0].query.queryItemValue("userId", QUrl::FullyDecoded), "u 1&x");
}

TEST_F(DeviceLists, OtherFamiliesNeedIdOrIdAndReadEitherListKey)
{
    // Here deviceId does not count as an id, unlike for plugs, so the first row is dropped. The
    // third is dropped because its empty id hides the filled Id.
    backend->route(
        "GET", "/Temperature/getByUserId",
        FakeResponse::envelope(
            Json{{"Temperatures",
                  Json::array({{{"deviceId", "only-device-id"}}, {{"Id", "t1"}}, {{"id", ""}, {"Id", "t-empty"}}})}}));
    EXPECT_EQ(ids(runSync(ApiClient::getTemperaturesByUser(QStringLiteral("u1")))), (QStringList{"t1"}));

    // The same listing is accepted under either spelling of its key. Each turn registers the route
    // anew with the other one.
    for (const char* key : {"airQualitys", "AirQualitys"}) {
        backend->route("GET", "/AirQuality/getByUserId",
                       FakeResponse::envelope(Json{{key, Json::array({{{"id", "aq1"}}})}}));
        EXPECT_EQ(ids(runSync(fetchByUser(SensorKind::airQuality, QStringLiteral("u1")))), (QStringList{"aq1"})) << key;
    }
    // One request per turn, so the second listing was fetched and not taken from the first.
    EXPECT_EQ(backend->requestsTo("GET", "/AirQuality/getByUserId").size(), 2);

    // A list under the key of another family is not picked up. The result is an empty list, not an
    // error.
    backend->route("GET", "/GarageDoor/getByUserId",
                   FakeResponse::envelope(Json{{"curtains", Json::array({{{"id", "c"}}})}}));
    EXPECT_TRUE(runSync(fetchByUser(CoverKind::garageDoor, QStringLiteral("u1"))).isEmpty()) << "another family's key";

    backend->route("GET", "/VoiceHub/getByUserId",
                   FakeResponse::envelope(Json{{"VoiceHubs", Json::array({{{"id", "v"}}})}}));
    EXPECT_EQ(ids(runSync(ApiClient::getVoiceHubsByUser(QStringLiteral("u1")))), (QStringList{"v"}));
    backend->route("GET", "/SmokeDetector/getByUserId",
                   FakeResponse::envelope(Json{{"smokeDetectors", Json::array({{{"Id", "s"}}})}}));
    EXPECT_EQ(ids(runSync(fetchByUser(DetectorKind::smoke, QStringLiteral("u1")))), (QStringList{"s"}));
}

TEST_F(DeviceLists, AListKeyHoldingAnObjectFailsAndServerFailuresReachTheCaller)
{
    // The key is right but holds an object. This must fail, since an empty list would look like a
    // user without devices.
    backend->route("GET", "/Curtain/getByUserId", FakeResponse::envelope(Json{{"curtains", {{"id", "c1"}}}}));
    EXPECT_THROW(runSync(fetchByUser(CoverKind::curtain, QStringLiteral("u1"))), JsonTypeError);

    backend->route("GET", "/FlameDetector/getByUserId",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "db down"}}));
    // Caught by hand instead of with EXPECT_THROW, because the text of the exception is checked
    // too. Without a throw, ADD_FAILURE records the failure.
    try {
        runSync(ApiClient::getFlameDetectorsByUser(QStringLiteral("u1")));
        ADD_FAILURE() << "no failure";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.toString(), "ApiException(500): db down");
    }
}

TEST_F(DeviceLists, RegisterAnswersIdAndToken)
{
    // The id comes as a number under a capitalised key and is handed on as the text "77".
    backend->route("POST", "/Device/register", FakeResponse::envelope(Json{{"DeviceId", 77}, {"deviceToken", "tok"}}));
    const auto reg = runSync(ApiClient::registerDevice("Desk plug", "Extension", "u1", "Home Wi-Fi"));
    EXPECT_EQ(reg.deviceId, "77");
    EXPECT_EQ(reg.deviceToken, "tok");
    const auto sent = backend->requestsTo("POST", "/Device/register");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");
    // The exact text fixes the spelling and order of the keys. The user id is not part of the
    // body, it travels in the query.
    EXPECT_EQ(sent[0].json.dump(), R"({"DeviceName":"Desk plug","DeviceType":"Extension","wifiSSID":"Home Wi-Fi"})");

    // An answer without data gives an empty id and token and does not throw, so a caller has to
    // check for empty values.
    backend->route("POST", "/Device/register", FakeResponse::envelope(nullptr));
    const auto empty = runSync(ApiClient::registerDevice("x", "Temperature", "u1", ""));
    EXPECT_EQ(empty.deviceId, "");
    EXPECT_EQ(empty.deviceToken, "");
}

TEST_F(DeviceLists, DeepSleepTypeMustBeAFamilyName)
{
    // The wildcard answers any type, so a rejected type can't pass unnoticed as a missing route.
    backend->route("PUT", "/Device/*", FakeResponse::envelope(nullptr));
    // The type is given in lower case and must come out as "VoiceHub" in the path. Of the two
    // numbers, 5 is the offline threshold and 30 the sleep interval, while the body names the
    // interval first. Swapping them would still compile.
    runSync(ApiClient::updateDeviceDeepSleep("d/1", "voicehub", true, 5, 30, "u1"));
    const auto sent = backend->requestsTo("PUT", "/Device/VoiceHub/updateDeepSleep");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json.dump(),
              R"({"DeepSleepEnabled":true,"SleepIntervalMinutes":30,"OfflineThresholdMinutes":5})");
    EXPECT_EQ(sent[0].query.queryItemValue("deviceId", QUrl::FullyDecoded), "d/1");
    EXPECT_EQ(sent[0].query.queryItemValue("userId"), "u1");

    // The type becomes part of the path, so a value such as "../Reminder" would address something
    // else. Anything but a known family name is refused, including the empty one.
    for (const char* bad : {"../Reminder", "Hub/x", "", "Speaker"})
        EXPECT_THROW(runSync(ApiClient::updateDeviceDeepSleep("d1", bad, false, 5, 30, "u1")), std::invalid_argument)
            << bad;
    // Still only the valid call from above: the four refusals happened before anything was sent.
    EXPECT_EQ(backend->requests().size(), 1);
    // The lookup ignores case and answers the spelling used in paths. A name already in that form
    // comes back unchanged.
    EXPECT_EQ(ApiClient::deviceRestName("cameras"), "Cameras");
    EXPECT_EQ(ApiClient::deviceRestName("LivestockCollar"), "LivestockCollar");
}

}  // namespace
