/*
 * Builds the parts of the AI host on demand, wires them together and forwards the application's
 * calls to them. The first call of session() makes the hub session and its job parts in one go,
 * and the accessors for those parts go through it. Reads such as status(), jobProgress() and
 * isEnabled() leave the session unmade, so a screen can ask without setting hosting up. Local
 * operations run through HostLocalOps, which is made later from the same parts.
 */
#include "app/features/ai_host/data/ai_host_service.h"

#include <QPointer>

#include "app/core/service_registry.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/ai_host_supervisor.h"
#include "app/features/ai_host/data/host_agent_jobs.h"
#include "app/features/ai_host/data/host_chat_jobs.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/host_install_jobs.h"
#include "app/features/ai_host/data/host_local_ops.h"
#include "app/features/ai_host/data/host_model_jobs.h"
#include "app/features/ai_host/data/host_rtc_answerer.h"
#include "app/features/ai_host/data/host_speech_jobs.h"
#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/platform/preferences_store.h"

namespace casoru {

AiHostService& AiHostService::instance()
{
    return ServiceRegistry::current().get<AiHostService>();
}

AiHostService::AiHostService(QObject* parent) : QObject(parent) {}

AiHostService::~AiHostService() = default;

HostDiscovery& AiHostService::discovery()
{
    if (!discovery_)
        discovery_ = std::make_shared<HostDiscovery>();
    return *discovery_;
}

// Makes the session and its parts on the first call and returns the same session afterwards. The
// order follows the constructors: model jobs take the install jobs, agent jobs the chat jobs,
// speech jobs the install and model jobs. Since session_ is set first, a callback that comes back
// here through keepWarm() gets the existing session and does not start a second build.
AiHostSession& AiHostService::session()
{
    if (!session_) {
        session_ = new AiHostSession(discovery(), this);
        connect(session_, &AiHostSession::statusChanged, this, &AiHostService::statusChanged);
        connect(session_, &AiHostSession::jobProgressChanged, this, &AiHostService::jobProgressChanged);
        installJobs_ = new HostInstallJobs(*session_, this);
        // Handlers are registered while the parts are made, before this service starts the
        // session, so they are in place when the hub begins to call.
        installJobs_->registerHandlers();
        modelJobs_ = new HostModelJobs(*session_, discovery(), *installJobs_, this);
        modelJobs_->registerHandlers();
        chatJobs_ = new HostChatJobs(*session_, discovery(), this);
        chatJobs_->setGrounding(chatGrounding_);
        // A model this computer keeps warm stays loaded after every turn.
        chatJobs_->setKeptModel([this](const QString& backend) { return keepWarm().modelFor(backend); });
        agentJobs_ = new HostAgentJobs(*chatJobs_, this);
        // Chat and agent jobs need each other: the agent jobs take the chat jobs in their
        // constructor, and the chat jobs get the way back here as callbacks. A QPointer is
        // captured because both are children of this service and one may be gone when a late turn
        // arrives.
        QPointer<HostAgentJobs> agents(agentJobs_);
        chatJobs_->setAgentRunner({
            [agents](QString id, QString backend, nlohmann::ordered_json request) -> QCoro::Task<> {
                if (agents)
                    co_await agents->runCliAgent(std::move(id), std::move(backend), std::move(request));
            },
            [agents](QString backend, nlohmann::ordered_json request) -> QCoro::Task<ChatJsonResult> {
                if (!agents)
                    co_return ChatJsonResult{QStringLiteral("the AI host has ended"), std::nullopt};
                ChatJsonResult result = co_await agents->executeChatJson(std::move(backend), std::move(request));
                co_return result;
            },
        });
        chatJobs_->install();
        QPointer<HostChatJobs> turns(chatJobs_);
        // WebRTC requests run through the same executeChatJson() as the chat jobs use, so a direct
        // path gets the same answers. Once the chat jobs are gone, the caller receives an error
        // text and no result.
        rtcAnswerer_ = new HostRtcAnswerer(
            *session_,
            [turns](QString backend, nlohmann::ordered_json request) -> QCoro::Task<ChatJsonResult> {
                if (!turns)
                    co_return ChatJsonResult{QStringLiteral("the AI host has ended"), std::nullopt};
                ChatJsonResult result = co_await turns->executeChatJson(std::move(backend), std::move(request));
                co_return result;
            },
            this);
        rtcAnswerer_->install();
        // The supervisor is a child of the session, not of this service, so it is destroyed along
        // with the session it watches.
        supervisor_ = new AiHostSupervisor(*session_, session_);
        supervisor_->setRamProbe(ramProbe_);
        session_->setSupervision(supervisor_);
        speechJobs_ = new HostSpeechJobs(*session_, discovery(), *installJobs_, *modelJobs_, this);
        QPointer<HostChatJobs> chat(chatJobs_);
        // Speech replies leave through the chat jobs' send(); false tells the speech jobs that
        // nothing was sent because the chat jobs no longer exist.
        speechJobs_->setReplySink([chat](QString method, QString correlationId, QString text) -> QCoro::Task<bool> {
            if (!chat)
                co_return false;
            const bool sent = co_await chat->send(std::move(method), std::move(correlationId), std::move(text));
            co_return sent;
        });
        QPointer<HostSpeechJobs> speech(speechJobs_);
        chatJobs_->setSpeechRunner(
            {[speech](QString correlationId, nlohmann::ordered_json request) -> QCoro::Task<> {
                 if (speech)
                     co_await speech->onSttRequest(std::move(correlationId), std::move(request));
             },
             [speech](QString correlationId, QString backend, nlohmann::ordered_json request) -> QCoro::Task<> {
                 if (speech)
                     co_await speech->onTtsRequest(std::move(correlationId), std::move(backend), std::move(request));
             }});
    }
    return *session_;
}

HostInstallJobs& AiHostService::installJobs()
{
    session();
    return *installJobs_;
}

HostModelJobs& AiHostService::modelJobs()
{
    session();
    return *modelJobs_;
}

// Keeps the function and hands it on if the chat jobs exist. When set earlier, it waits in
// chatGrounding_ until session() passes it over, so either order works.
void AiHostService::setChatGrounding(ChatGrounding grounding)
{
    chatGrounding_ = std::move(grounding);
    if (chatJobs_)
        chatJobs_->setGrounding(chatGrounding_);
}

HostChatJobs& AiHostService::chatJobs()
{
    session();
    return *chatJobs_;
}

HostSpeechJobs& AiHostService::speechJobs()
{
    session();
    return *speechJobs_;
}

KeepWarmTable& AiHostService::keepWarm()
{
    return session().keepWarm();
}

HostRtcAnswerer& AiHostService::rtcAnswerer()
{
    session();
    return *rtcAnswerer_;
}

HostAgentJobs& AiHostService::agentJobs()
{
    session();
    return *agentJobs_;
}

AiHostSupervisor& AiHostService::supervisor()
{
    session();
    return *supervisor_;
}

// Works like setChatGrounding(): kept for a supervisor made later, and given at once to one that
// exists.
void AiHostService::setRamProbe(std::function<QCoro::Task<std::optional<qint64>>()> probe)
{
    ramProbe_ = std::move(probe);
    if (supervisor_)
        supervisor_->setRamProbe(ramProbe_);
}

QCoro::Task<bool> AiHostService::ensureTtsReady()
{
    const bool ready = co_await speechJobs().ensureTtsReady();
    co_return ready;
}

QCoro::Task<bool> AiHostService::ensureSttReady()
{
    const bool ready = co_await speechJobs().ensureSttReady();
    co_return ready;
}

QCoro::Task<bool> AiHostService::ensureMcpReady()
{
    const bool ready = co_await supervisor().ensureMcpReady();
    co_return ready;
}

// Before a session exists the result refers to a static default record. The reference therefore
// stays valid, and asking for the status builds nothing.
const AiHostStatus& AiHostService::status() const
{
    static const AiHostStatus initial;
    return session_ ? session_->status() : initial;
}

const QMap<QString, HostJobProgress>& AiHostService::jobProgress() const
{
    static const QMap<QString, HostJobProgress> none;
    return session_ ? session_->jobProgress() : none;
}

bool AiHostService::isEnabled() const
{
    return PreferencesStore::instance().getBool(QString::fromLatin1(HostLocalOps::kEnabledKey)).value_or(false);
}

// Reads the key that AiHostSession::deviceId() writes, so the text is empty until an id has been
// made there.
QString AiHostService::currentDeviceId() const
{
    return PreferencesStore::instance().getString(QStringLiteral("ai_host_device_id")).value_or(QString());
}

QCoro::Task<> AiHostService::start()
{
    co_await session().start();
}

QCoro::Task<> AiHostService::stop()
{
    co_await session().stop();
}

QCoro::Task<> AiHostService::resumeIfEnabled()
{
    if (!isEnabled())
        co_return;
    co_await session().start();
}

// Counts the ask first, then waits for the switch to load. The checks run in order: self before a
// member is used, and the switch before session(), which would otherwise build the parts while
// on-device AI is off.
QCoro::Task<> AiHostService::registerInventoryIfPossible()
{
    ++requests_;
    QPointer<AiHostService> self(this);
    const bool on = co_await OnDeviceAiGate::instance().ensureLoaded();
    if (!self || !on || !session().hasConnection())
        co_return;
    // Counted before the wait, so the number tells how many registrations were begun, not how many
    // succeeded.
    ++registrations_;
    co_await session().registerHost();
}

QCoro::Task<QStringList> AiHostService::probeLocalEngines()
{
    const QStringList found = co_await session().probeLocalEngines();
    co_return found;
}

// Made once. The call of session() has to come first, because the job pointers dereferenced in the
// next statement are null until it has run.
HostLocalOps& AiHostService::localOps()
{
    if (!localOps_) {
        AiHostSession& made = session();
        localOps_ = new HostLocalOps({made, discovery(), *modelJobs_, *installJobs_, *speechJobs_, *supervisor_}, this);
    }
    return *localOps_;
}

// Hands back the task of HostLocalOps itself, as the other forwarding methods below do; a failure
// reaches the caller that awaits it.
QCoro::Task<> AiHostService::setEnabled(bool enabled)
{
    return localOps().setEnabled(enabled);
}

// The four switch readers call static functions, so they need neither the session nor localOps()
// and can stay const.
bool AiHostService::serveLlmEnabled() const
{
    return HostLocalOps::serveLlmEnabled();
}

bool AiHostService::serveSttEnabled() const
{
    return HostLocalOps::serveSttEnabled();
}

bool AiHostService::serveTtsEnabled() const
{
    return HostLocalOps::serveTtsEnabled();
}

bool AiHostService::serveMcpEnabled() const
{
    return HostLocalOps::serveMcpEnabled();
}

QCoro::Task<> AiHostService::setServeLlm(bool on)
{
    return localOps().setServeLlm(on);
}

QCoro::Task<> AiHostService::setServeStt(bool on)
{
    return localOps().setServeStt(on);
}

QCoro::Task<> AiHostService::setServeTts(bool on)
{
    return localOps().setServeTts(on);
}

QCoro::Task<> AiHostService::setServeMcp(bool on)
{
    return localOps().setServeMcp(on);
}

QCoro::Task<bool> AiHostService::ensureLlmReady()
{
    return localOps().ensureLlmReady();
}

std::optional<QString> AiHostService::activeModelFor(const QString& backend)
{
    return localOps().activeModelFor(backend);
}

QCoro::Task<> AiHostService::setActiveModelLocal(QString backend, QString model, bool on)
{
    return localOps().setActiveModelLocal(std::move(backend), std::move(model), on);
}

void AiHostService::clearLocalJob(const QString& key)
{
    localOps().clearLocalJob(key);
}

QCoro::Task<> AiHostService::pullModelLocal(QString backend, QString model)
{
    return localOps().pullModelLocal(std::move(backend), std::move(model));
}

QCoro::Task<> AiHostService::removeModelLocal(QString backend, QString model)
{
    return localOps().removeModelLocal(std::move(backend), std::move(model));
}

QCoro::Task<> AiHostService::loginCliLocal(QString backend)
{
    return localOps().loginCliLocal(std::move(backend));
}

QCoro::Task<> AiHostService::installBackendLocal(QString backend)
{
    return localOps().installBackendLocal(std::move(backend));
}

QCoro::Task<> AiHostService::installAndRunLocal(QString backend)
{
    return localOps().installAndRunLocal(std::move(backend));
}

}  // namespace casoru
