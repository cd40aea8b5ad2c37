/*
 * Checks how a camera and the connection mode are turned into a local stream address, and which
 * headers a request for that stream carries. The first test is a table over the static resolve(),
 * which needs no key or fixture. The second takes targets from resolve() and passes them to
 * streamHeaders(), whose result depends on the stored key. The signature is then checked with the
 * verifying side, so address, path and header have to agree.
 */
#include <gtest/gtest.h>

#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_camera_resolver.h"
#include "app/services/lan/lan_nonce_record.h"
#include "tests/services/lan/lan_fixture.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

// Sets the fields the tests vary. The id is the same for each camera.
CameraItem camera(const char* type, const char* localIp, const char* ip = "", const char* streamType = "")
{
    CameraItem c;
    c.id = QStringLiteral("cam-1");
    c.cameraType = QString::fromLatin1(type);
    c.localIP = QString::fromLatin1(localIp);
    c.ip = QString::fromLatin1(ip);
    c.streamType = QString::fromLatin1(streamType);
    return c;
}

TEST(LanCameraResolverTest, ResolveTable)
{
    using T = LanCameraTransport;
    struct Case {
        CameraItem camera;
        ConnMode mode;
        T transport;
        const char* url;  // "" for none
        bool requiresAuth;
        const char* label;
    };
    const Case cases[] = {
        {camera("iot", "10.0.0.8"), ConnMode::online, T::none, "", false, "cloud preferred (not localOnly)"},
        {camera("ip", "192.168.0.20"), ConnMode::offline, T::none, "", false, "cloud preferred (not localOnly)"},
        {camera("iot", "203.0.113.9", "10.0.0.8"), ConnMode::localOnly, T::httpMjpeg, "http://10.0.0.8/stream", true,
         "CaSORU hardware camera on LAN (10.0.0.8)"},
        {camera("IoT", " 192.168.1.5:8080 "), ConnMode::localOnly, T::httpMjpeg, "http://192.168.1.5:8080/stream", true,
         "CaSORU hardware camera on LAN (192.168.1.5:8080)"},
        {camera("ip", "192.168.0.20"), ConnMode::localOnly, T::rtsp, "rtsp://192.168.0.20:554/", false,
         "IP camera RTSP on LAN (192.168.0.20)"},
        // A host that names its port keeps it.
        {camera("ip", "192.168.1.20:8554"), ConnMode::localOnly, T::rtsp, "rtsp://192.168.1.20:8554/", false,
         "IP camera RTSP on LAN (192.168.1.20:8554)"},
        {camera("other", "", "172.16.4.4", "RTSP"), ConnMode::localOnly, T::rtsp, "rtsp://172.16.4.4:554/", false,
         "IP camera RTSP on LAN (172.16.4.4)"},
        {camera("local", "192.168.0.30"), ConnMode::localOnly, T::none, "", false, "no local path"},
        {camera("iot", "8.8.8.8", "camera.example.com"), ConnMode::localOnly, T::none, "", false, "no local path"},
        {camera("iot", "", ""), ConnMode::localOnly, T::none, "", false, "no local path"},
        {camera("iot", "10.0.0.8/../admin"), ConnMode::localOnly, T::none, "", false, "no local path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LanCameraTarget t = LanCameraResolver::resolve(c.camera, c.mode);
        // Compared by name, so a failure prints readable transports.
        EXPECT_EQ(lanCameraTransportName(t.transport), lanCameraTransportName(c.transport));
        EXPECT_EQ(t.url.value_or(QString()), QString::fromLatin1(c.url));
        EXPECT_EQ(t.requiresAuth, c.requiresAuth);
        EXPECT_EQ(t.label, QString::fromLatin1(c.label));
        EXPECT_FALSE(t.hubHost);
    }
}

class LanCameraHeadersTest : public casoru::testing::LanFixture {};

TEST_F(LanCameraHeadersTest, OnlyAHardwareCameraIsSignedAndNeverWithoutAKey)
{
    signInAs("u1");
    LanCameraResolver resolver(*credentials);
    const LanCameraTarget rtsp = LanCameraResolver::resolve(camera("ip", "192.168.0.20"), ConnMode::localOnly);
    const LanCameraTarget mjpeg = LanCameraResolver::resolve(camera("iot", "10.0.0.8"), ConnMode::localOnly);

    // An empty map means that the stream may be requested without headers, while no map at all
    // means that it must not be requested. Callers have to keep the two apart.
    EXPECT_EQ(runSync(resolver.streamHeaders(rtsp)), (QMap<QString, QString>{}));
    // No key stored, and the backend has none: the stream must not be asked for.
    EXPECT_EQ(runSync(resolver.streamHeaders(mjpeg)), std::nullopt);
    // One request in total: the RTSP target did not ask for a key, and the hardware camera asked
    // once.
    EXPECT_EQ(keyRequests(), 1);

    storeKey("u1", "K1");
    LanCameraResolver withKey(*credentials);
    const auto headers = runSync(withKey.streamHeaders(mjpeg));
    ASSERT_TRUE(headers);
    ASSERT_EQ(headers->size(), 1);
    LanNonceRecord record;
    // A GET has no body, so the signature is checked over an empty one, with the path "/stream"
    // from the resolved address. The record is new, so no earlier use can make the check fail.
    EXPECT_TRUE(
        LanAuth::verify({}, headers->value("X-CaSORU-Auth"), "GET", "/stream", casoru::testing::kLanKey, "K1", record));
    // Having a key changes nothing for a camera that needs no signature.
    EXPECT_EQ(runSync(withKey.streamHeaders(rtsp)), (QMap<QString, QString>{}));
}

}  // namespace
}  // namespace casoru
