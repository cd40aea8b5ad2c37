/*
 * Turns clicks on this computer into stored switches, session calls and the same job handlers that
 * the hub's orders reach. A serve switch runs through setServe: its flag is stored, the session
 * gets its four flags together, the service is prepared or stopped, and the host registers again.
 * The model, install and sign-in calls build a JSON argument list, hand it to a handler and
 * swallow its failure. host_ holds references, so the parts must outlive this object; a QPointer
 * taken before a co_await tells whether the object itself is still there afterwards.
 */
#include "app/features/ai_host/data/host_local_ops.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <exception>

#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/ai_host_supervisor.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/host_install_jobs.h"
#include "app/features/ai_host/data/host_model_jobs.h"
#include "app/features/ai_host/data/host_speech_jobs.h"
#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/observability/app_errors.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

using LocalOpsJson = nlohmann::ordered_json;

bool localOpsFlag(const char* key, bool fallback)
{
    // The fallback steps in only when the store has no value to give: a stored false stays false
    // even for the chat switch, whose fallback is true.
    return PreferencesStore::instance().getBool(QString::fromLatin1(key)).value_or(fallback);
}

// A switch the store cannot keep still holds for this run: the user sees it
// move and the host serves accordingly; the failure goes to the error guard.
void localOpsStore(const char* key, bool value)
{
    try {
        PreferencesStore::instance().setBool(QString::fromLatin1(key), value);
    } catch (...) {
        // The key goes along so that the report tells which switch was not kept. current_exception
        // holds something only inside the handler, so the report has to be made here.
        AppErrors::report(CapturedError(std::current_exception()), QStringLiteral("ai_host.switch"),
                          LocalOpsJson{{"key", key}});
    }
}

// The hub's argument list; built outside the coroutines, whose frames
// GCC 12 cannot give a braced list.
LocalOpsJson localOpsArgs(const QString& first, const std::optional<QString>& second = std::nullopt)
{
    // Position carries the meaning: the engine comes first and the model, when there is one,
    // second. Without a second value the list has one element, not a null in the model's place.
    LocalOpsJson args = LocalOpsJson::array();
    args.push_back(first.toStdString());
    if (second)
        args.push_back(second->toStdString());
    return args;
}

}  // namespace

HostLocalOps::HostLocalOps(Parts parts, QObject* parent) : QObject(parent), host_(parts) {}

QCoro::Task<> HostLocalOps::setEnabled(bool enabled)
{
    // Both the stored switch and hostingWanted_ change before the first co_await, so a screen
    // asking hostingWanted() while the session still starts or stops gets the new wish. No member
    // is touched after the await.
    localOpsStore(kEnabledKey, enabled);
    hostingWanted_ = enabled;
    if (enabled)
        co_await host_.session.start();
    else
        co_await host_.session.stop();
}

bool HostLocalOps::serveLlmEnabled()
{
    return localOpsFlag(kServeLlmKey, true);
}

bool HostLocalOps::serveSttEnabled()
{
    return localOpsFlag(kServeSttKey, false);
}

bool HostLocalOps::serveTtsEnabled()
{
    return localOpsFlag(kServeTtsKey, false);
}

bool HostLocalOps::serveMcpEnabled()
{
    return localOpsFlag(kServeMcpKey, false);
}

QCoro::Task<> HostLocalOps::setServeLlm(bool on)
{
    // Not a coroutine itself: it hands on setServe's task, so awaiting it also waits for the
    // preparation and the registration.
    return setServe(Service::llm, on);
}

QCoro::Task<> HostLocalOps::setServeStt(bool on)
{
    return setServe(Service::stt, on);
}

QCoro::Task<> HostLocalOps::setServeTts(bool on)
{
    return setServe(Service::tts, on);
}

QCoro::Task<> HostLocalOps::setServeMcp(bool on)
{
    return setServe(Service::mcp, on);
}

QCoro::Task<> HostLocalOps::setServe(Service service, bool on)
{
    AiHostSession& session = host_.session;
    // The session takes the four flags in one call, so the three that do not change are read from
    // it first and passed back as they were.
    bool llm = session.serveLlm();
    bool stt = session.serveStt();
    bool tts = session.serveTts();
    bool mcp = session.serveMcp();
    switch (service) {
    case Service::llm:
        localOpsStore(kServeLlmKey, on);
        llm = on;
        break;
    case Service::stt:
        localOpsStore(kServeSttKey, on);
        stt = on;
        break;
    case Service::tts:
        localOpsStore(kServeTtsKey, on);
        tts = on;
        break;
    case Service::mcp:
        localOpsStore(kServeMcpKey, on);
        mcp = on;
        break;
    }
    // No co_await lies between reading the flags and writing them back, so quick changes do not
    // undo each other: speech switched on while the chat model is still being prepared starts from
    // flags that already hold the chat change.
    session.setServeFlags(llm, stt, tts, mcp);

    QPointer<HostLocalOps> self(this);
    if (on) {
        // What the preparation found shows in the registration that follows;
        // its failure must not keep the hub from hearing the new switch.
        co_await orFallback(prepare(service), false);
        if (!self)
            co_return;
    } else if (service == Service::mcp) {
        // Only MCP has something to stop here; switching off one of the other three goes straight
        // to the registration. The stop is awaited first, so the hub hears of the change after the
        // stop has ended, even if it failed.
        co_await ignoreFailure(LocalMcpService::instance().stop());
        if (!self)
            co_return;
    }
    co_await ignoreFailure(host_.session.registerHost());
}

QCoro::Task<bool> HostLocalOps::prepare(Service service)
{
    switch (service) {
    case Service::llm: {
        const bool ready = co_await ensureLlmReady();
        co_return ready;
    }
    case Service::stt: {
        const bool ready = co_await host_.speech.ensureSttReady();
        co_return ready;
    }
    case Service::tts: {
        const bool ready = co_await host_.speech.ensureTtsReady();
        co_return ready;
    }
    case Service::mcp: {
        const bool ready = co_await host_.supervisor.ensureMcpReady();
        co_return ready;
    }
    }
    // Reached only by a value outside the enumerators, since each case returns by itself.
    co_return false;
}

QCoro::Task<bool> HostLocalOps::ensureLlmReady()
{
    const std::optional<LocalEngine> ollama = HostDiscovery::engine(QStringLiteral("ollama"));
    if (!ollama)
        co_return false;
    QPointer<HostLocalOps> self(this);
    // The optional keeps two states apart: no value means Ollama did not answer, an empty list
    // that it answered without a model. Only the empty list leads to a pull; no value returns
    // false and a list with one model returns true at once.
    const std::optional<QStringList> before =
        co_await orFallback(host_.discovery.probe(ollama->id, ollama->probeUrl), std::optional<QStringList>());
    if (!self || !before)
        co_return false;
    if (!before->isEmpty())
        co_return true;
    if (ollama->pullUrl) {
        host_.session.setBusy(QStringLiteral("Downloading %1…").arg(QLatin1String(kStarterModel)));
        // The pull's outcome is not looked at, because the second probe decides. Ignoring its
        // failure also lets the run reach clearBusy, so the busy text does not outlast a failed
        // download.
        co_await ignoreFailure(pullStarterModel());
        if (!self)
            co_return false;
        host_.session.clearBusy();
    }
    const std::optional<QStringList> after =
        co_await orFallback(host_.discovery.probe(ollama->id, ollama->probeUrl), std::optional<QStringList>());
    // The object may have gone during the second probe as well. No answer and a still empty list
    // both count as not ready.
    co_return self&& after && !after->isEmpty();
}

// Not streamed: the switch shows its spinner and the status its busy text
// for as long as the download takes, within the limit.
QCoro::Task<> HostLocalOps::pullStarterModel()
{
    const std::optional<LocalEngine> ollama = HostDiscovery::engine(QStringLiteral("ollama"));
    if (!ollama || !ollama->pullUrl)
        co_return;
    HttpRequest request;
    request.method = "POST";
    request.url = *ollama->pullUrl;
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    LocalOpsJson body = LocalOpsJson::object();
    body["name"] = kStarterModel;
    // With streaming off Ollama answers once, at the end of the pull, so the timeout has to span
    // the whole download: 1800 * 1000 ms is 30 minutes. The body limit of 1 MiB concerns that
    // answer, not the model, which Ollama stores itself.
    body["stream"] = false;
    request.body = QByteArray::fromStdString(body.dump());
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kStarterPullLimitMs);
    options.maxBodyBytes = kStarterPullMaxBody;
    PinnedHttpClient http;
    // The client lives in this coroutine's frame and so lasts until the send has ended. An
    // exception from it passes on to ensureLlmReady, which ignores it.
    co_await http.send(std::move(request), options);
}

std::optional<QString> HostLocalOps::activeModelFor(const QString& backend) const
{
    return host_.session.keepWarm().modelFor(backend);
}

QCoro::Task<> HostLocalOps::setActiveModelLocal(QString backend, QString model, bool on)
{
    LocalOpsJson args = localOpsArgs(backend, model);
    // The third element is a JSON boolean and not text, giving a list such as ["ollama",
    // "llama3.2", true].
    args.push_back(on);
    co_await ignoreFailure(host_.supervisor.onKeepModelLoaded(std::move(args)));
}

void HostLocalOps::clearLocalJob(const QString& key)
{
    host_.session.removeJob(key);
}

// Each operation first drops the engine's finished record: a card watching
// for the job's end must not take an old "done" for the new job's.
QCoro::Task<> HostLocalOps::pullModelLocal(QString backend, QString model)
{
    clearLocalJob(backend);
    LocalOpsJson args = localOpsArgs(backend, model);
    co_await ignoreFailure(host_.models.onPullModel(std::move(args)));
}

QCoro::Task<> HostLocalOps::removeModelLocal(QString backend, QString model)
{
    clearLocalJob(backend);
    LocalOpsJson args = localOpsArgs(backend, model);
    co_await ignoreFailure(host_.models.onDeleteModel(std::move(args)));
}

QCoro::Task<> HostLocalOps::loginCliLocal(QString backend)
{
    clearLocalJob(backend);
    LocalOpsJson args = localOpsArgs(backend);
    co_await ignoreFailure(host_.installs.onLoginStart(std::move(args), HostConfirmQueue::Origin::thisComputer));
}

QCoro::Task<> HostLocalOps::installBackendLocal(QString backend)
{
    clearLocalJob(backend);
    LocalOpsJson args = localOpsArgs(backend);
    // onInstall yields a bool, so a failure needs a value to stand in for it; the result is then
    // dropped.
    co_await orFallback(host_.installs.onInstall(std::move(args), HostConfirmQueue::Origin::thisComputer), false);
}

QCoro::Task<> HostLocalOps::installAndRunLocal(QString backend)
{
    clearLocalJob(backend);
    LocalOpsJson args = localOpsArgs(backend, QString::fromLatin1(kInstallAndRunModel));
    // The origin must be named here: onInstallAndRun takes otherDevice when none is given, which
    // would pass a local click off as a remote order.
    co_await ignoreFailure(host_.models.onInstallAndRun(std::move(args), HostConfirmQueue::Origin::thisComputer));
}

}  // namespace casoru
