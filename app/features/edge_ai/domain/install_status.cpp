/*
 * Progress events of an install stream become states that views read after changed(). The
 * constructor, install and refresh all subscribe through listenTo, which gives the subscription
 * its own number; detach raises the number, so callbacks holding an older one do nothing. After
 * construction the state changes only through set, which closes once alive_ is false.
 */
#include "app/features/edge_ai/domain/install_status.h"

#include <QPointer>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/local_ai/model_manager.h"

namespace casoru {

QString InstallStatus::describe() const
{
    switch (kind) {
    case Kind::NotInstalled: return QStringLiteral("NotInstalled");
    case Kind::Downloading: return QStringLiteral("Downloading(%1)").arg(percent);
    case Kind::Installed: return QStringLiteral("Installed");
    case Kind::InstallFailed: return QStringLiteral("InstallFailed(") + message + QLatin1Char(')');
    }
    return {};
}

InstallStatusNotifier::InstallStatusNotifier(std::shared_ptr<ModelManager> manager, QString modelId, QObject* parent)
    : QObject(parent), manager_(std::move(manager)), modelId_(std::move(modelId))
{
    if (std::optional<ProgressStream> running = ModelManager::followRunning(modelId_)) {
        // Written directly, as nobody can be connected to changed() yet. It has to come before
        // listenTo, whose held events may already move the state past 0.
        state_ = InstallStatus::downloading(0);
        listenTo(*running);
    }
}

InstallStatusNotifier::~InstallStatusNotifier()
{
    dispose();
}

void InstallStatusNotifier::set(const InstallStatus& next)
{
    if (!alive_)
        return;
    // Stored before the signal, so a receiver that reads the state inside changed() sees the new
    // one.
    state_ = next;
    emit changed();
}

void InstallStatusNotifier::listenTo(ProgressStream stream)
{
    detach();
    // Held events may arrive inside listen, and an end resets the member:
    // listen through a copy that outlives the call.
    subscription_ = stream;
    ProgressStream listening = stream;
    const int mine = ++*generation_;
    const std::weak_ptr<int> generation = generation_;
    QPointer<InstallStatusNotifier> self(this);
    auto current = [self, generation, mine] {
        const std::shared_ptr<int> g = generation.lock();
        return self && self->alive_ && g && *g == mine;
    };
    listening.listen(
        [self, current](int percent) {
            if (current())
                self->set(InstallStatus::downloading(percent));
        },
        [self, current](std::exception_ptr error) {
            if (!current())
                return;
            // Cleared before set, because a receiver of changed() may start a new install at once;
            // clearing afterwards would drop that install's subscription.
            self->subscription_.reset();
            self->set(InstallStatus::failed(describeException(error)));
        },
        [self, current] {
            if (!current())
                return;
            self->subscription_.reset();
            self->set(InstallStatus::installed());
            // Nothing of self is used after set, since a receiver of changed() may have deleted
            // the notifier.
            spawnGuarded(AiHostService::instance().registerInventoryIfPossible(),
                         QStringLiteral("local_ai.install.inventory"));
        });
}

void InstallStatusNotifier::detach()
{
    // Raised before the cancel, so an event that arrives during it is already out of date.
    ++*generation_;
    if (subscription_) {
        subscription_->cancel();
        subscription_.reset();
    }
}

void InstallStatusNotifier::install(const ModelEntry& entry)
{
    if (!alive_ || state_.kind == InstallStatus::Kind::Downloading)
        return;
    // Counted even if the install then fails, so that a refresh still waiting for its answer can
    // tell that one was begun.
    ++installsStarted_;
    set(InstallStatus::downloading(0));
    try {
        // Only a failure thrown right here reaches the catch; one that comes later arrives through
        // the stream's error callback.
        listenTo(manager_->install(entry));
    } catch (...) {
        // C++ keeps no stack trace with an exception: the line after the break stays empty.
        const QString text = describeException(std::current_exception());
        debugPrint(QStringLiteral("install failed: ") + text + QLatin1Char('\n'));
        set(InstallStatus::failed(text));
    }
}

QCoro::Task<> InstallStatusNotifier::deleteModel(ModelEntry entry)
{
    // Done first, so the end of a running install cannot report Installed or InstallFailed in the
    // middle of the deletion.
    detach();
    QPointer<InstallStatusNotifier> self(this);
    const std::shared_ptr<ModelManager> manager = manager_;
    // The local manager pointer is used because the notifier may be gone before this resumes. A
    // throw here skips both the inventory update and the NotInstalled state.
    co_await manager->deleteModel(entry);
    spawnGuarded(AiHostService::instance().registerInventoryIfPossible(), QStringLiteral("local_ai.delete.inventory"));
    if (self)
        self->set(InstallStatus::notInstalled());
}

void InstallStatusNotifier::refresh(const ModelEntry& entry)
{
    if (!alive_ || state_.kind == InstallStatus::Kind::Downloading)
        return;
    // An install another view started (a picker sheet since closed) is
    // followed, so this row shows it instead of offering a second one.
    if (std::optional<ProgressStream> running = ModelManager::followRunning(entry.id)) {
        set(InstallStatus::downloading(0));
        listenTo(std::move(*running));
        return;
    }
    QPointer<InstallStatusNotifier> self(this);
    std::shared_ptr<ModelManager> manager = manager_;
    // With 0 noted here, an install that starts and fails during the check leaves the counter at
    // 1, and the late answer is dropped.
    const quint64 installsBefore = installsStarted_;
    spawnGuarded(
        [self, manager, entry, installsBefore]() -> QCoro::Task<> {
            const bool there = co_await manager->isInstalled(entry);
            if (!self || !self->alive_)
                co_return;
            // An install begun meanwhile knows better, also once it has
            // ended: its failure text is not wiped by this older answer.
            if (self->state_.kind == InstallStatus::Kind::Downloading || self->installsStarted_ != installsBefore)
                co_return;
            self->set(there ? InstallStatus::installed() : InstallStatus::notInstalled());
        },
        QStringLiteral("local_ai.refresh"));
}

// Calling it twice is harmless: the destructor calls it again after an explicit dispose, and the
// second call returns at once.
void InstallStatusNotifier::dispose()
{
    if (!alive_)
        return;
    detach();
    alive_ = false;
}

}  // namespace casoru
