/*
 * Measures and clears the app's caches, and lists and deletes the AI models found on disk. The two
 * halves are independent: cache state is announced by changed(), model state by modelsChanged(). A
 * model shows only when the catalog names it and the disk listing has its file, so loadModelsNow()
 * fetches the catalog and then runs probe(). Coroutines keep a QPointer to the screen and stop
 * after an await if it has gone.
 */
#include "app/features/settings/presentation/clear_cache_screen_state.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <stdexcept>
#include <utility>

#include "app/core/spawn.h"
#include "app/features/ai_host/data/edge_inventory_probe.h"
#include "app/features/edge_ai/domain/install_status.h"
#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/observability/message_service.h"

namespace casoru {
namespace {

struct ClearCacheCategory {
    CacheKind kind;
    const char* title;
    const char* description;
    const char* icon;
};

// The order here is the order of the tiles. A kind without an entry gets no tile, and titleOf()
// returns an empty string for it. Titles and descriptions are decoded as UTF-8 because some hold a
// dash outside Latin-1.
const ClearCacheCategory kClearCacheCategories[] = {
    {CacheKind::appData, "App data", "Cached lists and pages that load instantly \u2014 they re-fetch from the cloud.",
     "assets/icons/ui/table_chart.svg"},
    {CacheKind::chat, "Chat & messages",
     "The local copy of conversations, messages and contacts \u2014 re-downloads from the server. Unsent messages "
     "are kept.",
     "assets/icons/ui/chat_bubble.svg"},
    {CacheKind::images, "Images", "Decoded photos and camera frames held in memory to draw quickly.",
     "assets/icons/ui/image.svg"},
    {CacheKind::temp, "Media & temporary files", "Downloaded media, generated voice clips and other scratch files.",
     "assets/icons/ui/folder_open.svg"},
    {CacheKind::facePictures, "Face pictures",
     "Locally-stored face photos used for recognition \u2014 they re-sync from the cloud.",
     "assets/icons/ui/person_outline.svg"},
};

// Carries both disk results back from the worker thread in one value.
struct ClearCacheProbe {
    QSet<QString> names;
    QMap<QString, qint64> sizes;
};

}  // namespace

ClearCacheScreenState::ClearCacheScreenState(QObject* parent) : QObject(parent) {}

ClearCacheScreenState::~ClearCacheScreenState()
{
    // The container exists only if loadModelsNow() built one; with a loader set from outside it
    // stays null. As a child object it is deleted after this body, so end() still runs on a live
    // object.
    if (container_)
        container_->end();
}

QString ClearCacheScreenState::titleOf(CacheKind kind)
{
    for (const ClearCacheCategory& c : kClearCacheCategories)
        if (c.kind == kind)
            return QString::fromUtf8(c.title);
    return {};
}

std::optional<qint64> ClearCacheScreenState::sizeOf(CacheKind kind) const
{
    const auto it = sizes_.find(kind);
    // Two cases give no value: the kind has not been measured yet, or its measurement yielded no
    // size.
    return it == sizes_.end() ? std::nullopt : it->second;
}

QString ClearCacheScreenState::totalText() const
{
    // Kinds without a size are skipped, so 5, unknown and 7 add up to 12. If no size is known the
    // total stays unset rather than becoming 0.
    std::optional<qint64> total;
    for (const auto& [kind, bytes] : sizes_)
        if (bytes)
            total = total.value_or(0) + *bytes;
    return CacheMaintenanceService::humanSize(total);
}

QVariantList ClearCacheScreenState::tiles() const
{
    QVariantList out;
    for (const ClearCacheCategory& c : kClearCacheCategories) {
        const std::optional<qint64> bytes = sizeOf(c.kind);
        // An unknown size does not count as empty, so that tile stays enabled; a measured 0
        // disables it.
        const bool empty = bytes && *bytes <= 0;
        const bool busy = clearing_.contains(int(c.kind));
        out.append(QVariantMap{{QStringLiteral("kind"), int(c.kind)},
                               {QStringLiteral("title"), QString::fromUtf8(c.title)},
                               {QStringLiteral("description"), QString::fromUtf8(c.description)},
                               {QStringLiteral("icon"), QString::fromLatin1(c.icon)},
                               {QStringLiteral("sizeText"), CacheMaintenanceService::humanSize(bytes)},
                               {QStringLiteral("empty"), empty},
                               {QStringLiteral("busy"), busy},
                               {QStringLiteral("enabled"), !empty && !busy}});
    }
    return out;
}

void ClearCacheScreenState::componentComplete()
{
    if (!autoLoad_)
        return;
    // Neither load waits for the other, so a slow catalog does not hold back the cache sizes.
    spawnGuarded(loadNow(), QStringLiteral("settings.cache.load"));
    spawnGuarded(loadModelsNow(), QStringLiteral("settings.cache.models"));
}

QCoro::Task<> ClearCacheScreenState::loadNow()
{
    QPointer<ClearCacheScreenState> self(this);
    loading_ = true;
    emit changed();
    CacheMaintenanceService::Sizes sizes = co_await service_.sizes();
    if (!self)
        co_return;
    sizes_ = std::move(sizes);
    loading_ = false;
    emit changed();
}

void ClearCacheScreenState::clearOne(int kind)
{
    // QML passes a plain int, so the range is checked before the cast. This relies on the enum
    // values running from 0 without gaps.
    if (kind < 0 || kind >= CacheMaintenanceService::kinds().size())
        return;
    spawnGuarded(clearOneNow(CacheKind(kind)), QStringLiteral("settings.cache.clear"));
}

QCoro::Task<> ClearCacheScreenState::clearOneNow(CacheKind kind)
{
    // A second tap on a kind that is still being cleared does nothing; other kinds can be cleared
    // alongside it.
    if (clearing_.contains(int(kind)))
        co_return;
    QPointer<ClearCacheScreenState> self(this);
    clearing_.insert(int(kind));
    emit changed();
    // The service holds nothing, so the work needs no screen to finish.
    CacheMaintenanceService service;
    co_await service.clear(kind);
    // Measured again after the clear, so the tile shows what is really left instead of an assumed
    // zero.
    const std::optional<qint64> bytes = co_await service.sizeOf(kind);
    if (!self)
        co_return;
    clearing_.remove(int(kind));
    sizes_[kind] = bytes;
    emit changed();
    MessageService::show(titleOf(kind) + QStringLiteral(" cache cleared."));
}

void ClearCacheScreenState::clearAll()
{
    spawnGuarded(clearAllNow(), QStringLiteral("settings.cache.clear_all"));
}

QCoro::Task<> ClearCacheScreenState::clearAllNow()
{
    if (clearingAll_)
        co_return;
    QPointer<ClearCacheScreenState> self(this);
    clearingAll_ = true;
    emit changed();
    CacheMaintenanceService service;
    co_await service.clearMany(CacheMaintenanceService::kinds());
    if (!self)
        co_return;
    // clearingAll_ stays set through the new measurement, so the flag does not drop while the old
    // sizes are still shown. The screen can close during this await too, hence the second test.
    co_await loadNow();
    if (!self)
        co_return;
    clearingAll_ = false;
    emit changed();
    MessageService::show(QStringLiteral("Cache cleared."));
}

QCoro::Task<> ClearCacheScreenState::probe()
{
    QPointer<ClearCacheScreenState> self(this);
    // Reading the disk happens on a pool thread to keep the interface responsive. The lambda
    // captures nothing, so it can finish after the screen has closed.
    QFuture<ClearCacheProbe> listing = QtConcurrent::run([] {
        return ClearCacheProbe{EdgeInventoryProbe::installedFilenames(), EdgeInventoryProbe::installedSizes()};
    });
    ClearCacheProbe found = co_await listing;
    if (!self)
        co_return;
    installedNames_ = std::move(found.names);
    installedSizes_ = std::move(found.sizes);
    // Never set back to false, so a later probe leaves the current list visible until the new
    // result replaces it.
    probed_ = true;
    emit modelsChanged();
}

QCoro::Task<> ClearCacheScreenState::loadModelsNow()
{
    QPointer<ClearCacheScreenState> self(this);
    // Runs once, on first use. A loader set beforehand skips the whole block, so no container is
    // made and the deleter is left as it was; a deleter set without a loader is replaced here.
    if (!catalogLoader_) {
        // A scoped container of the screen's own: its catalog and install
        // states go with the screen.
        if (!container_)
            container_ = new LocalAiContainer(this);
        // Copies of the two functions may outlive the container, so they hold a QPointer and test
        // it before use.
        QPointer<LocalAiContainer> container(container_);
        catalogLoader_ = [container]() -> QCoro::Task<QList<ModelEntry>> {
            if (!container)
                co_return QList<ModelEntry>();
            QList<ModelEntry> entries = co_await container->catalog();
            co_return entries;
        };
        modelDeleter_ = [container](ModelEntry entry) -> QCoro::Task<> {
            if (!container)
                throw std::runtime_error("the screen has closed");
            co_await container->installStatus(entry.id).deleteModel(entry);
        };
    }
    // The running coroutine reads its captures from the function object. This local copy keeps
    // them alive even if the screen, and the member with it, is destroyed during the await.
    const CatalogLoader load = catalogLoader_;
    std::optional<QList<ModelEntry>> catalog;
    try {
        catalog = co_await load();
    } catch (...) {
        catalog.reset();
    }
    if (!self)
        co_return;
    catalog_ = std::move(catalog);
    // catalog_ is empty both before the first answer and after a failure; this flag tells the two
    // apart.
    catalogFailed_ = !catalog_;
    emit modelsChanged();
    co_await probe();
}

QList<ClearCacheScreenState::Installed> ClearCacheScreenState::installedModels() const
{
    QList<Installed> out;
    if (!catalog_ || !probed_)
        return out;
    QSet<QString> seen;
    for (const ModelEntry& entry : *catalog_) {
        if (seen.contains(entry.id))
            continue;
        const QString file = EdgeInventoryProbe::filenameFor(entry);
        if (!installedNames_.contains(file))
            continue;
        // An id is marked only once its file is found. If two entries share an id and only the
        // second one's file is on disk, the second is still listed, and no id appears twice.
        seen.insert(entry.id);
        std::optional<qint64> bytes;
        // The size measured on disk wins. Otherwise the catalog's megabytes are converted, so 3
        // becomes 3145728 bytes, and without either the size stays unknown.
        if (installedSizes_.contains(file))
            bytes = installedSizes_.value(file);
        else if (entry.sizeMb > 0)
            bytes = entry.sizeMb * 1048576;
        out.append({entry, bytes});
    }
    return out;
}

QString ClearCacheScreenState::modelsPhase() const
{
    // Tested first because a failed load leaves catalog_ empty, which the next test would report
    // as loading for good.
    if (catalogFailed_)
        return QStringLiteral("hint");
    if (!catalog_ || !probed_)
        return QStringLiteral("loading");
    return installedModels().isEmpty() ? QStringLiteral("hint") : QStringLiteral("list");
}

QString ClearCacheScreenState::modelsHint() const
{
    // Meaningful only while modelsPhase() is "hint"; during loading this already returns the text
    // for no models.
    return QString::fromUtf8(catalogFailed_ ? kCatalogFailed : kNoModels);
}

QVariantList ClearCacheScreenState::models() const
{
    QVariantList out;
    for (const Installed& m : installedModels()) {
        const QString size = CacheMaintenanceService::humanSize(m.bytes);
        const QString publisher = m.entry.publisher.trimmed();
        out.append(QVariantMap{
            {QStringLiteral("id"), m.entry.id},
            {QStringLiteral("name"), m.entry.name},
            {QStringLiteral("subtitle"), publisher.isEmpty() ? size : publisher + QStringLiteral(" \u00b7 ") + size},
            {QStringLiteral("busy"), deleting_.contains(m.entry.id)}});
    }
    return out;
}

QString ClearCacheScreenState::deleteTitle(const QString& modelId) const
{
    // An id that is not among the installed models gives an empty title.
    for (const Installed& m : installedModels())
        if (m.entry.id == modelId)
            return QStringLiteral("Delete %1?").arg(m.entry.name);
    return {};
}

void ClearCacheScreenState::deleteModel(const QString& modelId)
{
    spawnGuarded(deleteModelNow(modelId), QStringLiteral("settings.cache.delete_model"));
}

QCoro::Task<> ClearCacheScreenState::deleteModelNow(QString modelId)
{
    // A copy of the entry, since probe() replaces the disk listing before the closing message
    // needs the name.
    std::optional<ModelEntry> entry;
    for (const Installed& m : installedModels())
        if (m.entry.id == modelId)
            entry = m.entry;
    // Leaves quietly for a model that is not installed, one already being deleted, or when no
    // deleter has been set yet.
    if (!entry || deleting_.contains(modelId) || !modelDeleter_)
        co_return;
    QPointer<ClearCacheScreenState> self(this);
    deleting_.insert(modelId);
    emit modelsChanged();
    // Copied for the same reason as the loader in loadModelsNow(): the captures must last as long
    // as the deletion runs.
    const ModelDeleter remove = modelDeleter_;
    bool deleted = true;
    try {
        co_await remove(*entry);
    } catch (...) {
        deleted = false;
    }
    if (!self)
        co_return;
    // The disk is listed again whether or not the deletion worked, so the row goes only if its
    // file is gone. The busy mark is lifted after that, which keeps a deleted model from briefly
    // looking available again.
    co_await probe();
    if (!self)
        co_return;
    deleting_.remove(modelId);
    emit modelsChanged();
    if (deleted)
        MessageService::show(QStringLiteral("Deleted %1.").arg(entry->name));
}

}  // namespace casoru
