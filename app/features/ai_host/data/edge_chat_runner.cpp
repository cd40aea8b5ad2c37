/*
 * Finds an in-app chat model in the catalog and tries one turn on it under a time limit. tryAsk
 * ends a failed turn with no value, so its caller can go elsewhere, while runModelById puts the
 * reason in an EdgeRunAnswer. Both pass the on-device gate first, then run the work through
 * edgeWithinLimit, which shares an EdgeTurn between the work and the waiting caller. That EdgeTurn
 * may be read only once the wait reports that the work finished. edgeRunEntry has no path that
 * returns a reply, so running a model ends in a failure or a timeout.
 */
#include "app/features/ai_host/data/edge_chat_runner.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/model_key.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/model_catalog_repo.h"
#include "app/local_ai/model_manager.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/local_ai/on_device_llm_runtime.h"
#include "app/platform/preferences_store.h"
#include "app/shared/utils/completion.h"

namespace casoru {

namespace {

// The catalog, or the failure's text.
struct EdgeCatalog {
    QList<ModelEntry> entries;
    std::optional<QString> failure;
};

// A failed load is carried as text in failure, so callers test that field and not the list: an
// empty catalog without a failure is a valid result.
QCoro::Task<EdgeCatalog> edgeLoadCatalog(EdgeChatRunner::CatalogLoader loader)
{
    EdgeCatalog out;
    try {
        if (loader) {
            out.entries = co_await loader();
        } else {
            ModelCatalogRepo repo(LocalAiPrefs().getRemoteCatalogUrl());
            out.entries = co_await repo.load();
        }
    } catch (...) {
        out.failure = describeException(std::current_exception());
    }
    co_return out;
}

// The result points into the caller's list, which must stay alive and unchanged while it is used.
// With duplicate ids the first entry wins.
const ModelEntry* edgeFindById(const QList<ModelEntry>& catalog, const QString& id)
{
    for (const ModelEntry& entry : catalog)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

bool edgeRunnable(const ModelEntry& entry)
{
    return entry.supports(ModelTask::chat) && !entry.isPlatformEngine();
}

// The model of a turn: the saved default when it is an in-app one, then
// the active chat model, each only when the catalog has it as a runnable
// chat model the model manager counts as installed.
QCoro::Task<std::optional<ModelEntry>> edgeResolveModel(EdgeChatRunner::CatalogLoader loader)
{
    auto loading = edgeLoadCatalog(std::move(loader));
    const EdgeCatalog catalog = co_await loading;
    if (catalog.failure) {
        debugPrint(QStringLiteral("[EdgeChatRunner] catalog load failed: ") + *catalog.failure);
        co_return std::nullopt;
    }
    QStringList candidates;
    // Preferences that cannot be read, or a saved key of another engine, add no candidate here,
    // and the active model is still tried. If both name the same id, it is simply listed twice.
    try {
        const std::optional<QString> saved =
            PreferencesStore::instance().getString(QString::fromLatin1(kInventoryDefaultPreference));
        const std::optional<ModelKey> key = saved ? parseModelKey(*saved) : std::nullopt;
        if (key && key->engine == ModelEngine::edge)
            candidates << key->model;
    } catch (...) {
    }
    try {
        candidates << LocalAiPrefs().getActiveModel(QStringLiteral("chat")).value_or(QString());
    } catch (...) {
    }
    for (const QString& id : candidates) {
        if (id.isEmpty())
            continue;
        const ModelEntry* entry = edgeFindById(catalog.entries, id);
        if (!entry || !edgeRunnable(*entry))
            continue;
        bool installed = false;
        // An exception from the check leaves installed false, so this candidate counts as missing
        // and the loop moves on to the next.
        try {
            HfTokenStorage tokens;
            ModelManager manager(tokens);
            auto asking = manager.isInstalled(*entry);
            installed = co_await asking;
        } catch (...) {
        }
        if (installed)
            co_return *entry;
    }
    co_return std::nullopt;
}

// Opens the model; the runtime refuses here, and even an opened model
// would not answer, since no generation step exists.
QCoro::Task<QString> edgeRunEntry(ModelEntry entry)
{
    HfTokenStorage tokens;
    ModelManager manager(tokens);
    auto opening = manager.open(std::move(entry));
    co_await opening;
    throw std::runtime_error("the in-app runtime has no generation step");
}

// A turn's outcome after its limit: the reply, or the failure.
struct EdgeTurn {
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    std::optional<QString> reply;
    std::exception_ptr failure;
};

// Runs the work on its own, so the limit ends the wait and not the work
// (whose resources are its own); false when the limit came first.
template <typename Work>
QCoro::Task<bool> edgeWithinLimit(std::shared_ptr<EdgeTurn> turn, Work work)
{
    // The closure holds its own share of turn, so work that ends after the limit still writes into
    // a live object, even when the caller has already returned.
    spawnGuarded(
        [turn, work = std::move(work)]() mutable -> QCoro::Task<> {
            try {
                turn->reply = co_await work();
            } catch (...) {
                turn->failure = std::current_exception();
            }
            // Comes last and on both paths, because the waiter reads reply or failure as soon as
            // it wakes. Without it after a throw, a failed turn would look like a timeout.
            turn->done->finish();
        },
        QStringLiteral("ai_host.edge_turn"));
    const bool finished = co_await waitFor(turn->done, EdgeChatRunner::kTurnLimitMs);
    co_return finished;
}

// The model is looked up in here, so for tryAsk the 180 s also cover the catalog load and the
// installed checks. Having no model is an empty result, not a failure.
QCoro::Task<std::optional<QString>> edgeRun(EdgeChatRunner::CatalogLoader loader)
{
    auto resolving = edgeResolveModel(std::move(loader));
    const std::optional<ModelEntry> entry = co_await resolving;
    if (!entry) {
        debugPrint(QStringLiteral("[EdgeChatRunner] no installed Edge chat model \u2192 host/cloud"));
        co_return std::nullopt;
    }
    const QString reply = co_await edgeRunEntry(*entry);
    co_return reply;
}

// Asks the disk probe, not the model manager as edgeResolveModel does. A failed catalog load, an
// unknown id, an unsuitable model and a missing file all give none, which runModelById reports
// with notDownloadedText.
QCoro::Task<std::optional<ModelEntry>> edgeFindInstalledById(QString id, EdgeChatRunner::CatalogLoader loader)
{
    auto loading = edgeLoadCatalog(std::move(loader));
    const EdgeCatalog catalog = co_await loading;
    if (catalog.failure)
        co_return std::nullopt;
    const ModelEntry* entry = edgeFindById(catalog.entries, id);
    if (!entry || !edgeRunnable(*entry) || !EdgeInventoryProbe::isInstalledOnDisk(*entry))
        co_return std::nullopt;
    co_return *entry;
}

}  // namespace

QString EdgeChatRunner::blankPromptText()
{
    return QStringLiteral("Type a message to test the model.");
}

QString EdgeChatRunner::notDownloadedText()
{
    return QStringLiteral("That model is not downloaded on this device. Download it first, then Run.");
}

QString EdgeChatRunner::emptyReplyText()
{
    return QStringLiteral("The model produced an empty reply.");
}

QString EdgeChatRunner::unavailableText()
{
    return QStringLiteral("On-device AI now runs on your CaSORU Hub \u2014 use the cloud AI or a computer running "
                          "Ollama.");
}

QString EdgeChatRunner::timedOutText()
{
    return QStringLiteral("The model timed out. It may be too large for this device.");
}

QString EdgeChatRunner::failedText(const QString& why)
{
    return QStringLiteral("Could not run the model: ") + why;
}

QCoro::Task<std::optional<QString>> EdgeChatRunner::tryAsk(QString text, CatalogLoader loader)
{
    if (text.trimmed().isEmpty())
        co_return std::nullopt;
    const bool on = co_await OnDeviceAiGate::instance().ensureLoaded();
    if (!on)
        co_return std::nullopt;
    auto turn = std::make_shared<EdgeTurn>();
    auto work = [loader = std::move(loader)]() { return edgeRun(loader); };
    auto running = edgeWithinLimit(turn, std::move(work));
    const bool finished = co_await running;
    QString failure;
    // The limit is tested first, since after a timeout the work may still be writing to turn.
    // 180000 / 1000 gives "TimeoutException after 180 s".
    if (!finished)
        failure = QStringLiteral("TimeoutException after %1 s").arg(kTurnLimitMs / 1000);
    else if (turn->failure)
        failure = describeException(turn->failure);
    if (!failure.isEmpty()) {
        debugPrint(QStringLiteral("[EdgeChatRunner] Edge turn failed, falling back: ") + failure);
        co_return std::nullopt;
    }
    const std::optional<QString> reply = turn->reply;
    co_return reply;
}

QCoro::Task<EdgeRunAnswer> EdgeChatRunner::runModelById(QString id, QString prompt, CatalogLoader loader)
{
    // Tested before the gate, so a blank prompt does not switch on-device AI on.
    if (prompt.trimmed().isEmpty())
        co_return EdgeRunAnswer{std::nullopt, blankPromptText()};
    OnDeviceAiGate& gate = OnDeviceAiGate::instance();
    const bool on = co_await gate.ensureLoaded();
    // A test run switches on-device AI on where tryAsk would give up. This happens before the
    // lookup, so it applies even when the model turns out not to be downloaded.
    if (!on)
        co_await gate.setEnabled(true);
    auto finding = edgeFindInstalledById(id, std::move(loader));
    const std::optional<ModelEntry> entry = co_await finding;
    if (!entry)
        co_return EdgeRunAnswer{std::nullopt, notDownloadedText()};
    auto turn = std::make_shared<EdgeTurn>();
    // The work may outlive this coroutine after a timeout, so it captures its own copy of the
    // entry.
    const ModelEntry chosen = *entry;
    auto work = [chosen]() -> QCoro::Task<std::optional<QString>> {
        const QString reply = co_await edgeRunEntry(chosen);
        co_return reply;
    };
    auto running = edgeWithinLimit(turn, std::move(work));
    const bool finished = co_await running;
    if (!finished)
        co_return EdgeRunAnswer{std::nullopt, timedOutText()};
    if (turn->failure) {
        QString error;
        try {
            // Rethrown to sort it by type: the runtime's refusal gets unavailableText, anything
            // else failedText with its description.
            std::rethrow_exception(turn->failure);
        } catch (const OnDeviceAiUnavailableException&) {
            error = unavailableText();
        } catch (...) {
            error = failedText(describeException(std::current_exception()));
        }
        co_return EdgeRunAnswer{std::nullopt, error};
    }
    const QString reply = turn->reply.value_or(QString()).trimmed();
    if (reply.isEmpty())
        co_return EdgeRunAnswer{std::nullopt, emptyReplyText()};
    co_return EdgeRunAnswer{reply, std::nullopt};
}

}  // namespace casoru
