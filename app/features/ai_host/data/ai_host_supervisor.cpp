/*
 * Brings a lost hub session back and keeps the chosen Ollama models loaded. Two timers, the
 * network watch and the hub's KeepModelLoaded job each start a coroutine through spawnGuarded, all
 * on one event loop, so they interleave only at a co_await. The restart side shares failures_,
 * nextAttemptMs_ and generation_; the model side shares the session's keep-warm table and
 * publishes its results into the session's status. As the supervisor can be destroyed during a
 * wait, coroutines that use members afterwards test a QPointer to it first.
 */
#include "app/features/ai_host/data/ai_host_supervisor.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <exception>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/platform/local_engine_bases.h"
#include "app/platform/network_monitor.h"
#include "app/services/host_method_call.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/services/signalr_hub_client.h"
#include "engine/messenger.h"

namespace casoru {
namespace {

using SupervisorJson = AiHostSupervisor::Json;

// The wait after a failed restart, by the failure count capped at 4.
constexpr std::array<qint64, 5> kBackoffMs = {15000, 15000, 30000, 60000, 120000};
// A load answers one short JSON record; anything longer is no answer of the engine.
constexpr qint64 kMaxGenerateBody = 256 * 1024;

const QString kOllama = QStringLiteral("ollama");

// A string is taken without its JSON quotes and null becomes empty text. Other values become their
// JSON text, so the boolean true reads "true" and the number 1 reads "1".
QString supervisorText(const SupervisorJson& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

}  // namespace

// Both timers are only prepared here. The tick starts with ensureSupervisor() and the model timer
// with startKeepWarmTimer(), so a new supervisor does nothing by itself except answer the hub job.
AiHostSupervisor::AiHostSupervisor(AiHostSession& session, QObject* parent)
    : QObject(parent), session_(session), http_(std::make_unique<PinnedHttpClient>())
{
    ticker_ = new ClockTimer(this);
    ticker_->setInterval(kTickMs);
    connect(ticker_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(tick(), QStringLiteral("ai_host.supervisor")); });
    keepWarmTimer_ = new ClockTimer(this);
    keepWarmTimer_->setInterval(kKeepWarmMs);
    connect(keepWarmTimer_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(ensureWarm(), QStringLiteral("ai_host.keep_warm")); });
    // onKeepModelLoaded takes its arguments by value, so the coroutine owns a copy that stays
    // valid after this handler has returned.
    session_.setJobHandler(QLatin1String(kKeepModelLoaded), [this](const Json& arguments) {
        spawnGuarded(onKeepModelLoaded(arguments), QStringLiteral("ai_host.keep_model_loaded"));
    });
}

AiHostSupervisor::~AiHostSupervisor()
{
    disconnect(watch_);
}

bool AiHostSupervisor::isArmed() const
{
    return ticker_->isActive();
}

// May be called repeatedly: a running tick is not restarted and an existing watch is not doubled.
// When no monitor is found, watch_ stays empty and the next call looks again.
void AiHostSupervisor::ensureSupervisor()
{
    if (!ticker_->isActive())
        ticker_->start();
    if (watch_)
        return;
    if (!monitor_) {
        ServiceRegistry* registry = ServiceRegistry::currentOrNull();
        monitor_ = registry ? registry->tryGet<NetworkMonitor>() : nullptr;
    }
    if (monitor_)
        watch_ = connect(monitor_.data(), &NetworkMonitor::changed, this, &AiHostSupervisor::onNetworkChanged);
}

void AiHostSupervisor::disarm()
{
    // A tick may be waiting in session_.start() right now. The changed number makes it drop its
    // result, so it cannot raise the count that is set to 0 below.
    ++generation_;
    ticker_->stop();
    disconnect(watch_);
    // Emptied so that ensureSupervisor() sees no watch and connects a new one. The keep-warm timer
    // is not touched here; stopKeepWarmTimer() ends it.
    watch_ = {};
    failures_ = 0;
    nextAttemptMs_.reset();
}

void AiHostSupervisor::onNetworkChanged(const QList<NetworkType>& types)
{
    if (!NetworkMonitor::isOnline(types))
        return;
    // Only the wait is lifted, so the tick below may try at once. The failure count stays: if this
    // attempt fails too, the next wait is still the longer one.
    nextAttemptMs_.reset();
    spawnGuarded(tick(), QStringLiteral("ai_host.network_back"));
}

QCoro::Task<> AiHostSupervisor::tick()
{
    if (session_.isStarting())
        co_return;
    // No connection at all gives an empty state, which matches none of the tests below and so
    // leads to a restart, as a disconnected one does.
    const std::optional<SignalRHubClient::State> state = session_.connectionState();
    if (state == SignalRHubClient::State::Connected) {
        failures_ = 0;
        nextAttemptMs_.reset();
        co_return;
    }
    // The connection's own automatic reconnect is at work.
    if (state == SignalRHubClient::State::Connecting || state == SignalRHubClient::State::Reconnecting)
        co_return;
    // Read before the start, so the back-off counts from the beginning of the attempt and not from
    // its failure. A third failure in a row of an attempt begun at 100000 sets the next one to
    // 160000.
    const qint64 now = Clock::instance().nowMs();
    if (nextAttemptMs_ && now < *nextAttemptMs_)
        co_return;
    QPointer<AiHostSupervisor> self(this);
    const quint64 generation = generation_;
    session_.dropConnection();
    bool threw = false;
    try {
        co_await session_.start();
    } catch (...) {
        threw = true;
    }
    // The pointer is tested first, because generation_ may only be read while the supervisor
    // exists.
    if (!self || generation != generation_)
        co_return;
    // A start that returns without throwing is not enough: unless the session is then connected,
    // it counts as a failure.
    if (!threw && session_.connectionState() == SignalRHubClient::State::Connected) {
        failures_ = 0;
        nextAttemptMs_.reset();
    } else {
        bumpBackoff(now);
    }
}

qint64 AiHostSupervisor::backoffMs(int failures)
{
    // The clamp keeps the index inside the table, while the count itself may go up to 8. One
    // failure gives 15 s, two 30 s, three 60 s, and four or more 120 s.
    return kBackoffMs[std::size_t(std::clamp(failures, 0, 4))];
}

void AiHostSupervisor::bumpBackoff(qint64 nowMs)
{
    failures_ = std::min(failures_ + 1, kMaxFailures);
    nextAttemptMs_ = nowMs + backoffMs(failures_);
}

QCoro::Task<> AiHostSupervisor::setKeepAlive(bool on)
{
    if (on == keepAlive_)
        co_return;
    // Recorded before the call and kept when the call fails, so the same request is not sent again
    // until the value changes.
    keepAlive_ = on;
    // This desktop's host program serves no such channel: the call answers
    // "not implemented", which is the expected answer and not worth a line.
    ServiceRegistry* registry = ServiceRegistry::currentOrNull();
    engine::BinaryMessenger* messenger = registry ? registry->find<engine::BinaryMessenger>() : nullptr;
    if (!messenger)
        co_return;
    try {
        co_await invokeHostMethod(messenger, kKeepAliveChannel, on ? "begin" : "end", engine::Value());
    } catch (...) {
    }
}

void AiHostSupervisor::startKeepWarmTimer()
{
    // Stopping first lets a full interval run from this call, also when the timer was already
    // running.
    keepWarmTimer_->stop();
    keepWarmTimer_->start();
}

void AiHostSupervisor::stopKeepWarmTimer()
{
    keepWarmTimer_->stop();
}

QCoro::Task<> AiHostSupervisor::ensureWarm()
{
    if (!session_.hasConnection())
        co_return;
    QPointer<AiHostSupervisor> self(this);
    // A copy, because the loop waits during each load and a KeepModelLoaded job may edit the table
    // meanwhile.
    const std::vector<KeepWarmTable::Entry> entries = session_.keepWarm().entries();
    for (const auto& [backend, model] : entries) {
        co_await preload(backend, model);
        if (!self || !session_.hasConnection())
            co_return;
    }
    co_await refreshLoaded();
}

QCoro::Task<bool> AiHostSupervisor::generate(QString model, int keepAlive, qint64 limitMs)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(localEngineBases().ollama + QStringLiteral("/api/generate"));
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    // Without a prompt Ollama only loads or unloads the model. A keep_alive of -1 keeps it in
    // memory without a time limit, and 0 unloads it at once.
    request.body = QByteArray::fromStdString(Json{{"model", model.toStdString()}, {"keep_alive", keepAlive}}.dump());
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(limitMs);
    options.maxBodyBytes = kMaxGenerateBody;
    try {
        const HttpResponse response = co_await http_->send(request, options);
        // The status alone decides. An error status gives false just as a timeout or a refused
        // connection does, so callers need no try block.
        co_return response.status >= 200 && response.status < 300;
    } catch (...) {
        co_return false;
    }
}

// Both copies restate the error shown: a model load proves nothing about a
// failed registration, which must stay on screen until one succeeds.
void AiHostSupervisor::publishKeepWarm()
{
    const AiHostStatus& now = session_.status();
    session_.publish(now.copyWith({.keepWarm = session_.keepWarm().models(), .error = now.error}));
}

QCoro::Task<> AiHostSupervisor::refreshLoaded()
{
    QPointer<AiHostSupervisor> self(this);
    const QStringList loaded = co_await session_.loadedModels();
    if (!self)
        co_return;
    // Read after the wait, so that whatever was published while the list was being fetched is kept
    // in the copy.
    const AiHostStatus& now = session_.status();
    session_.publish(now.copyWith({.loadedModels = loaded, .error = now.error}));
}

QCoro::Task<> AiHostSupervisor::preload(QString backend, QString model)
{
    if (backend != kOllama || model.isEmpty())
        co_return;
    QPointer<AiHostSupervisor> self(this);
    const bool loaded = co_await generate(model, -1, kPreloadLimitMs);
    if (self && loaded)
        publishKeepWarm();
}

QCoro::Task<> AiHostSupervisor::unload(QString backend, QString model)
{
    if (backend != kOllama || model.isEmpty())
        co_return;
    // The outcome is dropped and the keep-warm table is left alone; callers edit the table
    // themselves.
    co_await generate(model, 0, kUnloadLimitMs);
}

QCoro::Task<> AiHostSupervisor::onKeepModelLoaded(Json arguments)
{
    if (!arguments.is_array() || arguments.size() < 3)
        co_return;
    const QString backend = supervisorText(arguments[0]);
    const QString model = supervisorText(arguments[1]);
    const Json& flag = arguments[2];
    // Takes a boolean or its text in any letter case: "True" switches on, while the number 1 reads
    // "1" and counts as off.
    const bool enabled = flag.is_boolean() ? flag.get<bool>() : supervisorText(flag).toLower() == QLatin1String("true");
    KeepWarmTable& table = session_.keepWarm();
    QPointer<AiHostSupervisor> self(this);
    if (!enabled || model.isEmpty()) {
        // Removal goes by backend alone. The model unloaded is the one the table held, which need
        // not be the one named in the arguments.
        const std::optional<QString> removed = table.remove(backend);
        table.save();
        publishKeepWarm();
        if (removed)
            co_await unload(backend, *removed);
        co_return;
    }
    // An earlier model of the backend leaves the table but stays loaded:
    // a phone may still be using it.
    table.set(backend, model);
    // Saved and published before the load, which may take up to two minutes, so the choice is kept
    // and shown even if the load fails.
    table.save();
    publishKeepWarm();
    co_await preload(backend, model);
    if (!self)
        co_return;
    co_await enforceSingleLoadedIfLowResource(backend, model);
    if (!self)
        co_return;
    co_await refreshLoaded();
}

bool AiHostSupervisor::sameModel(const QString& loaded, const QString& kept)
{
    // The colon keeps longer names apart: "llama3" matches "llama3:8b" but not "llama3.1:8b". Two
    // different tags, such as "llama3:8b" and "llama3:70b", are two models.
    return loaded == kept || loaded.startsWith(kept + QLatin1Char(':')) || kept.startsWith(loaded + QLatin1Char(':'));
}

QCoro::Task<> AiHostSupervisor::enforceSingleLoadedIfLowResource(QString backend, QString model)
{
    if (backend != kOllama)
        co_return;
    QPointer<AiHostSupervisor> self(this);
    const bool low = co_await isLowResource();
    if (!self || !low)
        co_return;
    const QStringList loaded = co_await session_.loadedModels();
    if (!self)
        co_return;
    KeepWarmTable& table = session_.keepWarm();
    for (const QString& m : loaded) {
        if (sameModel(m, model))
            continue;
        // A model about to be unloaded must leave the table too, or the next keep-warm round would
        // load it again.
        if (table.modelFor(backend) == m)
            table.remove(backend);
        co_await unload(backend, m);
        if (!self)
            co_return;
    }
    table.save();
}

QCoro::Task<bool> AiHostSupervisor::isLowResource()
{
    if (!probe_)
        co_return false;
    std::optional<qint64> total;
    try {
        total = co_await probe_();
    } catch (...) {
        co_return false;
    }
    // The limit itself is not low: 16384 MB gives false and 16383 MB gives true. A figure of zero
    // or less counts as unknown.
    const bool low = total && *total > 0 && *total < kLowResourceRamMb;
    co_return low;
}

QCoro::Task<bool> AiHostSupervisor::ensureMcpReady()
{
    QPointer<AiHostSupervisor> self(this);
    // The callback holds a guarded pointer and not this, so a step reported after the supervisor
    // is gone is dropped.
    const bool ready =
        co_await LocalMcpService::instance().ensureReady([self](const QString& stage, const QString& text) {
            if (self)
                spawnGuarded(self->session_.progress(QLatin1String(kMcpBackend), stage, text),
                             QStringLiteral("ai_host.mcp_progress"));
        });
    co_return ready;
}

}  // namespace casoru
