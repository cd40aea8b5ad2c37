// The lenient readers of server JSON over any document: every converter on
// the value itself, every field reader on it as an object, the list finder,
// the ICE server answer of the call endpoints, and the camera records. A time that reads writes out and reads back as the same instant.
#include "app/shared/utils/json_read.h"
#include "app/services/calls/call_api.h"
#include "app/services/calls/call_signalr_service.h"
#include "app/services/cameras/camera_signalr_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/shared/models/device_models.h"
#include "app/shared/utils/json_text.h"
#include "fuzz/fuzz_target.h"

using casoru::Json;
namespace jr = casoru::jsonread;

namespace {

void timeRoundTrip(const std::optional<QDateTime>& time)
{
    // Four-digit years are what ISO-8601 text holds without an agreement.
    if (!time || !time->isValid() || time->toUTC().date().year() < 1 || time->toUTC().date().year() > 9999)
        return;
    const QString text = casoru::toIsoUtc(*time);
    const std::optional<QDateTime> back = casoru::parseIsoTime(text);
    // Millisecond precision is what the written form keeps.
    CASORU_FUZZ_CHECK(back && back->toMSecsSinceEpoch() == time->toMSecsSinceEpoch());
}

void readAll(const Json& v)
{
    (void)jr::asString(v);
    (void)jr::asInt(v);
    (void)jr::asDouble(v);
    (void)jr::asBool(v);
    timeRoundTrip(jr::asTime(v));
    (void)casoru::jsontext::textOf(v);
}

}  // namespace

CASORU_FUZZ_TARGET(json_read)
{
    casoru::fuzz::Input in(data, size);
    // The first line alone is also read as an ISO-8601 time.
    const QByteArray first = in.line();
    timeRoundTrip(casoru::parseIsoTime(QString::fromUtf8(first)));

    const Json doc = Json::parse(in.all().constData(), in.all().constData() + in.all().size(), nullptr, false);
    if (doc.is_discarded())
        return 0;
    readAll(doc);
    (void)jr::strOr(doc, {"userId", "id"});
    (void)jr::integer(doc, {"count", "total"});
    (void)jr::number(doc, {"value"});
    (void)jr::boolean(doc, {"isOnline", "online"});
    (void)jr::boolOr(doc, {"enabled"}, true);
    timeRoundTrip(jr::time(doc, {"createdAt", "timestamp"}));
    (void)jr::object(doc, {"data"});
    (void)casoru::jsontext::field(doc, "name", "Name");
    // Every ICE server kept has a URL, and the kept form reads back the same.
    const casoru::WebRtcConfiguration ice = casoru::CallApi::parseIceAnswer(doc);
    std::vector<Json> servers;
    for (const casoru::WebRtcIceServerConfig& server : ice.iceServers) {
        CASORU_FUZZ_CHECK(!server.urls.isEmpty());
        servers.push_back(server.toJson());
        CASORU_FUZZ_CHECK(casoru::WebRtcIceServerConfig::fromMap(servers.back()) == server);
    }
    (void)casoru::iceConfigStatus(servers);
    (void)ice.expiryFrom(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    // A call room's roster never holds an empty id.
    for (const QString& id : casoru::CallSignalRService::rosterFrom(doc))
        CASORU_FUZZ_CHECK(!id.trimmed().isEmpty());
    (void)casoru::CallSignalRService::coercePayload(doc);

    // A camera record reads from any object; a camera list is whole or refused,
    // and every camera kept has an id.
    const casoru::CameraItem camera = casoru::CameraItem::fromMap(doc);
    CASORU_FUZZ_CHECK(!camera.id.isNull() && !camera.cameraType.isEmpty());
    try {
        for (const casoru::CameraItem& c : casoru::CamerasService::readList(doc))
            CASORU_FUZZ_CHECK(!c.id.isEmpty());
    } catch (const casoru::JsonTypeError&) {
    }
    CASORU_FUZZ_CHECK(casoru::CameraSignalRService::normalizePayload(doc).is_object());

    const Json items = jr::list(doc, {"devices"});
    CASORU_FUZZ_CHECK(items.is_array());
    for (const Json& item : items) {
        readAll(item);
        if (item.is_object())
            for (const auto& [key, value] : item.items())
                readAll(value);
    }
    return 0;
}
