/*
 * Holds one call hub connection at a time and passes signals both ways over it. connect() stops
 * the old connection, subscribes the handlers, starts the new one and reports its state; every
 * send goes through invoke(), which first waits for the held connection to be up. generation_ ties
 * the parts together: connect(), dispose() and the destructor advance it, so hub handlers and
 * suspended connects that carry an older number do nothing. Coroutines keep weak pointers to the
 * service and the hub, because either can be destroyed while they wait.
 */
#include "app/services/calls/call_signalr_service.h"

#include <exception>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/platform/app_config.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/hub_token_renewal.h"
#include "app/shared/services/signalr_hub_client.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// A scalar's text form; null, objects and lists count as empty.
QString callHubText(const Json& v)
{
    if (v.is_null() || v.is_object() || v.is_array())
        return {};
    return jsonread::asString(v).value_or(QString());
}

// What one start ended with: its failure, none on success.
struct CallHubStart {
    std::exception_ptr failure;
};

// The failure is carried as a value because a coroutine cannot co_await inside a catch block, and
// connect() still has to renew the token or stop the hub after a failed start.
QCoro::Task<CallHubStart> tryStartCallHub(QPointer<SignalRHubClient> hub)
{
    CallHubStart out;
    if (!hub) {
        out.failure = std::make_exception_ptr(SignalRError("Call hub not connected"));
        co_return out;
    }
    try {
        auto start = hub->start();
        co_await start;
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

// The hub refused the access token (401 on negotiate or on the upgrade).
bool callHubRefusedToken(const std::exception_ptr& failure)
{
    // Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, which
    // connect() ensures by testing failure first.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        // The refusal is recognised by the message text alone, so an error that words its 401
        // differently leads to no renewal.
        return text.contains(QLatin1String("status 401")) || text.contains(QLatin1String("code: 401"));
    } catch (...) {
    }
    return false;
}

Json callHubArgument(const QString& text)
{
    // A null QString becomes JSON null and an empty one becomes "". The null check in invoke()
    // therefore rejects the first and lets the second through.
    return text.isNull() ? Json(nullptr) : Json(text.toStdString());
}

}  // namespace

CallSignalRService::CallSignalRService(QObject* parent) : QObject(parent) {}

CallSignalRService::~CallSignalRService()
{
    // The weak pointers in the hub's handlers still read as alive until QObject's own destructor
    // runs, so the new number is what silences them while connection_ is torn down. The disconnect
    // below does the same for the hub's signals.
    ++generation_;
    if (connection_)
        QObject::disconnect(connection_.get(), nullptr, this, nullptr);
}

bool CallSignalRService::hasConnection() const
{
    // True from the moment connect() stores the hub, so also while it is still starting or
    // reconnecting; isConnected() asks the hub itself.
    return connection_ != nullptr;
}

bool CallSignalRService::isConnected() const
{
    return connection_ && connection_->isConnected();
}

Json CallSignalRService::coercePayload(const Json& value, bool* tooDeep)
{
    if (tooDeep)
        *tooDeep = false;
    // The object {"a":1} passes as it is and the text "{\"a\":1}" decodes to the same object,
    // while 7, null, a list and the text "[1]" all give {}.
    if (!value.is_string())
        return value.is_object() ? value : Json::object();
    // The hub's record was checked for depth, but a payload written as text
    // was one string then: its nesting is counted before it is built, or a
    // peer's "[[[[..." would overflow the stack when the value is copied.
    bool deep = false;
    Json parsed = parseJsonBounded(value.get_ref<const std::string&>(), nullptr, &deep);
    if (tooDeep)
        *tooDeep = deep;
    // Keys of a parsed object are text already; the values stay as they came.
    return parsed.is_object() ? parsed : Json::object();
}

void CallSignalRService::dispatchSignal(const Json& arguments, const SignalHandler& handler)
{
    // subscribe() registers the required handlers without testing them, so an unset one ends here
    // instead of throwing when called. Entries past the second are ignored.
    if (!handler || !arguments.is_array() || arguments.size() < 2)
        return;
    const QString userId = callHubText(arguments[0]);
    if (userId.isEmpty())
        return;
    bool tooDeep = false;
    Json payload = coercePayload(arguments[1], &tooDeep);
    // Without this test an offer nested too deeply could reach the handler looking like a genuine
    // one with an empty payload.
    if (tooDeep) {
        debugPrint(QStringLiteral("[CallHub] dropped an event from ") + userId + QStringLiteral(": ") +
                   jsonTooDeepError());
        return;
    }
    handler(userId, payload);
}

void CallSignalRService::dispatchRoomEvent(const Json& arguments, const RoomHandler& handler)
{
    if (!handler || !arguments.is_array() || arguments.size() < 2)
        return;
    // Here the room comes first and the user second, whereas a signal has the user id in first
    // place.
    const QString roomId = callHubText(arguments[0]);
    const QString userId = callHubText(arguments[1]);
    if (roomId.isEmpty() || userId.isEmpty())
        return;
    handler(roomId, userId);
}

QStringList CallSignalRService::rosterFrom(const Json& value)
{
    QStringList out;
    // Order and duplicates are kept. [" a ", "", "b"] gives a and b, and a null, object or list
    // inside the list counts as empty and is dropped.
    const auto fromList = [&out](const Json& list) {
        for (const Json& entry : list) {
            const QString id = callHubText(entry).trimmed();
            if (!id.isEmpty())
                out << id;
        }
    };
    if (value.is_array()) {
        fromList(value);
    } else if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        if (text.isEmpty())
            return out;
        bool tooDeep = false;
        const Json parsed = parseJsonBounded(text.toStdString(), nullptr, &tooDeep);
        if (tooDeep)
            return out;
        // The text "[\"a\",\"b\"]" gives two ids. Text such as "u1" or "42" is no list, so the
        // whole trimmed text becomes the single id.
        if (parsed.is_array())
            fromList(parsed);
        else
            out << text;
    }
    return out;
}

void CallSignalRService::subscribe(SignalRHubClient& hub, const Handlers& h)
{
    QPointer<CallSignalRService> self(this);
    // Captured by value, so connect() must advance generation_ before it subscribes; otherwise its
    // handlers would carry the old number and stay silent.
    const quint64 generation = generation_;
    // A handler runs only while this service still holds the connection it
    // came from; whatever a payload holds, it is read without throwing.
    const auto signal = [self, generation](SignalHandler handler) {
        return [self, generation, handler = std::move(handler)](const Json& arguments) {
            // The weak pointer is tested first, since generation_ can be read only from a living
            // service.
            if (!self || self->generation_ != generation)
                return;
            try {
                dispatchSignal(arguments, handler);
            } catch (const std::exception& e) {
                debugPrint(QStringLiteral("[CallHub] dropped an event: ") + QString::fromUtf8(e.what()));
            }
        };
    };
    const auto room = [self, generation](RoomHandler handler) {
        return [self, generation, handler = std::move(handler)](const Json& arguments) {
            if (!self || self->generation_ != generation)
                return;
            try {
                dispatchRoomEvent(arguments, handler);
            } catch (const std::exception& e) {
                debugPrint(QStringLiteral("[CallHub] dropped an event: ") + QString::fromUtf8(e.what()));
            }
        };
    };
    // An optional handler that is not set leaves its event unregistered on the hub; the required
    // ones are registered in any case.
    if (h.onOffer)
        hub.on(QStringLiteral("ReceiveOffer"), signal(h.onOffer));
    hub.on(QStringLiteral("ReceiveAnswer"), signal(h.onAnswer));
    if (h.onIceCandidate)
        hub.on(QStringLiteral("ReceiveIceCandidate"), signal(h.onIceCandidate));
    hub.on(QStringLiteral("ReceiveHangUp"), signal(h.onHangUp));
    hub.on(QStringLiteral("ReceiveDecline"), signal(h.onDecline));
    hub.on(QStringLiteral("CallHandledElsewhere"), signal(h.onHandledElsewhere));
    if (h.onReaction)
        hub.on(QStringLiteral("ReceiveReaction"), signal(h.onReaction));
    // Although it concerns a group, this event has the signal shape: its first argument is read as
    // a user id and its second as a payload, so room data has to come inside the payload.
    if (h.onIncomingGroupCall)
        hub.on(QStringLiteral("IncomingGroupCall"), signal(h.onIncomingGroupCall));
    if (h.onParticipantJoined)
        hub.on(QStringLiteral("ParticipantJoined"), room(h.onParticipantJoined));
    if (h.onParticipantLeft)
        hub.on(QStringLiteral("ParticipantLeft"), room(h.onParticipantLeft));
}

QCoro::Task<> CallSignalRService::stopAndForget(std::unique_ptr<SignalRHubClient> hub)
{
    // The hub is owned by this coroutine's frame, so it lives until its stop has ended, while
    // connection_ is already empty and new sends fail at once. With nothing held there is nothing
    // to do, which lets dispose() run before any connect or twice.
    if (!hub)
        co_return;
    // Its close is ours: nobody is told.
    QObject::disconnect(hub.get(), nullptr, this, nullptr);
    auto stop = ignoreFailure(hub->stop());
    co_await stop;
}

QCoro::Task<> CallSignalRService::connect(Handlers handlers)
{
    QPointer<CallSignalRService> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    // With no user the call ends before generation_ moves, so a connection that is already held
    // stays as it is and the state handler hears nothing.
    if (!self || session.userId.value_or(QString()).isEmpty())
        co_return;
    const QString base = apiBaseUrl();
    if (!base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        throw InsecureHubUrlError("Insecure SignalR URL: " + base.toStdString() + ". HTTPS is required for calling.");

    // Of two overlapping connects the later one wins. If the first took 1 and is waiting for its
    // start when the second takes 2, the first finds 1 != 2 on waking and returns without an
    // error.
    const quint64 generation = ++generation_;
    // The connection this one replaces goes first: two live sockets would
    // deliver every event twice.
    if (connection_) {
        auto stop = stopAndForget(std::move(connection_));
        co_await stop;
        if (!self || generation_ != generation)
            co_return;
    }
    auto hub = std::make_unique<SignalRHubClient>(hubs::connectionOptions(QUrl(base + QLatin1String(kPath)), true));
    // The handlers go on before the start, so an event that arrives as soon as the hub is up finds
    // them.
    subscribe(*hub, handlers);
    // A weak pointer is needed because dispose() or a newer connect can take the hub out of
    // connection_ and destroy it during the waits below.
    QPointer<SignalRHubClient> h(hub.get());
    // Held while it starts, so that a dispose meanwhile stops it.
    connection_ = std::move(hub);

    const CallHubStart first = co_await tryStartCallHub(h);
    std::exception_ptr failure = first.failure;
    // Only a refused token is a reason to renew the session: a hub that is
    // down or unreachable gets no renewal, and its next attempt waits for
    // the back-off. The hub link renews a refused token once by itself where
    // start-up gave it the session's renewal; otherwise it is done here.
    if (failure && self && generation_ == generation && callHubRefusedToken(failure) && !hasHubTokenRenewal()) {
        const bool renewed = co_await ApiClient::tryRefreshToken();
        if (renewed && self && generation_ == generation) {
            // The same hub object is started again, so the handlers subscribed above still apply.
            const CallHubStart second = co_await tryStartCallHub(h);
            failure = second.failure;
        }
    }
    // A connect that was overtaken stays quiet even when its own start failed: the connection now
    // held is not its to stop, and the back-off is not its to advance.
    if (!self || generation_ != generation)
        co_return;
    if (failure) {
        // Set before the stop is awaited, so retryDelayMs() already has the new wait when the
        // caller catches the error.
        retryDelayMs_ = backoff_.next();
        auto stop = stopAndForget(std::move(connection_));
        co_await stop;
        // The service may have gone during the stop. The handler is then not called, but the
        // caller still gets the failure.
        if (self && handlers.onConnectionState)
            handlers.onConnectionState(false);
        std::rethrow_exception(failure);
    }
    // A success starts the back-off over, so the next failure waits the first delay again and not
    // the grown one.
    backoff_.reset();
    retryDelayMs_ = kRetryFirstMs;
    // The signals are connected only after a successful start, so a failed one is reported once,
    // by the branch above. The copy is needed because handlers goes away with this coroutine.
    const auto state = handlers.onConnectionState;
    // Nothing is said while it reconnects by itself.
    QObject::connect(h.data(), &SignalRHubClient::reconnected, this, [state] {
        if (state)
            state(true);
    });
    QObject::connect(h.data(), &SignalRHubClient::closed, this, [state] {
        if (state)
            state(false);
    });
    stateHandler_ = state;
    // Told last and from the local copy, so a handler that disposes or deletes the service leaves
    // nothing here that still needs it.
    if (state)
        state(true);
}

QCoro::Task<> CallSignalRService::dispose()
{
    // Advanced before the wait, so a connect still suspended in its start ends quietly instead of
    // reporting a state.
    ++generation_;
    stateHandler_ = {};
    auto stop = stopAndForget(std::move(connection_));
    co_await stop;
}

QCoro::Task<> CallSignalRService::waitForConnected(QPointer<SignalRHubClient> hub)
{
    QPointer<CallSignalRService> self(this);
    // The monotonic clock keeps the limit independent of changes to the system time.
    const qint64 began = Clock::instance().monotonicMs();
    std::exception_ptr lastError;
    // The time is tested after each attempt, so a slow start can run past the limit. With starts
    // that fail at once, attempts come about every 200 ms; at exactly 10000 ms the test is still
    // false, so one more sleep and attempt follow before it throws.
    for (;;) {
        if (!self || !hub)
            throw SignalRError("Call hub not connected");
        if (hub->state() == SignalRHubClient::State::Connected)
            co_return;
        // A connection that reconnects by itself is waited for, not restarted.
        if (hub->state() == SignalRHubClient::State::Disconnected) {
            const CallHubStart started = co_await tryStartCallHub(hub);
            if (started.failure) {
                lastError = started.failure;
            } else if (self && hub && connection_.get() == hub.data() && stateHandler_) {
                // Called through a copy, because the handler may call dispose(), which clears
                // stateHandler_ while it would still be running.
                const auto state = stateHandler_;
                state(true);
            }
            // Asked again because both the start and the state handler can end with the service or
            // the hub destroyed.
            if (!self || !hub)
                throw SignalRError("Call hub not connected");
            if (hub->state() == SignalRHubClient::State::Connected)
                co_return;
        }
        if (Clock::instance().monotonicMs() - began > kWaitForConnectedMs) {
            // The last start's own error says more than a plain timeout, so it is preferred when
            // there is one.
            if (lastError)
                std::rethrow_exception(lastError);
            throw SignalRError("Timed out waiting for call hub connection");
        }
        co_await Clock::sleep(kWaitPollMs);
    }
}

QCoro::Task<Json> CallSignalRService::invoke(QString method, Json arguments, bool checkArguments)
{
    if (!connection_)
        throw SignalRError("Call hub not connected");
    // The call is bound to the connection held now. If a newer connect replaces it during the
    // wait, the call fails as not connected and is not moved to the new hub. No member is touched
    // after the wait.
    QPointer<SignalRHubClient> hub(connection_.get());
    auto wait = waitForConnected(hub);
    co_await wait;
    if (checkArguments) {
        // Only the top-level arguments are checked; a null inside a payload passes. The check
        // comes after the wait, so a null target is reported only once the hub is up.
        for (const Json& argument : arguments) {
            if (argument.is_null())
                throw SignalRError("Null argument not supported for " + method.toStdString());
        }
    }
    if (!hub)
        throw SignalRError("Call hub not connected");
    auto call = hub->invoke(method, std::move(arguments));
    Json result = co_await call;
    co_return result;
}

QCoro::Task<> CallSignalRService::sendSignal(QString method, QString targetUserId, Json payload)
{
    Json arguments = Json::array();
    // The target goes first and the payload second. A null payload is rejected by invoke() just as
    // a null target is; any other JSON value is sent unchanged.
    arguments.push_back(callHubArgument(targetUserId));
    arguments.push_back(std::move(payload));
    auto call = invoke(std::move(method), std::move(arguments), true);
    co_await call;
}

QCoro::Task<> CallSignalRService::sendOffer(QString targetUserId, Json payload)
{
    // This and the senders below are plain functions that return sendSignal()'s task; the
    // arguments are moved into that coroutine, so nothing refers back to this call.
    return sendSignal(QStringLiteral("SendOffer"), std::move(targetUserId), std::move(payload));
}

QCoro::Task<> CallSignalRService::sendAnswer(QString targetUserId, Json payload)
{
    return sendSignal(QStringLiteral("SendAnswer"), std::move(targetUserId), std::move(payload));
}

QCoro::Task<> CallSignalRService::sendIceCandidate(QString targetUserId, Json payload)
{
    return sendSignal(QStringLiteral("SendIceCandidate"), std::move(targetUserId), std::move(payload));
}

QCoro::Task<> CallSignalRService::sendHangUp(QString targetUserId, Json payload)
{
    return sendSignal(QStringLiteral("SendHangUp"), std::move(targetUserId), std::move(payload));
}

QCoro::Task<> CallSignalRService::sendDecline(QString targetUserId, Json payload)
{
    return sendSignal(QStringLiteral("SendDecline"), std::move(targetUserId), std::move(payload));
}

QCoro::Task<> CallSignalRService::sendReaction(QString targetUserId, Json payload)
{
    return sendSignal(QStringLiteral("SendReaction"), std::move(targetUserId), std::move(payload));
}

QCoro::Task<QStringList> CallSignalRService::joinCallRoom(QString roomId)
{
    Json arguments = Json::array();
    arguments.push_back(callHubArgument(roomId));
    // Null arguments are not checked here, unlike in the other room calls, so a null room id is
    // sent as JSON null.
    auto call = invoke(QStringLiteral("JoinCallRoom"), std::move(arguments), false);
    const Json roster = co_await call;
    co_return rosterFrom(roster);
}

QCoro::Task<> CallSignalRService::leaveCallRoom(QString roomId)
{
    Json arguments = Json::array();
    arguments.push_back(callHubArgument(roomId));
    auto call = invoke(QStringLiteral("LeaveCallRoom"), std::move(arguments), true);
    co_await call;
}

QCoro::Task<> CallSignalRService::inviteToCallRoom(QString roomId, QString inviteeUserId, Json roomInfo)
{
    Json arguments = Json::array();
    arguments.push_back(callHubArgument(roomId));
    arguments.push_back(callHubArgument(inviteeUserId));
    // A null roomInfo makes the invite fail with SignalRError before anything is sent.
    arguments.push_back(std::move(roomInfo));
    auto call = invoke(QStringLiteral("InviteToCallRoom"), std::move(arguments), true);
    co_await call;
}

QCoro::Task<> CallSignalRService::declineGroupInvite(QString roomId, QString inviterUserId)
{
    Json arguments = Json::array();
    arguments.push_back(callHubArgument(roomId));
    arguments.push_back(callHubArgument(inviterUserId));
    auto call = invoke(QStringLiteral("DeclineGroupInvite"), std::move(arguments), true);
    co_await call;
}

}  // namespace casoru
