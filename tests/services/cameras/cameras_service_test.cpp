// The camera record read from the backend's lenient JSON, the cameras REST
// client against the fake backend over TLS, and this computer's webcams as
// camera records.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/service_registry.h"
#include "app/platform/local_webcam_lister.h"
#include "app/services/cameras/cameras_service.h"
#include "app/shared/models/device_models.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// --- the record ----------------------------------------------------------------

struct ReadCase {
    const char* name;
    const char* map;
    const char* id;
    const char* type;
    bool alive;
};

const ReadCase kReadCases[] = {
    {"network_in_capitals_numeric_id", R"({"CameraType": "Network", "Id": 7})", "7", "ip", false},
    {"no_kind_no_token_is_ip", R"({"name": "Porch"})", "", "ip", false},
    {"empty_token_counts", R"({"name": "Porch", "deviceToken": ""})", "", "iot", false},
    {"pascal_token", R"({"DeviceToken": "t"})", "", "iot", false},
    {"empty_kind_uses_token", R"({"cameraType": "", "deviceToken": "t"})", "", "iot", false},
    {"other_kind_lowered", R"({"type": "Thermal", "cameraId": "c"})", "c", "thermal", false},
    {"kind_untrimmed", R"({"cameraType": " IP "})", "", " ip ", false},
    {"id_order", R"({"id": "d", "Id": "c", "CameraId": "b", "cameraId": "a"})", "a", "ip", false},
    {"null_id_skipped", R"({"cameraId": null, "id": "z"})", "z", "ip", false},
    {"alive_text_true", R"({"isAlive": "true"})", "", "ip", false},
    {"alive_one", R"({"isAlive": 1})", "", "ip", false},
    {"alive_true", R"({"IsAlive": true})", "", "ip", true},
};

class CameraRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CameraRead, KindIdAndAliveFlag)
{
    const CameraItem c = CameraItem::fromMap(Json::parse(GetParam().map));
    EXPECT_EQ(c.id, GetParam().id);
    EXPECT_FALSE(c.id.isNull());
    EXPECT_EQ(c.cameraType, GetParam().type);
    EXPECT_EQ(c.isAlive, GetParam().alive);
}

INSTANTIATE_TEST_SUITE_P(Values, CameraRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CameraRecord, IndexAndDatesAreAbsentWhenUnreadable)
{
    const auto index = [](const char* v) { return CameraItem::fromMap(Json::parse(v)).localIndex; };
    EXPECT_EQ(index(R"({"localIndex": "3"})"), 3);
    EXPECT_EQ(index(R"({"LocalIndex": 2})"), 2);
    EXPECT_EQ(index(R"({"localIndex": "x"})"), std::nullopt);
    EXPECT_EQ(index(R"({"localIndex": 1.5})"), std::nullopt);
    EXPECT_EQ(index(R"({"localIndex": 99999999999})"), std::nullopt);
    EXPECT_EQ(index(R"({})"), std::nullopt);

    const CameraItem dated =
        CameraItem::fromMap(Json::parse(R"({"createdDate": "2026-03-04T05:06:07Z", "ModifiedDate": "2026-03-05"})"));
    ASSERT_TRUE(dated.createdDate);
    EXPECT_EQ(*dated.createdDate, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    ASSERT_TRUE(dated.modifiedDate);
    EXPECT_EQ(dated.modifiedDate->date(), QDate(2026, 3, 5));
    EXPECT_FALSE(CameraItem::fromMap(Json::parse(R"({"createdDate": "yesterday"})")).createdDate);
}

TEST(CameraRecord, EveryFieldUnderItsPascalCaseKeyOrCacheAlias)
{
    const CameraItem c = CameraItem::fromMap(Json::parse(R"({
        "CameraId": "c1", "Name": "Porch", "CameraType": "LOCAL", "deviceId": "dev0", "deviceLabel": "USB Cam",
        "LocalIndex": 0, "LocalVendor": "Acme", "LocalModel": "X1", "HostDeviceId": "linux_pc_1",
        "HostDeviceName": "linux - pc", "Ip": "10.0.0.2", "Username": "admin", "StreamType": "rtsp",
        "WifiSSID": "home", "LocalIP": "192.168.1.5", "MacAddress": "aa:bb", "FrameworkVersion": 12,
        "IsActive": true, "StreamUrl": "https://s/1", "StreamToken": "st", "DeviceToken": "dt"})"));
    EXPECT_EQ(c.id, "c1");
    EXPECT_EQ(c.name, "Porch");
    EXPECT_TRUE(c.isLocal());
    EXPECT_FALSE(c.isIp() || c.isHardware());
    EXPECT_EQ(c.localDeviceId, "dev0");
    EXPECT_EQ(c.localLabel, "USB Cam");
    EXPECT_EQ(c.localIndex, 0);
    EXPECT_EQ(c.localVendor, "Acme");
    EXPECT_EQ(c.localModel, "X1");
    EXPECT_EQ(c.hostDeviceId, "linux_pc_1");
    EXPECT_EQ(c.hostDeviceName, "linux - pc");
    EXPECT_EQ(c.ip, "10.0.0.2");
    EXPECT_EQ(c.username, "admin");
    EXPECT_EQ(c.streamType, "rtsp");
    EXPECT_EQ(c.wifiSSID, "home");
    EXPECT_EQ(c.localIP, "192.168.1.5");
    EXPECT_EQ(c.macAddress, "aa:bb");
    EXPECT_EQ(c.frameworkVersion, "12");
    EXPECT_TRUE(c.isActive);
    EXPECT_FALSE(c.isAlive);
    EXPECT_EQ(c.streamUrl, "https://s/1");
    EXPECT_EQ(c.streamToken, "st");
    EXPECT_EQ(c.deviceToken, "dt");
    // Absent texts stay absent, not empty.
    EXPECT_TRUE(CameraItem::fromMap(Json::object()).hostDeviceId.isNull());
}

TEST(CameraRecord, AWebcamOfThisComputer)
{
    const CameraItem w = CameraItem::local("dev0", "USB Cam", 1, "Desk", "X1", "Acme");
    EXPECT_EQ(w.id, "local_dev0");
    EXPECT_EQ(w.name, "Desk");
    EXPECT_TRUE(w.isLocal());
    EXPECT_EQ(w.localDeviceId, "dev0");
    EXPECT_EQ(w.localLabel, "USB Cam");
    EXPECT_EQ(w.localIndex, 1);
    EXPECT_EQ(w.localModel, "X1");
    EXPECT_EQ(w.localVendor, "Acme");
    EXPECT_FALSE(w.isActive || w.isAlive);
    EXPECT_TRUE(w.hostDeviceId.isNull());
    EXPECT_TRUE(CameraItem::local("d", "", 0, "n").localVendor.isNull());
}

// --- the REST client -------------------------------------------------------------

class CamerasRest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "access-1", "refresh-1");
    }
    int requestCount() const { return int(backend->requests().size()); }
};

TEST_F(CamerasRest, ListsUnderEitherKeyAndSkipsRowsWithoutId)
{
    for (const char* key : {"cameras", "Cameras"}) {
        backend->route(
            "GET", "/cameras",
            FakeResponse::envelope(
                Json{{key, Json::array({{{"cameraId", "a"}, {"name", "A"}}, {{"name", "no id"}}, {{"Id", "b"}}})}}));
        const QList<CameraItem> cameras = runSync(CamerasService::list("u/1"));
        ASSERT_EQ(cameras.size(), 2) << key;
        EXPECT_EQ(cameras[0].name, "A");
        EXPECT_EQ(cameras[1].id, "b");
    }
    EXPECT_EQ(backend->requestsTo("GET", "/cameras").back().rawPath, "/cameras?userId=u%2F1");
    backend->route("GET", "/cameras", FakeResponse::envelope(Json{{"other", 1}}));
    EXPECT_TRUE(runSync(CamerasService::list("u1")).isEmpty());
}

TEST_F(CamerasRest, AListThatIsNotAllObjectsFailsWhole)
{
    for (const Json& value : {Json{{"a", 1}}, Json::array({{{"cameraId", "a"}}, 5})}) {
        backend->route("GET", "/cameras", FakeResponse::envelope(Json{{"cameras", value}}));
        EXPECT_THROW(runSync(CamerasService::list("u1")), JsonTypeError) << value.dump();
    }
    backend->route("GET", "/cameras", FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    EXPECT_THROW(runSync(CamerasService::list("u1")), ApiException);
    const int before = requestCount();
    EXPECT_TRUE(runSync(CamerasService::list("")).isEmpty());
    EXPECT_EQ(requestCount(), before);
}

TEST_F(CamerasRest, CreateUpdateDeleteSendExactlyTheGivenFields)
{
    backend->route("POST", "/cameras", FakeResponse::envelope(Json{{"cameraId", "n1"}, {"name", "Gate"}}));
    const CameraItem made = runSync(CamerasService::create("10.0.0.9", "Gate", "", "rtsp", "u1"));
    EXPECT_EQ(made.id, "n1");
    const RecordedRequest post = backend->requestsTo("POST", "/cameras").back();
    EXPECT_EQ(post.jsonKeys(), (QStringList{"name", "ip", "password", "streamType"}));
    EXPECT_EQ(post.query.queryItemValue("userId"), "u1");
    runSync(CamerasService::create("10.0.0.9", "Gate", "pw", "rtsp", "u1", QStringLiteral("admin")));
    EXPECT_EQ(backend->requestsTo("POST", "/cameras").back().json,
              Json::parse(R"({"name": "Gate", "ip": "10.0.0.9", "username": "admin", "password": "pw",
                              "streamType": "rtsp"})"));

    backend->route("PUT", "/cameras/update", FakeResponse::envelope(nullptr));
    const CameraItem renamed = runSync(CamerasService::update("n 1", "Side gate", "u1"));
    EXPECT_EQ(renamed.id, "");
    const RecordedRequest put = backend->requestsTo("PUT", "/cameras/update").back();
    EXPECT_EQ(put.json, Json::parse(R"({"name": "Side gate"})"));
    EXPECT_EQ(put.query.queryItemValue("cameraId", QUrl::FullyDecoded), "n 1");
    CamerasService::Changes changes;
    changes.password = QStringLiteral("");
    changes.streamType = QStringLiteral("mjpeg");
    runSync(CamerasService::update("n1", "Side gate", "u1", changes));
    EXPECT_EQ(backend->requestsTo("PUT", "/cameras/update").back().json,
              Json::parse(R"({"name": "Side gate", "password": "", "streamType": "mjpeg"})"));

    backend->route("DELETE", "/cameras/delete", FakeResponse::envelope(nullptr));
    runSync(CamerasService::remove("u1", "n1"));
    const RecordedRequest del = backend->requestsTo("DELETE", "/cameras/delete").back();
    EXPECT_EQ(del.query.queryItemValue("cameraId"), "n1");
    EXPECT_EQ(del.query.queryItemValue("userId"), "u1");
}

TEST_F(CamerasRest, StreamUrlUnderAnyOfItsKeys)
{
    struct Case {
        Json data;
        const char* url;
    };
    const Case cases[] = {
        {Json{{"url", "https://a"}, {"URL", "https://c"}}, "https://a"},
        {Json{{"Url", "https://b"}}, "https://b"},
        {Json{{"URL", "https://c"}}, "https://c"},
        {Json{{"other", "x"}}, ""},
        {Json(nullptr), ""},
    };
    for (const Case& c : cases) {
        backend->route("GET", "/cameras/cam 1/stream-url", FakeResponse::envelope(c.data));
        EXPECT_EQ(runSync(CamerasService::streamUrl("u1", "cam 1")), c.url) << c.data.dump();
    }
    EXPECT_EQ(backend->requestsTo("GET", "/cameras/cam 1/stream-url").back().rawPath,
              "/cameras/cam%201/stream-url?userId=u1");
}

TEST_F(CamerasRest, IdsThatCannotBeOneSegmentAreRefusedBeforeAnyRequest)
{
    const int before = requestCount();
    for (const QString& id : {QStringLiteral("a/../b"), QStringLiteral("a\\b"), QStringLiteral("a\nb"),
                              QStringLiteral("a\x01"), QString(), QStringLiteral(".."), QStringLiteral(".")}) {
        EXPECT_THROW(runSync(CamerasService::streamUrl("u1", id)), InvalidCameraIdError) << id.toStdString();
        EXPECT_THROW(runSync(CamerasService::update(id, "n", "u1")), InvalidCameraIdError);
        EXPECT_THROW(runSync(CamerasService::remove("u1", id)), InvalidCameraIdError);
    }
    EXPECT_EQ(requestCount(), before);
    try {
        runSync(CamerasService::remove("u1", "a/b"));
    } catch (const InvalidCameraIdError& e) {
        EXPECT_STREQ(e.what(), "Invalid camera id: it must not contain \"/\", \"\\\" or control characters");
    }
}

TEST_F(CamerasRest, SyncLocalSendsEveryWebcamUnderThisComputer)
{
    const int before = requestCount();
    runSync(CamerasService::syncLocal("u1", {}, "linux_pc_1", "linux - pc"));
    EXPECT_EQ(requestCount(), before) << "nothing to send, nothing sent";

    backend->route("POST", "/cameras/local/upsert", FakeResponse::envelope(nullptr));
    runSync(CamerasService::syncLocal(
        "u1", {CameraItem::local("dev0", "", 0, "Camera 1"), CameraItem::local("dev1", "HD", 1, "HD", "M", "V")},
        "linux_pc_1", "linux - pc"));
    const RecordedRequest r = backend->requestsTo("POST", "/cameras/local/upsert").back();
    EXPECT_EQ(r.query.queryItemValue("userId"), "u1");
    EXPECT_EQ(r.json, Json::parse(R"({"cameras": [
        {"localDeviceId": "dev0", "name": "Camera 1", "localLabel": "", "localIndex": 0, "localVendor": null,
         "localModel": null, "hostDeviceId": "linux_pc_1", "hostDeviceName": "linux - pc", "cameraType": "local"},
        {"localDeviceId": "dev1", "name": "HD", "localLabel": "HD", "localIndex": 1, "localVendor": "V",
         "localModel": "M", "hostDeviceId": "linux_pc_1", "hostDeviceName": "linux - pc", "cameraType": "local"}]})"));

    backend->route("POST", "/cameras/local/upsert",
                   FakeResponse::json(500, Json{{"success", false}, {"message", "down"}}));
    EXPECT_THROW(runSync(CamerasService::syncLocal("u1", {CameraItem::local("d", "", 0, "c")}, "h", "n")),
                 ApiException);
}

// --- this computer's webcams ---------------------------------------------------------

class FixedWebcams : public LocalWebcamLister {
public:
    explicit FixedWebcams(QList<VideoInput> inputs, bool fail = false) : inputs_(std::move(inputs)), fail_(fail) {}
    QList<VideoInput> videoInputs() override
    {
        if (fail_)
            throw std::runtime_error("no media devices");
        return inputs_;
    }

private:
    QList<VideoInput> inputs_;
    bool fail_;
};

TEST(LocalWebcams, UnnamedWebcamsAreNumberedFromOne)
{
    ServiceRegistry::current().provide<LocalWebcamLister>(
        std::make_unique<FixedWebcams>(QList<VideoInput>{{"dev0", ""}, {"dev1", ""}, {"dev2", "Integrated HD"}}));
    const QList<CameraItem> webcams = CamerasService::localWebcams();
    ASSERT_EQ(webcams.size(), 3);
    EXPECT_EQ(webcams[0].id, "local_dev0");
    EXPECT_EQ(webcams[0].name, "Camera 1");
    EXPECT_EQ(webcams[0].localLabel, "Camera 1");
    EXPECT_EQ(webcams[0].localIndex, 0);
    EXPECT_EQ(webcams[1].name, "Camera 2");
    EXPECT_EQ(webcams[1].localIndex, 1);
    EXPECT_EQ(webcams[2].name, "Integrated HD");
    EXPECT_TRUE(webcams[2].localVendor.isNull());
    for (const CameraItem& w : webcams)
        EXPECT_TRUE(w.isLocal());
}

TEST(LocalWebcams, AListingFailureGivesNoWebcams)
{
    ServiceRegistry::current().provide<LocalWebcamLister>(std::make_unique<FixedWebcams>(QList<VideoInput>{}, true));
    EXPECT_TRUE(CamerasService::localWebcams().isEmpty());
}

}  // namespace
