/*
 * Drives a call through its phases: signals from the hub, events from the peer connection and
 * timers move it, and setPhase applies the chime, statistics and duration that go with each phase.
 * An outgoing call starts in startCall; an incoming one rings from handleInboundOffer and is
 * answered in acceptCall. Set-up failures end in handleSetupFailure, other ends of an active call
 * in endCall, and both release the media through disposePeer. Call signals go over the LAN
 * transport while one is set, otherwise over the hub. Coroutines test a QPointer to the engine
 * after an await before they touch its members again.
 */
#include "app/services/call_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/crash_reporter.h"
#include "app/observability/message_service.h"
#include "app/observability/stack_trace.h"
#include "app/platform/app_config.h"
#include "app/platform/network_monitor.h"
#include "app/services/call_history_store.h"
#include "app/services/call_push_invite.h"
#include "app/services/caller_name_cache.h"
#include "app/services/calls/call_api.h"
#include "app/services/calls/call_signalr_service.h"
#include "app/services/calls/call_sounds.h"
#include "app/services/calls/caller_identity.h"
#include "app/services/calls/group_call_session.h"
#include "app/services/calls/remote_control_service.h"
#include "app/services/lan/lan_call_signaling.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/services/user_service.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// This text also serves as a marker. onHubState clears the status on a reconnect only while it
// still equals this or the next constant, so a call's own text such as "Calling…" is not wiped by
// a hub that comes back.
const QString kSignalingDisconnected = QStringLiteral("Call signaling disconnected");
const QString kReconnecting = QStringLiteral("Reconnecting…");

// A payload entry in text form; none, objects and lists count as empty.
QString callPayloadText(const Json& payload, std::initializer_list<const char*> keys)
{
    if (!payload.is_object())
        return {};
    // The keys are spellings of one entry, tried in order. A null or nested value passes on to the
    // next spelling, but the first plain value ends the search even when it is empty: {"callId":
    // null, "call_id": "a1"} gives "a1", while {"callId": "", "call_id": "a1"} gives an empty
    // text.
    for (const char* key : keys) {
        const auto it = payload.find(key);
        if (it == payload.end() || it->is_null() || it->is_object() || it->is_array())
            continue;
        return jsonread::asString(*it).value_or(QString());
    }
    return {};
}

// A name sent with a signal: only text counts (a number or a map is no name).
QString callPayloadName(const Json& payload, std::initializer_list<const char*> keys)
{
    if (!payload.is_object())
        return {};
    // Unlike callPayloadText, a value of the wrong type does not end the search: {"callerName": 5,
    // "caller_name": " Front desk "} gives "Front desk". The first text found is final, though,
    // even when trimming leaves nothing of it.
    for (const char* key : keys) {
        const auto it = payload.find(key);
        if (it != payload.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>()).trimmed();
    }
    return {};
}

// Declared ahead of its definition because callSignalNamesAnotherCall below already needs it.
std::optional<QString> callNonEmpty(const QString& text);

// A hang-up or decline that names a call other than the one it would end
// belongs to a call this side no longer has (a redial, another device's
// call): it ends nothing. One that names no call, as older peers send it,
// still ends the call of its sender.
bool callSignalNamesAnotherCall(const Json& payload, const std::optional<QString>& callId)
{
    const std::optional<QString> named = callNonEmpty(callPayloadText(payload, {"callId", "call_id"}));
    // Both ids have to be known before they can disagree. With "a" as the own call, a signal
    // naming "b" gives true, while one naming "a" or nothing gives false. With no own id the
    // answer is false as well, so the signal then counts for the sender's call.
    return named && callId && *named != *callId;
}

// A hang-up with the call it ends, so that the peer can tell it from one
// for a newer call.
Json callEndPayload(const char* reason, const std::optional<QString>& callId)
{
    Json payload = {{"reason", reason}};
    // An unknown id is left out rather than sent as null or empty text. The receiver then sees a
    // signal that names no call and applies it to whatever call it has with this sender.
    if (callId)
        payload["callId"] = callId->toStdString();
    return payload;
}

// callPayloadText answers a missing entry with empty text. Turning that into nullopt here gives
// "no id" a single form, so the id comparisons further down need not treat an empty id as a
// special case.
std::optional<QString> callNonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void callBreadcrumb(const QString& message, const QString& category, ReportLevel level)
{
    // Building or storing a breadcrumb may throw, and the callers are in the middle of handling a
    // signal or loading servers. Swallowing the failure keeps the report from changing what
    // happens to the call.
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
    // The suspended state comes here, as does a value the enum does not know, so the log line gets
    // a name in each case.
    default: return QStringLiteral("paused");
    }
}

QString networkTypesKey(const QList<NetworkType>& types)
{
    // The order of the list is kept, so the same types in another order make a different key and
    // onConnectivity takes that as a change. The cost is at most one more call to
    // scheduleIceRestart, which does nothing while the media is connected.
    QStringList names;
    for (NetworkType t : types)
        names << NetworkMonitor::name(t);
    return names.join(QLatin1Char(','));
}

}  // namespace

QString callPhaseText(CallPhase phase)
{
    // There is no default branch, which lets a compiler warn when a phase is added without a text.
    // The empty return after the switch covers only a value outside the enum.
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

namespace {

// Remote control speaks through the engine's hub as call reactions.
QCoro::Task<> callManagerSendRemoteControl(QPointer<CallManager> manager, QString to, nlohmann::ordered_json payload)
{
    // The link made in the constructor may be used after the engine is gone, hence the weak
    // pointer. The recipient and the payload are taken by value because the coroutine frame must
    // own them while the hub sends.
    if (!manager)
        co_return;
    co_await manager->hub().sendReaction(std::move(to), std::move(payload));
}

}  // namespace

// Creates the timers once and wires them; none is started here and no connection is opened before
// initialize(). monitorGiven_ records whether the caller passed a network monitor. initialize()
// takes the registry's monitor only when none was passed, so a given monitor that has since been
// destroyed is not replaced by the shared one.
CallManager::CallManager(NetworkMonitor* monitor, QObject* parent)
    : QObject(parent),
      hub_(std::make_unique<CallSignalRService>()),
      monitor_(monitor),
      monitorGiven_(monitor != nullptr),
      hubReconnectTimer_(new ClockTimer(this)),
      durationTimer_(new ClockTimer(this)),
      pendingOfferTimer_(new ClockTimer(this)),
      offerResendTimer_(new ClockTimer(this)),
      connectionTimeoutTimer_(new ClockTimer(this)),
      disconnectGuardTimer_(new ClockTimer(this)),
      iceRestartTimer_(new ClockTimer(this)),
      statsTimer_(new ClockTimer(this)),
      alertVibrationTimer_(new ClockTimer(this)),
      chime_(new CallChimePlayer(ChimeTone::casoru, this)),
      ringback_(new CallRingbackPlayer(this))
{
    alertVibrationTimer_->setInterval(kAlertVibrationEveryMs);
    connect(alertVibrationTimer_, &ClockTimer::timeout, this, [this] {
        if (incomingAlertActive_)
            triggerVibration();
    });
    offerResendTimer_->setInterval(kOfferResendMs);
    connect(offerResendTimer_, &ClockTimer::timeout, this, &CallManager::onOfferResendTick);
    connectionTimeoutTimer_->setSingleShot(true);
    connectionTimeoutTimer_->setInterval(kSetupTimeoutMs);
    connect(connectionTimeoutTimer_, &ClockTimer::timeout, this, &CallManager::onConnectionTimeout);
    disconnectGuardTimer_->setSingleShot(true);
    disconnectGuardTimer_->setInterval(kDisconnectGuardMs);
    connect(disconnectGuardTimer_, &ClockTimer::timeout, this, &CallManager::onDisconnectGuard);
    iceRestartTimer_->setSingleShot(true);
    connect(iceRestartTimer_, &ClockTimer::timeout, this, &CallManager::onIceRestartTimer);
    hubReconnectTimer_->setSingleShot(true);
    hubReconnectTimer_->setInterval(kHubReconnectMs);
    connect(hubReconnectTimer_, &ClockTimer::timeout, this, [this] {
        // The hub may have come back by itself while the timer ran; a further attempt would then
        // be pointless.
        if (hubConnected_)
            return;
        spawnGuarded(reconnectAttempt(), QStringLiteral("calls.hub.reconnect"));
    });
    durationTimer_->setInterval(1000);
    connect(durationTimer_, &ClockTimer::timeout, this, [this] {
        if (!callStartedAt_)
            return;
        // The duration is computed from the start time and not counted up by ticks, so late or
        // lost ticks do not make it drift: a call that started at 10:00:00 shows 65 at 10:01:05,
        // however many ticks arrived in between.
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
    // Remote control is optional: without the service nothing is wired and calls work as usual.
    // The links hold the engine weakly, and once it is gone the second one answers with a default
    // view instead of reading freed members.
    if (RemoteControlService* remote = ServiceRegistry::current().tryGet<RemoteControlService>()) {
        QPointer<CallManager> self(this);
        remote->setCallLink(
            [self](QString to, Json payload) {
                return callManagerSendRemoteControl(self, std::move(to), std::move(payload));
            },
            [self] {
                RemoteControlService::CallView view;
                if (self) {
                    view.inCall = self->phase_ == CallPhase::inCall;
                    view.activePeerId = self->activePeerId_;
                    view.groupSession = self->groupSession_ != nullptr;
                }
                return view;
            });
        // A call turning into a group ends control, and the former peer is told.
        setRemoteControlReset([remote = QPointer<RemoteControlService>(remote)] {
            if (remote)
                remote->stop();
        });
    }
}

CallManager::~CallManager()
{
    // The peer's callbacks point here.
    if (peerConnection_)
        peerConnection_->setObserver(nullptr);
}

bool CallManager::isActivePhase() const
{
    // Ringing is not an active phase: the call has not been accepted and no peer connection
    // belongs to it yet. Code that must also respect a ringing call has to test pendingOffer_ as
    // well, as startCall does, or use isBusy().
    return phase_ == CallPhase::calling || phase_ == CallPhase::connecting || phase_ == CallPhase::inCall;
}

bool CallManager::isBusy() const
{
    // Looks at the pending offer and not at the ringing phase. An answer that fails during set-up
    // goes back to idle while its offer stays open for another try, and in that state the engine
    // still counts as busy.
    return isActivePhase() || pendingOffer_.has_value() || incomingGroupInvite_.has_value();
}

bool CallManager::incomingOfferHasVideo() const
{
    // Judged by the media lines of the session description, not by the "callType" entry of the
    // payload. Without a pending offer the answer is false, so callers that need it for a missed
    // call must read it before clearPendingOffer().
    return pendingOffer_ && pendingOffer_->sdp.contains(QLatin1String("m=video"));
}

std::optional<QString> CallManager::activeCallId() const
{
    // The outgoing id wins when both are set. incomingCallId_ is stored as soon as an offer rings,
    // so this also answers with the id of a call that has not been accepted yet; endCallById and
    // acceptCall make use of that.
    return outgoingCallId_ ? outgoingCallId_ : incomingCallId_;
}

void CallManager::setSelfMain(bool value)
{
    if (selfMain_ == value)
        return;
    selfMain_ = value;
    emit selfMainChanged(value);
}

void CallManager::setLanSignaling(std::shared_ptr<LanCallTransport> transport)
{
    // The send routines copy the shared pointer before they wait, so replacing or removing the
    // transport here leaves a send that is already under way with a living object.
    lanSignaling_ = std::move(transport);
}

std::vector<Json> CallManager::peerIceServers() const
{
    // Servers from the backend win. Until they are loaded, or when the list came back empty, the
    // configured public host stands in: a host "h" becomes "stun:h:19302". With no host either,
    // the list is empty and only the device's own network addresses can be offered as candidates.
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

// Phase changes go through here, so that what belongs to a phase starts and stops with it. Calling
// it again with the current phase is allowed and happens: the ICE state and the connection state
// both report a connected link. The call's start time survives such repeats, and changed() is
// emitted each time.
void CallManager::setPhase(CallPhase phase, std::optional<QString> message)
{
    const CallPhase previous = phase_;
    phase_ = phase;
    if (phase == CallPhase::inCall) {
        // Only the step into the call starts the polling; a repeated "connected" report must not
        // start it over.
        if (previous != CallPhase::inCall)
            startStatsPolling();
    } else {
        stopStatsPolling();
    }
    // Without a message the present text stays. Several callers rely on this: handleInboundHangUp
    // sets "Call cancelled" first and then goes idle without a message, and the text is still
    // there for the log line and the listeners below.
    if (message)
        statusMessage_ = message;
    if (phase == CallPhase::inCall) {
        if (!callStartedAt_)
            callStartedAt_ = Clock::instance().now();
    } else {
        // Any phase other than inCall forgets the start time, so the next connected call counts
        // from zero.
        callStartedAt_.reset();
        callDurationSeconds_ = 0;
    }
    // Only a ringing call chimes; answering, declining, ending or missing it
    // all leave the ringing phase.
    if (phase != CallPhase::ringing)
        stopIncomingAlert();
    followRingback();
    callLog(QStringLiteral("phase=") + callPhaseText(phase) + QStringLiteral(" status=") +
            (message ? *message : statusText()));
    emit changed();
}

// --- start-up -------------------------------------------------------------

QCoro::Task<> CallManager::initialize()
{
    // startCall and acceptCall also come through here, so each part must bear being repeated: the
    // two watchers are guarded by flags, the server list is kept once loaded, and connectHub
    // returns at once while connected or connecting.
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
            // The present state is taken as the starting point before the signal is connected.
            // Without it the first report of an unchanged network would look like a change.
            lastNetworkTypes_ = networkTypesKey(monitor_->current());
            connect(monitor_.data(), &NetworkMonitor::changed, this, [this](const QList<NetworkType>& types) {
                onConnectivity(networkTypesKey(types), NetworkMonitor::isOnline(types));
            });
        }
    }
    if (lanSignaling_) {
        // A LAN call needs neither: its host candidates and the LAN server
        // carry it. The backend is tried beside it, so the hub is there to
        // fall back on once it answers.
        spawnGuarded(
            [self]() -> QCoro::Task<> {
                if (!self)
                    co_return;
                auto ice = self->ensureIceConfig();
                co_await ice;
                if (!self)
                    co_return;
                auto hub = self->connectHub();
                co_await hub;
            },
            QStringLiteral("calls.lan.backend"));
        co_return;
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
    // The key is stored before the online test, so an outage counts as a change of its own. Going
    // from one network to none and back gives two changes, and the second one schedules the ICE
    // restart although the network is the same as before.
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

// --- ICE servers ----------------------------------------------------------

QCoro::Task<> CallManager::ensureIceConfig()
{
    // One answer serves the whole run, an empty one too: the backend is
    // not asked again for a later call, another account or credentials that
    // may have run out.
    if (iceConfigLoaded_)
        co_return;
    // Overlapping starts share one load.
    auto shared = hubs::shareAttempt(this, &CallManager::iceAttempt_, [this] { return ensureIceConfigOnce(); });
    co_await shared;
}

QCoro::Task<> CallManager::ensureIceConfigOnce()
{
    QPointer<CallManager> self(this);
    // Failures are logged and not passed on. When the last try fails too, the coroutine returns
    // normally with iceConfigLoaded_ still false: the call goes ahead with the fallback from
    // peerIceServers(), and the next initialize() asks the backend again.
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
        // The pause lies only between tries; after the last one the caller is not held up any
        // longer.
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
    // The old list is dropped only now that the answer has arrived, so a request that throws
    // leaves the servers as they were.
    iceServers_.clear();
    for (const WebRtcIceServerConfig& server : config.iceServers)
        iceServers_.push_back(server.toJson());
    const IceConfigStatus status = iceConfigStatus(iceServers_);
    // A list without a usable relay is reported but still taken. Direct connections can work
    // without a relay, so this is a warning and not a failed load.
    if (status != IceConfigStatus::usable)
        callBreadcrumb(QStringLiteral("ICE config %1 (%2 servers, no usable TURN relay)")
                           .arg(iceConfigStatusName(status))
                           .arg(iceServers_.size()),
                       QStringLiteral("call.ice"), ReportLevel::warning);
    // Set last on purpose: an exception anywhere above leaves it false, and that is what makes
    // ensureIceConfigOnce try again.
    iceConfigLoaded_ = true;
}

// --- the hub --------------------------------------------------------------

QCoro::Task<> CallManager::connectHub()
{
    // Allows one connection attempt at a time. hubConnected_ is not set in this method; it follows
    // the state reports that arrive in onHubState.
    if (hubConnected_ || hubConnecting_)
        co_return;
    hubConnecting_ = true;
    QPointer<CallManager> self(this);
    // The epoch identifies this connection. reconnectForAccountSwitch and dispose raise the
    // counter, and whatever still arrives with the older number must leave the connection flags
    // alone.
    const quint64 epoch = hubEpoch_;

    CallSignalRService::Handlers h;
    // Turns a member function into a hub callback that holds the engine weakly, since the hub may
    // deliver a signal while the engine is going away. The room helper below does the same for
    // handlers that take a room and a user.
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
    const auto room = [self](void (CallManager::*handler)(const QString&, const QString&)) {
        return [self, handler](const QString& roomId, const QString& userId) {
            if (self)
                (self.data()->*handler)(roomId, userId);
        };
    };
    h.onParticipantJoined = room(&CallManager::handleParticipantJoined);
    h.onParticipantLeft = room(&CallManager::handleParticipantLeft);
    // A late "disconnected" from a connection that was already released would otherwise mark the
    // new one as down and start the reconnect timer for it. Hence the comparison of epochs in
    // addition to the pointer test.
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
    // A failed connect does not throw to the caller; it only arms the timer, and initialize()
    // carries on. After a success a timer left over from an earlier failure is stopped, since its
    // attempt is no longer needed.
    if (failed)
        scheduleHubReconnect();
    else
        hubReconnectTimer_->stop();
    // Cleared after a failure as well. If it stayed set, the check at the top would turn every
    // later attempt away, including the one just scheduled.
    hubConnecting_ = false;
}

void CallManager::onHubState(bool connected)
{
    hubConnected_ = connected;
    if (connected) {
        hubConnecting_ = false;
        resetHubDropWindow();
        // Only the texts that speak of the lost connection are removed; any other status belongs
        // to the call and stays.
        if (statusMessage_ == kSignalingDisconnected || statusMessage_ == kReconnecting)
            statusMessage_.reset();
        // The new signalling path gets an ICE restart, so the media follows
        // it, unless the media never lost its way: a link that only reopened
        // with a renewed token leaves a connected call as it is (a restart
        // would renegotiate it for nothing, from both sides at once).
        if (isActivePhase() && peerConnection_) {
            const peer::IceConnectionState ice = peerConnection_->iceConnectionState();
            if (ice != peer::IceConnectionState::connected && ice != peer::IceConnectionState::completed)
                spawnGuarded(requestRenegotiation(true), QStringLiteral("calls.hub.back"));
        }
    } else {
        statusMessage_ = kSignalingDisconnected;
        scheduleHubReconnect();
    }
    emit changed();
}

void CallManager::scheduleHubReconnect()
{
    // A running timer is left alone. Drops are often reported several times in a row, and
    // restarting the timer on each of them would keep pushing the attempt further away.
    if (hubConnected_ || hubReconnectTimer_->isActive())
        return;
    // The hub client paces its own failures: a backend that keeps refusing
    // is asked less and less often.
    hubReconnectTimer_->setInterval(hub_->retryDelayMs());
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
    // The state is checked again because reading the session took time: the account may have
    // changed or the hub may be back. When nobody is signed in the chain of attempts ends here, as
    // nothing schedules another one.
    if (!self || hubEpoch_ != epoch || hubConnected_ || !signedIn)
        co_return;
    auto hub = connectHub();
    co_await hub;
}

bool CallManager::isTransientCallHubDrop(const QString& error)
{
    // The marks must be written in lower case because the error text is lowered before the search.
    // They match anywhere in it: "WebSocket closed" matches through "websocket", whereas "403
    // Forbidden" matches none and counts as a real failure.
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
    // While the LAN transport carries the signals, a failed send says nothing about the hub, even
    // when its error text contains one of the marks.
    return !lanSignaling_ && isTransientCallHubDrop(error);
}

// Returns true when the error was only a dropped hub and has been dealt with here; startCall
// passes other errors on as a failed call. A burst of failing sends, such as a series of ICE
// candidates, is condensed to one status change per time window.
bool CallManager::coalesceTransientHubDrop(const QString& error)
{
    if (!isTransientHubDrop(error))
        return false;
    if (!hubConnected_)
        scheduleHubReconnect();
    const QDateTime now = Clock::instance().now();
    // The window runs from the first drop and later drops do not extend it. With a window of W
    // milliseconds, a drop at 0 shows the status, one at W is still silent and one at W + 1 shows
    // it again.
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
        // The observer goes before the close. Closing may report a "closed" state, and
        // onPeerIceState and onPeerConnectionState would take that as the end of a call and start
        // endCall once more.
        peerConnection_->setObserver(nullptr);
        try {
            peerConnection_->close();
        } catch (...) {
        }
    }
    peerConnection_.reset();
    audioSender_.reset();
    videoSender_.reset();
    // This and the following resets belong to the connection that is going. A restart count, a
    // pending renegotiation or a running guard carried over would act on the next call's
    // connection.
    negotiationReady_ = false;
    disconnectGuardTimer_->stop();
    iceRestartTimer_->stop();
    iceRestartAttempts_ = 0;
    renegotiationPending_ = false;
    iceRestartPending_ = false;
    // A share ends quietly: the peer learns of the end from the call's own end.
    stopScreenShareForCleanup();
    // The loop runs over the addresses of the members, so that reset() empties the members
    // themselves and not copies. Tracks are stopped before the reference is dropped, because
    // another holder of the stream would otherwise keep the camera or microphone running.
    for (std::shared_ptr<peer::MediaStream>* stream : {&localStream_, &savedCameraStream_, &remoteStream_}) {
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
    // dispose() and handleSetupFailure come here without having gone through setPhase(idle) first,
    // so the duration is cleared here too.
    callStartedAt_.reset();
    callDurationSeconds_ = 0;
    // Remote control belongs to the call: it ends with it, without a message.
    if (RemoteControlService* remote = ServiceRegistry::current().find<RemoteControlService>())
        remote->reset();
    emit changed();
    emit backgroundEffectResetDue();
}

void CallManager::startDurationTimer()
{
    // An existing start time is kept. onConnectedStep runs again after an interruption, and the
    // shown duration must then go on instead of starting over.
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
    // Leaves incomingCallId_ alone on purpose: an accepted call no longer has a pending offer but
    // is still known by that id, through activeCallId().
    pendingOffer_.reset();
    pendingOfferTimer_->stop();
}

QCoro::Task<> CallManager::signalSendHangUp(QString to, Json payload)
{
    // The local copy keeps the transport alive until the send is done, even if lanSignaling_ is
    // reset while this coroutine waits. The other send routines follow the same pattern.
    if (std::shared_ptr<LanCallTransport> lan = lanSignaling_) {
        co_await lan->sendHangUp(std::move(to), std::move(payload));
        co_return;
    }
    co_await hub_->sendHangUp(std::move(to), std::move(payload));
}

QCoro::Task<> CallManager::signalSendDecline(QString to, Json payload)
{
    if (std::shared_ptr<LanCallTransport> lan = lanSignaling_) {
        co_await lan->sendDecline(std::move(to), std::move(payload));
        co_return;
    }
    co_await hub_->sendDecline(std::move(to), std::move(payload));
}

void CallManager::reportEndCall(bool graceful, bool remote)
{
    const auto text = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
    const auto flag = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // Has to stay the same condition as the one in endCall that decides about the hang-up;
    // otherwise the report would claim a signal that was not sent, or miss one that was.
    const bool sendsHangUp = !remote && graceful && activePeerId_.has_value();
    const QString phase = callPhaseText(phase_);
    // Who asked for the end: a hang-up nobody pressed is found from here.
    const QString stack = currentStackTrace(1);
    try {
        Breadcrumb crumb;
        crumb.timestamp = Clock::instance().now();
        crumb.message =
            QStringLiteral("endCall remote=%1 graceful=%2 phase=%3 peer=%4 callId=%5 group=%6 sendsHangUp=%7")
                .arg(flag(remote), flag(graceful), phase, text(activePeerId_), text(activeCallId()),
                     flag(groupSession_ != nullptr), flag(sendsHangUp));
        crumb.category = QStringLiteral("call");
        crumb.data = Json{{"stack", stack.toStdString()}};
        CrashReporter::instance().addBreadcrumb(std::move(crumb));
        // Every end leaves a breadcrumb, but only an end that sends a hang-up from this side is
        // reported as a message of its own. The report is spawned, so the hang-up does not wait
        // for it to be delivered.
        if (sendsHangUp) {
            CrashScope scope;
            scope.contexts["endCall"] =
                Json{{"phase", phase.toStdString()},
                     {"activePeerId", activePeerId_->toStdString()},
                     {"activeCallId", activeCallId() ? Json(activeCallId()->toStdString()) : Json(nullptr)},
                     {"stack", stack.toStdString()}};
            QString message =
                QStringLiteral("[Call] local endCall SENDS hangup (phase=%1 peer=%2)").arg(phase, *activePeerId_);
            spawnGuarded(
                [message = std::move(message), scope = std::move(scope)]() -> QCoro::Task<> {
                    try {
                        co_await CrashReporter::instance().captureMessage(message, ReportLevel::warning, scope);
                    } catch (...) {  // as the breadcrumb: the report is not the hang-up
                    }
                },
                QStringLiteral("calls.endCall.report"));
        }
    } catch (...) {  // a report that cannot be made never stops the hang-up
    }
}

// graceful asks for a hang-up to be sent, and remote suppresses both that and the "Call ended"
// text. endCall(false, true) therefore ends a call quietly on this side and keeps the reason the
// caller has put into statusMessage_, as the set-up timeout does. The teardown runs whatever
// becomes of the send.
QCoro::Task<> CallManager::endCall(bool graceful, bool remote)
{
    QPointer<CallManager> self(this);
    reportEndCall(graceful, remote);
    std::exception_ptr kept;
    if (!remote && graceful && activePeerId_) {
        try {
            // Sent before the teardown because the peer and the call id are cleared further down.
            auto send = signalSendHangUp(*activePeerId_, callEndPayload("hangup", activeCallId()));
            co_await send;
        } catch (const ApiException& e) {
            if (e.status() == 401) {
                if (self)
                    callLog(QStringLiteral("endCall sendHangUp 401 — session expired, proceeding with teardown"));
            } else {
                // An API error other than an expired session is kept and thrown again at the very
                // end, after everything has been released. Throwing it here would leave the call
                // half alive with the camera on. Callers that do not want to see it have to catch
                // it.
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
    // A group call sends no hang-up: the room tells the members who left.
    if (groupSession_ || groupRoomId_)
        spawnGuarded(disposeGroup(), QStringLiteral("calls.group.leave"));
    activePeerId_.reset();
    clearPendingOffer();
    stopOfferResend();
    incomingCallId_.reset();
    outgoingCallId_.reset();
    stopDurationTimer();
    disconnectGuardTimer_->stop();
    connectionTimeoutTimer_->stop();
    // The phase goes to idle before the peer is released. disposePeer emits changed(), and
    // listeners that read the state then already find no call instead of a running one without a
    // connection.
    setPhase(CallPhase::idle);
    disposePeer();
    // For a remote end the text was set by the caller, for example "Call ended by remote", and
    // must not be replaced.
    if (!remote) {
        statusMessage_ = QStringLiteral("Call ended");
        emit changed();
    }
    clearPushInvite();
    if (kept)
        std::rethrow_exception(kept);
}

void CallManager::clearPushInvite()
{
    // The invite a push brought belongs to the call that just ended: kept,
    // it would bring the call console back for a call that is over.
    releaseCallPushInvite();
}

QCoro::Task<> CallManager::declineCall()
{
    if (!pendingOffer_)
        co_return;
    QPointer<CallManager> self(this);
    // Copied before the wait: the pending offer may be cleared by a hang-up or its own timeout
    // while the decline is being sent.
    const QString caller = pendingOffer_->from;
    Json payload = {{"reason", "declined"}};
    if (incomingCallId_)
        payload["callId"] = incomingCallId_->toStdString();
    try {
        auto send = signalSendDecline(caller, std::move(payload));
        co_await send;
    } catch (...) {
    }
    // A decline that could not be sent still ends the ringing here; the user's choice does not
    // depend on the network.
    if (!self)
        co_return;
    clearPendingOffer();
    statusMessage_ = QStringLiteral("Call declined");
    setPhase(CallPhase::idle);
    disconnectGuardTimer_->stop();
    clearPushInvite();
}

// Releases everything that belongs to the account that goes and leaves the hub disconnected; the
// next initialize() or connectHub() opens a new connection. The order matters: the running call
// ends first so that its hang-up can still go out, and only then is the hub released.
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
    // The flags are reset by hand because the epoch raised above keeps the old connection's
    // reports and its unfinished connect from touching them. With hubConnecting_ left set,
    // connectHub would refuse the next attempt.
    hubConnected_ = false;
    hubConnecting_ = false;
    selfUserId_.reset();
    // The next account's first drop should be shown at once and not fall into a window opened by
    // the previous one.
    lastHubDropAt_.reset();
    emit changed();
}

// Runs synchronously: watchers and timers stop at once, while the releases that need time are
// spawned. The two watcher flags are cleared, so a later initialize() would watch again.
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
    offerResendTimer_->stop();
    connectionTimeoutTimer_->stop();
    disconnectGuardTimer_->stop();
    iceRestartTimer_->stop();
    stopStatsPolling();
    stopIncomingAlert();
    spawnGuarded(chime_->dispose(), QStringLiteral("calls.dispose.chime"));
    spawnGuarded(ringback_->dispose(), QStringLiteral("calls.dispose.ringback"));
    // Raised before the hub is released, so that the "disconnected" report the release may cause
    // does not start the reconnect timer again.
    ++hubEpoch_;
    spawnGuarded(hub_->dispose(), QStringLiteral("calls.dispose.hub"));
    spawnGuarded(disableLanSignaling(), QStringLiteral("calls.dispose.lan"));
    lanSignaling_.reset();
    if (groupSession_ || groupRoomId_)
        spawnGuarded(disposeGroup(), QStringLiteral("calls.dispose.group"));
    disposePeer();
}

// --- inbound signals --------------------------------------------------------

bool CallManager::shouldBusyDeclineIncomingOffer(const std::optional<QString>& activePeerId, const QString& from,
                                                 const std::optional<QString>& incomingCallId,
                                                 const std::optional<QString>& offerCallId,
                                                 const std::optional<QString>& pendingFrom)
{
    // An offer from the current peer or from the one that is ringing is not answered with "busy";
    // it can be a resend or belong to the same call, and a decline would end that call.
    if (activePeerId == from || pendingFrom == from)
        return false;
    if (!offerCallId)
        return true;
    // With call "1" from one peer, an offer "2" from another gives true and gets a decline, while
    // an offer "1" gives false because it is the same call. During an outgoing call there is no
    // incoming id, so an offer with an id from somebody else differs and is declined.
    return offerCallId != incomingCallId;
}

// The order of the checks carries the logic: group offers leave first, then offers for the call
// that already has a connection, then calls known to be over, then resends, then the busy answer.
// Only an offer that passes all of them rings.
void CallManager::handleInboundOffer(const QString& from, const Json& payload)
{
    if (groupSignal(payload)) {
        routeGroupOffer(from, payload);
        return;
    }
    const QString type = callPayloadText(payload, {"type"});
    const QString sdp = callPayloadText(payload, {"sdp"});
    if (type.isEmpty() || sdp.isEmpty())
        return;
    const std::optional<QString> callId = callNonEmpty(callPayloadText(payload, {"callId", "call_id"}));
    if (peerConnection_ &&
        incomingOfferIsForActiveCall(activeCallId(), activePeerId_, from, callId, payloadIsRenegotiation(payload))) {
        spawnGuarded(handleRenegotiationOffer(from, sdp, type), QStringLiteral("calls.renegotiation.offer"));
        return;
    }
    // endCallById fills this set. The caller may go on resending an offer for a while after
    // another device has taken the call, and without this check the phone would start ringing
    // again.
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
                [self, from, callId]() -> QCoro::Task<> {
                    if (!self)
                        co_return;
                    try {
                        // It names the caller's call, not the one that keeps this side busy.
                        auto send = self->signalSendDecline(from, callEndPayload("busy", callId));
                        co_await send;
                    } catch (...) {
                    }
                },
                QStringLiteral("calls.busy"));
        }
        // Reached without a decline as well: a second offer from the same peer is dropped without
        // an answer and the present call goes on.
        return;
    }
    const QString callerName = callPayloadName(payload, {"callerName", "caller_name"});
    if (!callerName.isEmpty())
        CallerNameCache::remember(from, callerName);
    registerPeerLabel(from, callerName);
    incomingGroupInvite_.reset();
    // The offer and its id are stored before setPhase because the status text is built from
    // incomingOfferHasVideo(), which reads the pending offer. The id is assigned even when the
    // payload has none, so no id of an earlier call remains.
    pendingOffer_ = IncomingCallOffer{from, sdp, type};
    incomingCallId_ = callId;
    pendingOfferTimer_->start();
    setPhase(CallPhase::ringing,
             QStringLiteral("Incoming ") +
                 (incomingOfferHasVideo() ? QStringLiteral("video") : QStringLiteral("voice")) +
                 QStringLiteral(" call from ") + displayLabelFor(from));
    // Started after the ringing phase is set, since setPhase stops the alert for every other phase
    // and the later end of ringing goes through it.
    spawnGuarded(startIncomingAlert(), QStringLiteral("calls.alert"));
    // Tells the caller that this side rings; handleInboundReaction there turns "Calling…" into
    // "Ringing…". It is only a hint for the caller's screen, so a failure is dropped and the call
    // rings on regardless.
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
    // Copied because the pending offer can be cleared or replaced while the hang-up is on its way.
    // The copy also lets the check after the send tell whether the same caller is still waiting.
    const IncomingCallOffer offer = *pendingOffer_;
    const std::optional<QString> offerCallId = incomingCallId_;
    QPointer<CallManager> self(this);
    spawnGuarded(
        [self, offer, offerCallId]() -> QCoro::Task<> {
            if (!self)
                co_return;
            try {
                auto send = self->signalSendHangUp(offer.from, callEndPayload("timeout", offerCallId));
                co_await send;
            } catch (...) {
            }
            // Accepted or cancelled while the hang-up went out.
            if (!self || !self->pendingOffer_ || self->pendingOffer_->from != offer.from)
                co_return;
            // The id and the video flag are read before clearPendingOffer(), after which
            // incomingOfferHasVideo() would answer false and a missed video call would be listed
            // as a voice call.
            const std::optional<QString> callId = self->incomingCallId_;
            const bool video = self->incomingOfferHasVideo();
            self->clearPendingOffer();
            self->setPhase(CallPhase::idle, QStringLiteral("Call timed out"));
            self->notifyMissedIncoming(video, offer.from, callId);
        },
        QStringLiteral("calls.offer.timeout"));
}

// A hang-up has two meanings. From the caller whose offer is pending it cancels that call, which
// then counts as missed; from the active peer it ends the running call. From anybody else, or with
// the id of another call, it leaves the call as it is.
void CallManager::handleInboundHangUp(const QString& from, const Json& payload)
{
    callBreadcrumb(QStringLiteral("INBOUND hangup from=%1 (activePeer=%2 phase=%3 pendingFrom=%4)")
                       .arg(from, activePeerId_.value_or(QString()), callPhaseText(phase_),
                            pendingOffer_ ? pendingOffer_->from : QString()),
                   QStringLiteral("call"), ReportLevel::warning);
    if (pendingOffer_ && pendingOffer_->from == from) {
        if (callSignalNamesAnotherCall(payload, incomingCallId_))
            return;
        const std::optional<QString> callId = incomingCallId_;
        const bool video = incomingOfferHasVideo();
        clearPendingOffer();
        statusMessage_ = QStringLiteral("Call cancelled");
        setPhase(CallPhase::idle);
        notifyMissedIncoming(video, from, callId);
        return;
    }
    if (activePeerId_ == from && !callSignalNamesAnotherCall(payload, activeCallId())) {
        statusMessage_ = QStringLiteral("Call ended by remote");
        // The remote flag keeps endCall from answering a hang-up with a hang-up of its own and
        // preserves the text set just above.
        spawnGuarded(endCall(true, true), QStringLiteral("calls.remote.hangup"));
    }
}

void CallManager::handleInboundDecline(const QString& from, const Json& payload)
{
    if (activePeerId_ != from || callSignalNamesAnotherCall(payload, activeCallId()))
        return;
    statusMessage_ = QStringLiteral("Call declined");
    // The call view closes with the call, so the caller hears the reason here.
    const QString who = displayLabelFor(from);
    // "busy" is the reason handleInboundOffer sends when it turns a second caller away. Any other
    // reason, or none, is shown as a plain decline.
    const bool busy = callPayloadText(payload, {"reason"}).compare(QLatin1String("busy"), Qt::CaseInsensitive) == 0;
    MessageService::show(busy ? who + QStringLiteral(" is on another call")
                              : who + QStringLiteral(" declined the call"));
    spawnGuarded(endCall(false, true), QStringLiteral("calls.remote.decline"));
}

void CallManager::handleInboundAnswer(const QString& from, const Json& payload)
{
    if (groupSignal(payload)) {
        routeGroupAnswer(from, payload);
        return;
    }
    const QString type = callPayloadText(payload, {"type"});
    const QString sdp = callPayloadText(payload, {"sdp"});
    if (type.isEmpty() || sdp.isEmpty() || activePeerId_ != from || !peerConnection_)
        return;
    // The offer was answered: it is not sent again, whatever comes of it.
    stopOfferResend();
    const peer::SignalingState state = peerConnection_->signalingState();
    // An answer fits only while an own offer is open. Resent offers can bring more than one
    // answer; the first moves the connection to stable, and a further one would be an error if it
    // were applied.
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
                // An answer that cannot be applied does not end the call here. During set-up the
                // connection timeout does that. A good answer does not change the phase either:
                // the call becomes inCall when the connection reports that it is connected.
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
    if (groupSignal(payload)) {
        routeGroupIce(from, payload);
        return;
    }
    const QString candidate = callPayloadText(payload, {"candidate"});
    if (candidate.isEmpty() || activePeerId_ != from || !peerConnection_)
        return;
    peer::IceCandidate c;
    c.candidate = candidate;
    c.sdpMid = callNonEmpty(callPayloadText(payload, {"sdpMid"}));
    bool ok = false;
    const int index = callPayloadText(payload, {"sdpMLineIndex", "sdpMlineIndex"}).toInt(&ok);
    // The index is set only when the payload held a number. Missing text would otherwise turn into
    // 0, which is a valid index and points to the first media line.
    if (ok)
        c.sdpMLineIndex = index;
    QPointer<CallManager> self(this);
    spawnGuarded(
        [self, c]() -> QCoro::Task<> {
            if (!self || !self->peerConnection_)
                co_return;
            // A candidate that is refused is skipped; others may still connect the call.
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
    // Remembered even when no such call exists here. The notice can overtake the offer, and
    // handleInboundOffer then ignores the offer when it arrives.
    endedCallIds_.insert(callId);
    const bool isActive = activeCallId() == callId;
    const bool isRinging = pendingOffer_ && incomingCallId_ == callId;
    if (isActive || isRinging) {
        if (isRinging)
            clearPendingOffer();
        try {
            // No hang-up goes out: the call was taken or refused by another device of the same
            // user, and a hang-up from here could end it there.
            auto end = endCall(false, true);
            co_await end;
        } catch (...) {
        }
        if (!self)
            co_return;
        // endCall has already gone idle; this second setPhase only puts the reason into the
        // status. An action that is not one of the three leaves the text as it is.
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
    // A call this device placed itself cannot have been picked up by another device of the user,
    // so the notice is ignored.
    if (!callId.isEmpty() && outgoingCallId_ == callId)
        return;
    const bool offerFromSender = pendingOffer_ && pendingOffer_->from == from;
    // A running call with somebody else is not disturbed by a notice from this sender, unless the
    // sender's own offer is the one pending beside it.
    if ((phase_ == CallPhase::inCall || phase_ == CallPhase::connecting) && activePeerId_ && *activePeerId_ != from &&
        !offerFromSender)
        return;
    if (!callId.isEmpty()) {
        if (action.isEmpty())
            action = QStringLiteral("answered");
        spawnGuarded(endCallById(callId, action), QStringLiteral("calls.elsewhere"));
        return;
    }
    // Without an id the notice can only be matched by its sender or by the ringing phase. The
    // branch above is the more exact one, because it also remembers the call as ended.
    const bool wasRinging = offerFromSender || phase_ == CallPhase::ringing;
    if (offerFromSender)
        clearPendingOffer();
    if (wasRinging)
        setPhase(CallPhase::idle,
                 action == QLatin1String("declined") ? QStringLiteral("Declined on another device")
                                                     : QStringLiteral("Answered on another device"));
    emit changed();
}

void CallManager::handleInboundReaction(const QString& from, const Json& payload)
{
    // Reactions carry stickers as well as the peer's small state messages, and all of them belong
    // to a call. While only ringing, or idle, they are dropped.
    if (!isActivePhase())
        return;
    if (callPayloadText(payload, {"type"}) == QLatin1String("remoteControl")) {
        // A group call offers no remote control; otherwise the service
        // checks the sender against its own peer and the call.
        RemoteControlService* remote = ServiceRegistry::current().find<RemoteControlService>();
        if (remote && !groupSession_)
            remote->handleInbound(from, CallSignalRService::coercePayload(payload));
        else
            callLog(QStringLiteral("remote-control message from ") + from + QStringLiteral(" dropped"));
        return;
    }
    // A member's screen share and stickers reach a group call; the rest is one-to-one.
    if (groupSession_) {
        // A sender who is not a member of the group has no say in it.
        if (!groupSession_->hasPeer(from))
            return;
        if (callPayloadText(payload, {"type"}) == QLatin1String("screenShare")) {
            const auto sharing = payload.find("sharing");
            // A missing or non-boolean flag counts as "not sharing", so a malformed message can at
            // most switch the display of a share off.
            const bool on = sharing != payload.end() && sharing->is_boolean() && sharing->get<bool>();
            if (groupSession_->setPeerScreenSharing(from, on))
                onGroupChanged();
            return;
        }
        const QString sticker = callPayloadText(payload, {"sticker"});
        if (sticker.isEmpty())
            return;
        lastReaction_ = CallReaction{sticker};
        emit reactionReceived(*lastReaction_);
        return;
    }
    if (activePeerId_ != from)
        return;
    bool changedSomething = false;
    const QString kind = callPayloadText(payload, {"kind"});
    const QString type = callPayloadText(payload, {"type"});
    if (kind == QLatin1String("ringing")) {
        // Accepted only while still calling: a late "ringing" must not overwrite the status of a
        // call that is already connecting or connected.
        if (phase_ == CallPhase::calling && statusMessage_ != QStringLiteral("Ringing…")) {
            statusMessage_ = QStringLiteral("Ringing…");
            changedSomething = true;
        }
    } else if (kind == QLatin1String("mediaState")) {
        const auto video = payload.find("video");
        // Only an explicit false pauses the picture: {"video": false} gives paused, whereas
        // {"video": true} and a message without the entry both give not paused.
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
    // Listeners are told only of a real change; a repeated message of the same state causes no
    // repaint.
    if (changedSomething)
        emit changed();
}

// --- the one-to-one call flow -----------------------------------------------------
// Placing, answering and the set-up's resends and time-outs, and the life of
// the peer connection once it exists (the connected step, the disconnect
// guard, ICE restarts with back-off, renegotiation both ways and the
// double-answer guard).

namespace call_manager_flow {

using Json = nlohmann::ordered_json;

// Has the same text as the constant of that name near the top, which onHubState compares by
// content. A hub that comes back therefore also clears a "Reconnecting…" that was set by the media
// connection.
const QString kReconnecting = QStringLiteral("Reconnecting…");

QString payloadText(const Json& payload, std::initializer_list<const char*> keys)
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

void crumb(const QString& message, ReportLevel level = ReportLevel::info)
{
    try {
        Breadcrumb b;
        b.timestamp = Clock::instance().now();
        b.message = message;
        b.category = QStringLiteral("call");
        b.level = level;
        CrashReporter::instance().addBreadcrumb(std::move(b));
    } catch (...) {
    }
}

QString whatOf(const std::exception_ptr& error)
{
    // Rethrowing is the way to reach the exception behind the pointer. A null pointer and an
    // exception not derived from std::exception both end in the general text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

QString boolText(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace call_manager_flow

using call_manager_flow::crumb;
using call_manager_flow::payloadText;

// What the engine hears of its peer connection; nothing once detached.
class CallManager::PeerEvents final : public peer::PeerConnectionObserver {
public:
    // Keeps a plain reference to the engine, so the observer has to be detached before the engine
    // goes; the engine's destructor does that. One instance serves successive connections, as
    // createPeerConnection creates it only once.
    explicit PeerEvents(CallManager& engine) : engine_(engine) {}
    void onTrack(std::shared_ptr<peer::MediaStreamTrack> track,
                 std::vector<std::shared_ptr<peer::MediaStream>> streams) override
    {
        // Only a track that names its stream replaces the remote stream.
        if (!streams.empty())
            engine_.onRemoteTrack(std::move(track), std::move(streams));
    }
    void onIceCandidate(const peer::IceCandidate& candidate) override { engine_.onLocalCandidate(candidate); }
    void onConnectionState(peer::PeerConnectionState state) override { engine_.onPeerConnectionState(state); }
    void onIceConnectionState(peer::IceConnectionState state) override { engine_.onPeerIceState(state); }
    void onSignalingState(peer::SignalingState state) override { engine_.onPeerSignalingState(state); }
    void onRenegotiationNeeded() override
    {
        // Adding the local tracks during set-up raises this event too. Until negotiationReady_ is
        // set it is ignored, because startCall or acceptCall is already making the offer or answer
        // that covers those tracks.
        if (engine_.negotiationReady_)
            spawnGuarded(engine_.requestRenegotiation(), QStringLiteral("calls.renegotiate"));
    }

private:
    CallManager& engine_;
};

// --- pure functions -----------------------------------------------------------

CallManager::Json CallManager::buildOutgoingOfferPayload(const std::optional<QString>& callId,
                                                         const QString& callerAvatarUrl, const QString& callerDeviceId,
                                                         const QString& callerName, const QString& sdp,
                                                         const QString& type, bool video)
{
    Json payload = {{"sdp", sdp.toStdString()}, {"type", type.toStdString()}, {"callType", video ? "video" : "voice"}};
    if (callId)
        payload["callId"] = callId->toStdString();
    for (const auto& [key, value] :
         {std::pair{"callerName", callerName.trimmed()}, std::pair{"callerAvatarUrl", callerAvatarUrl.trimmed()},
          std::pair{"callerDeviceId", callerDeviceId.trimmed()}}) {
        // Details that are empty after trimming are left out, so the receiver finds either a
        // usable value or no entry: a name of three blanks adds no "callerName".
        if (!value.isEmpty())
            payload[key] = value.toStdString();
    }
    return payload;
}

bool CallManager::incomingOfferIsForActiveCall(const std::optional<QString>& activeCallId,
                                               const std::optional<QString>& activePeerId, const QString& from,
                                               const std::optional<QString>& offerCallId, bool)
{
    // The same peer is enough, even if the ids differ; otherwise both ids must be known and equal.
    // With peer "a" in the call, an offer from "a" gives true whatever its id, and one from "b"
    // only with the active call's id. The unnamed last parameter has no influence.
    if (activePeerId && *activePeerId == from)
        return true;
    return activeCallId && offerCallId && *activeCallId == *offerCallId;
}

bool CallManager::payloadIsRenegotiation(const Json& payload)
{
    if (!payload.is_object())
        return false;
    auto it = payload.find("renegotiation");
    // The second spelling is looked up only when the first is absent; a "renegotiation": false is
    // final. Accepted as yes are true, a number other than 0, and the texts "true" and "1" in any
    // case; a text such as "yes" counts as no.
    if (it == payload.end())
        it = payload.find("isRenegotiation");
    if (it == payload.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0;
    if (it->is_string()) {
        const QString text = QString::fromStdString(it->get<std::string>()).toLower();
        return text == QLatin1String("true") || text == QLatin1String("1");
    }
    return false;
}

int CallManager::iceRestartBackoffMs(int attempts)
{
    // The pause doubles with each attempt: 0 gives 1200 ms, 1 gives 2400, 2 gives 4800, 3 gives
    // 9600, and from 4 on it stays at 19200. Limiting the count before the shift also keeps a long
    // series of attempts from overflowing the integer.
    const int n = std::clamp(attempts, 0, 4);
    return std::clamp(1200 * (1 << n), 1200, 20000);
}

// --- placing and answering ------------------------------------------------------

QCoro::Task<> CallManager::startCall(QString peerId, bool video)
{
    if (isActivePhase() || pendingOffer_) {
        MessageService::show(QStringLiteral("You're already on a call."));
        co_return;
    }
    emit backgroundEffectResetDue();
    QPointer<CallManager> self(this);
    std::exception_ptr failure;
    // Any failure on the way is caught, the partly built call is released by handleSetupFailure,
    // and the exception is then thrown again so that the caller hears of it too.
    try {
        co_await initialize();
        if (!self)
            co_return;
        // Set before the connection exists, since onLocalCandidate drops candidates while there is
        // no peer to send them to.
        activePeerId_ = peerId;
        lanUnreachablePeers_.clear();
        isVideo_ = video;
        const std::shared_ptr<peer::MediaStream> local = co_await ensureLocalStream(video);
        if (!self)
            co_return;
        // The local tracks are attached and their direction set before the offer is made, because
        // the offer describes what the connection holds at that moment.
        createPeerConnection();
        publishLocalMedia(local);
        ensureSendDirectionForLocalTracks();
        prepareCallAudio(isVideo_);
        callLog(QStringLiteral("startCall target=") + peerId + QStringLiteral(" video=") +
                call_manager_flow::boolText(isVideo_));
        setPhase(CallPhase::calling, QStringLiteral("Calling…"));
        scheduleConnectionTimeout();
        // Kept to recognise this call's connection. While the coroutine waits, the call may end
        // and another may begin; a different pointer, or none, then tells it to stop without
        // touching the newer call.
        peer::PeerConnection* pc = peerConnection_.get();
        peer::OfferOptions options;
        options.offerToReceiveAudio = true;
        options.offerToReceiveVideo = isVideo_;
        const peer::SessionDescription offer = co_await pc->createOffer(options);
        if (!self || peerConnection_.get() != pc)
            co_return;
        co_await pc->setLocalDescription(offer);
        if (!self || peerConnection_.get() != pc)
            co_return;
        outgoingCallId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const auto [avatar, name] = co_await selfCallerIdentity();
        QString deviceId;
        // The device id is an extra. If it cannot be had, the offer goes out without it, as
        // buildOutgoingOfferPayload leaves empty details out.
        try {
            deviceId = co_await pushDeviceId();
        } catch (...) {
        }
        if (!self || peerConnection_.get() != pc)
            co_return;
        // Stored so that each resend repeats exactly this offer. The receiver recognises the
        // repetition by its call id or its session description and does not ring or answer twice.
        resendOfferPayload_ =
            buildOutgoingOfferPayload(outgoingCallId_, avatar, deviceId, name, offer.sdp, offer.type, isVideo_);
        try {
            co_await signalSendOffer(peerId, *resendOfferPayload_);
        } catch (const std::exception& e) {
            // A hub that is only reconnecting: the resend tries again.
            if (!self || !coalesceTransientHubDrop(QString::fromUtf8(e.what())))
                throw;
        }
        if (!self)
            co_return;
        // The call may have ended while the offer went out.
        if (phase_ == CallPhase::calling && peerConnection_.get() == pc)
            startOfferResend();
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (self) {
        callLog(QStringLiteral("startCall failed: ") + call_manager_flow::whatOf(failure));
        handleSetupFailure(QStringLiteral("Call failed to start"));
    }
    std::rethrow_exception(failure);
}

namespace call_manager_flow {
// Makes the stored session usable before an answer; false when the user was
// sent to sign in. Installed by the start-up (the navigator sits above this
// layer); without it the session counts as usable.
CallManager::SessionRecovery& sessionRecovery()
{
    // One hook for the whole process, not one per engine. As a local static it is created on first
    // use, so it does not matter whether it is installed before or after the engine is made.
    static CallManager::SessionRecovery recovery;
    return recovery;
}
}  // namespace call_manager_flow

void CallManager::setSessionRecovery(SessionRecovery recovery)
{
    call_manager_flow::sessionRecovery() = std::move(recovery);
}

QCoro::Task<bool> CallManager::recoverSessionForAnswer()
{
    // A copy, so the hook may be replaced while its old version is still running.
    const SessionRecovery recovery = call_manager_flow::sessionRecovery();
    if (!recovery)
        co_return true;
    const bool canRefresh = co_await ApiClient::hasRefreshToken();
    // Without a refresh token there is nothing to protect by a grace period. If the recovery
    // throws on this path, the exception reaches acceptCall, which swallows it and still tries to
    // answer.
    if (!canRefresh) {
        const bool usable = co_await recovery();
        co_return usable;
    }
    // A refresh that fails meanwhile does not end the session.
    ApiClient::beginColdStartGrace(kAnswerGraceMs);
    // The grace period begun above must be ended on every path, which is why the exception is
    // caught here and not passed on. A recovery that throws leaves this value at true.
    bool usable = true;
    try {
        usable = co_await recovery();
    } catch (...) {
        // A recovery that fails still lets the answer try.
    }
    ApiClient::endColdStartGrace();
    co_return usable;
}

QCoro::Task<> CallManager::acceptCall(bool video)
{
    // The latch turns away a second press on the answer button while the first is still being
    // worked on; two runs would build two connections for one offer. Every exit that leaves the
    // engine alive has to reset it, or no later call could be answered.
    if (!pendingOffer_ || !acceptLatch_.tryBegin())
        co_return;
    QPointer<CallManager> self(this);
    // The pending offer may be cleared by a hang-up during the waits below, so the rest of the
    // method works on a copy.
    const IncomingCallOffer offer = *pendingOffer_;
    crumb(QStringLiteral("acceptCall start from=%1 video=%2 callId=%3")
              .arg(offer.from, call_manager_flow::boolText(video), activeCallId().value_or(QString())));
    bool usable = true;
    // An answer over the LAN needs no backend session, and the backend is
    // likely out of reach: renewing the session first would only hold the
    // answer up until the renewal gives up.
    if (!lanSignaling_) {
        try {
            usable = co_await recoverSessionForAnswer();
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    if (!usable) {
        acceptLatch_.reset();
        co_return;
    }
    emit backgroundEffectResetDue();
    std::exception_ptr failure;
    try {
        co_await initialize();
        if (!self)
            co_return;
        isVideo_ = video;
        activePeerId_ = offer.from;
        setPhase(CallPhase::connecting, QStringLiteral("Answering…"));
        scheduleConnectionTimeout();
        negotiationReady_ = false;
        const std::shared_ptr<peer::MediaStream> local = co_await ensureLocalStream(video);
        if (!self)
            co_return;
        createPeerConnection();
        peer::PeerConnection* pc = peerConnection_.get();
        // Named: an aggregate temporary inside co_await is destroyed twice by this compiler.
        const peer::SessionDescription remote{offer.sdp, offer.type};
        co_await pc->setRemoteDescription(remote);
        // Thrown and not simply returned, as startCall does, because the latch still has to be
        // reset after the handler. If the engine itself is gone, the check behind the handler
        // returns before any member is used.
        if (!self || peerConnection_.get() != pc)
            throw peer::PeerError("the call ended while it was answered");
        // Remembered so that handleRenegotiationOffer recognises a resend of this very offer and
        // does not answer it a second time.
        lastRemoteOfferSdp_ = offer.sdp;
        // The local tracks come after the remote description, so that the media lines of the offer
        // are already there, and before createAnswer(), so that the answer announces them as
        // sending.
        publishLocalMedia(local);
        ensureSendDirectionForLocalTracks();
        const peer::SessionDescription answer = co_await pc->createAnswer();
        if (!self || peerConnection_.get() != pc)
            throw peer::PeerError("the call ended while it was answered");
        co_await pc->setLocalDescription(answer);
        if (!self || peerConnection_.get() != pc)
            throw peer::PeerError("the call ended while it was answered");
        Json payload = {{"sdp", answer.sdp.toStdString()}, {"type", answer.type.toStdString()}};
        if (const auto id = activeCallId())
            payload["callId"] = id->toStdString();
        co_await signalSendAnswer(offer.from, std::move(payload));
        if (!self)
            co_return;
        crumb(QStringLiteral("acceptCall SENT answer to %1 callId=%2 — call is live")
                  .arg(offer.from, activeCallId().value_or(QString())));
        prepareCallAudio(isVideo_);
        callLog(QStringLiteral("acceptCall from=") + offer.from + QStringLiteral(" video=") +
                call_manager_flow::boolText(isVideo_));
        // The answer is out, so from here on a change of tracks may start a negotiation of its
        // own.
        negotiationReady_ = true;
        // Cleared only after the answer was sent. A failure before this point leaves the offer in
        // place, and the user can press answer again.
        clearPendingOffer();
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    acceptLatch_.reset();
    if (!failure)
        co_return;
    callLog(QStringLiteral("acceptCall failed: ") + call_manager_flow::whatOf(failure));
    // The offer can be answered again until its own time-out.
    const bool restore = !pendingOffer_;
    const std::optional<QString> callId = incomingCallId_;
    handleSetupFailure(QStringLiteral("Call failed to connect"));
    if (restore) {
        pendingOffer_ = offer;
        incomingCallId_ = callId;
    }
    emit changed();
    std::rethrow_exception(failure);
}

// Releases a call that never came to life. Unlike endCall it sends nothing to the peer, and it
// leaves the pending offer and incomingCallId_ alone, so that a failed answer can be repeated. The
// reason is set first; setPhase gets no message and keeps it.
void CallManager::handleSetupFailure(const QString& reason)
{
    statusMessage_ = reason;
    if (groupSession_ || groupRoomId_)
        spawnGuarded(disposeGroup(), QStringLiteral("calls.group.failed"));
    stopOfferResend();
    disposePeer();
    activePeerId_.reset();
    outgoingCallId_.reset();
    cancelIceRestartTimer();
    disconnectGuardTimer_->stop();
    connectionTimeoutTimer_->stop();
    stopDurationTimer();
    setPhase(CallPhase::idle);
    clearPushInvite();
}

QCoro::Task<> CallManager::sendReaction(QString sticker)
{
    // The peer of a one-to-one call, or every member of a group.
    const QStringList recipients = groupSession_ ? groupSession_->peerIds()
        : activePeerId_                          ? QStringList{*activePeerId_}
                                                 : QStringList();
    if (sticker.isEmpty() || recipients.isEmpty())
        co_return;
    QPointer<CallManager> self(this);
    const QString from = co_await resolveSelfUserId();
    if (!self)
        co_return;
    Json payload = {{"sticker", sticker.toStdString()}, {"fromUserId", from.toStdString()}};
    if (outgoingCallId_)
        payload["callId"] = outgoingCallId_->toStdString();
    // The hub belongs to the engine and goes with it, so this weak pointer is tested before each
    // send; no other member is used in the loop.
    QPointer<CallSignalRService> hub(hub_.get());
    for (const QString& to : recipients) {
        if (!hub)
            co_return;
        // Each recipient is tried separately: a failed send to one member does not keep the
        // sticker from the others.
        try {
            co_await hub->sendReaction(to, payload);
        } catch (...) {
        }
    }
}

QCoro::Task<std::pair<QString, QString>> CallManager::selfCallerIdentity()
{
    QPointer<CallManager> self(this);
    // Reads members through this, so it may be called only after self has been tested.
    const auto cached = [this] {
        return std::pair<QString, QString>{selfAvatarUrl_.value_or(QString()), selfName_.value_or(QString())};
    };
    QString userId;
    try {
        const std::optional<QString> id = co_await AuthStorage::getUserId();
        userId = id.value_or(QString()).trimmed();
    } catch (...) {
    }
    if (!self)
        co_return std::pair<QString, QString>{};
    // The stored values are reused for the same user as soon as one of them is known. A profile
    // with neither name nor picture is therefore asked for again with the next call.
    if (userId.isEmpty() || (selfIdentityUserId_ == userId && (selfAvatarUrl_ || selfName_)))
        co_return cached();
    if (lanService_) {
        // On the LAN the peer knows us by the name our beacons announce;
        // the backend may be out of reach.
        co_return std::pair<QString, QString>{QString(), lanService_->displayName()};
    }
    try {
        const UserProfile profile = co_await UserService::getById(userId);
        if (!self)
            co_return std::pair<QString, QString>{};
        // First and last name are joined and trimmed, so a single part leaves no stray blank. When
        // both are missing the e-mail address stands in, and if that is empty too the offer
        // carries no name.
        QString name =
            (profile.firstName.value_or(QString()) + QLatin1Char(' ') + profile.lastName.value_or(QString())).trimmed();
        if (name.isEmpty())
            name = profile.email.value_or(QString()).trimmed();
        const QString picture = profile.pictureUrl.value_or(QString()).trimmed();
        selfName_ = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        selfAvatarUrl_ = picture.isEmpty() ? std::nullopt : std::optional<QString>(picture);
        // Stored only after the profile has arrived, so a failed request does not mark the cached
        // values as belonging to this user.
        selfIdentityUserId_ = userId;
    } catch (...) {
    }
    if (!self)
        co_return std::pair<QString, QString>{};
    co_return cached();
}

// --- set-up timers ----------------------------------------------------------------

void CallManager::startOfferResend()
{
    offerResendTimer_->stop();
    offerResends_ = 0;
    offerResendTimer_->start();
}

void CallManager::stopOfferResend()
{
    offerResendTimer_->stop();
    // The payload is dropped along with the timer: a tick that still arrives finds nothing to send
    // and stops.
    resendOfferPayload_.reset();
}

void CallManager::onOfferResendTick()
{
    // Counted before the test: with a limit of N, ticks 1 to N send the offer again and tick N + 1
    // only stops the timer. That does not end the call; the connection timeout is responsible for
    // that.
    ++offerResends_;
    if (!resendOfferPayload_ || phase_ != CallPhase::calling || offerResends_ > kMaxOfferResends || !activePeerId_) {
        offerResendTimer_->stop();
        return;
    }
    QPointer<CallManager> self(this);
    spawnGuarded(
        [self, to = *activePeerId_, payload = *resendOfferPayload_]() -> QCoro::Task<> {
            if (!self)
                co_return;
            try {
                co_await self->signalSendOffer(to, payload);
            } catch (const std::exception& e) {
                if (self)
                    self->coalesceTransientHubDrop(QString::fromUtf8(e.what()));
            }
        },
        QStringLiteral("calls.offer.resend"));
}

void CallManager::scheduleConnectionTimeout()
{
    connectionTimeoutTimer_->stop();
    connectionTimeoutTimer_->start();
}

void CallManager::onConnectionTimeout()
{
    // The timer may fire just after the call connected or ended; only a call still being set up
    // can time out.
    if (phase_ != CallPhase::calling && phase_ != CallPhase::connecting)
        return;
    statusMessage_ = QStringLiteral("Connection timeout - no response");
    spawnGuarded(endCall(false, true), QStringLiteral("calls.setup.timeout"));
}

// --- the peer connection ----------------------------------------------------------

void CallManager::createPeerConnection()
{
    if (peerConnection_) {
        peerConnection_->setObserver(nullptr);
        try {
            peerConnection_->close();
        } catch (...) {
        }
    }
    std::unique_ptr<peer::PeerConnection> pc = peerFactory().createPeerConnection(configuration());
    // Thrown rather than returned, so that startCall and acceptCall take their failure path
    // instead of going on without a connection.
    if (!pc)
        throw peer::PeerError("the call connection could not be made");
    // The senders belonged to the previous connection and cannot be used with the new one.
    audioSender_.reset();
    videoSender_.reset();
    negotiationReady_ = false;
    if (!peerEvents_)
        peerEvents_ = std::make_unique<PeerEvents>(*this);
    pc->setObserver(peerEvents_.get());
    peerConnection_ = std::move(pc);
}

void CallManager::ensureSendDirectionForLocalTracks()
{
    if (!peerConnection_)
        return;
    try {
        for (const auto& transceiver : peerConnection_->transceivers()) {
            // Only transceivers that carry a local track are touched; one without a track has
            // nothing to send.
            if (!transceiver || !transceiver->sender() || !transceiver->sender()->track())
                continue;
            QString direction;
            try {
                direction = transceiver->direction();
            } catch (...) {
            }
            // A receive-only or inactive direction is raised to "sendrecv"; left as it was, the
            // description would announce that nothing is sent and the peer would neither hear nor
            // see this side. A direction that cannot be read stays empty and is set as well.
            if (direction == QLatin1String("sendrecv") || direction == QLatin1String("sendonly"))
                continue;
            try {
                transceiver->setDirection(QStringLiteral("sendrecv"));
            } catch (...) {
            }
        }
    } catch (...) {
    }
}

bool CallManager::isPcConnected() const
{
    if (!peerConnection_)
        return false;
    const peer::IceConnectionState ice = peerConnection_->iceConnectionState();
    // Either view is enough: the ICE state and the overall connection state change at different
    // moments, and one of them may report the connection earlier.
    return ice == peer::IceConnectionState::connected || ice == peer::IceConnectionState::completed ||
        peerConnection_->connectionState() == peer::PeerConnectionState::connected;
}

void CallManager::onLocalCandidate(const peer::IceCandidate& candidate)
{
    if (!activePeerId_)
        return;
    // Missing fields are sent as explicit nulls. The receiver's payload reader skips nulls, so
    // handleInboundIce leaves the field unset, while an index of 0 arrives as a real value.
    Json payload = {{"candidate", candidate.candidate.toStdString()},
                    {"sdpMid", candidate.sdpMid ? Json(candidate.sdpMid->toStdString()) : Json(nullptr)},
                    {"sdpMLineIndex", candidate.sdpMLineIndex ? Json(*candidate.sdpMLineIndex) : Json(nullptr)}};
    QPointer<CallManager> self(this);
    spawnGuarded(
        [self, to = *activePeerId_, payload = std::move(payload)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            try {
                co_await self->signalSendIce(to, payload);
            } catch (const std::exception& e) {
                if (self)
                    self->coalesceTransientHubDrop(QString::fromUtf8(e.what()));
            }
        },
        QStringLiteral("calls.ice.send"));
}

void CallManager::setReconnectingStatus(const QString& text)
{
    // The ICE state and the connection state often report the same loss one after the other; the
    // listeners are told once.
    if (statusMessage_ == text)
        return;
    statusMessage_ = text;
    emit changed();
}

// Reached from the ICE state and from the connection state, so it runs several times per
// connection. That does no harm: setPhase and startDurationTimer keep the start time, and the
// timers are only stopped again.
void CallManager::onConnectedStep()
{
    disconnectGuardTimer_->stop();
    // Also sets the count of restarts back to zero, so a later interruption begins with the short
    // pause of 1200 ms again.
    cancelIceRestartTimer();
    connectionTimeoutTimer_->stop();
    setPhase(CallPhase::inCall, QStringLiteral("Connected"));
    startDurationTimer();
    // On the caller's side this is the point from which changes of tracks may start a negotiation;
    // startCall itself does not open that gate.
    negotiationReady_ = true;
}

void CallManager::onPeerIceState(peer::IceConnectionState state)
{
    switch (state) {
    case peer::IceConnectionState::connected:
    case peer::IceConnectionState::completed: onConnectedStep(); break;
    // A disconnected link may recover by itself, so the restart is only scheduled with its pause,
    // while the guard limits how long the call may stay without a connection.
    case peer::IceConnectionState::disconnected:
        scheduleDisconnectGuard(kDisconnectGuardMs);
        scheduleIceRestart();
        setReconnectingStatus(call_manager_flow::kReconnecting);
        break;
    case peer::IceConnectionState::failed:
        scheduleDisconnectGuard(kFailedGuardMs);
        cancelIceRestartTimer();
        // A failed link does not recover by itself, so the restart is requested at once and the
        // pause is skipped. The flag keeps the wish: if the negotiation has to wait for an earlier
        // one, onPeerSignalingState picks it up as a restart.
        iceRestartPending_ = true;
        setReconnectingStatus(QStringLiteral("Attempting to recover…"));
        spawnGuarded(requestRenegotiation(true), QStringLiteral("calls.ice.failed"));
        break;
    case peer::IceConnectionState::closed:
        disconnectGuardTimer_->stop();
        cancelIceRestartTimer();
        // When this side ended the call the phase is already idle. Otherwise the connection was
        // closed underneath a running call, which then ends without a hang-up.
        if (phase_ != CallPhase::idle)
            spawnGuarded(endCall(true, true), QStringLiteral("calls.ice.closed"));
        break;
    case peer::IceConnectionState::newState:
    case peer::IceConnectionState::checking: break;
    }
}

void CallManager::onPeerConnectionState(peer::PeerConnectionState state)
{
    switch (state) {
    case peer::PeerConnectionState::connected: onConnectedStep(); break;
    case peer::PeerConnectionState::disconnected:
    case peer::PeerConnectionState::failed:
        // The ICE state may already have reported the same loss. The guard then starts anew with
        // the time for this state, whereas scheduleIceRestart leaves a timer that is already
        // running alone.
        scheduleDisconnectGuard(state == peer::PeerConnectionState::failed ? kFailedGuardMs : kDisconnectGuardMs);
        scheduleIceRestart();
        setReconnectingStatus(call_manager_flow::kReconnecting);
        break;
    case peer::PeerConnectionState::closed:
        disconnectGuardTimer_->stop();
        cancelIceRestartTimer();
        if (phase_ != CallPhase::idle)
            spawnGuarded(endCall(true, true), QStringLiteral("calls.pc.closed"));
        break;
    case peer::PeerConnectionState::newState:
    case peer::PeerConnectionState::connecting: break;
    }
}

void CallManager::onPeerSignalingState(peer::SignalingState state)
{
    if (state != peer::SignalingState::stable || !renegotiationPending_)
        return;
    // Both flags are cleared before the negotiation starts, so that it can set them again if it
    // has to be put off once more; clearing them afterwards would lose that request.
    renegotiationPending_ = false;
    const bool restart = iceRestartPending_;
    iceRestartPending_ = false;
    spawnGuarded(requestRenegotiation(restart), QStringLiteral("calls.renegotiate.pending"));
}

// --- supervision ------------------------------------------------------------------

void CallManager::scheduleDisconnectGuard(qint64 timeoutMs)
{
    // The latest report wins: a "failed" after a "disconnected" replaces the remaining time by its
    // own, counted from now.
    disconnectGuardTimer_->stop();
    disconnectGuardTimer_->setInterval(timeoutMs);
    disconnectGuardTimer_->start();
}

void CallManager::onDisconnectGuard()
{
    // The timer says only that time has passed. The call ends only if it still exists and neither
    // state reports a connection.
    if (!isActivePhase() || isPcConnected())
        return;
    callLog(QStringLiteral("disconnect guard expired — ending the call"));
    spawnGuarded(endCall(false, true), QStringLiteral("calls.guard"));
}

void CallManager::scheduleIceRestart()
{
    if (!isActivePhase())
        return;
    if (isPcConnected()) {
        cancelIceRestartTimer();
        return;
    }
    // A restart that is already waiting keeps its time, so a stream of reports cannot push it back
    // again and again.
    if (iceRestartTimer_->isActive())
        return;
    iceRestartTimer_->setInterval(iceRestartBackoffMs(iceRestartAttempts_));
    iceRestartTimer_->start();
}

void CallManager::cancelIceRestartTimer()
{
    iceRestartTimer_->stop();
    iceRestartAttempts_ = 0;
}

void CallManager::onIceRestartTimer()
{
    if (!isActivePhase() || isPcConnected()) {
        iceRestartAttempts_ = 0;
        return;
    }
    // Raised before the next pause is computed, so the waits grow: the first attempt comes after
    // 1200 ms, the next after 2400, then 4800. The count falls back to zero once the connection is
    // there.
    ++iceRestartAttempts_;
    iceRestartPending_ = true;
    QPointer<CallManager> self(this);
    spawnGuarded(
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await self->requestRenegotiation(true);
            // The next attempt is scheduled only after this one has been made, so attempts do not
            // overlap. The chain ends when the link is back or when the call ends, for instance
            // through the disconnect guard.
            if (self && self->isActivePhase() && !self->isPcConnected())
                self->scheduleIceRestart();
        },
        QStringLiteral("calls.ice.restart"));
}

// --- renegotiation by the peer ------------------------------------------------------

QCoro::Task<> CallManager::handleRenegotiationOffer(QString from, QString sdp, QString type)
{
    if (!peerConnection_)
        co_return;
    // The caller repeats its offer until it sees an answer, so the same description can arrive
    // after it was answered. A second answer would reach a connection that is no longer waiting
    // for one.
    if (lastRemoteOfferSdp_ && *lastRemoteOfferSdp_ == sdp) {
        crumb(QStringLiteral("ignored duplicate re-sent offer from=%1 (double-answer guard)").arg(from));
        co_return;
    }
    QPointer<CallManager> self(this);
    peer::PeerConnection* pc = peerConnection_.get();
    try {
        const peer::SessionDescription remote{sdp, type};
        co_await pc->setRemoteDescription(remote);
        if (!self || peerConnection_.get() != pc)
            co_return;
        // Noted only after the description was applied. If applying it fails, a resend of the same
        // offer is not mistaken for a duplicate and gets another try.
        lastRemoteOfferSdp_ = sdp;
        ensureSendDirectionForLocalTracks();
        const peer::SessionDescription answer = co_await pc->createAnswer();
        if (!self || peerConnection_.get() != pc)
            co_return;
        co_await pc->setLocalDescription(answer);
        if (!self || peerConnection_.get() != pc)
            co_return;
        Json reply = {{"sdp", answer.sdp.toStdString()}, {"type", answer.type.toStdString()}};
        co_await signalSendAnswer(from, std::move(reply));
        if (!self)
            co_return;
        statusMessage_ = QStringLiteral("Negotiated call parameters");
        emit changed();
    } catch (const std::exception& e) {
        // A renegotiation that fails is only logged: the call keeps running with what was agreed
        // before, and supervision of the link goes on.
        if (self)
            callLog(QStringLiteral("renegotiation offer not answered: ") + QString::fromUtf8(e.what()));
    }
}

// --- routes ---------------------------------------------------------------------------

QCoro::Task<> CallManager::signalSendAnswer(QString to, Json payload)
{
    if (std::shared_ptr<LanCallTransport> lan = lanSignaling_) {
        co_await lan->sendAnswer(std::move(to), std::move(payload));
        co_return;
    }
    co_await hub_->sendAnswer(std::move(to), std::move(payload));
}

QCoro::Task<> CallManager::signalSendIce(QString to, Json payload)
{
    if (std::shared_ptr<LanCallTransport> lan = lanSignaling_) {
        // The transport copy is handed over to the coroutine that sends the candidate, which keeps
        // it alive for as long as that takes, even if LAN signalling is switched off meanwhile.
        co_await sendIceOverLan(std::move(lan), std::move(to), std::move(payload));
        co_return;
    }
    co_await hub_->sendIceCandidate(std::move(to), std::move(payload));
}

}  // namespace casoru
