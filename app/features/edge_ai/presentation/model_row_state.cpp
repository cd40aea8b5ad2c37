/*
 * Keeps a cached description of one model's row in step with its catalog entry, install state,
 * active mark and measured memory. A change to any of these ends in update(), which builds the
 * description again and emits changed(). follow() binds the row to the notifier of its current
 * container and id, and runs again when either changes. The actions check the cached view or look
 * up the entry first, then hand the work to the notifier, the container or the address opener.
 */
#include "app/features/edge_ai/presentation/model_row_state.h"

#include <QQuickItem>

#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/features/edge_ai/presentation/first_frame.h"
#include "app/features/edge_ai/presentation/local_ai_scope.h"
#include "app/observability/message_service.h"
#include "app/platform/url_opener.h"

namespace casoru {

ModelRowState::ModelRowState(QObject* parent) : QObject(parent) {}

ModelRowState::~ModelRowState() = default;

void ModelRowState::componentComplete()
{
    complete_ = true;
    if (!container_)
        setContainer(LocalAiScope::of(qobject_cast<QQuickItem*>(parent())));
    // Runs even if the container was set earlier, because refreshAfterFirstFrame() does nothing
    // until complete_ is true.
    follow();
}

void ModelRowState::setContainer(LocalAiContainer* container)
{
    if (container_ == container)
        return;
    if (container_)
        disconnect(container_, nullptr, this, nullptr);
    container_ = container;
    if (container_) {
        connect(container_, &LocalAiContainer::catalogChanged, this, &ModelRowState::update);
        connect(container_, &LocalAiContainer::deleteFailed, this, [this](const QString& id, const QString& message) {
            // The container's signal carries the id of the model concerned; without this test,
            // rows of other models would show the message too.
            if (id == modelId_)
                MessageService::show(QStringLiteral("Could not delete ") + name() + QStringLiteral(": ") + message);
        });
    }
    follow();
}

void ModelRowState::setModelId(const QString& id)
{
    if (modelId_ == id)
        return;
    modelId_ = id;
    // The new id has its own notifier, which has not yet been asked to refresh on behalf of this
    // row.
    refreshAsked_ = false;
    follow();
}

void ModelRowState::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    update();
}

void ModelRowState::setMeasuredRuntimeMb(double mb)
{
    // Fractions are cut before the comparison: 1536.2 followed by 1536.7 stays 1536 and emits
    // nothing, while -1 clears the figure.
    const std::optional<qint64> next = mb >= 0 ? std::optional<qint64>(qint64(mb)) : std::nullopt;
    if (next == measured_)
        return;
    measured_ = next;
    update();
}

void ModelRowState::follow()
{
    // follow() can run several times for the same notifier. Without disconnecting first,
    // connections would pile up and each change would update the row repeatedly.
    if (notifier_)
        disconnect(notifier_, nullptr, this, nullptr);
    notifier_ = nullptr;
    if (container_ && !modelId_.isEmpty()) {
        notifier_ = &container_->installStatus(modelId_);
        connect(notifier_, &InstallStatusNotifier::changed, this, &ModelRowState::update);
        refreshAfterFirstFrame();
    }
    update();
}

void ModelRowState::refreshAfterFirstFrame()
{
    if (!complete_ || refreshAsked_)
        return;
    // Set before the callback is queued, so further follow() calls ahead of the first frame do not
    // queue another for this id.
    refreshAsked_ = true;
    QPointer<ModelRowState> self(this);
    runAfterFirstFrame(this, qobject_cast<QQuickItem*>(parent()), [self] {
        // The callback reads the fields as they are when it runs: the row may be gone, or may by
        // then follow another id.
        if (!self || !self->container_ || !self->notifier_)
            return;
        if (const std::optional<ModelEntry> e = self->entry())
            self->notifier_->refresh(*e);
    });
}

std::optional<ModelEntry> ModelRowState::entry() const
{
    if (!container_)
        return std::nullopt;
    return container_->entryOf(modelId_);
}

void ModelRowState::update()
{
    const std::optional<ModelEntry> e = entry();
    const InstallStatus state = notifier_ ? notifier_->state() : InstallStatus::notInstalled();
    // An id without a catalog entry gets a default view, which also clears what an earlier entry
    // had left.
    view_ = e ? describeModelRow(*e, state, active_, measured_) : ModelRowView{};
    emit changed();
}

QString ModelRowState::name() const
{
    const std::optional<ModelEntry> e = entry();
    // Falls back to the id, so the row and the delete message can still name a model whose entry
    // is not found.
    return e ? e->name : modelId_;
}

QString ModelRowState::description() const
{
    const std::optional<ModelEntry> e = entry();
    return e ? e->description : QString();
}

bool ModelRowState::remote() const
{
    const std::optional<ModelEntry> e = entry();
    return e && e->source == CatalogSource::remote;
}

InstallStatus::Kind ModelRowState::kind() const
{
    return notifier_ ? notifier_->kind() : InstallStatus::Kind::NotInstalled;
}

QString ModelRowState::hintKind() const
{
    if (!view_.hint)
        return {};
    // Any hint kind other than tokenPermission is reported as "license".
    return view_.hint->kind == AccessHintKind::tokenPermission ? QStringLiteral("tokenPermission")
                                                               : QStringLiteral("license");
}

void ModelRowState::download()
{
    const std::optional<ModelEntry> e = entry();
    if (e && notifier_)
        notifier_->install(*e);
}

void ModelRowState::use()
{
    // The view's flag is checked here as well, since QML can call this whatever its button shows.
    // Storing the choice is left to the receiver of the signal.
    if (view_.useEnabled)
        emit useRequested();
}

void ModelRowState::remove()
{
    // Returns no result; a failure comes back through the deleteFailed handler connected in
    // setContainer().
    if (view_.canDelete && container_)
        container_->deleteModel(modelId_);
}

void ModelRowState::openLicense()
{
    const std::optional<ModelEntry> e = entry();
    // A missing entry or an address that safeWebAddress() turns down gives no value, and nothing
    // is opened.
    if (const std::optional<QUrl> url = e ? safeWebAddress(e->licenseUrl) : std::nullopt)
        UrlOpener::instance().openUrl(*url);
}

void ModelRowState::openHint()
{
    if (const std::optional<QUrl> url = view_.hint ? safeWebAddress(view_.hint->url) : std::nullopt)
        UrlOpener::instance().openUrl(*url);
}

}  // namespace casoru
