#include "app/features/edge_ai/domain/local_ai_container.h"

#include <QJsonDocument>
#include <QPointer>

#include <coroutine>
#include <utility>
#include <vector>

#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/install_status.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/model_catalog_repo.h"
#include "app/local_ai/model_manager.h"

namespace casoru {

// The manager holds its token storage by reference: both live in one block
// that notifiers share, so work still running past the container's end
// finds them.
struct LocalAiContainer::Engines {
    HfTokenStorage tokens;
    ModelManager manager{tokens};
};

// One catalog load and those waiting for its answer.
struct LocalAiContainer::Load {
    bool finished = false;
    QList<ModelEntry> entries;
    std::exception_ptr failure;
    std::vector<std::coroutine_handle<>> waiters;
};

namespace {

// Holds the record by plain pointer: the reader's frame keeps it alive, and
// GCC 12 can destroy an awaiter temporary twice, which a shared pointer in it
// turns into a second release of the record.
struct CatalogLoadAwaiter {
    LocalAiContainer::Load* load;
    bool await_ready() const noexcept { return load->finished; }
    void await_suspend(std::coroutine_handle<> waiter) { load->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

}  // namespace

LocalAiContainer::LocalAiContainer(QObject* parent) : QObject(parent), engines_(std::make_shared<Engines>()) {}

LocalAiContainer::~LocalAiContainer()
{
    end();
}

HfTokenStorage& LocalAiContainer::tokenStorage()
{
    return engines_->tokens;
}

ModelManager& LocalAiContainer::manager()
{
    return engines_->manager;
}

std::shared_ptr<ModelManager> LocalAiContainer::sharedManager()
{
    return std::shared_ptr<ModelManager>(engines_, &engines_->manager);
}

// The load itself runs detached, and every reader (the first one too) only
// waits on its record: a reader that goes, or the last one's frame ending
// while the others are being resumed, takes nothing the others still read.
QCoro::Task<> LocalAiContainer::runLoad(QPointer<LocalAiContainer> self, std::shared_ptr<Load> load,
                                        std::optional<QString> remote)
{
    QList<ModelEntry> list;
    std::exception_ptr failure;
    try {
        ModelCatalogRepo repo(remote);
        list = co_await repo.load();
    } catch (...) {
        failure = std::current_exception();
    }
    load->finished = true;
    load->entries = list;
    load->failure = failure;
    if (self && self->loading_ == load) {
        self->loading_.reset();
        if (failure) {
            self->error_ = describeException(failure);
        } else {
            self->entries_ = list;
            self->ready_ = true;
        }
        emit self->catalogChanged();
    }
    std::vector<std::coroutine_handle<>> waiters = std::exchange(load->waiters, {});
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

QCoro::Task<QList<ModelEntry>> LocalAiContainer::catalog()
{
    if (ready_) {
        QList<ModelEntry> copy = entries_;
        co_return copy;
    }
    std::shared_ptr<Load> load = loading_;
    if (!load) {
        load = std::make_shared<Load>();
        loading_ = load;
        ++loads_;
        error_.clear();
        emit catalogChanged();
        const std::optional<QString> remote = prefs_.getRemoteCatalogUrl();
        QPointer<LocalAiContainer> self(this);
        spawnGuarded([self, load, remote]() { return runLoad(self, load, remote); },
                     QStringLiteral("local_ai.catalog.load"));
    }
    co_await CatalogLoadAwaiter{load.get()};
    if (load->failure)
        std::rethrow_exception(load->failure);
    QList<ModelEntry> copy = load->entries;
    co_return copy;
}

void LocalAiContainer::reloadCatalog()
{
    ready_ = false;
    entries_.clear();
    loading_.reset();
    error_.clear();
    emit catalogChanged();
    if (!ended_)
        loadCatalog();
}

void LocalAiContainer::loadCatalog()
{
    if (ended_ || ready_ || loading_)
        return;
    QPointer<LocalAiContainer> self(this);
    spawnGuarded(
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            try {
                co_await self->catalog();
            } catch (const std::exception&) {
                // Shown through catalogError.
            }
        },
        QStringLiteral("local_ai.catalog"));
}

InstallStatusNotifier& LocalAiContainer::installStatus(const QString& modelId)
{
    const auto known = notifiers_.find(modelId);
    if (known != notifiers_.end())
        return *known->second;
    const std::shared_ptr<ModelManager> manager = sharedManager();
    auto* notifier = new InstallStatusNotifier(manager, modelId, this);
    if (ended_)
        notifier->dispose();
    notifiers_.emplace(modelId, notifier);
    return *notifier;
}

QObject* LocalAiContainer::installStatusOf(const QString& modelId)
{
    return &installStatus(modelId);
}

std::optional<ModelEntry> LocalAiContainer::entryOf(const QString& modelId) const
{
    for (const ModelEntry& entry : entries_)
        if (entry.id == modelId)
            return entry;
    return std::nullopt;
}

void LocalAiContainer::install(const QString& modelId)
{
    if (const std::optional<ModelEntry> entry = entryOf(modelId))
        installStatus(modelId).install(*entry);
}

void LocalAiContainer::refresh(const QString& modelId)
{
    if (const std::optional<ModelEntry> entry = entryOf(modelId))
        installStatus(modelId).refresh(*entry);
}

void LocalAiContainer::deleteModel(const QString& modelId)
{
    const std::optional<ModelEntry> entry = entryOf(modelId);
    if (!entry)
        return;
    QPointer<LocalAiContainer> self(this);
    QPointer<InstallStatusNotifier> notifier(&installStatus(modelId));
    const ModelEntry copy = *entry;
    spawnGuarded(
        [self, notifier, copy]() -> QCoro::Task<> {
            if (!notifier)
                co_return;
            std::exception_ptr failure;
            try {
                co_await notifier->deleteModel(copy);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure && self && !self->ended_)
                emit self->deleteFailed(copy.id, describeException(failure));
        },
        QStringLiteral("local_ai.delete"));
}

void LocalAiContainer::end()
{
    if (ended_)
        return;
    ended_ = true;
    for (auto& [id, notifier] : notifiers_)
        notifier->dispose();
}

namespace {

QVariant containerEntryVariant(const ModelEntry& entry)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(entry.toJson().dump())).toVariant();
}

}  // namespace

QVariantList LocalAiContainer::catalogEntries() const
{
    QVariantList out;
    for (const ModelEntry& entry : entries_)
        out << containerEntryVariant(entry);
    return out;
}

QVariant LocalAiContainer::entryMapOf(const QString& modelId) const
{
    const std::optional<ModelEntry> entry = entryOf(modelId);
    return entry ? containerEntryVariant(*entry) : QVariant();
}

QString LocalAiContainer::activeModelOf(const QString& taskKey) const
{
    try {
        return prefs_.getActiveModel(taskKey).value_or(QString());
    } catch (const std::exception&) {
        // A store that cannot be read holds no choice the page could show.
        return {};
    }
}

}  // namespace casoru
