/*
 * Turns catalog JSON into ModelEntry values and back, and holds the fixed names by which the
 * enumerations are written. A document is parsed with a depth bound, must be an array, and hands
 * its objects one at a time to ModelEntry::fromJson, which goes through the small text, number and
 * enumeration readers. Their CatalogReadError passes straight up and ends the whole read. The name
 * tables serve both directions, so what toJson writes, fromJson can look up again.
 */
#include "app/local_ai/model_entry.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "app/core/json_depth.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// Names in declaration order: the enumerations' values index these tables.
constexpr std::array<const char*, 9> kModelTaskNames = {
    "chat", "askImage", "audioScribe", "promptLab", "agentSkills", "stt", "tts", "faceDetection", "objectDetection"};
// A task's place has to match in the enumeration, in both task tables and in allModelTasks(). Too
// few strings here would still compile and leave null pointers at the end; too many would not
// compile.
constexpr std::array<const char*, 9> kModelTaskKeys = {"chat",       "ask_image",      "audio_scribe",
                                                       "prompt_lab", "agent_skills",   "stt",
                                                       "tts",        "face_detection", "object_detection"};
constexpr std::array<const char*, 5> kModalityNames = {"text", "image", "audio", "functionCalling", "thinking"};
constexpr std::array<const char*, 2> kFormatNames = {"task", "litertlm"};
constexpr std::array<const char*, 9> kModelTypeNames = {"general", "gemmaIt", "deepSeek",      "qwen",    "qwen3",
                                                        "llama",   "hammer",  "functionGemma", "platform"};

// Where a document names no platforms, the entry is meant for all of them
// except the browser.
const QStringList& defaultCatalogPlatforms()
{
    static const QStringList platforms{QStringLiteral("android"), QStringLiteral("ios"), QStringLiteral("windows"),
                                       QStringLiteral("macos"), QStringLiteral("linux")};
    return platforms;
}

// Finds a name by exact, case-sensitive comparison and uses its place as the enumeration value:
// "stt" stands at place 5 of the task names and gives ModelTask::stt, while "STT" gives none. What
// an unknown name means is left to the caller.
template <class E, size_t N>
std::optional<E> catalogEnumFromName(const std::array<const char*, N>& names, const QString& name)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// A value outside the table gives an empty text, so a stray integer cast into an enumeration does
// not read past the array.
template <size_t N>
QString catalogEnumName(const std::array<const char*, N>& names, int value)
{
    return value >= 0 && size_t(value) < N ? QString::fromLatin1(names[size_t(value)]) : QString();
}

[[noreturn]] void catalogUnreadable(const char* key, const char* why)
{
    throw CatalogReadError(std::string("catalog entry key \"") + key + "\" " + why);
}

// The caller must have seen is_string(): otherwise get<std::string>() throws the library's own
// type error, which is no CatalogReadError.
QString catalogText(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// A required text.
QString catalogRequiredText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        catalogUnreadable(key, "is missing");
    if (!it->is_string())
        catalogUnreadable(key, "is not a string");
    return catalogText(*it);
}

// An optional text: absent or null gives none.
std::optional<QString> catalogOptionalText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        catalogUnreadable(key, "is not a string");
    return catalogText(*it);
}

// A whole number of megabytes; a fraction is cut toward zero. A figure no
// 64-bit count can hold is no real size.
qint64 catalogWholeNumber(const Json& value, const char* key)
{
    // The library counts unsigned numbers as integers too, hence the second test. A parsed 4096 is
    // stored unsigned and takes the next branch; a parsed -5 is returned here.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            catalogUnreadable(key, "is out of range");
        return qint64(u);
    }
    // Fractions and exponent forms arrive here: 1536.9 becomes 1536 and 2e3 becomes 2000. The
    // range is checked before the cast because converting a double that qint64 cannot hold is
    // undefined. The negated form of the test also turns away a NaN.
    const double d = std::trunc(value.get<double>());
    // 2^63 is exactly representable; every double below it fits.
    if (!(d > -9.2233720368547758e18 && d < 9.2233720368547758e18))
        catalogUnreadable(key, "is out of range");
    return qint64(d);
}

// A list of enumeration values by name: not a list gives the default,
// non-texts are skipped, unknown names become the first value, and an
// empty result gives the default.
template <class E, size_t N>
QList<E> catalogEnumList(const Json& object, const char* key, const std::array<const char*, N>& names, E fallback)
{
    const auto it = object.find(key);
    QList<E> out;
    if (it != object.end() && it->is_array()) {
        for (const Json& element : *it) {
            if (!element.is_string())
                continue;
            // With the task names, ["tts", "foo", 7] gives tts and chat: the unknown name turns
            // into value 0 and the number is passed over. Duplicates stay, so two unknown names
            // give chat twice.
            out.append(catalogEnumFromName<E>(names, catalogText(element)).value_or(static_cast<E>(0)));
        }
    }
    if (out.isEmpty())
        out.append(fallback);
    return out;
}

template <class E, size_t N>
Json catalogEnumArray(const QList<E>& values, const std::array<const char*, N>& names)
{
    Json out = Json::array();
    for (E v : values)
        out.push_back(catalogEnumName(names, int(v)).toStdString());
    return out;
}

}  // namespace

const QList<ModelTask>& allModelTasks()
{
    static const QList<ModelTask> tasks{ModelTask::chat,      ModelTask::askImage,      ModelTask::audioScribe,
                                        ModelTask::promptLab, ModelTask::agentSkills,   ModelTask::stt,
                                        ModelTask::tts,       ModelTask::faceDetection, ModelTask::objectDetection};
    return tasks;
}

QString modelTaskName(ModelTask task)
{
    return catalogEnumName(kModelTaskNames, int(task));
}

QString modelModalityName(ModelModality modality)
{
    return catalogEnumName(kModalityNames, int(modality));
}

QString modelFormatName(ModelFormat format)
{
    return catalogEnumName(kFormatNames, int(format));
}

QString catalogModelTypeName(CatalogModelType type)
{
    return catalogEnumName(kModelTypeNames, int(type));
}

QString modelTaskKey(ModelTask task)
{
    return catalogEnumName(kModelTaskKeys, int(task));
}

QString modelTaskText(ModelTask task)
{
    return QStringLiteral("ModelTask.") + modelTaskName(task);
}

std::optional<ModelTask> modelTaskFromName(const QString& name)
{
    return catalogEnumFromName<ModelTask>(kModelTaskNames, name);
}

std::optional<ModelTask> modelTaskFromKey(const QString& key)
{
    return catalogEnumFromName<ModelTask>(kModelTaskKeys, key);
}

std::optional<ModelModality> modelModalityFromName(const QString& name)
{
    return catalogEnumFromName<ModelModality>(kModalityNames, name);
}

std::optional<ModelFormat> modelFormatFromName(const QString& name)
{
    return catalogEnumFromName<ModelFormat>(kFormatNames, name);
}

std::optional<CatalogModelType> catalogModelTypeFromName(const QString& name)
{
    return catalogEnumFromName<CatalogModelType>(kModelTypeNames, name);
}

// Fills an entry key by key and stops at the first one it cannot accept. Only id, name, url and
// sizeMb have to be there. A wrong JSON type throws for texts, numbers and gated, but for the
// three lists it just means the default. Unknown keys are ignored.
ModelEntry ModelEntry::fromJson(const Json& object, CatalogSource source)
{
    if (!object.is_object())
        throw CatalogReadError("catalog entry is not an object");
    ModelEntry e;
    e.id = catalogRequiredText(object, "id");
    e.name = catalogRequiredText(object, "name");
    e.publisher = catalogOptionalText(object, "publisher").value_or(QString());
    e.description = catalogOptionalText(object, "description").value_or(QString());
    e.tasks = catalogEnumList<ModelTask>(object, "tasks", kModelTaskNames, ModelTask::chat);
    e.modalities = catalogEnumList<ModelModality>(object, "modalities", kModalityNames, ModelModality::text);
    e.url = catalogRequiredText(object, "url");

    const auto size = object.find("sizeMb");
    if (size == object.end())
        catalogUnreadable("sizeMb", "is missing");
    if (!size->is_number())
        catalogUnreadable("sizeMb", "is not a number");
    e.sizeMb = catalogWholeNumber(*size, "sizeMb");
    if (const auto ram = object.find("minRamMb"); ram != object.end() && !ram->is_null()) {
        if (!ram->is_number())
            catalogUnreadable("minRamMb", "is not a number");
        e.minRamMb = catalogWholeNumber(*ram, "minRamMb");
    }

    // Two cases end at the same value: an absent or null key leaves the member's initial value, an
    // unknown name is replaced by value_or. A new default for format or modelType has to be
    // changed both here and in the struct.
    if (const auto format = catalogOptionalText(object, "format"))
        e.format = modelFormatFromName(*format).value_or(ModelFormat::task);
    if (const auto type = catalogOptionalText(object, "modelType"))
        e.modelType = catalogModelTypeFromName(*type).value_or(CatalogModelType::gemmaIt);

    // Names are kept as they stand, with no check against known platforms. An empty array, a lone
    // text or [5] leaves the list empty, and the five defaults are filled in.
    e.platforms.clear();
    if (const auto p = object.find("platforms"); p != object.end() && p->is_array()) {
        for (const Json& element : *p) {
            if (element.is_string())
                e.platforms.append(catalogText(element));
        }
    }
    if (e.platforms.isEmpty())
        e.platforms = defaultCatalogPlatforms();

    if (const auto gated = object.find("gated"); gated != object.end() && !gated->is_null()) {
        if (!gated->is_boolean())
            catalogUnreadable("gated", "is not true or false");
        e.gated = gated->get<bool>();
    }
    e.licenseName = catalogOptionalText(object, "licenseName").value_or(QStringLiteral("See model card"));
    e.licenseUrl = catalogOptionalText(object, "licenseUrl");
    e.source = source;
    return e;
}

// Writes defaults out as well, and a missing licenseUrl as null, which the reader takes as absent.
Json ModelEntry::toJson() const
{
    Json platformList = Json::array();
    for (const QString& p : platforms)
        platformList.push_back(p.toStdString());
    return Json{{"id", id.toStdString()},
                {"name", name.toStdString()},
                {"publisher", publisher.toStdString()},
                {"description", description.toStdString()},
                {"tasks", catalogEnumArray(tasks, kModelTaskNames)},
                {"modalities", catalogEnumArray(modalities, kModalityNames)},
                {"url", url.toStdString()},
                {"sizeMb", sizeMb},
                {"minRamMb", minRamMb},
                {"format", modelFormatName(format).toStdString()},
                {"modelType", catalogModelTypeName(modelType).toStdString()},
                {"platforms", std::move(platformList)},
                {"gated", gated},
                {"licenseName", licenseName.toStdString()},
                {"licenseUrl", licenseUrl ? Json(licenseUrl->toStdString()) : Json(nullptr)}};
}

qint64 ModelEntry::estimatedRuntimeMb() const
{
    // Without a usable size there is nothing to scale: size 0 with minRamMb 2048 gives 2048. With
    // neither stated the result is 0, which ModelManager::open takes as no known need.
    if (sizeMb < 1)
        return minRamMb;
    // 1.5 × size with halves rounded up, in whole numbers so that no size
    // can overflow on the way.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // (sizeMb + 1) / 2 is the rounded-up half: 3 gives 3 + 2 = 5, and 4 gives 4 + 2 = 6. The
    // largest size let through still sums to kMax - 1; anything above is held at kMax.
    const qint64 runtime = sizeMb > kMax / 3 * 2 ? kMax : sizeMb + (sizeMb + 1) / 2;
    return std::max(runtime, minRamMb);
}

QList<ModelEntry> readCatalogDocument(std::string_view text, CatalogSource source)
{
    QString why;
    const Json doc = parseJsonBounded(text, &why);
    // A failed parse shows as a discarded value. It has to be tested before is_array(), which
    // would fail as well and hide the parser's reason.
    if (doc.is_discarded())
        throw CatalogReadError(why.toStdString());
    if (!doc.is_array())
        throw CatalogReadError("the catalog is not a JSON array");
    QList<ModelEntry> out;
    out.reserve(qsizetype(doc.size()));
    // An exception from fromJson drops what was read so far, so the caller gets the whole list or
    // none of it. An empty array gives an empty list and no error.
    for (const Json& element : doc) {
        if (element.is_object())
            out.append(ModelEntry::fromJson(element, source));
    }
    return out;
}

// The view carries the byte count, so a zero byte within the text does not cut it short.
QList<ModelEntry> readCatalogDocument(const QByteArray& text, CatalogSource source)
{
    return readCatalogDocument(std::string_view(text.constData(), size_t(text.size())), source);
}

QByteArray writeCatalogDocument(const QList<ModelEntry>& entries)
{
    Json doc = Json::array();
    for (const ModelEntry& e : entries)
        doc.push_back(e.toJson());
    return QByteArray::fromStdString(doc.dump());
}

}  // namespace casoru
