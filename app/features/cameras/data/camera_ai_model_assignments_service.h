#pragma once
// The backend's assignments of catalog models to cameras: where each runs
// ("local", "cloud" or "hub:<hub device id>"), which picture labels it looks
// for and who is told, how and how often.
//
//   const auto mine = co_await CameraAiModelAssignmentsService::list(userId, normalizedId);
//   const QString id = co_await CameraAiModelAssignmentsService::create(fields);
//   co_await CameraAiModelAssignmentsService::update(assignmentId, fields);
//
// The camera id is used as given (callers pass the normalized id of the
// model detail screen) and goes into the path as one percent-encoded
// segment; an id that cannot stand as one is refused with
// InvalidCameraIdError before anything is sent. Every request carries
// "userId". Failures reach the caller as ApiException or JsonTypeError.

#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/features/cameras/data/ai_models_service.h"

namespace casoru {

struct CameraAiModelAssignmentLabel {
    QString label;
    QString type;
    QString labelId;
    // "label" and "type" only in camelCase; "labelId" in either case.
    static CameraAiModelAssignmentLabel fromMap(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toMap() const;  // {"label", "type", "labelId"}
    bool operator==(const CameraAiModelAssignmentLabel&) const = default;
};

struct CameraAiModelNotificationChannels {
    bool push = false;
    bool email = false;
    bool sms = false;
    // Only the exact keys, and only the JSON boolean true, read as on.
    static CameraAiModelNotificationChannels fromMap(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toMap() const;  // {"push", "email", "sms"}
    bool operator==(const CameraAiModelNotificationChannels&) const = default;
};

struct CameraAiModelAssignmentDto {
    static constexpr qint64 kDefaultCooldownSeconds = 300;
    QString id;
    QString modelId;
    QString executionMode = QStringLiteral("local");
    QList<CameraAiModelAssignmentLabel> labels;
    CameraAiModelNotificationChannels notificationChannels;
    QList<QString> notificationRecipients;
    qint64 notificationCooldownSeconds = kDefaultCooldownSeconds;

    // "labels", the channels or the recipients present with the wrong JSON
    // type throw JsonTypeError; other fields fall back to their defaults.
    static CameraAiModelAssignmentDto fromMap(const nlohmann::ordered_json& map);
    bool operator==(const CameraAiModelAssignmentDto&) const = default;
};

struct CameraInfoDto {
    QString id;
    QString name;
    QString streamUrl;
    static CameraInfoDto fromMap(const nlohmann::ordered_json& map);
    bool operator==(const CameraInfoDto&) const = default;
};

struct CameraAiModelLabelDetailDto {
    QString label;
    QString type;
    QString labelId;
    static CameraAiModelLabelDetailDto fromMap(const nlohmann::ordered_json& map);
    bool operator==(const CameraAiModelLabelDetailDto&) const = default;
};

struct CameraAiModelAssignmentDetailsDto {
    QString id;
    CameraInfoDto camera;
    std::optional<AiModelDto> model;
    QList<CameraAiModelLabelDetailDto> labels;
    static CameraAiModelAssignmentDetailsDto fromMap(const nlohmann::ordered_json& map);
    bool operator==(const CameraAiModelAssignmentDetailsDto&) const = default;
};

// What create and update send, by name.
struct CameraAiModelAssignmentFields {
    QString cameraId;
    QString executionMode = QStringLiteral("local");
    QList<CameraAiModelAssignmentLabel> labels;
    QString modelId;
    QString modelName;
    std::optional<QString> modelVersion;
    CameraAiModelNotificationChannels notificationChannels;
    qint64 notificationCooldownSeconds = CameraAiModelAssignmentDto::kDefaultCooldownSeconds;
    QList<QString> notificationRecipients;
    QString userId;
};

class CameraAiModelAssignmentsService {
public:
    using Json = nlohmann::ordered_json;

    // GET "/api/cameras/<id>/ai-models?userId=": every model's assignments on the camera.
    static QCoro::Task<QList<CameraAiModelAssignmentDto>> list(QString userId, QString cameraId);
    // GET "/api/cameras/<id>/ai-models/details?userId=".
    static QCoro::Task<QList<CameraAiModelAssignmentDetailsDto>> details(QString userId, QString cameraId);
    // POST "/api/cameras/<id>/ai-models?userId=" with body(); the new
    // assignment's "id" (else "Id") as text, "" when the answer has none.
    static QCoro::Task<QString> create(CameraAiModelAssignmentFields fields);
    // PUT "/api/cameras/<id>/ai-models/<assignment id>?userId=" with body().
    static QCoro::Task<bool> update(QString assignmentId, CameraAiModelAssignmentFields fields);

    // {"modelId", "modelName", "modelVersion" (only when not empty),
    // "executionMode", "labels", "notificationChannels",
    // "notificationRecipients", "notificationCooldownSeconds"}, in this order.
    static Json body(const CameraAiModelAssignmentFields& fields);
    static QList<CameraAiModelAssignmentDto> readList(const std::optional<Json>& data);
    static QList<CameraAiModelAssignmentDetailsDto> readDetails(const std::optional<Json>& data);
    // "/api/cameras/<encoded id>/ai-models" and what follows it.
    static QString path(const QString& cameraId, const QString& rest = {});
};

}  // namespace casoru
