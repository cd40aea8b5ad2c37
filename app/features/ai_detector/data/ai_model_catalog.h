#pragma once
// The detector models the backend offers for training (GET
// "/ai-models/catalog"), as the AI detector screen's training tab shows
// them, and the two number formats of its model card.
//
//   QList<AiModelOption> models = readAiModelCatalog(response.dataOrEmpty());
//   formatBytes(1536) == "1.50 KB"; formatNumber(1000000) == "1,000,000"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace casoru {

// One catalog model. Every key is read as spelt or with a capital first letter.
struct AiModelOption {
    QString modelId;
    QString modelName;
    QString type;
    QString modelVersion;
    std::optional<QString> description;
    std::optional<QString> implementation;
    std::optional<QString> bestPlatform;
    std::optional<QString> pythonVersion;
    std::optional<qint64> parameterCount;
    std::optional<QString> fileName;
    std::optional<qint64> fileSizeBytes;
    std::optional<QString> fileUrl;
    std::optional<QString> baseModelUrl;
    std::optional<QString> notes;
    QStringList pythonRunners;
    QStringList preRequirements;
    QStringList preRequirementApps;
    QStringList preRequirementCodes;
    QList<QPair<QString, QString>> minRequirements;  // "CPU", "GPU", "Memory", "Storage"

    // The name, and " (<version>)" when there is a version.
    QString title() const;
    // The card's rows (caption, value), in order, present ones only.
    QList<QPair<QString, QString>> detailRows() const;
};

// A record from one catalog object; none without an id or a model name.
std::optional<AiModelOption> readAiModelOption(const nlohmann::ordered_json& object);
// The list under "value", "Value", "items" or "Items" of the answer's data
// object, its readable entries sorted by name (letter case ignored).
QList<AiModelOption> readAiModelCatalog(const nlohmann::ordered_json& data);

// Trimmed text of a text or number; none when absent or blank.
std::optional<QString> nullableString(const nlohmann::ordered_json* value);
// A number truncated, or a text parsed as an integer; none otherwise.
std::optional<qint64> nullableInt(const nlohmann::ordered_json* value);

QString formatBytes(std::optional<qint64> count);
QString formatNumber(std::optional<qint64> count);

}  // namespace casoru
