/*
 * Collects the in-app chat models found on disk and the models the AI host reports for each
 * backend, then puts them in the stored order and settles one default. load() waits for the in-app
 * part first and reads the host's status and the stored preferences afterwards. The service keeps
 * no list: each load() collects again, and setLoaded() and setDefault() leave an inventory handed
 * out earlier unchanged. A catalog that fails to load costs only the in-app entries.
 */
#include "app/features/ai_host/domain/model_inventory.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/model_catalog_repo.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/platform/preferences_store.h"

namespace casoru {

namespace {

using InventoryJson = nlohmann::ordered_json;

// A store that throws reads like a preference that was never set, so load() falls back to the
// collected order and the first entry.
std::optional<QString> inventoryPreference(const char* key)
{
    try {
        return PreferencesStore::instance().getString(QString::fromLatin1(key));
    } catch (...) {
        return std::nullopt;
    }
}

// What the hub's KeepModelLoaded order does, from here.
QCoro::Task<> inventoryKeepLoaded(QString backend, QString model, bool on)
{
    co_await AiHostService::instance().setActiveModelLocal(std::move(backend), std::move(model), on);
}

}  // namespace

// --- the entries -------------------------------------------------------------

QString InventoryModel::toString() const
{
    return QStringLiteral("InventoryModel(") + key() + QStringLiteral(", loaded: ") +
        (loaded_ ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
}

// Hashes the two parts operator== compares, so equal entries hash alike; the label counts in
// neither.
size_t qHash(const InventoryModel& model, size_t seed)
{
    return qHashMulti(seed, model.key(), model.loaded());
}

ModelInventory::ModelInventory(std::optional<QString> savedDefault, const QList<InventoryModel>& models,
                               const QStringList& order)
{
    // The later of two entries of one key stands for it in the saved order;
    // in the collected order the first one keeps its place.
    QHash<QString, qsizetype> byKey;
    // insert() overwrites, so the last index of a key wins. With entries A, B, A the saved order
    // [A] takes index 2 and then B, while an empty order takes index 0 and then B.
    for (qsizetype i = 0; i < models.size(); ++i)
        byKey.insert(models[i].key(), i);
    QSet<QString> seen;
    for (const QString& key : order) {
        const auto found = byKey.constFind(key);
        if (found == byKey.constEnd() || seen.contains(key))
            continue;
        seen.insert(key);
        ordered_.append(models[*found]);
    }
    // `seen` carries over from the saved order: entries A, B, C with the order [C, X, C, A] end as
    // C, A, B.
    for (const InventoryModel& m : models) {
        const QString key = m.key();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        ordered_.append(m);
    }
    // A saved default that names no entry is replaced in this inventory only; the stored
    // preference stays. With no entries at all the default remains unset.
    if (savedDefault && byKey.contains(*savedDefault))
        defaultKey_ = savedDefault;
    else if (!ordered_.isEmpty())
        defaultKey_ = ordered_.first().key();
}

QStringList InventoryPrefsCodec::decodeOrder(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    const InventoryJson value = parseJsonBounded(text->toUtf8());
    // A discarded parse result is no array either, so broken text ends here too.
    if (!value.is_array())
        return {};
    QStringList out;
    // Elements that are not strings keep their place as JSON text: 5 becomes "5", which matches no
    // "engine::model" key and is skipped later.
    for (const InventoryJson& element : value)
        out.append(element.is_string() ? QString::fromStdString(element.get<std::string>())
                                       : QString::fromStdString(element.dump()));
    return out;
}

// Offline devices count too, and a model held by two devices appears twice.
QList<DeviceModel> crossDeviceModels(const QList<DeviceInventory>& devices)
{
    QList<DeviceModel> out;
    for (const DeviceInventory& device : devices)
        for (const auto& [engine, names] : device.models)
            for (const QString& name : names)
                if (!name.isEmpty())
                    out.append(DeviceModel{engineFromId(engine), name});
    return out;
}

// --- the service ---------------------------------------------------------------

ModelInventoryService::ModelInventoryService(CatalogLoader catalog, EngineLoader loader)
    : catalog_(std::move(catalog)), loader_(std::move(loader))
{
    // From here on loader_ can be called, so setLoaded() does not check it. An empty catalog_
    // stays empty and means the repository.
    if (!loader_)
        loader_ = inventoryKeepLoaded;
}

// "llama3" covers "llama3:8b" but not "llama3.1:8b", because the colon must follow at once. It
// does not work backwards: "llama3:8b" does not cover "llama3".
bool ModelInventoryService::covers(const QString& active, const QString& name)
{
    return name == active || name.startsWith(active + QLatin1Char(':'));
}

QCoro::Task<QList<InventoryModel>> ModelInventoryService::edgeEntries()
{
    QList<InventoryModel> out;
    QList<ModelEntry> catalog;
    QString failure;
    try {
        if (catalog_) {
            // A lambda coroutine reads its captures from the function object, so this copy must
            // live until the await ends.
            const CatalogLoader loader = catalog_;
            catalog = co_await loader();
        } else {
            ModelCatalogRepo repo(LocalAiPrefs().getRemoteCatalogUrl());
            catalog = co_await repo.load();
        }
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!failure.isEmpty()) {
        debugPrint(QStringLiteral("ModelInventory: catalog load failed: ") + failure);
        co_return out;
    }
    // The probe matches the files on disk against the catalog just read.
    // Named, not a temporary of the await: GCC 12 destroys such a temporary
    // twice.
    CatalogLoader read = [catalog]() -> QCoro::Task<QList<ModelEntry>> { co_return catalog; };
    auto probing = EdgeInventoryProbe::installedChatModels(std::move(read));
    const QList<EdgeInstalledModel> installed = co_await probing;
    if (installed.isEmpty())
        co_return out;
    // If the preference cannot be read this stays empty, and the models are still listed, none as
    // loaded.
    std::optional<QString> active;
    try {
        active = LocalAiPrefs().getActiveModel(QStringLiteral("chat"));
    } catch (...) {
    }
    for (const EdgeInstalledModel& m : installed)
        out.append(InventoryModel(ModelEngine::edge, m.id, m.name, active && *active == m.id));
    co_return out;
}

QList<InventoryModel> ModelInventoryService::engineEntries() const
{
    QList<InventoryModel> out;
    AiHostService& host = AiHostService::instance();
    // This is a reference into the host's own status; the walk must not suspend while it is held.
    const QMap<QString, QStringList>& byBackend = host.status().modelsByBackend;
    for (auto it = byBackend.constBegin(); it != byBackend.constEnd(); ++it) {
        const ModelEngine engine = engineFromId(it.key());
        const std::optional<QString> active = host.activeModelFor(it.key());
        for (const QString& name : it.value()) {
            if (name.isEmpty())
                continue;
            // One active name can mark several entries: "m" marks both "m:1b" and "m:7b" as
            // loaded.
            out.append(InventoryModel(engine, name, name, active && covers(*active, name)));
        }
    }
    return out;
}

QCoro::Task<ModelInventory> ModelInventoryService::load()
{
    QList<InventoryModel> entries = co_await edgeEntries();
    // In-app entries go first, so without a saved order or default the first of them becomes the
    // default.
    entries.append(engineEntries());
    const QStringList order = InventoryPrefsCodec::decodeOrder(inventoryPreference(kOrderPreference));
    co_return ModelInventory(inventoryPreference(kDefaultPreference), entries, order);
}

QCoro::Task<bool> ModelInventoryService::setLoaded(InventoryModel model, bool on)
{
    switch (model.engine()) {
    case ModelEngine::edge: {
        LocalAiPrefs prefs;
        // Loading replaces the one active chat model. Unloading clears it only if it is this
        // model, so another model's choice survives.
        if (on)
            prefs.setActiveModel(QStringLiteral("chat"), model.model());
        else if (prefs.getActiveModel(QStringLiteral("chat")) == model.model())
            prefs.clearActiveModel();
        co_return true;
    }
    case ModelEngine::ollama: {
        const EngineLoader loader = loader_;
        auto loading = loader(engineId(ModelEngine::ollama), model.model(), on);
        co_await loading;
        // Reached only when the loader finished; its exception passes to the caller instead of
        // becoming false.
        co_return true;
    }
    default: co_return false;
    }
}

QCoro::Task<> ModelInventoryService::setDefault(QString key)
{
    // Stored before the key is parsed, so an engine's key, or one that does not parse, is kept as
    // well; only in-app keys need the steps below.
    PreferencesStore::instance().setString(QString::fromLatin1(kDefaultPreference), key);
    const std::optional<ModelKey> parsed = parseModelKey(key);
    if (!parsed || parsed->engine != ModelEngine::edge)
        co_return;
    OnDeviceAiGate& gate = OnDeviceAiGate::instance();
    const bool on = co_await gate.ensureLoaded();
    // An in-app default also switches on-device AI on. If that throws, the default is already
    // stored but the active chat model is unchanged.
    if (!on)
        co_await gate.setEnabled(true);
    LocalAiPrefs().setActiveModel(QStringLiteral("chat"), parsed->model);
}

QCoro::Task<std::optional<QString>> ModelInventoryService::savedDefaultKey()
{
    co_return inventoryPreference(kDefaultPreference);
}

}  // namespace casoru
