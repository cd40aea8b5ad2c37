#pragma once
// The catalog of detector models the backend publishes per product, with the
// runner scripts of each model grouped by operating system.
//
//   const QList<AiModelDto> models = co_await AiModelsService::listByProductId(productId);
//   for (const ModelRunnerOperatingSystemDto& os : models.first().detectorRunners) ...
//
// Readers are lenient: camelCase then PascalCase keys, null as missing, text
// taken from any scalar. Sizes and orders are read only from JSON numbers (a
// fraction truncated), so a size sent as text reads as absent. A SHA-256
// reads only as 64 hexadecimal digits (kept in lower case); anything else is
// no digest. Request failures reach the caller as ApiException.

#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

struct ModelRunnerItemDto {
    qint64 order = 0;
    QString runnerName;
    std::optional<QString> runnerParametersSample;
    std::optional<QString> runnerFileUrl;
    std::optional<QString> fileName;
    std::optional<qint64> fileSizeBytes;
    std::optional<QString> sha256;

    static ModelRunnerItemDto fromMap(const nlohmann::ordered_json& map);
    bool operator==(const ModelRunnerItemDto&) const = default;
};

struct ModelRunnerOperatingSystemDto {
    QString os;  // as the server wrote it
    QList<ModelRunnerItemDto> runners;
    bool operator==(const ModelRunnerOperatingSystemDto&) const = default;
};

struct AiModelDto {
    QString id;
    QString modelName;
    std::optional<QString> version;
    std::optional<QString> modelType;
    std::optional<QString> modelBaseUrl;
    std::optional<QString> modelUrl;
    std::optional<qint64> fileSizeBytes;
    QList<ModelRunnerOperatingSystemDto> detectorRunners;
    std::optional<QString> note;
    std::optional<QString> sha256;

    // Never fails: a missing or malformed field reads as its default.
    static AiModelDto fromMap(const nlohmann::ordered_json& map);
    // The model as the catalog writes it (camelCase keys, absent fields left
    // out), so that a view can hand it on to the next page and back.
    nlohmann::ordered_json toMap() const;
    // The runners published for `os` (compared as written), or none.
    QList<ModelRunnerItemDto> runnersFor(const QString& os) const;
    bool operator==(const AiModelDto&) const = default;
};

// The value of "detectorRunners" (or "trainerRunners"): a value that is no
// list gives none; elements that are no objects are skipped; order is kept.
QList<ModelRunnerOperatingSystemDto> parseRunnerOs(const nlohmann::ordered_json& value);

class AiModelsService {
public:
    // GET "/ai-models/by-product?productId=", authenticated. An empty product
    // id answers no models without a request.
    static QCoro::Task<QList<AiModelDto>> listByProductId(QString productId);
    // The answer's list: its "value" entry (a bare list arrives there), else
    // the data itself; no data is no models; non-objects are skipped. Data
    // that is no list fails with JsonTypeError.
    static QList<AiModelDto> readList(const std::optional<nlohmann::ordered_json>& data);
};

namespace aimodels {
// Text from a lenient field: a scalar's text form, an object's or list's
// JSON text; absent or null gives none.
std::optional<QString> text(const nlohmann::ordered_json& obj, std::initializer_list<std::string_view> names);
// A 64-bit integer only from a JSON number, a fraction truncated toward zero
// and values beyond the range clamped.
std::optional<qint64> wholeNumber(const nlohmann::ordered_json& obj, std::initializer_list<std::string_view> names);
// 64 hexadecimal digits under "sha256"/"Sha256", lower-cased; else none.
std::optional<QString> sha256(const nlohmann::ordered_json& obj);
}  // namespace aimodels

}  // namespace casoru
