#pragma once
// The one list of language models this computer can answer with: the in-app
// chat models whose files are on disk, then the models of the local engines
// the AI host found, each keyed "engine::model", in the user's order with
// one default. The settings screens list it, pick the default and load or
// unload entries; the all-models view flattens several devices' lists.
//
//   ModelInventoryService service;
//   ModelInventory inventory = co_await service.load();
//   for (const InventoryModel& m : inventory.models()) ... m.key() ...
//   co_await service.setDefault("edge::gemma3-1b-it");
//   const bool loadable = co_await service.setLoaded(model, true);

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/features/ai_host/data/edge_inventory_probe.h"
#include "app/features/ai_host/data/model_key.h"

namespace casoru {

class InventoryModel {
public:
    InventoryModel(ModelEngine engine, QString model, QString label, bool loaded)
        : engine_(engine), model_(std::move(model)), label_(std::move(label)), loaded_(loaded)
    {}
    ModelEngine engine() const { return engine_; }
    // The engine's name for it; an in-app model's catalog id.
    const QString& model() const { return model_; }
    const QString& label() const { return label_; }
    // In-app: the active chat model; engines: the one the host keeps loaded.
    bool loaded() const { return loaded_; }
    QString key() const { return modelKey(engine_, model_); }
    // Equal when key and loaded are.
    bool operator==(const InventoryModel& other) const { return key() == other.key() && loaded_ == other.loaded_; }
    // "InventoryModel(ollama::m, loaded: true)"
    QString toString() const;

private:
    ModelEngine engine_;
    QString model_;
    QString label_;
    bool loaded_;
};

size_t qHash(const InventoryModel& model, size_t seed = 0);

class ModelInventory {
public:
    // The saved order first (unknown and repeated keys skipped), then every
    // other entry in collected order; a key held twice is one entry. The
    // default is the saved one when it names an entry, else the first.
    ModelInventory(std::optional<QString> savedDefault, const QList<InventoryModel>& models, const QStringList& order);
    ModelInventory() = default;

    const QList<InventoryModel>& models() const { return ordered_; }
    bool isEmpty() const { return ordered_.isEmpty(); }
    bool isNotEmpty() const { return !ordered_.isEmpty(); }
    const std::optional<QString>& defaultKey() const { return defaultKey_; }

private:
    QList<InventoryModel> ordered_;
    std::optional<QString> defaultKey_;
};

// The stored order's reader: a JSON array's elements as texts; anything
// else, none or empty text gives an empty list. Never throws.
struct InventoryPrefsCodec {
    static QStringList decodeOrder(const std::optional<QString>& text);
};

// One device's models for the views across devices: engine id → names.
struct DeviceInventory {
    QString deviceId;
    QString name;
    QString os;
    bool online = false;
    std::vector<std::pair<QString, QStringList>> models;
};

struct DeviceModel {
    ModelEngine engine = ModelEngine::other;
    QString model;
    bool operator==(const DeviceModel&) const = default;
};

// Every non-empty model of every device, in device, engine and list order;
// nothing merged.
QList<DeviceModel> crossDeviceModels(const QList<DeviceInventory>& devices);

class ModelInventoryService {
public:
    static constexpr const char* kOrderPreference = kInventoryOrderPreference;
    static constexpr const char* kDefaultPreference = kInventoryDefaultPreference;

    using CatalogLoader = EdgeInventoryProbe::CatalogLoader;
    // What loads an engine's model from here (keeps it loaded, or lets it
    // go); by default the AI host's own keep-warm order.
    using EngineLoader = std::function<QCoro::Task<>(QString backend, QString model, bool on)>;

    explicit ModelInventoryService(CatalogLoader catalog = {}, EngineLoader loader = {});

    QCoro::Task<ModelInventory> load();
    // Whether the entry's engine loads from here (in-app and Ollama).
    QCoro::Task<bool> setLoaded(InventoryModel model, bool on);
    QCoro::Task<> setDefault(QString key);
    // The stored default key as it is, unchecked.
    static QCoro::Task<std::optional<QString>> savedDefaultKey();

    // Whether an active model name covers a listed one: equal, or the listed
    // one is it followed by ":" and a tag.
    static bool covers(const QString& active, const QString& name);

private:
    QCoro::Task<QList<InventoryModel>> edgeEntries();
    QList<InventoryModel> engineEntries() const;

    CatalogLoader catalog_;
    EngineLoader loader_;
};

}  // namespace casoru
