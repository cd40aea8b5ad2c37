#include "app/features/cameras/data/ai_models_service.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace aimodels {

std::optional<QString> text(const Json& obj, jsonread::Names names)
{
    const Json* v = jsonread::find(obj, names);
    if (!v)
        return std::nullopt;
    if (std::optional<QString> s = jsonread::asString(*v))
        return s;
    return QString::fromStdString(v->dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<qint64> wholeNumber(const Json& obj, jsonread::Names names)
{
    const Json* v = jsonread::find(obj, names);
    if (!v || !v->is_number())
        return std::nullopt;
    if (v->is_number_integer() && !v->is_number_unsigned())
        return v->get<qint64>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                  : static_cast<qint64>(u);
    }
    const double d = std::trunc(v->get<double>());
    if (std::isnan(d))
        return std::nullopt;
    // Converting a double beyond the range is undefined; the edges stand in.
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

std::optional<QString> sha256(const Json& obj)
{
    const Json* v = jsonread::find(obj, {"sha256"});
    if (!v || !v->is_string())
        return std::nullopt;
    const QString digest = QString::fromStdString(v->get<std::string>());
    if (digest.size() != 64)
        return std::nullopt;
    for (const QChar c : digest) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return std::nullopt;
    }
    return digest.toLower();
}

}  // namespace aimodels

ModelRunnerItemDto ModelRunnerItemDto::fromMap(const Json& map)
{
    ModelRunnerItemDto r;
    r.order = aimodels::wholeNumber(map, {"order"}).value_or(0);
    r.runnerName = aimodels::text(map, {"runnerName"}).value_or(QString());
    r.runnerParametersSample = aimodels::text(map, {"runnerParametersSample"});
    r.runnerFileUrl = aimodels::text(map, {"runnerFileUrl"});
    r.fileName = aimodels::text(map, {"fileName"});
    r.fileSizeBytes = aimodels::wholeNumber(map, {"fileSizeBytes"});
    r.sha256 = aimodels::sha256(map);
    (void)aimodels::text(map, {"runnerBaseUrl"});
    (void)aimodels::text(map, {"note"});
    return r;
}

QList<ModelRunnerOperatingSystemDto> parseRunnerOs(const Json& value)
{
    QList<ModelRunnerOperatingSystemDto> out;
    if (!value.is_array())
        return out;
    for (const Json& entry : value) {
        if (!entry.is_object())
            continue;
        ModelRunnerOperatingSystemDto os;
        os.os = aimodels::text(entry, {"os"}).value_or(QString());
        const Json* runners = jsonread::find(entry, {"runners"});
        if (runners && runners->is_array()) {
            for (const Json& r : *runners) {
                if (r.is_object())
                    os.runners.append(ModelRunnerItemDto::fromMap(r));
            }
        }
        out.append(std::move(os));
    }
    return out;
}

AiModelDto AiModelDto::fromMap(const Json& map)
{
    AiModelDto m;
    if (!map.is_object())
        return m;
    m.id = aimodels::text(map, {"id"}).value_or(QString());
    m.modelName = aimodels::text(map, {"modelName"}).value_or(QString());
    m.version = aimodels::text(map, {"version"});
    m.modelType = aimodels::text(map, {"modelType"});
    m.modelBaseUrl = aimodels::text(map, {"modelBaseUrl"});
    m.modelUrl = aimodels::text(map, {"modelUrl"});
    m.fileSizeBytes = aimodels::wholeNumber(map, {"fileSizeBytes"});
    if (const Json* runners = jsonread::find(map, {"detectorRunners"}))
        m.detectorRunners = parseRunnerOs(*runners);
    m.note = aimodels::text(map, {"note"});
    m.sha256 = aimodels::sha256(map);
    // Read for their shape only: the client keeps neither.
    if (const Json* trainers = jsonread::find(map, {"trainerRunners"}))
        (void)parseRunnerOs(*trainers);
    if (const Json* products = jsonread::find(map, {"productIds"}); products && products->is_array()) {
        for (const Json& p : *products)
            (void)jsonread::asString(p);
    }
    return m;
}

Json AiModelDto::toMap() const
{
    auto put = [](Json& o, const char* key, const std::optional<QString>& v) {
        if (v)
            o[key] = v->toStdString();
    };
    Json o = Json::object();
    o["id"] = id.toStdString();
    o["modelName"] = modelName.toStdString();
    put(o, "version", version);
    put(o, "modelType", modelType);
    put(o, "modelBaseUrl", modelBaseUrl);
    put(o, "modelUrl", modelUrl);
    if (fileSizeBytes)
        o["fileSizeBytes"] = *fileSizeBytes;
    Json oses = Json::array();
    for (const ModelRunnerOperatingSystemDto& os : detectorRunners) {
        Json runners = Json::array();
        for (const ModelRunnerItemDto& r : os.runners) {
            Json item = Json::object();
            item["order"] = r.order;
            item["runnerName"] = r.runnerName.toStdString();
            put(item, "runnerParametersSample", r.runnerParametersSample);
            put(item, "runnerFileUrl", r.runnerFileUrl);
            put(item, "fileName", r.fileName);
            if (r.fileSizeBytes)
                item["fileSizeBytes"] = *r.fileSizeBytes;
            put(item, "sha256", r.sha256);
            runners.push_back(std::move(item));
        }
        oses.push_back(Json{{"os", os.os.toStdString()}, {"runners", std::move(runners)}});
    }
    o["detectorRunners"] = std::move(oses);
    put(o, "note", note);
    put(o, "sha256", sha256);
    return o;
}

QList<ModelRunnerItemDto> AiModelDto::runnersFor(const QString& os) const
{
    for (const ModelRunnerOperatingSystemDto& entry : detectorRunners) {
        if (entry.os == os)
            return entry.runners;
    }
    return {};
}

QList<AiModelDto> AiModelsService::readList(const std::optional<Json>& data)
{
    QList<AiModelDto> models;
    if (!data)
        return models;
    const Json* list = &*data;
    if (data->is_object()) {
        if (const Json* value = jsonread::firstPresent(*data, {"value"}))
            list = value;
    }
    if (!list->is_array())
        throw JsonTypeError(std::string("expected a list of models, got ") + list->type_name());
    for (const Json& row : *list) {
        if (row.is_object())
            models.append(AiModelDto::fromMap(row));
    }
    return models;
}

QCoro::Task<QList<AiModelDto>> AiModelsService::listByProductId(QString productId)
{
    if (productId.isEmpty())
        co_return QList<AiModelDto>{};
    ApiRequestOptions o;
    o.query = {{QStringLiteral("productId"), productId}};
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/ai-models/by-product"), std::move(o));
    co_return readList(response.data);
}

}  // namespace casoru
