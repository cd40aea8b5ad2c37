/*
 * Turns a container's catalog into the sorted rows of a list model and stores the user's choice
 * among them. Catalog signals, changes of task, current id or list kind, and finished background
 * reads all lead to rebuild(), which works out status, error text and rows from the current
 * fields. The background reads are scheduled once, after the first frame, when the component is
 * complete and has a container. Each leaves its answer in an optional field, so the list can be
 * shown before it arrives. choose() stands apart from this path: it writes to the container's
 * preferences and then signals.
 */
#include "app/features/edge_ai/presentation/model_list_state.h"

#include <QQuickItem>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/features/edge_ai/presentation/first_frame.h"
#include "app/features/edge_ai/presentation/local_ai_scope.h"
#include "app/local_ai/device_ram_probe.h"
#include "app/local_ai/model_manager.h"
#include "app/local_ai/runtime_ram_store.h"
#include "app/observability/message_service.h"
#include "app/platform/platform_info.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace {

// Kept in the current ServiceRegistry instead of a global variable. An empty function means that
// the model manager answers.
struct ModelListCheckState {
    ModelListState::InstalledCheck check;
};

// The arguments are taken by value because a coroutine may outlive its caller's variables; the
// shared_ptr also keeps the manager alive while a check is suspended.
QCoro::Task<bool> modelListCheckOrThrow(ModelListState::InstalledCheck check, std::shared_ptr<ModelManager> manager,
                                        ModelEntry entry)
{
    if (check) {
        const bool there = co_await check(entry);
        co_return there;
    }
    const bool there = co_await manager->isInstalled(entry);
    co_return there;
}

// One failing check counts as not installed; the others still order the list.
QCoro::Task<bool> modelListCheck(ModelListState::InstalledCheck check, std::shared_ptr<ModelManager> manager,
                                 ModelEntry entry)
{
    const bool there =
        co_await orFallback(modelListCheckOrThrow(std::move(check), std::move(manager), std::move(entry)), false);
    co_return there;
}

// One exception drops the figures of all ids. The nullopt then leaves hasMeasuredFigures() false,
// unlike an empty map from a read that worked.
std::optional<QHash<QString, qint64>> modelListReadMeasured(const QStringList& ids)
{
    try {
        return RuntimeRamStore::readAll(ids);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// A list whose reads have already started keeps the copy it took in startReads(), so install the
// check before that.
void ModelListState::setInstalledCheck(InstalledCheck check)
{
    ServiceRegistry::current().state<ModelListCheckState>().check = std::move(check);
}

ModelListState::ModelListState(QObject* parent) : QAbstractListModel(parent) {}

ModelListState::~ModelListState() = default;

void ModelListState::componentComplete()
{
    complete_ = true;
    // A container set in QML wins; the scope around the parent item is asked only when there is
    // none.
    if (!container_)
        setContainer(LocalAiScope::of(qobject_cast<QQuickItem*>(parent())));
    // Needed when the container was set during construction: that earlier begin() returned at once
    // because complete_ was still false.
    begin();
}

void ModelListState::setContainer(LocalAiContainer* container)
{
    if (container_ == container)
        return;
    // Without this, catalog changes of the former container would go on rebuilding this list.
    if (container_)
        disconnect(container_, nullptr, this, nullptr);
    container_ = container;
    if (container_)
        connect(container_, &LocalAiContainer::catalogChanged, this, &ModelListState::rebuild);
    emit containerChanged();
    begin();
}

void ModelListState::setTask(const QString& task)
{
    if (task_ == task)
        return;
    task_ = task;
    emit settingsChanged();
    rebuild();
}

// No rebuild here: the key affects neither rows nor order and is read only when choose() stores an
// entry.
void ModelListState::setTaskKey(const QString& key)
{
    if (taskKey_ == key)
        return;
    taskKey_ = key;
    emit settingsChanged();
}

void ModelListState::setCurrentId(const QString& id)
{
    if (currentId_ == id)
        return;
    currentId_ = id;
    emit settingsChanged();
    // The active mark is computed in data(), so the views must be made to read the rows again.
    rebuild();
}

void ModelListState::setInlineList(bool on)
{
    if (inline_ == on)
        return;
    inline_ = on;
    emit settingsChanged();
    rebuild();
}

QString ModelListState::platformLabel() const
{
    QString name = platformName();
    // Indexing the first character needs a non-empty name; "linux" becomes "Linux".
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

std::optional<ModelTask> ModelListState::modelTask() const
{
    return modelTaskFromName(task_);
}

void ModelListState::begin()
{
    // Completion and container can come in either order; whichever comes second gets past this
    // check.
    if (!complete_ || !container_)
        return;
    // Shows at once what the container already holds; later news arrives through catalogChanged.
    rebuild();
    container_->loadCatalog();
    if (readsStarted_)
        return;
    // Never reset, so a second begin() or a later change of container rebuilds the list but
    // schedules no further reads.
    readsStarted_ = true;
    QPointer<ModelListState> self(this);
    runAfterFirstFrame(this, qobject_cast<QQuickItem*>(parent()), [self] {
        if (self)
            self->startReads();
    });
}

void ModelListState::startReads()
{
    QPointer<ModelListState> self(this);
    spawnGuarded(
        [self]() -> QCoro::Task<> {
            const DeviceRamMb ram = co_await probeDeviceRamMb();
            // The view may have been closed during the wait, so self is tested before any member
            // is touched.
            if (!self)
                co_return;
            self->totalMb_ = ram.totalMb;
            self->rebuild();
        },
        QStringLiteral("modelList.memory"));
    // The picker sheet stops here with the memory figure alone. The flag is looked at just this
    // once, so inlineList has to be set before the first frame.
    if (!inline_ || !container_)
        return;
    QPointer<LocalAiContainer> container(container_);
    const InstalledCheck check = ServiceRegistry::current().state<ModelListCheckState>().check;
    spawnGuarded(
        [self, container, check]() -> QCoro::Task<> {
            if (!container)
                co_return;
            const std::shared_ptr<ModelManager> manager = container->sharedManager();
            // A catalog that fails to load becomes an empty list here, which ends this read
            // quietly; rebuild() reports the error from the container.
            const QList<ModelEntry> entries = co_await orFallback(container->catalog(), QList<ModelEntry>{});
            if (!self || entries.isEmpty())
                co_return;
            // Every check starts before the first answer is awaited, so the
            // list waits as long as the slowest check, not their sum.
            std::vector<QCoro::Task<bool>> running;
            running.reserve(size_t(entries.size()));
            for (const ModelEntry& entry : entries)
                running.push_back(modelListCheck(check, manager, entry));
            self->checksStarted_ += int(entries.size());
            QHash<QString, bool> flags;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                QCoro::Task<bool> task = std::move(running[size_t(i)]);
                const bool there = co_await task;
                flags.insert(entries[i].id, there);
                // Only the counter needs the view. The loop itself goes on after a close, so the
                // checks already started are still awaited.
                if (self)
                    ++self->checksAnswered_;
            }
            if (!self)
                co_return;
            // The flags are published together, so the list is reordered once and not after every
            // answer.
            self->installed_ = std::move(flags);
            self->rebuild();
        },
        QStringLiteral("modelList.installed"));
    // Runs beside the installed checks and waits only for the catalog, so measured figures can
    // appear while slow checks are still open.
    spawnGuarded(
        [self, container]() -> QCoro::Task<> {
            if (!container)
                co_return;
            const QList<ModelEntry> entries = co_await orFallback(container->catalog(), QList<ModelEntry>{});
            if (!self || entries.isEmpty())
                co_return;
            QStringList ids;
            for (const ModelEntry& entry : entries)
                ids << entry.id;
            self->measured_ = modelListReadMeasured(ids);
            self->rebuild();
        },
        QStringLiteral("modelList.measured"));
}

void ModelListState::rebuild()
{
    Status next = Status::Loading;
    QString error;
    QList<PickerEntry> rows;
    const std::optional<ModelTask> task = modelTask();
    // An unknown task name is treated like a missing container: no rows, and the status stays
    // Loading.
    if (!container_ || !task) {
        next = Status::Loading;
    } else if (!container_->catalogError().isEmpty()) {
        // The error is tested before readiness, so a container reporting one shows no rows, even
        // if entries were loaded earlier.
        next = Status::Failed;
        error = QStringLiteral("Failed to load catalog: ") + container_->catalogError();
    } else if (container_->catalogReady()) {
        // The sheet reads neither flags nor figures: its order and memory
        // rule use the estimates alone.
        rows = sortPickerEntries(container_->loadedEntries(), totalMb_, inline_ ? installed_ : std::nullopt, *task,
                                 inline_ ? measured_ : std::nullopt);
        next = rows.isEmpty() ? Status::Empty : Status::Ready;
        if (next == Status::Empty)
            error = QStringLiteral("No models available for this task yet.");
    }
    // Order and length may both change, hence a full reset. Status and text change inside it, and
    // listChanged follows the end, so its handlers see values that belong together.
    beginResetModel();
    rows_ = std::move(rows);
    status_ = next;
    errorText_ = error;
    endResetModel();
    emit listChanged();
}

int ModelListState::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ModelListState::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const PickerEntry& row = rows_.at(index.row());
    switch (role) {
    case ModelIdRole: return row.entry.id;
    case ActiveRole: return !inline_ && !currentId_.isEmpty() && row.entry.id == currentId_;
    // -1 stands for "not measured", the same convention ModelRowState uses for its
    // measuredRuntimeMb.
    case MeasuredMbRole: return row.measuredMb ? double(*row.measuredMb) : -1.0;
    default: return {};
    }
}

QHash<int, QByteArray> ModelListState::roleNames() const
{
    return {{ModelIdRole, "modelId"}, {ActiveRole, "active"}, {MeasuredMbRole, "measuredMb"}};
}

void ModelListState::refreshAll()
{
    if (!container_)
        return;
    for (const PickerEntry& row : rows_)
        container_->refresh(row.entry.id);
}

bool ModelListState::choose(const QString& modelId)
{
    if (!container_)
        return false;
    // Looked up in the container and not in rows_, so an id that the sort left out is still
    // accepted if the container knows it.
    const std::optional<ModelEntry> entry = container_->entryOf(modelId);
    if (!entry)
        return false;
    try {
        // A failed store is reported by an exception. The return in the handler keeps chosen()
        // from announcing a choice that was not saved.
        container_->prefs().setActiveModelAndPromote(*entry, taskKey_);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        MessageService::show(QStringLiteral("Could not save your choice: ") + message);
        emit chooseFailed(message);
        return false;
    }
    emit chosen(modelId, container_->entryMapOf(modelId));
    return true;
}

}  // namespace casoru
