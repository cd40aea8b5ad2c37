#include "app/services/cameras/cameras_service.h"

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/local_webcam_lister.h"
#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

namespace {

using CamerasJson = nlohmann::ordered_json;

CamerasJson camerasNullable(const QString& text)
{
    return text.isNull() ? CamerasJson(nullptr) : CamerasJson(text.toStdString());
}

CameraItem camerasRecordOf(const ApiResponse& response)
{
    const CamerasJson data = response.data && response.data->is_object() ? *response.data : CamerasJson::object();
    return CameraItem::fromMap(data);
}

}  // namespace

void CamerasService::checkCameraId(const QString& cameraId)
{
    if (cameraId.isEmpty() || cameraId == QLatin1String(".") || cameraId == QLatin1String(".."))
        throw InvalidCameraIdError("Invalid camera id: it is empty or names no camera");
    for (const QChar c : cameraId) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            throw InvalidCameraIdError("Invalid camera id: it must not contain \"/\", \"\\\" or control characters");
    }
}

QList<CameraItem> CamerasService::readList(const std::optional<Json>& data)
{
    QList<CameraItem> cameras;
    if (!data || !data->is_object())
        return cameras;
    const Json* list = jsonread::firstPresent(*data, {"cameras", "Cameras"});
    if (!list)
        return cameras;
    if (!list->is_array())
        throw JsonTypeError(std::string("expected a list of cameras, got ") + list->type_name());
    for (const Json& row : *list) {
        // A partial list would show cameras as gone that are not.
        if (!row.is_object())
            throw JsonTypeError(std::string("expected a camera object, got ") + row.type_name());
    }
    for (const Json& row : *list) {
        CameraItem camera = CameraItem::fromMap(row);
        // A tile, a frame feed or a share needs the camera's id.
        if (camera.id.isEmpty()) {
            debugPrint(QStringLiteral("[Cameras] skipped a camera without an id"));
            continue;
        }
        cameras.append(std::move(camera));
    }
    return cameras;
}

QCoro::Task<QList<CameraItem>> CamerasService::list(QString userId)
{
    if (userId.isEmpty())
        co_return QList<CameraItem>{};
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), std::move(o));
    co_return readList(response.data);
}

QCoro::Task<CameraItem> CamerasService::create(QString ip, QString name, QString password, QString streamType,
                                               QString userId, std::optional<QString> username)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["ip"] = ip.toStdString();
    if (username)
        body["username"] = username->toStdString();
    body["password"] = password.toStdString();
    body["streamType"] = streamType.toStdString();
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("userId"), userId}};
    o.body = std::move(body);
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), std::move(o));
    co_return camerasRecordOf(response);
}

QCoro::Task<CameraItem> CamerasService::update(QString cameraId, QString name, QString userId, Changes changes)
{
    checkCameraId(cameraId);
    Json body = Json::object();
    body["name"] = name.toStdString();
    if (changes.ip)
        body["ip"] = changes.ip->toStdString();
    if (changes.username)
        body["username"] = changes.username->toStdString();
    if (changes.password)
        body["password"] = changes.password->toStdString();
    if (changes.streamType)
        body["streamType"] = changes.streamType->toStdString();
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("cameraId"), cameraId}};
    o.body = std::move(body);
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras/update"), std::move(o));
    co_return camerasRecordOf(response);
}

QCoro::Task<> CamerasService::remove(QString userId, QString cameraId)
{
    checkCameraId(cameraId);
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("cameraId"), cameraId}};
    co_await ApiClient::request(QStringLiteral("/cameras/delete"), std::move(o));
}

QCoro::Task<QString> CamerasService::streamUrl(QString userId, QString cameraId)
{
    checkCameraId(cameraId);
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const QString path =
        QStringLiteral("/cameras/") + QString::fromLatin1(encodePathSegment(cameraId)) + QStringLiteral("/stream-url");
    const ApiResponse response = co_await ApiClient::request(path, std::move(o));
    if (!response.data)
        co_return QString();
    const Json* url = jsonread::firstPresent(*response.data, {"url", "Url", "URL"});
    if (!url)
        co_return QString();
    if (std::optional<QString> text = jsonread::asString(*url))
        co_return *text;
    co_return QString::fromStdString(url->dump());
}

CamerasService::Json CamerasService::localUpsertBody(const QList<CameraItem>& cameras, const QString& hostDeviceId,
                                                     const QString& hostDeviceName)
{
    Json entries = Json::array();
    for (const CameraItem& c : cameras) {
        Json e = Json::object();
        e["localDeviceId"] = camerasNullable(c.localDeviceId);
        e["name"] = c.name.toStdString();
        e["localLabel"] = c.localLabel.toStdString();
        e["localIndex"] = c.localIndex ? Json(*c.localIndex) : Json(nullptr);
        e["localVendor"] = camerasNullable(c.localVendor);
        e["localModel"] = camerasNullable(c.localModel);
        e["hostDeviceId"] = hostDeviceId.toStdString();
        e["hostDeviceName"] = hostDeviceName.toStdString();
        e["cameraType"] = "local";
        entries.push_back(std::move(e));
    }
    return Json{{"cameras", std::move(entries)}};
}

QCoro::Task<> CamerasService::syncLocal(QString userId, QList<CameraItem> cameras, QString hostDeviceId,
                                        QString hostDeviceName)
{
    if (cameras.isEmpty())
        co_return;
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("userId"), userId}};
    o.body = localUpsertBody(cameras, hostDeviceId, hostDeviceName);
    co_await ApiClient::request(QStringLiteral("/cameras/local/upsert"), std::move(o));
}

QList<CameraItem> CamerasService::localWebcams()
{
    QList<CameraItem> out;
    QList<VideoInput> inputs;
    try {
        inputs = ServiceRegistry::current().get<LocalWebcamLister>().videoInputs();
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Cameras] could not list this computer's webcams: ") + QString::fromUtf8(e.what()));
        return out;
    }
    return localWebcamsOf(inputs);
}

QList<CameraItem> CamerasService::localWebcamsOf(const QList<VideoInput>& inputs)
{
    QList<CameraItem> out;
    for (int i = 0; i < inputs.size(); ++i) {
        const QString label =
            inputs[i].label.isEmpty() ? QStringLiteral("Camera ") + QString::number(i + 1) : inputs[i].label;
        out.append(CameraItem::local(inputs[i].id, label, i, label));
    }
    return out;
}

}  // namespace casoru
