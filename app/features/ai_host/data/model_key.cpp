#include "app/features/ai_host/data/model_key.h"

#include <array>

namespace casoru {

namespace {

struct ModelEngineName {
    ModelEngine engine;
    const char* id;
    const char* name;
};

constexpr std::array<ModelEngineName, 7> kModelEngineNames = {{
    {ModelEngine::edge, "edge", "edge"},
    {ModelEngine::ollama, "ollama", "ollama"},
    {ModelEngine::lmstudio, "lmstudio", "lmstudio"},
    {ModelEngine::vllm, "vllm", "vllm"},
    {ModelEngine::claudeCli, "claude-cli", "claudeCli"},
    {ModelEngine::codexCli, "codex-cli", "codexCli"},
    {ModelEngine::other, "other", "other"},
}};

}  // namespace

QString engineId(ModelEngine engine)
{
    for (const ModelEngineName& n : kModelEngineNames)
        if (n.engine == engine)
            return QString::fromLatin1(n.id);
    return QStringLiteral("other");
}

ModelEngine engineFromId(const QString& id)
{
    for (const ModelEngineName& n : kModelEngineNames)
        if (id == QLatin1String(n.id))
            return n.engine;
    return ModelEngine::other;
}

QString modelEngineText(ModelEngine engine)
{
    for (const ModelEngineName& n : kModelEngineNames)
        if (n.engine == engine)
            return QStringLiteral("ModelEngine.") + QString::fromLatin1(n.name);
    return QStringLiteral("ModelEngine.other");
}

QString modelKey(ModelEngine engine, const QString& model)
{
    return engineId(engine) + QLatin1String(kModelKeySeparator) + model;
}

std::optional<ModelKey> parseModelKey(const QString& key)
{
    const qsizetype at = key.indexOf(QLatin1String(kModelKeySeparator));
    if (at < 0)
        return std::nullopt;
    return ModelKey{engineFromId(key.left(at)), key.mid(at + 2)};
}

}  // namespace casoru
