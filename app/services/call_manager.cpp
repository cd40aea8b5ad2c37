#include "app/services/call_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/crash_reporter.h"
#include "app/platform/app_config.h"
#include "app/platform/network_monitor.h"
#include "app/services/call_history_store.h"
#include "app/services/caller_name_cache.h"
#include "app/services/calls/call_api.h"
#include "app/services/calls/call_signalr_service.h"
#include "app/services/calls/lan_call_signaling.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

const QString kSignalingDisconnected = QStringLiteral("Call signaling disconnected");
const QString kReconnecting = QStringLiteral("Reconnecting…");

// A payload entry in text form; none, objects and lists count as empty.
QString callPayloadText(const Json& payload, std::initializer_list<const char*> keys)
{
    if (!payload.is_object())
        return {};
    for (const char* key : keys) {
        const auto it = payload.find(key);
        if (it == payload.end() || it->is_null() || it->is_object() || it->is_array())
            continue;
        return jsonread::asString(*it).value_or(QString());
    }
    return {};
}

std::optional<QString> callNonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The name screens show for a user: never a raw id.
QString callerLabel(const QString& userId, const QString& given)
{
    if (!given.trimmed().isEmpty())
        return given.trimmed();
    const QString cached = CallerNameCache::nameFor(userId);
    return cached.isEmpty() ? QStringLiteral("CaSORU Caller") : cached;
}

void callBreadcrumb(const QString& message, const QString& category, ReportLevel level)
{
    try {
        Breadcrumb crumb;
        crumb.timestamp = Clock::instance().now();
        crumb.message = message;
        crumb.category = category;
        crumb.level = level;
        CrashReporter::instance().addBreadcrumb(std::move(crumb));
    } catch (...) {
    }
}

QString applicationStateName(int state)
{
    switch (state) {
    case Qt::ApplicationActive: return QStringLiteral("resumed");
    case Qt::ApplicationInactive: return QStringLiteral("inactive");
    case Qt::ApplicationHidden: return QStringLiteral("hidden");
    default: return QStringLiteral("paused");
    }
}

QString networkTypesKey(const QList<NetworkType>& types)
{
    QStringList names;
    for (NetworkType t : types)
        names << NetworkMonitor::name(t);
    return names.join(QLatin1Char(','));
}

}  // namespace

QString callPhaseText(CallPhase phase)
{
    switch (phase) {
    case CallPhase::idle: return QStringLiteral("CallPhase.idle");
    case CallPhase::calling: return QStringLiteral("CallPhase.calling");
    case CallPhase::ringing: return QStringLiteral("CallPhase.ringing");
    case CallPhase::connecting: return QStringLiteral("CallPhase.connecting");
    case CallPhase::inCall: return QStringLiteral("CallPhase.inCall");
    }
    return {};
}

CallManager& CallManager::instance()
{
    return ServiceRegistry::current().get<CallManager>();
}

CallManager::CallManager(NetworkMonitor* monitor, QObject* parent)
    : QObject(parent),
      hub_(std::make_unique<CallSignalRService>()),
      monitor_(monitor),
      monitorGiven_(monitor != nullptr),
      hubReconnectTimer_(new ClockTimer(this)),
      durationTimer_(new ClockTimer(this)),
      pendingOfferTimer_(new ClockTimer(this)),
      statsTimer_(new ClockTimer(this))
{
    hubReconnectTimer_->setSingleShot(true);
    hubReconnectTimer_->setInterval(kHubReconnectMs);
    connect(hubReconnectTimer_, &ClockTimer::timeout, this, [this] {
        if (hubConnected_)
            return;
        spawnGuarded(reconnectAttempt(), QStringLiteral("calls.hub.reconnect"));
    });
    durationTimer_->setInterval(1000);
    connect(durationTimer_, &ClockTimer::timeout, this, [this] {
        if (!callStartedAt_)
            return;
        callDurationSeconds_ = int(callStartedAt_->secsTo(Clock::instance().now()));
        emit changed();
    });
    pendingOfferTimer_->setSingleShot(true);
    pendingOfferTimer_->setInterval(kPendingOfferTimeoutMs);
    connect(pendingOfferTimer_, &ClockTimer::timeout, this, &CallManager::onPendingOfferTimeout);
    statsTimer_->setInterval(kStatsPollMs);
    connect(statsTimer_, &ClockTimer::timeout, this, [this] {
        // A slow poll is not waited for, and the next tick does not start a
        // second one beside it: two could store their totals out of order.
        if (statsPollRunning_ || phase_ != CallPhase::inCall)
            return;
        spawnGuarded(collectQualityStats(), QStringLiteral("calls.quality"));
    });
}

CallManager::~CallManager()
{
    // The peer's callbacks point here.
    if (peerConnection_)
        peerConnection_->setObserver(nullptr);
}

bool CallManager::isActivePhase() const
{
    return phase_ == CallPhase::calling || phase_ == CallPhase::connecting || phase_ == CallPhase::inCall;
}

bool CallManager::isBusy() const
{
    return isActivePhase() || pendingOffer_.has_value() || incomingGroupInvite_.has_value();
}

bool CallManager::incomingOfferHasVideo() const
{
    return pendingOffer_ && pendingOffer_->sdp.contains(QLatin1String("m=video"));
}

std::optional<QString> CallManager::activeCallId() const
{
    return outgoingCallId_ ? outgoingCallId_ : incomingCallId_;
}

void CallManager::setSelfMain(bool value)
{
    if (selfMain_ == value)
        return;
    selfMain_ = value;
    emit selfMainChanged(value);
}

void CallManager::setLanSignaling(std::shared_ptr<LanCallSignaling> transport)
{
    lanSignaling_ = std::move(transport);
}

std::vector<Json> CallManager::peerIceServers() const
{
    if (!iceServers_.empty())
        return iceServers_;
    const QString host = appConfig().publicStunHost;
    if (host.isEmpty())
        return {};
    return {Json{{"urls", Json::array({("stun:" + host + ":19302").toStdString()})}}};
}

void CallManager::callLog(const QString& text) const
{
    debugPrint(QStringLiteral("[CallManager][EVENT] ") + text);
}

void CallManager::setPhase(CallPhase phase, std::optional<QString> message)
{
    const CallPhase previous = phase_;
    phase_ = phase;
    if (phase == CallPhase::inCall) {
        if (previous != CallPhase::inCall)
            startStatsPolling();
    } else {
        stopStatsPolling();
    }
    if (message)
        statusMessage_ = message;
    if (phase == CallPhase::inCall) {
        if (!callStartedAt_)
            callStartedAt_ = Clock::instance().now();
    } else {
        callStartedAt_.reset();
        callDurationSeconds_ = 0;
    }
    callLog(QStringLiteral("phase=") + callPhaseText(phase) + QStringLiteral(" status=") +
            (message ? *message : statusText()));
    emit changed();
}

// --- start-up -------------------------------------------------------------

QCoro::Task<> CallManager::initialize()
{
    ++initializeCalls_;
    QPointer<CallManager> self(this);
    if (!lifecycleObserved_) {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::applicationStateChanged, this,
                    [this](Qt::ApplicationState state) { onApplicationState(int(state)); });
        lifecycleObserved_ = true;
    }
    if (!connectivityWatched_) {
        connectivityWatched_ = true;
        if (!monitor_ && !monitorGiven_)
            monitor_ = &ServiceRegistry::current().get<NetworkMonitor>();
        if (monitor_) {
            lastNetworkTypes_ = networkTypesKey(monitor_->current());
            connect(monitor_.data(), &NetworkMonitor::changed, this, [this](const QList<NetworkType>& types) {
                onConnectivity(networkTypesKey(types), NetworkMonitor::isOnline(types));
            });
        }
    }
    auto ice = ensureIceConfig();
    co_await ice;
    if (!self)
        co_return;
    auto hub = connectHub();
    co_await hub;
}

void CallManager::onConnectivity(const QString& types, bool online)
{
    // The same list again says nothing new.
    if (lastNetworkTypes_ == types)
        return;
    lastNetworkTypes_ = types;
    if (online && isActivePhase()) {
        callLog(QStringLiteral("connectivity restored — scheduling ICE restart"));
        scheduleIceRestart();
    }
}

void CallManager::onApplicationState(int state)
{
    // Calls go on in the background: the media, the timers and the hub stay.
    if (isActivePhase() && isVideo_ && isScreenSharing_)
        callLog(QStringLiteral("lifecycle ") + applicationStateName(state) +
                QStringLiteral(" — screen share active, video track left live"));
}

void CallManager::scheduleIceRestart()
{
    // The next offer of the connection restarts ICE; the recovery of the
    // call sends it.
    if (!peerConnection_)
        return;
    iceRestartPending_ = true;
    peerConnection_->restartIce();
}

// --- ICE servers ----------------------------------------------------------

QCoro::Task<> CallManager::ensureIceConfig()
{
    // Credentials that are expired or about to be are fetched anew, so a
    // relayed call does not fail on them.
    if (iceConfigLoaded_ && iceExpiresAt_ && Clock::instance().now().msecsTo(*iceExpiresAt_) <= kIceRenewAheadMs) {
        callLog(QStringLiteral("ICE credentials expire — reloading"));
        iceConfigLoaded_ = false;
    }
    if (iceConfigLoaded_)
        co_return;
    // Overlapping starts share one load.
    auto shared = hubs::shareAttempt(this, &CallManager::iceAttempt_, [this] { return ensureIceConfigOnce(); });
    co_await shared;
}

QCoro::Task<> CallManager::ensureIceConfigOnce()
{
    QPointer<CallManager> self(this);
    for (int attempt = 1; attempt <= kIceLoadTries; ++attempt) {
        if (!self || iceConfigLoaded_)
            co_return;
        bool failed = false;
        try {
            auto load = loadIceConfig();
            co_await load;
        } catch (const std::exception& e) {
            failed = true;
            if (self)
                callLog(QStringLiteral("ICE config load failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self || !failed)
            co_return;
        if (attempt < kIceLoadTries)
            co_await Clock::sleep(kIceRetryPauseMs);
    }
}

QCoro::Task<> CallManager::loadIceConfig()
{
    if (iceConfigLoaded_)
        co_return;
    QPointer<CallManager> self(this);
    const WebRtcConfiguration config = co_await CallApi::loadIceConfiguration();
    if (!self)
        co_return;
    iceServers_.clear();
    for (const WebRtcIceServerConfig& server : config.iceServers)
        iceServers_.push_back(server.toJson());
    const IceConfigStatus status = iceConfigStatus(iceServers_);
    if (status != IceConfigStatus::usable)
        callBreadcrumb(QStringLiteral("ICE config %1 (%2 servers, no usable TURN relay)")
                           .arg(iceConfigStatusName(status))
                           .arg(iceServers_.size()),
                       QStringLiteral("call.ice"), ReportLevel::warning);
    iceExpiresAt_ = config.expiryFrom(Clock::instance().now());
    iceConfigLoaded_ = true;
}

// --- the hub --------------------------------------------------------------

QCoro::Task<> CallManager::connectHub()
{
    if (hubConnected_ || hubConnecting_)
        co_return;
    hubConnecting_ = true;
    QPointer<CallManager> self(this);
    const quint64 epoch = hubEpoch_;

    CallSignalRService::Handlers h;
    const auto signal = [self](void (CallManager::*handler)(const QString&, const Json&)) {
        return [self, handler](const QString& from, const Json& payload) {
            if (self)
                (self.data()->*handler)(from, payload);
        };
    };
    h.onOffer = signal(&CallManager::handleInboundOffer);
    h.onAnswer = signal(&CallManager::handleInboundAnswer);
    h.onIceCandidate = signal(&CallManager::handleInboundIce);
    h.onHangUp = signal(&CallManager::handleInboundHangUp);
    h.onDecline = signal(&CallManager::handleInboundDecline);
    h.onHandledElsewhere = signal(&CallManager::handleInboundHandledElsewhere);
    h.onReaction = signal(&CallManager::handleInboundReaction);
    h.onIncomingGroupCall = signal(&CallManager::handleIncomingGroupCall);
    h.onConnectionState = [self, epoch](bool connected) {
        if (self && self->hubEpoch_ == epoch)
            self->onHubState(connected);
    };

    bool failed = false;
    try {
        auto connecting = hub_->connect(std::move(h));
        co_await connecting;
    } catch (const std::exception& e) {
        failed = true;
        if (self)
            callLog(QStringLiteral("hub connect failed: ") + QString::fromUtf8(e.what()));
    }
    // A release meanwhile (sign-out, switch) owns the flags now.
    if (!self || hubEpoch_ != epoch)
        co_return;
    if (failed)
        scheduleHubReconnect();
    else
        hubReconnectTimer_->stop();
    hubConnecting_ = false;
}

void CallManager::onHubState(bool connected)
{
    hubConnected_ = connected;
    if (connected) {
        hubConnecting_ = false;
        resetHubDropWindow();
        if (statusMessage_ == kSignalingDisconnected || statusMessage_ == kReconnecting)
            statusMessage_.reset();
        if (isActivePhase() && peerConnection_)
            scheduleIceRestart();
    } else {
        statusMessage_ = kSignalingDisconnected;
        scheduleHubReconnect();
    }
    emit changed();
}

void CallManager::scheduleHubReconnect()
{
    if (hubConnected_ || hubReconnectTimer_->isActive())
        return;
    hubReconnectTimer_->start();
}

QCoro::Task<> CallManager::reconnectAttempt()
{
    QPointer<CallManager> self(this);
    const quint64 epoch = hubEpoch_;
    // A session that cannot be read still gets its attempt.
    bool signedIn = true;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        signedIn = !session.userId.value_or(QString()).isEmpty();
    } catch (...) {
    }
    if (!self || hubEpoch_ != epoch || hubConnected_ || !signedIn)
        co_return;
    auto hub = connectHub();
    co_await hub;
}

bool CallManager::isTransientCallHubDrop(const QString& error)
{
    static const char* const kMarks[] = {
        "not connected",     "server timeout", "server is taking", "taking too long", "timed out waiting",  "timeout",
        "connection closed", "disconnected",   "websocket",        "socketexception", "failed host lookup",
    };
    const QString lower = error.toLower();
    for (const char* mark : kMarks) {
        if (lower.contains(QLatin1String(mark)))
            return true;
    }
    return false;
}

bool CallManager::isTransientHubDrop(const QString& error) const
{
    return !lanSignaling_ && isTransientCallHubDrop(error);
}

bool CallManager::coalesceTransientHubDrop(const QString& error)
{
    if (!isTransientHubDrop(error))
        return false;
    if (!hubConnected_)
        scheduleHubReconnect();
    const QDateTime now = Clock::instance().now();
    if (lastHubDropAt_ && lastHubDropAt_->msecsTo(now) <= kHubDropWindowMs)
        return true;
    lastHubDropAt_ = now;
    if (statusMessage_ != kReconnecting) {
        statusMessage_ = kReconnecting;
        emit changed();
    }
    return true;
}

// --- releasing --------------------------------------------------------------

void CallManager::disposePeer()
{
    if (peerConnection_) {
        peerConnection_->setObserver(nullptr);
        try {
            peerConnection_->close();
        } catch (...) {
        }
    }
    peerConnection_.reset();
    audioSender_.reset();
    videoSender_.reset();
    negotiationReady_ = false;
    iceRestartAttempts_ = 0;
    renegotiationPending_ = false;
    iceRestartPending_ = false;
    for (std::shared_ptr<peer::MediaStream>* stream : {&localStream_, &remoteStream_}) {
        stopStream(*stream);
        stream->reset();
    }
    isMuted_ = false;
    isCameraOff_ = false;
    isScreenSharing_ = false;
    clearQuality();
    remoteScreenSharing_ = false;
    remoteVideoPaused_ = false;
    setSelfMain(false);
    callStartedAt_.reset();
    callDurationSeconds_ = 0;
    emit changed();
}

void CallManager::startDurationTimer()
{
    if (!callStartedAt_)
        callStartedAt_ = Clock::instance().now();
    durationTimer_->stop();
    durationTimer_->start();
}

void CallManager::stopDurationTimer()
{
    durationTimer_->stop();
    callDurationSeconds_ = 0;
}

void CallManager::clearPendingOffer()
{
    pendingOffer_.reset();
    pendingOfferTimer_->stop();
}

QCoro::Task<> CallManager::signalSendHangUp(QString to, Json payload)
{
    if (std::shared_ptr<LanCallSignaling> lan = lanSignaling_) {
        co_await lan->sendHangUp(std::move(to), std::move(payload));
        co_return;
    }
    co_await hub_->sendHangUp(std::move(to), std::move(payload));
}

QCoro::Task<> CallManager::signalSendDecline(QString to, Json payload)
{
    if (std::shared_ptr<LanCallSignaling> lan = lanSignaling_) {
        co_await lan->sendDecline(std::move(to), std::move(payload));
        co_return;
    }
    co_await hub_->sendDecline(std::move(to), std::move(payload));
}

QCoro::Task<> CallManager::endCall(bool graceful, bool remote)
{
    QPointer<CallManager> self(this);
    std::exception_ptr kept;
    if (!remote && graceful && activePeerId_) {
        try {
            auto send = signalSendHangUp(*activePeerId_, Json{{"reason", "hangup"}});
            co_await send;
        } catch (const ApiException& e) {
            if (e.status() == 401) {
                if (self)
                    callLog(QStringLiteral("endCall sendHangUp 401 — session expired, proceeding with teardown"));
            } else {
                kept = std::current_exception();
            }
        } catch (const std::exception& e) {
            if (self)
                callLog(QStringLiteral("endCall sendHangUp failed (non-fatal): ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self)
        co_return;
    callLog(QStringLiteral("endCall remote=%1 graceful=%2")
                .arg(remote ? QStringLiteral("true") : QStringLiteral("false"),
                     graceful ? QStringLiteral("true") : QStringLiteral("false")));
    activePeerId_.reset();
    clearPendingOffer();
    incomingCallId_.reset();
    outgoingCallId_.reset();
    stopDurationTimer();
    setPhase(CallPhase::idle);
    disposePeer();
    if (!remote) {
        statusMessage_ = QStringLiteral("Call ended");
        emit changed();
    }
    if (kept)
        std::rethrow_exception(kept);
}

QCoro::Task<> CallManager::declineCall()
{
    if (!pendingOffer_)
        co_return;
    QPointer<CallManager> self(this);
    const QString caller = pendingOffer_->from;
    Json payload = {{"reason", "declined"}};
    if (incomingCallId_)
        payload["callId"] = incomingCallId_->toStdString();
    try {
        auto send = signalSendDecline(caller, std::move(payload));
        co_await send;
    } catch (...) {
    }
    if (!self)
        co_return;
    clearPendingOffer();
    statusMessage_ = QStringLiteral("Call declined");
    setPhase(CallPhase::idle);
}

QCoro::Task<> CallManager::reconnectForAccountSwitch()
{
    QPointer<CallManager> self(this);
    hubReconnectTimer_->stop();
    // A connect still under way belongs to the account that goes.
    ++hubEpoch_;
    if (isActivePhase()) {
        try {
            auto end = endCall();
            co_await end;
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    // An offer or invite addressed to the account that goes must not be
    // answered by the next one.
    if (pendingOffer_ || incomingGroupInvite_) {
        clearPendingOffer();
        incomingGroupInvite_.reset();
        incomingCallId_.reset();
        if (phase_ == CallPhase::ringing)
            setPhase(CallPhase::idle);
    }
    try {
        auto release = hub_->dispose();
        co_await release;
    } catch (...) {
    }
    if (!self)
        co_return;
    hubConnected_ = false;
    hubConnecting_ = false;
    selfUserId_.reset();
    lastHubDropAt_.reset();
    // TURN credentials are handed out per account: the next account's
    // first start fetches its own.
    iceConfigLoaded_ = false;
    iceExpiresAt_.reset();
    emit changed();
}

void CallManager::dispose()
{
    if (lifecycleObserved_) {
        if (QCoreApplication* app = QCoreApplication::instance())
            disconnect(app, nullptr, this, nullptr);
        lifecycleObserved_ = false;
    }
    if (monitor_)
        disconnect(monitor_.data(), nullptr, this, nullptr);
    connectivityWatched_ = false;
    durationTimer_->stop();
    pendingOfferTimer_->stop();
    hubReconnectTimer_->stop();
    stopStatsPolling();
    ++hubEpoch_;
    spawnGuarded(hub_->dispose(), QStringLiteral("calls.dispose.hub"));
    lanSignaling_.reset();
    disposePeer();
}

// --- inbound signals --------------------------------------------------------

bool CallManager::shouldBusyDeclineIncomingOffer(const std::optional<QString>& activePeerId, const QString& from,
                                                 const std::optional<QString>& incomingCallId,
                                                 const std::optional<QString>& offerCallId,
                                                 const std::optional<QString>& pendingFrom)
{
    if (activePeerId == from || pendingFrom == from)
        return false;
    if (!offerCallId)
        return true;
    return offerCallId != incomingCallId;
}

void CallManager::handleInboundOffer(const QString& from, const Json& payload)
{
    const QString type = callPayloadText(payload, {"type"});
    const QString sdp = callPayloadText(payload, {"sdp"});
    if (type.isEmpty() || sdp.isEmpty())
        return;
    const std::optional<QString> callId = callNonEmpty(callPayloadText(payload, {"callId", "call_id"}));
    if (callId && endedCallIds_.contains(*callId))
        return;
    // A resend of the offer that rings, or of the call already answered.
    if (callId && callId == incomingCallId_ && (pendingOffer_ || isActivePhase()))
        return;
    if (isActivePhase() || pendingOffer_) {
        const std::optional<QString> pendingFrom =
            pendingOffer_ ? std::optional<QString>(pendingOffer_->from) : std::nullopt;
        if (shouldBusyDeclineIncomingOffer(activePeerId_, from, incomingCallId_, callId, pendingFrom)) {
            QPointer<CallManager> self(this);
            spawnGuarded(
                [self, from]() -> QCoro::Task<> {
                    if (!self)
                        co_return;
                    try {
                        auto send = self->signalSendDecline(from, Json{{"reason", "busy"}});
                        co_await send;
                    } catch (...) {
                    }
                },
                QStringLiteral("calls.busy"));
        }
        return;
    }
    const QString callerName = callPayloadText(payload, {"callerName", "caller_name"}).trimmed();
    if (!callerName.isEmpty())
        CallerNameCache::remember(from, callerName);
    incomingGroupInvite_.reset();
    pendingOffer_ = IncomingCallOffer{from, sdp, type};
    incomingCallId_ = callId;
    pendingOfferTimer_->start();
    setPhase(CallPhase::ringing,
             QStringLiteral("Incoming ") +
                 (incomingOfferHasVideo() ? QStringLiteral("video") : QStringLiteral("voice")) +
                 QStringLiteral(" call from ") + callerLabel(from, callerName));
    spawnGuarded(
        [hub = QPointer<CallSignalRService>(hub_.get()), from]() -> QCoro::Task<> {
            if (!hub)
                co_return;
            try {
                auto send = hub->sendReaction(from, Json{{"kind", "ringing"}});
                co_await send;
            } catch (...) {
            }
        },
        QStringLiteral("calls.ringing"));
}

void CallManager::onPendingOfferTimeout()
{
    if (!pendingOffer_)
        return;
    const IncomingCallOffer offer = *pendingOffer_;
    QPointer<CallManager> self(this);
    spawnGuarded(
        [self, offer]() -> QCoro::Task<> {
            if (!self)
                co_return;
            try {
                auto send = self->signalSendHangUp(offer.from, Json{{"reason", "timeout"}});
                co_await send;
            } catch (...) {
            }
            // Accepted or cancelled while the hang-up went out.
            if (!self || !self->pendingOffer_ || self->pendingOffer_->from != offer.from)
                co_return;
            const QString callId = self->incomingCallId_.value_or(QString());
            const bool video = self->incomingOfferHasVideo();
            self->clearPendingOffer();
            self->setPhase(CallPhase::idle, QStringLiteral("Call timed out"));
            CallHistoryStore::instance().recordMissed(callId, video, offer.from, callerLabel(offer.from, {}),
                                                      Clock::instance().now());
        },
        QStringLiteral("calls.offer.timeout"));
}

void CallManager::handleInboundHangUp(const QString& from, const Json&)
{
    callBreadcrumb(QStringLiteral("INBOUND hangup from=%1 (activePeer=%2 phase=%3 pendingFrom=%4)")
                       .arg(from, activePeerId_.value_or(QString()), callPhaseText(phase_),
                            pendingOffer_ ? pendingOffer_->from : QString()),
                   QStringLiteral("call"), ReportLevel::warning);
    if (pendingOffer_ && pendingOffer_->from == from) {
        const QString callId = incomingCallId_.value_or(QString());
        const bool video = incomingOfferHasVideo();
        clearPendingOffer();
        statusMessage_ = QStringLiteral("Call cancelled");
        setPhase(CallPhase::idle);
        CallHistoryStore::instance().recordMissed(callId, video, from, callerLabel(from, {}), Clock::instance().now());
        return;
    }
    if (activePeerId_ == from) {
        statusMessage_ = QStringLiteral("Call ended by remote");
        spawnGuarded(endCall(true, true), QStringLiteral("calls.remote.hangup"));
    }
}

void CallManager::handleInboundDecline(const QString& from, const Json&)
{
    if (activePeerId_ != from)
        return;
    statusMessage_ = QStringLiteral("Call declined");
    spawnGuarded(endCall(false, true), QStringLiteral("calls.remote.decline"));
}

void CallManager::handleInboundAnswer(const QString& from, const Json& payload)
{
    const QString type = callPayloadText(payload, {"type"});
    const QString sdp = callPayloadText(payload, {"sdp"});
    if (type.isEmpty() || sdp.isEmpty() || activePeerId_ != from || !peerConnection_)
        return;
    const peer::SignalingState state = peerConnection_->signalingState();
    if (state != peer::SignalingState::haveLocalOffer)
        return;
    QPointer<CallManager> self(this);
    spawnGuarded(
        [self, answer = peer::SessionDescription{sdp, type}]() -> QCoro::Task<> {
            if (!self || !self->peerConnection_)
                co_return;
            bool applied = true;
            try {
                auto set = self->peerConnection_->setRemoteDescription(answer);
                co_await set;
            } catch (...) {
                applied = false;
            }
            if (!self || !applied)
                co_return;
            self->statusMessage_ = QStringLiteral("Remote answered");
            emit self->changed();
        },
        QStringLiteral("calls.answer"));
}

void CallManager::handleInboundIce(const QString& from, const Json& payload)
{
    const QString candidate = callPayloadText(payload, {"candidate"});
    if (candidate.isEmpty() || activePeerId_ != from || !peerConnection_)
        return;
    peer::IceCandidate c;
    c.candidate = candidate;
    c.sdpMid = callNonEmpty(callPayloadText(payload, {"sdpMid"}));
    bool ok = false;
    const int index = callPayloadText(payload, {"sdpMLineIndex", "sdpMlineIndex"}).toInt(&ok);
    if (ok)
        c.sdpMLineIndex = index;
    QPointer<CallManager> self(this);
    spawnGuarded(
        [self, c]() -> QCoro::Task<> {
            if (!self || !self->peerConnection_)
                co_return;
            try {
                auto add = self->peerConnection_->addIceCandidate(c);
                co_await add;
            } catch (...) {
            }
        },
        QStringLiteral("calls.ice"));
}

QCoro::Task<> CallManager::endCallById(QString callId, QString action)
{
    if (callId.isEmpty())
        co_return;
    QPointer<CallManager> self(this);
    endedCallIds_.insert(callId);
    const bool isActive = activeCallId() == callId;
    const bool isRinging = pendingOffer_ && incomingCallId_ == callId;
    if (isActive || isRinging) {
        if (isRinging)
            clearPendingOffer();
        try {
            auto end = endCall(false, true);
            co_await end;
        } catch (...) {
        }
        if (!self)
            co_return;
        if (action == QLatin1String("declined"))
            setPhase(CallPhase::idle, QStringLiteral("Declined on another device"));
        else if (action == QLatin1String("answered"))
            setPhase(CallPhase::idle, QStringLiteral("Answered on another device"));
        else if (action == QLatin1String("ended"))
            setPhase(CallPhase::idle, QStringLiteral("Call ended"));
    }
    emit changed();
}

void CallManager::handleInboundHandledElsewhere(const QString& from, const Json& payload)
{
    QString action = callPayloadText(payload, {"action"});
    const QString callId = callPayloadText(payload, {"callId", "call_id"});
    callBreadcrumb(QStringLiteral("INBOUND handledElsewhere from=%1 action=%2 callId=%3").arg(from, action, callId),
                   QStringLiteral("call"), ReportLevel::warning);
    if (!callId.isEmpty() && outgoingCallId_ == callId)
        return;
    const bool offerFromSender = pendingOffer_ && pendingOffer_->from == from;
    if ((phase_ == CallPhase::inCall || phase_ == CallPhase::connecting) && activePeerId_ && *activePeerId_ != from &&
        !offerFromSender)
        return;
    if (!callId.isEmpty()) {
        if (action.isEmpty())
            action = QStringLiteral("answered");
        spawnGuarded(endCallById(callId, action), QStringLiteral("calls.elsewhere"));
        return;
    }
    const bool wasRinging = offerFromSender || phase_ == CallPhase::ringing;
    if (offerFromSender)
        clearPendingOffer();
    if (wasRinging)
        setPhase(CallPhase::idle,
                 action == QLatin1String("declined") ? QStringLiteral("Declined on another device")
                                                     : QStringLiteral("Answered on another device"));
    emit changed();
}

void CallManager::handleIncomingGroupCall(const QString& from, const Json& payload)
{
    const QString roomId = callPayloadText(payload, {"roomId"});
    if (roomId.isEmpty() || isActivePhase())
        return;
    Json info = Json::object();
    if (const auto it = payload.find("roomInfo"); it != payload.end())
        info = CallSignalRService::coercePayload(*it);
    const QString name = callPayloadText(info, {"inviterName", "callerName"});
    incomingGroupInvite_ = IncomingGroupCallInvite{from, roomId, info};
    setPhase(CallPhase::ringing, QStringLiteral("Incoming group call from ") + callerLabel(from, name));
}

void CallManager::handleInboundReaction(const QString& from, const Json& payload)
{
    if (!isActivePhase())
        return;
    if (callPayloadText(payload, {"type"}) == QLatin1String("remoteControl")) {
        // Remote control checks its sender itself; this build has no
        // remote-control service to hand it to.
        callLog(QStringLiteral("remote-control message from ") + from + QStringLiteral(" dropped"));
        return;
    }
    if (activePeerId_ != from)
        return;
    bool changedSomething = false;
    const QString kind = callPayloadText(payload, {"kind"});
    const QString type = callPayloadText(payload, {"type"});
    if (kind == QLatin1String("ringing")) {
        if (phase_ == CallPhase::calling && statusMessage_ != QStringLiteral("Ringing…")) {
            statusMessage_ = QStringLiteral("Ringing…");
            changedSomething = true;
        }
    } else if (kind == QLatin1String("mediaState")) {
        const auto video = payload.find("video");
        const bool paused = video != payload.end() && video->is_boolean() && !video->get<bool>();
        if (paused != remoteVideoPaused_) {
            remoteVideoPaused_ = paused;
            changedSomething = true;
        }
    } else if (type == QLatin1String("screenShare")) {
        const auto sharing = payload.find("sharing");
        const bool on = sharing != payload.end() && sharing->is_boolean() && sharing->get<bool>();
        if (on != remoteScreenSharing_) {
            remoteScreenSharing_ = on;
            changedSomething = true;
        }
    } else {
        const QString sticker = callPayloadText(payload, {"sticker"});
        if (sticker.isEmpty())
            return;
        lastReaction_ = CallReaction{sticker};
        emit reactionReceived(*lastReaction_);
        return;
    }
    if (changedSomething)
        emit changed();
}

}  // namespace casoru
