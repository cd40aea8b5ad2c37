// The lenient readers of server JSON over any document: every converter on
// the value itself, every field reader on it as an object, the list finder,
// the ICE server answer and the call log items of the call endpoints,
// training picture records with their label and picture lists, and the camera
// records, the detector model catalog and camera model assignments, and the
// AI provider's records (choice, catalog, chain, computers, voice, credits,
// sharing, health). A time that reads writes out and reads back as the same
// instant.
#include <cmath>
#include <stdexcept>

#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/cameras/data/ai_models_service.h"
#include "app/features/cameras/data/camera_ai_model_assignments_service.h"
#include "app/features/settings/data/mcp_access_api.h"
#include "app/services/calls/call_api.h"
#include "app/services/calls/call_log.h"
#include "app/services/calls/call_signalr_service.h"
#include "app/services/cameras/camera_signalr_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/faces/picture_item.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/models/device_models.h"
#include "app/shared/utils/json_read.h"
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

// A picture record never fails to read; what it reads is finite, its opacity
// between 0 and 1, and its region can be written back whenever it has points.
void pictureRecords(const Json& doc)
{
    const casoru::PictureItem item = casoru::PictureItem::fromMap(doc);
    CASORU_FUZZ_CHECK(item.opacity >= 0 && item.opacity <= 1);
    CASORU_FUZZ_CHECK(item.shape == "box" || item.shape == "region");
    for (const casoru::Point& p : item.points)
        CASORU_FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
    // Points drawn on a picture lie well within this; only those are written back.
    bool drawable = !item.points.isEmpty();
    for (const casoru::Point& p : item.points)
        drawable = drawable && std::abs(p.x) < 1e15 && std::abs(p.y) < 1e15;
    const double w = item.imageWidth.value_or(0);
    const double h = item.imageHeight.value_or(0);
    if (drawable && std::abs(w) < 1e15 && std::abs(h) < 1e15)
        (void)casoru::pictureRegionObject(item.points, item.colorHex, item.shape, item.type, w, h, item.opacity);
    (void)casoru::PicturesService::readLabelsTypes(doc);
    try {
        (void)casoru::PicturesService::readPictures(doc);
    } catch (const std::runtime_error&) {
        // "pictures" that is no list is refused, never crashes.
    }
}

// A catalog model never fails to read, a digest it keeps is 64 lower-case
// hexadecimal digits, and its written form reads back as the same model.
// Assignment records read or are refused as a type failure, never crash.
void aiModelRecords(const Json& doc)
{
    const casoru::AiModelDto model = casoru::AiModelDto::fromMap(doc);
    auto digestFine = [](const std::optional<QString>& d) { return !d || (d->size() == 64 && *d == d->toLower()); };
    CASORU_FUZZ_CHECK(digestFine(model.sha256));
    for (const casoru::ModelRunnerOperatingSystemDto& os : model.detectorRunners)
        for (const casoru::ModelRunnerItemDto& r : os.runners)
            CASORU_FUZZ_CHECK(digestFine(r.sha256));
    CASORU_FUZZ_CHECK(casoru::AiModelDto::fromMap(Json::parse(model.toMap().dump())) == model);
    try {
        (void)casoru::AiModelsService::readList(doc);
    } catch (const casoru::JsonTypeError&) {
    }
    try {
        for (const casoru::CameraAiModelAssignmentDto& a : casoru::CameraAiModelAssignmentsService::readList(doc))
            CASORU_FUZZ_CHECK(!a.executionMode.isNull());
    } catch (const casoru::JsonTypeError&) {
    }
    try {
        (void)casoru::CameraAiModelAssignmentsService::readDetails(doc);
    } catch (const casoru::JsonTypeError&) {
    }
    if (doc.is_object()) {
        try {
            (void)casoru::CameraAiModelAssignmentDto::fromMap(doc);
        } catch (const casoru::JsonTypeError&) {
        }
    }
}

// The AI provider records: a configuration reads from any object; a
// catalog or chain is whole or refused as a type failure; a chain writes
// back as the same hops, with a held key only ever named by its placeholder.
void aiProviderRecords(const Json& doc)
{
    if (doc.is_object()) {
        const casoru::AiProviderConfig config = casoru::AiProviderConfig::fromJson(doc);
        const auto dc = doc.find("useDeviceControl");
        const bool expected = dc == doc.end() || dc->is_null() || (dc->is_boolean() && dc->get<bool>());
        CASORU_FUZZ_CHECK(config.useDeviceControl == expected);
    }
    try {
        for (const casoru::AiProviderInfo& p : casoru::AiProviderApi::readCatalog(doc))
            (void)p;
    } catch (const casoru::JsonTypeError&) {
    }
    const casoru::AiTestResult result = casoru::AiTestResult::fromJson(doc);
    CASORU_FUZZ_CHECK(result.ok == (doc.is_object() && doc.contains("ok") && doc["ok"] == Json(true)));
    try {
        const casoru::AiChain chain = casoru::AiChain::fromJson(doc);
        const Json written = chain.toJson();
        const casoru::AiChain back = casoru::AiChain::fromJson(Json::parse(written.dump()));
        CASORU_FUZZ_CHECK(back.chain.size() == chain.chain.size());
        CASORU_FUZZ_CHECK(back.disableManagedFallback == chain.disableManagedFallback);
        for (qsizetype i = 0; i < chain.chain.size(); ++i) {
            casoru::AiChainHop hop = chain.chain[i];
            const Json& w = written["chain"][static_cast<size_t>(i)];
            CASORU_FUZZ_CHECK(w.contains("provider") && w.contains("keepModelLoaded") && !w.contains("hasApiKey"));
            CASORU_FUZZ_CHECK(w.contains("apiKey") == hop.hasApiKey);
            hop.hasApiKey = false;
            CASORU_FUZZ_CHECK(back.chain[i] == hop);
        }
    } catch (const casoru::JsonTypeError&) {
    }
}

// The computers, voice, credits, sharing and health records: a host list is
// whole or refused; a host counts each of its loaded models as loaded; a
// voice profile reads back as itself; every other reader takes any shape.
void aiAccountRecords(const Json& doc)
{
    try {
        for (const casoru::AiHost& host : casoru::AiProviderApi::readHosts(doc)) {
            for (const QString& m : host.loadedModels)
                CASORU_FUZZ_CHECK(host.isModelLoaded(m));
            for (const casoru::AiHostBackend& b : host.backends)
                (void)(b.isStt() || b.isTts());
        }
    } catch (const casoru::JsonTypeError&) {
    }
    (void)casoru::AiProviderApi::readHubDeviceTokens(doc);
    (void)casoru::HubDeviceTokenMint::fromJson(doc);
    (void)casoru::HfTokenInfo::fromJson(doc);
    const casoru::VoiceProfile voice = casoru::VoiceProfile::fromJson(doc);
    CASORU_FUZZ_CHECK(casoru::VoiceProfile::fromJson(Json::parse(voice.toJson().dump())) == voice);
    (void)casoru::AiCredits::fromJson(doc);
    for (const casoru::AiCreditPack& pack : casoru::AiProviderApi::readPacks(doc))
        CASORU_FUZZ_CHECK(pack.priceMinorFor(QStringLiteral("xyz")) == pack.gbpMinor);
    (void)casoru::AiProviderApi::readPurchase(doc, QStringLiteral("GBP"));
    const casoru::AiByoUsage usage = casoru::AiByoUsage::fromJson(doc);
    for (const casoru::AiByoUsageItem& item : usage.providers)
        CASORU_FUZZ_CHECK(usage.forProvider(item.provider).has_value());
    (void)casoru::AiProviderApi::readSharedList(doc);
    const casoru::AiProviderHealth health = casoru::AiProviderHealth::fromJson(doc);
    for (const casoru::ProviderHealthState& p : health.coolingDown())
        CASORU_FUZZ_CHECK(!p.healthy);
    try {
        (void)casoru::AiProviderApi::readNamedTexts(doc, "languages", "Languages");
    } catch (const casoru::JsonTypeError&) {
    }
}

// The MCP access lists: every row kept under each list key is an object,
// and each record reads from it with its defaults.
void mcpAccessRecords(const Json& doc)
{
    for (const char* key : {"resources", "shares", "devices"}) {
        for (const Json& row : casoru::McpAccessApi::listOf(doc, key)) {
            CASORU_FUZZ_CHECK(row.is_object());
            (void)casoru::ResourceAccess::fromMap(row);
            (void)casoru::ShareMcpRow::fromMap(row);
            const casoru::EligibleDevice e = casoru::EligibleDevice::fromMap(row);
            CASORU_FUZZ_CHECK(!e.source.isNull());
            const casoru::OwnedDevice d = casoru::OwnedDevice::fromMap(row);
            CASORU_FUZZ_CHECK(!d.type.isNull());
        }
    }
    const casoru::ResourceAccess r = casoru::ResourceAccess::fromMap(doc);
    // Absent, "enabled" reads as on; only the boolean true turns anything on.
    if (!doc.is_object() || (!doc.contains("enabled") && !doc.contains("Enabled")))
        CASORU_FUZZ_CHECK(r.enabled);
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
    pictureRecords(doc);
    // Every ICE server kept has a URL, and the kept form reads back the same.
    const casoru::WebRtcConfiguration ice = casoru::CallApi::parseIceAnswer(doc);
    std::vector<Json> servers;
    for (const casoru::WebRtcIceServerConfig& server : ice.iceServers) {
        CASORU_FUZZ_CHECK(!server.urls.isEmpty());
        servers.push_back(server.toJson());
        CASORU_FUZZ_CHECK(casoru::WebRtcIceServerConfig::fromMap(servers.back()) == server);
    }
    (void)casoru::iceConfigStatus(servers);
    // A call room's roster never holds an empty id.
    for (const QString& id : casoru::CallSignalRService::rosterFrom(doc))
        CASORU_FUZZ_CHECK(!id.trimmed().isEmpty());
    (void)casoru::CallSignalRService::coercePayload(doc);

    // Every call log item gives a labelled entry with a known outcome, and
    // the stored form of an entry reads back as the same entry.
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    for (const Json& item : casoru::CallApi::extractCallLogItems(doc)) {
        const casoru::CallHistoryLog log = casoru::CallHistoryLog::fromDto(casoru::CallLogDto::fromMap(item, epoch));
        CASORU_FUZZ_CHECK(!log.peerLabel.isEmpty());
        CASORU_FUZZ_CHECK(casoru::CallHistoryLog::normalizeOutcome(log.outcome) == log.outcome);
        const auto writable = [](const QDateTime& t) {
            const int year = t.toUTC().date().year();
            return t.isValid() && year >= 1 && year <= 9999;
        };
        if (!writable(log.startedAt) || (log.endedAt && !writable(*log.endedAt)))
            continue;
        const std::optional<casoru::CallHistoryLog> back = casoru::CallHistoryLog::fromJson(log.toJson());
        CASORU_FUZZ_CHECK(back && *back == log);
    }
    (void)casoru::CallApi::extractCallLogPayload(doc);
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

    aiModelRecords(doc);
    aiProviderRecords(doc);
    aiAccountRecords(doc);
    mcpAccessRecords(doc);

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
