/*
 * Turns the catalog answer's loosely typed JSON into model records and lays one record out as text
 * for its card. The list reader finds the array and hands its entries to the record reader, which
 * looks keys up through one helper and converts them with the two nullable readers. A value of an
 * unsuitable kind becomes an absent one instead of an error, and a record lacking its id or name
 * is dropped. The card rows are then built from the finished record with the two number formats.
 * No state is kept between calls.
 */
#include "app/features/ai_detector/data/ai_model_catalog.h"

#include <cctype>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// The value under key as spelt, else with its first letter raised.
const Json* catalogField(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    std::string name(key);
    auto it = object.find(name);
    // A null under the first spelling counts as missing, so {"type": null, "Type": "x"} still
    // yields "x".
    if (it != object.end() && !it->is_null())
        return &*it;
    // Just the first letter changes: "modelVersion" is tried next as "ModelVersion", not as
    // "MODELVERSION". The cast to unsigned char keeps toupper defined for bytes above 127.
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    it = object.find(name);
    if (it != object.end() && !it->is_null())
        return &*it;
    return nullptr;
}

std::optional<QString> catalogText(const Json& object, const char* key)
{
    return nullableString(catalogField(object, key));
}

QString catalogTextOr(const Json& object, const char* key)
{
    return catalogText(object, key).value_or(QString());
}

QString catalogEntryText(const Json& entry)
{
    return nullableString(&entry).value_or(QString());
}

// Entries that reduce to empty text are left out, so the reducers below return an empty string to
// reject an entry. A value that is not an array gives an empty list.
QStringList catalogList(const Json& object, const char* key, QString (*reduce)(const Json&))
{
    QStringList out;
    const Json* list = catalogField(object, key);
    if (!list || !list->is_array())
        return out;
    for (const Json& entry : *list) {
        const QString text = reduce(entry);
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

// A runner comes as plain text or as an object; in an object the name wins over the runnerId.
QString catalogRunner(const Json& entry)
{
    if (!entry.is_object())
        return catalogEntryText(entry);
    if (const std::optional<QString> name = catalogText(entry, "name"))
        return *name;
    return catalogTextOr(entry, "runnerId");
}

// An object with address U and command C reads "U (cmd: C)"; with one of the two it is that one
// alone, and with neither it is empty and catalogList drops it.
QString catalogApp(const Json& entry)
{
    if (!entry.is_object())
        return catalogEntryText(entry);
    const QString url = catalogTextOr(entry, "downloadUrl");
    const QString cmd = catalogTextOr(entry, "cmd");
    if (!url.isEmpty() && !cmd.isEmpty())
        return url + QStringLiteral(" (cmd: ") + cmd + QLatin1Char(')');
    return url.isEmpty() ? cmd : url;
}

// The code is what counts here: a name without code gives nothing, while code without a name
// stands alone.
QString catalogCode(const Json& entry)
{
    if (!entry.is_object())
        return catalogEntryText(entry);
    const QString code = catalogTextOr(entry, "code");
    if (code.isEmpty())
        return {};
    const QString name = catalogTextOr(entry, "name");
    return name.isEmpty() ? code : name + QStringLiteral(": ") + code;
}

}  // namespace

std::optional<QString> nullableString(const Json* value)
{
    if (!value)
        return std::nullopt;
    QString text;
    // Integers are tested before numbers in general, because is_number() is true for them too.
    // Fractions keep their JSON spelling, so 3.5 becomes "3.5".
    if (value->is_string())
        text = QString::fromStdString(value->get<std::string>());
    else if (value->is_number_integer())
        text = QString::number(value->get<qint64>());
    else if (value->is_number())
        text = QString::fromStdString(value->dump());
    else if (value->is_boolean())
        text = value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    else
        return std::nullopt;
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The number 12.9 gives 12, but the text "12.9" gives none, since text has to parse whole as an
// integer. Booleans give none.
std::optional<qint64> nullableInt(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number()) {
        const double d = std::trunc(value->get<double>());
        // The largest qint64 rounds up to 2^63 as a double, which no longer fits, hence >= at the
        // top and a plain < at the bottom. Casting a value outside this range would be undefined.
        if (!std::isfinite(d) || d < static_cast<double>(std::numeric_limits<qint64>::min()) ||
            d >= static_cast<double>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    if (value->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<AiModelOption> readAiModelOption(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    AiModelOption m;
    m.modelId = catalogTextOr(object, "id");
    m.modelName = catalogTextOr(object, "model");
    if (m.modelId.isEmpty() || m.modelName.isEmpty())
        return std::nullopt;
    m.type = catalogTextOr(object, "type");
    m.modelVersion = catalogTextOr(object, "modelVersion");
    m.description = catalogText(object, "description");
    m.implementation = catalogText(object, "implementation");
    m.bestPlatform = catalogText(object, "bestPlatform");
    m.pythonVersion = catalogText(object, "pythonVersion");
    m.parameterCount = nullableInt(catalogField(object, "parameterCount"));
    m.fileName = catalogText(object, "fileName");
    m.fileSizeBytes = nullableInt(catalogField(object, "fileSizeBytes"));
    m.fileUrl = catalogText(object, "fileUrl");
    m.baseModelUrl = catalogText(object, "baseModelUrl");
    m.notes = catalogText(object, "notes");
    m.pythonRunners = catalogList(object, "pythonRunners", &catalogRunner);
    m.preRequirements = catalogList(object, "preRequirements", &catalogEntryText);
    m.preRequirementApps = catalogList(object, "preRequirementApps", &catalogApp);
    m.preRequirementCodes = catalogList(object, "preRequirementCodes", &catalogCode);
    // The rows follow this fixed order whatever the order in the JSON, and a requirement without
    // text is skipped.
    if (const Json* req = catalogField(object, "minRequirements"); req && req->is_object()) {
        for (auto [key, caption] : {std::pair{"cpu", "CPU"}, std::pair{"gpu", "GPU"}, std::pair{"memory", "Memory"},
                                    std::pair{"storage", "Storage"}}) {
            if (const std::optional<QString> v = catalogText(*req, key))
                m.minRequirements.append({QString::fromLatin1(caption), *v});
        }
    }
    return m;
}

QList<AiModelOption> readAiModelCatalog(const Json& data)
{
    QList<AiModelOption> models;
    if (!data.is_object())
        return models;
    const Json* list = nullptr;
    // The first of these keys that is not null decides; if its value is not an array, the later
    // keys are not tried and the result is empty.
    for (const char* key : {"value", "Value", "items", "Items"}) {
        const auto it = data.find(key);
        if (it != data.end() && !it->is_null()) {
            list = &*it;
            break;
        }
    }
    if (!list || !list->is_array())
        return models;
    for (const Json& entry : *list) {
        if (std::optional<AiModelOption> m = readAiModelOption(entry))
            models.append(std::move(*m));
    }
    // Stable, so models whose names differ in letter case alone keep the order of the answer.
    std::stable_sort(models.begin(), models.end(), [](const AiModelOption& a, const AiModelOption& b) {
        return a.modelName.toLower() < b.modelName.toLower();
    });
    return models;
}

QString AiModelOption::title() const
{
    return modelVersion.isEmpty() ? modelName : modelName + QStringLiteral(" (") + modelVersion + QLatin1Char(')');
}

QList<QPair<QString, QString>> AiModelOption::detailRows() const
{
    QList<QPair<QString, QString>> rows;
    // Drops empty values, which is why absent fields can be passed below as empty strings without
    // a check of their own.
    const auto add = [&rows](const char* caption, const QString& value) {
        if (!value.isEmpty())
            rows.append({QString::fromLatin1(caption), value});
    };
    add("Type", type);
    add("Description", description.value_or(QString()));
    add("Implementation", implementation.value_or(QString()));
    add("Best Platform", bestPlatform.value_or(QString()));
    add("Python Version", pythonVersion.value_or(QString()));
    if (parameterCount)
        add("Parameters", formatNumber(parameterCount));
    // One part is enough for the row: a size of 1536 without a file name reads "— • 1.50 KB".
    if (fileName || fileSizeBytes) {
        QString artifact = fileName.value_or(QStringLiteral("—"));
        if (fileSizeBytes)
            artifact += QStringLiteral(" • ") + formatBytes(fileSizeBytes);
        add("Artifact", artifact);
    }
    add("Download URL", fileUrl.value_or(QString()));
    add("Base Model", baseModelUrl.value_or(QString()));
    add("Python Runners", pythonRunners.join(QStringLiteral(", ")));
    add("Prerequisites", preRequirements.join(QStringLiteral(", ")));
    add("Prerequisite Apps", preRequirementApps.join(QStringLiteral(" | ")));
    add("Setup Snippets", preRequirementCodes.join(QStringLiteral(" | ")));
    QStringList req;
    for (const auto& [caption, value] : minRequirements)
        req << caption + QStringLiteral(": ") + value;
    add("Minimum Requirements", req.join(QStringLiteral(" | ")));
    add("Notes", notes.value_or(QString()));
    return rows;
}

// Zero and negative counts show the same dash as a missing one.
QString formatBytes(std::optional<qint64> count)
{
    if (!count || *count < 1)
        return QStringLiteral("—");
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(*count);
    int index = 0;
    // 1536 is divided once to 1.5 and shows as "1.50 KB"; 10240 becomes "10.0 KB" with one
    // decimal. The index stops at TB, so larger values stay in that unit.
    while (value >= 1024 && index < 4) {
        value /= 1024;
        ++index;
    }
    const int decimals = index == 0 ? 0 : value >= 10 ? 1 : 2;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QString::fromLatin1(units[index]);
}

QString formatNumber(std::optional<qint64> count)
{
    if (!count)
        return QStringLiteral("—");
    const bool negative = *count < 0;
    QString digits = QString::number(*count);
    // With the sign left in, -123456 would be grouped as "-,123,456"; it goes back on at the end.
    if (negative)
        digits.remove(0, 1);
    // Works from the right so that earlier positions stay valid: 1000000 has 7 digits, gets commas
    // at 4 and then at 1, and ends as "1,000,000".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

}  // namespace casoru
