#pragma once
// How a language model is named across the AI host and the AI settings: its
// key, the engine's id text, "::" and the model's name as that engine knows
// it ("ollama::llama3.2:1b", "edge::gemma3-1b-it"). The engine is the text
// before the first "::"; the name may hold "::" itself.
//
//   std::optional<ModelKey> k = parseModelKey("ollama::a::b");   // (ollama, "a::b")
//   engineId(ModelEngine::claudeCli) == "claude-cli"

#include <QString>

#include <optional>

namespace casoru {

// The engines a model can run on, in this order; the in-app runtime first.
enum class ModelEngine { edge, ollama, lmstudio, vllm, claudeCli, codexCli, other };

// "edge", "ollama", "lmstudio", "vllm", "claude-cli", "codex-cli", "other".
QString engineId(ModelEngine engine);
// An exact (case-sensitive) id text; any other text is `other`.
ModelEngine engineFromId(const QString& id);
// "ModelEngine.claudeCli" ...
QString modelEngineText(ModelEngine engine);

struct ModelKey {
    ModelEngine engine = ModelEngine::other;
    QString model;
    bool operator==(const ModelKey&) const = default;
};

inline constexpr const char* kModelKeySeparator = "::";
// The model inventory's preferences: the saved default key, and the user's
// order (a JSON array of keys).
inline constexpr const char* kInventoryDefaultPreference = "ai_model_inventory_default_v1";
inline constexpr const char* kInventoryOrderPreference = "ai_model_inventory_order_v1";

QString modelKey(ModelEngine engine, const QString& model);
// None when the key holds no "::".
std::optional<ModelKey> parseModelKey(const QString& key);

}  // namespace casoru
