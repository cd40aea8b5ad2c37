#include "app/features/cameras/data/camera_ai_model_assignments_service.h"

#include "app/services/cameras/cameras_service.h"
#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

namespace {

using AssignJson = nlohmann::ordered_json;

QString assignExactText(const AssignJson& map, const char* key)
{
    // Only the key as written: an assignment label's "Label" is not its name.
    const AssignJson* v = jsonread::firstPresent(map, {key});
    if (!v)
        return {};
    if (std::optional<QString> text = jsonread::asString(*v))
        return *text;
    return QString::fromStdString(v->dump(-1, ' ', false, AssignJson::error_handler_t::replace));
}

const AssignJson* assignListOrThrow(const AssignJson& map, jsonread::Names names, const char* what)
{
    const AssignJson* v = jsonread::find(map, names);
    if (v && !v->is_array())
        throw JsonTypeError(std::string("expected a list of ") + what + ", got " + v->type_name());
    return v;
}

template <typename T>
QList<T> assignReadRows(const std::optional<AssignJson>& data)
{
    QList<T> rows;
    if (!data)
        return rows;
    const AssignJson* list = &*data;
    if (data->is_object()) {
        if (const AssignJson* value = jsonread::firstPresent(*data, {"value"}))
            list = value;
    }
    if (!list->is_array())
        throw JsonTypeError(std::string("expected a list of assignments, got ") + list->type_name());
    for (const AssignJson& row : *list) {
        if (row.is_object())
            rows.append(T::fromMap(row));
    }
    return rows;
}

}  // namespace

CameraAiModelAssignmentLabel CameraAiModelAssignmentLabel::fromMap(const Json& map)
{
    CameraAiModelAssignmentLabel l;
    l.label = assignExactText(map, "label");
    l.type = assignExactText(map, "type");
    l.labelId = aimodels::text(map, {"labelId"}).value_or(QString());
    return l;
}

Json CameraAiModelAssignmentLabel::toMap() const
{
    return Json{{"label", label.toStdString()}, {"type", type.toStdString()}, {"labelId", labelId.toStdString()}};
}

CameraAiModelNotificationChannels CameraAiModelNotificationChannels::fromMap(const Json& map)
{
    auto on = [&](const char* key) {
        const Json* v = jsonread::firstPresent(map, {key});
        return v && v->is_boolean() && v->get<bool>();
    };
    return {on("push"), on("email"), on("sms")};
}

Json CameraAiModelNotificationChannels::toMap() const
{
    return Json{{"push", push}, {"email", email}, {"sms", sms}};
}

CameraAiModelAssignmentDto CameraAiModelAssignmentDto::fromMap(const Json& map)
{
    CameraAiModelAssignmentDto a;
    a.id = aimodels::text(map, {"id"}).value_or(QString());
    a.modelId = aimodels::text(map, {"modelId"}).value_or(QString());
    a.executionMode = aimodels::text(map, {"executionMode"}).value_or(QStringLiteral("local"));
    if (const Json* labels = assignListOrThrow(map, {"labels"}, "labels")) {
        for (const Json& l : *labels) {
            if (l.is_object())
                a.labels.append(CameraAiModelAssignmentLabel::fromMap(l));
        }
    }
    if (const Json* channels = jsonread::find(map, {"notificationChannels"})) {
        if (!channels->is_object())
            throw JsonTypeError(std::string("expected notification channels, got ") + channels->type_name());
        a.notificationChannels = CameraAiModelNotificationChannels::fromMap(*channels);
    }
    if (const Json* recipients =
            assignListOrThrow(map, {"notificationRecipients", "notificationRecipientIds"}, "recipients")) {
        for (const Json& r : *recipients) {
            if (r.is_string())
                a.notificationRecipients.append(QString::fromStdString(r.get<std::string>()));
        }
    }
    if (std::optional<QString> cooldown = aimodels::text(map, {"notificationCooldownSeconds"})) {
        bool ok = false;
        const qint64 seconds = cooldown->toLongLong(&ok, 10);
        a.notificationCooldownSeconds = ok ? seconds : kDefaultCooldownSeconds;
    }
    (void)aimodels::text(map, {"cameraId"});
    (void)aimodels::text(map, {"modelName"});
    (void)aimodels::text(map, {"modelVersion"});
    return a;
}

CameraInfoDto CameraInfoDto::fromMap(const Json& map)
{
    CameraInfoDto c;
    c.id = aimodels::text(map, {"id"}).value_or(QString());
    c.name = aimodels::text(map, {"name"}).value_or(QString());
    c.streamUrl = aimodels::text(map, {"streamUrl"}).value_or(QString());
    return c;
}

CameraAiModelLabelDetailDto CameraAiModelLabelDetailDto::fromMap(const Json& map)
{
    CameraAiModelLabelDetailDto l;
    l.label = aimodels::text(map, {"label"}).value_or(QString());
    l.type = aimodels::text(map, {"type"}).value_or(QString());
    l.labelId = aimodels::text(map, {"labelId"}).value_or(QString());
    return l;
}

CameraAiModelAssignmentDetailsDto CameraAiModelAssignmentDetailsDto::fromMap(const Json& map)
{
    CameraAiModelAssignmentDetailsDto d;
    d.id = aimodels::text(map, {"id"}).value_or(QString());
    const Json* camera = jsonread::find(map, {"camera"});
    d.camera = CameraInfoDto::fromMap(camera && camera->is_object() ? *camera : Json::object());
    if (const Json* model = jsonread::find(map, {"model"}); model && model->is_object())
        d.model = AiModelDto::fromMap(*model);
    if (const Json* labels = assignListOrThrow(map, {"labels"}, "labels")) {
        for (const Json& l : *labels) {
            if (l.is_object())
                d.labels.append(CameraAiModelLabelDetailDto::fromMap(l));
        }
    }
    // The same shape rules as a listed assignment, though none of it is kept.
    if (const Json* channels = jsonread::find(map, {"notificationChannels"}); channels && !channels->is_object())
        throw JsonTypeError(std::string("expected notification channels, got ") + channels->type_name());
    (void)assignListOrThrow(map, {"notificationRecipients"}, "recipients");
    return d;
}

QString CameraAiModelAssignmentsService::path(const QString& cameraId, const QString& rest)
{
    CamerasService::checkCameraId(cameraId);
    QString p = QStringLiteral("/api/cameras/") + QString::fromLatin1(encodePathSegment(cameraId)) +
        QStringLiteral("/ai-models");
    if (!rest.isEmpty())
        p += QLatin1Char('/') + rest;
    return p;
}

Json CameraAiModelAssignmentsService::body(const CameraAiModelAssignmentFields& f)
{
    Json b = Json::object();
    b["modelId"] = f.modelId.toStdString();
    b["modelName"] = f.modelName.toStdString();
    if (f.modelVersion && !f.modelVersion->isEmpty())
        b["modelVersion"] = f.modelVersion->toStdString();
    b["executionMode"] = f.executionMode.toStdString();
    Json labels = Json::array();
    for (const CameraAiModelAssignmentLabel& l : f.labels)
        labels.push_back(l.toMap());
    b["labels"] = std::move(labels);
    b["notificationChannels"] = f.notificationChannels.toMap();
    Json recipients = Json::array();
    for (const QString& r : f.notificationRecipients)
        recipients.push_back(r.toStdString());
    b["notificationRecipients"] = std::move(recipients);
    b["notificationCooldownSeconds"] = f.notificationCooldownSeconds;
    return b;
}

QList<CameraAiModelAssignmentDto> CameraAiModelAssignmentsService::readList(const std::optional<Json>& data)
{
    return assignReadRows<CameraAiModelAssignmentDto>(data);
}

QList<CameraAiModelAssignmentDetailsDto> CameraAiModelAssignmentsService::readDetails(const std::optional<Json>& data)
{
    return assignReadRows<CameraAiModelAssignmentDetailsDto>(data);
}

QCoro::Task<QList<CameraAiModelAssignmentDto>> CameraAiModelAssignmentsService::list(QString userId, QString cameraId)
{
    const QString p = path(cameraId);
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse response = co_await ApiClient::request(p, std::move(o));
    co_return readList(response.data);
}

QCoro::Task<QList<CameraAiModelAssignmentDetailsDto>> CameraAiModelAssignmentsService::details(QString userId,
                                                                                               QString cameraId)
{
    const QString p = path(cameraId, QStringLiteral("details"));
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse response = co_await ApiClient::request(p, std::move(o));
    co_return readDetails(response.data);
}

QCoro::Task<QString> CameraAiModelAssignmentsService::create(CameraAiModelAssignmentFields fields)
{
    const QString p = path(fields.cameraId);
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("userId"), fields.userId}};
    o.body = body(fields);
    const ApiResponse response = co_await ApiClient::request(p, std::move(o));
    if (!response.data || !response.data->is_object())
        co_return QString();
    co_return aimodels::text(*response.data, {"id"}).value_or(QString());
}

QCoro::Task<bool> CameraAiModelAssignmentsService::update(QString assignmentId, CameraAiModelAssignmentFields fields)
{
    CamerasService::checkCameraId(assignmentId);
    const QString p = path(fields.cameraId, QString::fromLatin1(encodePathSegment(assignmentId)));
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), fields.userId}};
    o.body = body(fields);
    co_await ApiClient::request(p, std::move(o));
    co_return true;
}

}  // namespace casoru
