/*
 * Holds the direct-message link, fans its events out to registered handlers and sends every hub
 * method through one gateway, call. connect stores the handlers first and then lets run build a
 * client in starting_, which moves to connection_ only once its start has succeeded. generation_
 * tells which attempt is current: disconnect and the destructor raise it, and run compares it
 * after reading the session and again after the start, ending there if it has moved on. Events and
 * state changes are handed to a copy of the handler list, because a handler may register others or
 * destroy the service while it runs.
 */
#include "app/shared/services/dms_signalr_service.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// The position is the event's identity: it must match enum Event and the given array in
// addHandlers, since deliver picks the handler list by this index. For example, 13 is
// "DirectTyping" here, Event::DirectTyping in the enum and onDirectTyping in given.
const char* const kEventNames[DMSSignalRService::kEventCount] = {
    "DirectMessageReceived", "DirectVoiceReceived",  "DirectAttachmentReceived",  "DirectAttachmentSent",
    "DirectMessageSent",     "DirectVoiceSent",      "DirectDelivered",           "DirectRead",
    "DirectMessageEdited",   "DirectMessageDeleted", "DirectConversationDeleted", "DirectReactionChanged",
    "DirectMessagePinned",   "DirectTyping",         "PresenceChanged",           "DirectError",
};

// The event's first argument as an object; JSON text is decoded first, and
// anything that is not an object becomes an empty one.
Json payloadOf(const Json& first)
{
    Json value = first;
    if (value.is_string())
        value = parseJsonBounded(value.get<std::string>());
    return value.is_object() ? value : Json::object();
}

// Converts to UTF-8, as JSON strings need. A null QString becomes an empty string, not a JSON
// null.
std::string dmsText(const QString& text)
{
    return text.toStdString();
}

}  // namespace

QString DMSSignalRService::eventName(Event event)
{
    return QString::fromLatin1(kEventNames[int(event)]);
}

DMSSignalRService::DMSSignalRService(QObject* parent) : QObject(parent) {}

DMSSignalRService::~DMSSignalRService()
{
    ++generation_;
    // Releases the callers waiting on a running connect. settle only queues their resumption on
    // the event loop, and each waiter holds its own reference to the attempt, so it can outlive
    // this object.
    if (attempt_)
        attempt_->settle();
    drop(starting_);
    drop(connection_);
}

DMSSignalRService& DMSSignalRService::instance()
{
    return ServiceRegistry::current().get<DMSSignalRService>();
}

void DMSSignalRService::drop(std::unique_ptr<SignalRHubClient>& connection)
{
    if (!connection)
        return;
    // Cut first, so that nothing the client emits while it is being destroyed reaches reportState.
    QObject::disconnect(connection.get(), nullptr, this, nullptr);
    connection.reset();
}

void DMSSignalRService::addTo(std::vector<MessageHandler>& list, MessageHandler handler)
{
    if (!handler)
        return;
    // Handlers of objects that are gone can never run again.
    std::erase_if(list, [](const MessageHandler& h) { return !h.alive(); });
    // The earlier registration keeps its place and the repeated one is dropped, so a screen that
    // connects again still gets each event once.
    for (const MessageHandler& h : list) {
        if (h.sameAs(handler))
            return;
    }
    list.push_back(std::move(handler));
}

void DMSSignalRService::addHandler(Event event, MessageHandler handler)
{
    addTo(handlers_[std::size_t(event)], std::move(handler));
}

void DMSSignalRService::addDirectMessageHandler(MessageHandler handler)
{
    addHandler(Event::DirectMessageReceived, std::move(handler));
}

void DMSSignalRService::addConnectionStateHandler(StateHandler handler)
{
    if (!handler)
        return;
    // Same pruning and duplicate rule as addTo, for the list whose handlers take a bool.
    std::erase_if(stateHandlers_, [](const StateHandler& h) { return !h.alive(); });
    for (const StateHandler& h : stateHandlers_) {
        if (h.sameAs(handler))
            return;
    }
    stateHandlers_.push_back(std::move(handler));
}

void DMSSignalRService::reportState(bool connected)
{
    // A copy: a handler may register another one meanwhile.
    const std::vector<StateHandler> handlers = stateHandlers_;
    // A handler may destroy this service. The loop reads only the local copy, and self tells when
    // to stop before anything of the object is used again.
    QPointer<DMSSignalRService> self(this);
    for (const StateHandler& h : handlers) {
        h(connected);
        if (!self)
            return;
    }
}

// Only the first argument is passed on. No arguments at all means no handler runs, but a first
// argument that is not an object still runs them with an empty one: ["{\"a\":1}", 5] delivers
// {"a":1}, while [5] delivers {}.
void DMSSignalRService::deliver(int event, const Json& arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return;
    const Json payload = payloadOf(arguments.front());
    const std::vector<MessageHandler> handlers = handlers_[std::size_t(event)];
    QPointer<DMSSignalRService> self(this);
    for (const MessageHandler& h : handlers) {
        h(payload);
        if (!self)
            return;
    }
}

QCoro::Task<> DMSSignalRService::connect(Handlers h)
{
    ++attempts_;
    // Registered before the state is looked at, so a caller that merely joins a running attempt
    // still hears how it ends.
    addHandlers(std::move(h));
    // A held link that is not up right now does not count: the code falls through to a new
    // attempt, and run replaces that link.
    if (isConnected()) {
        reportState(true);
        co_return;
    }
    // The lambda runs only when no attempt is under way. An exception from run, such as
    // InsecureHubUrlError, reaches the caller that started the attempt; callers that waited for it
    // simply resume.
    auto shared = hubs::shareAttempt(this, &DMSSignalRService::attempt_, [this] { return run(generation_); });
    co_await shared;
}

void DMSSignalRService::addHandlers(Handlers h)
{
    // Points into h, which was taken by value, so the loop below can move each handler out without
    // touching the caller's set.
    MessageHandler* given[kEventCount] = {
        &h.onDirectMessage,       &h.onDirectVoice,          &h.onDirectAttachment,          &h.onDirectAttachmentSent,
        &h.onDirectMessageSent,   &h.onDirectVoiceSent,      &h.onDirectDelivered,           &h.onDirectRead,
        &h.onDirectMessageEdited, &h.onDirectMessageDeleted, &h.onDirectConversationDeleted, &h.onDirectReactionChanged,
        &h.onDirectMessagePinned, &h.onDirectTyping,         &h.onPresenceChanged,           &h.onDirectError,
    };
    for (int i = 0; i < kEventCount; ++i)
        addTo(handlers_[std::size_t(i)], std::move(*given[i]));
    addConnectionStateHandler(std::move(h.onConnectionState));
}

QCoro::Task<> DMSSignalRService::run(quint64 generation)
{
    QPointer<DMSSignalRService> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    // self has to be tested first: generation_ can be read only while the service exists. The same
    // order holds after the start below.
    if (!self || generation_ != generation)
        co_return;
    const QString userId = session.userId.value_or(QString());
    // Without a user id there is no address to build; the attempt ends with no client and no state
    // report.
    if (userId.isEmpty())
        co_return;
    const QString base = apiBaseUrl();
    // Throws before a client is created, so a refused base leaves starting_ and connection_ as
    // they were.
    hubs::requireHttps(base);

    // Only decides whether the client gets a token supplier; the token read here is not itself
    // handed over.
    const bool withToken = !session.token.value_or(QString()).isEmpty();
    starting_ = std::make_unique<SignalRHubClient>(
        hubs::connectionOptions(hubs::hubAddress(base, QString::fromLatin1(kPath), userId), withToken));
    SignalRHubClient* hub = starting_.get();
    // Events and signals are wired before the start, because the hub can send events before this
    // coroutine resumes from it.
    for (int i = 0; i < kEventCount; ++i)
        hub->on(QString::fromLatin1(kEventNames[i]), [this, i](const Json& arguments) { deliver(i, arguments); });
    // Nothing is said while it reconnects by itself.
    QObject::connect(hub, &SignalRHubClient::reconnected, this, [this] { reportState(true); });
    QObject::connect(hub, &SignalRHubClient::closed, this, [this] { reportState(false); });

    const bool up = co_await hubs::startWithOneRetry(QPointer<SignalRHubClient>(hub), hubs::RetryRefresh::Quiet);
    // hub is only compared here, not dereferenced: disconnect may have destroyed the client during
    // the wait.
    if (!self || generation_ != generation || starting_.get() != hub)
        co_return;
    // Whatever came before (closed, or reconnecting without end) goes.
    std::unique_ptr<SignalRHubClient> replaced = std::move(connection_);
    // Silenced before it is stopped; otherwise its close would tell the state handlers no just
    // after the new link came up.
    if (replaced)
        QObject::disconnect(replaced.get(), nullptr, this, nullptr);
    // The new link takes its place before the old one is stopped, so calls made during that wait
    // already use it.
    if (up)
        connection_ = std::move(starting_);
    else
        drop(starting_);
    if (replaced) {
        auto stop = ignoreFailure(replaced->stop());
        co_await stop;
        replaced.reset();
        if (!self)
            co_return;
    }
    reportState(up);
}

QCoro::Task<> DMSSignalRService::disconnect()
{
    // Makes a run that is still waiting give up when it resumes, instead of installing a
    // connection after this call.
    ++generation_;
    if (attempt_) {
        attempt_->settle();
        // Emptying the slot lets the next connect start its own attempt. The old shareAttempt
        // clears the slot only if it still holds its own attempt, so it cannot erase the newer
        // one.
        attempt_.reset();
    }
    drop(starting_);
    // Taken out before the wait, so from here on isConnected is false and calls behave as without
    // a connection, while the local pointer keeps the client alive until its stop is done.
    std::unique_ptr<SignalRHubClient> connection = std::move(connection_);
    if (!connection)
        co_return;
    QPointer<DMSSignalRService> self(this);
    // The close reaches the state handlers (no), as any close does.
    QObject::disconnect(connection.get(), nullptr, this, nullptr);
    // Only closed is wired again; a reconnect finishing at this moment no longer reports yes.
    QObject::connect(connection.get(), &SignalRHubClient::closed, this, [this] { reportState(false); });
    auto stop = ignoreFailure(connection->stop());
    co_await stop;
    if (self)
        QObject::disconnect(connection.get(), nullptr, this, nullptr);
}

// --- invocations ---------------------------------------------------------------

QCoro::Task<Json> DMSSignalRService::call(QString method, Json arguments, WithoutConnection without)
{
    // A link that has just come up delivers its first events before the
    // start's waiter takes it as the connection: an answer to one of them
    // (a delivery receipt) goes out on it too.
    SignalRHubClient* link = connection_                                        ? connection_.get()
        : starting_ && starting_->state() == SignalRHubClient::State::Connected ? starting_.get()
                                                                                : nullptr;
    // Silent yields a null Json, which messageQuery and getPresence turn into an empty list
    // because null is not an array.
    if (!link) {
        if (without == WithoutConnection::Fail)
            throw HubNotConnectedError();
        co_return Json();
    }
    // link is not used after the wait, only the result is, so the members may change meanwhile.
    auto invocation = link->invoke(std::move(method), std::move(arguments));
    Json result = co_await invocation;
    co_return result;
}

QCoro::Task<> DMSSignalRService::sendText(QString recipientId, QString text, QString replyToMessageId)
{
    // The arguments are positional: a message that replies to nothing still sends its third one,
    // as empty text.
    auto c =
        call(QStringLiteral("SendMessage"),
             Json::array({dmsText(recipientId), dmsText(text), dmsText(replyToMessageId)}), WithoutConnection::Fail);
    co_await c;
}

QCoro::Task<> DMSSignalRService::sendVoice(QString recipientId, QString audioBase64, QString replyToMessageId)
{
    auto c = call(QStringLiteral("SendVoice"),
                  Json::array({dmsText(recipientId), dmsText(audioBase64), dmsText(replyToMessageId)}),
                  WithoutConnection::Fail);
    co_await c;
}

QCoro::Task<> DMSSignalRService::sendAttachment(QString recipientId, Json attachment, QString caption)
{
    // dump makes the record one string argument, not a nested object: {"id":7} travels as
    // "{\"id\":7}". It throws if a text in the record is not valid UTF-8.
    auto c =
        call(QStringLiteral("SendAttachment"),
             Json::array({dmsText(recipientId), attachment.dump(), dmsText(caption), ""}), WithoutConnection::Fail);
    co_await c;
}

QCoro::Task<> DMSSignalRService::ackReceived(QString messageId)
{
    auto c = call(QStringLiteral("AcknowledgeReceived"), Json::array({dmsText(messageId)}), WithoutConnection::Silent);
    co_await c;
}

QCoro::Task<> DMSSignalRService::markRead(QString otherUserId)
{
    auto c = call(QStringLiteral("MarkRead"), Json::array({dmsText(otherUserId)}), WithoutConnection::Silent);
    co_await c;
}

QCoro::Task<> DMSSignalRService::editMessage(QString messageId, QString text)
{
    auto c =
        call(QStringLiteral("EditMessage"), Json::array({dmsText(messageId), dmsText(text)}), WithoutConnection::Fail);
    co_await c;
}

QCoro::Task<> DMSSignalRService::deleteMessage(QString messageId, bool forEveryone)
{
    auto c =
        call(QStringLiteral("DeleteMessage"), Json::array({dmsText(messageId), forEveryone}), WithoutConnection::Fail);
    co_await c;
}

QCoro::Task<> DMSSignalRService::addReaction(QString messageId, QString emoji)
{
    auto c =
        call(QStringLiteral("AddReaction"), Json::array({dmsText(messageId), dmsText(emoji)}), WithoutConnection::Fail);
    co_await c;
}

QCoro::Task<> DMSSignalRService::removeReaction(QString messageId, QString emoji)
{
    auto c = call(QStringLiteral("RemoveReaction"), Json::array({dmsText(messageId), dmsText(emoji)}),
                  WithoutConnection::Fail);
    co_await c;
}

QCoro::Task<> DMSSignalRService::pinMessage(QString messageId, bool pinned)
{
    auto c = call(QStringLiteral("PinMessage"), Json::array({dmsText(messageId), pinned}), WithoutConnection::Fail);
    co_await c;
}

QCoro::Task<> DMSSignalRService::sendTyping(QString otherUserId, bool typing)
{
    auto c = call(QStringLiteral("Typing"), Json::array({dmsText(otherUserId), typing}), WithoutConnection::Silent);
    co_await c;
}

QCoro::Task<std::vector<Json>> DMSSignalRService::messageQuery(QString method, Json arguments)
{
    // method is copied, not moved, because the error text below still needs it.
    auto c = call(method, std::move(arguments), WithoutConnection::Silent);
    const Json answer = co_await c;
    std::vector<Json> messages;
    if (!answer.is_array())
        co_return messages;
    for (const Json& element : answer) {
        // One bad entry fails the whole query: [{...}, 5] throws rather than returning a page with
        // a gap. getPresence instead skips such entries and would return one.
        if (!element.is_object())
            throw SignalRError("The hub answered " + method.toStdString() + " with an entry that is not a message.");
        messages.push_back(element);
    }
    co_return messages;
}

QCoro::Task<std::vector<Json>> DMSSignalRService::getMessages(QString otherUserId)
{
    // Not a coroutine itself: it returns messageQuery's task, whose parameters are held by value,
    // so nothing depends on this call's locals.
    return messageQuery(QStringLiteral("GetMessages"), Json::array({dmsText(otherUserId), kPageSize}));
}

QCoro::Task<std::vector<Json>> DMSSignalRService::getMessagesSince(QString otherUserId, QString isoTime)
{
    return messageQuery(QStringLiteral("GetMessagesSince"), Json::array({dmsText(otherUserId), dmsText(isoTime)}));
}

QCoro::Task<std::vector<Json>> DMSSignalRService::getMessagesBefore(QString otherUserId, QString isoTime)
{
    // The page size comes before the time here, unlike GetMessagesSince, which takes no size.
    return messageQuery(QStringLiteral("GetMessagesBefore"),
                        Json::array({dmsText(otherUserId), kOlderPageSize, dmsText(isoTime)}));
}

QCoro::Task<std::vector<Json>> DMSSignalRService::getPresence(QStringList userIds)
{
    std::vector<Json> presence;
    // Asking about nobody is answered at once, without a call to the hub.
    if (userIds.isEmpty())
        co_return presence;
    Json ids = Json::array();
    for (const QString& id : userIds)
        ids.push_back(dmsText(id));
    // The extra array makes the list a single argument: ids "a" and "b" go out as [["a","b"]], not
    // as two arguments.
    auto c = call(QStringLiteral("GetPresence"), Json::array({ids}), WithoutConnection::Silent);
    const Json answer = co_await c;
    if (!answer.is_array())
        co_return presence;
    for (const Json& element : answer) {
        if (element.is_object())
            presence.push_back(element);
    }
    co_return presence;
}

void RealtimeWarmup::warm()
{
    // The lambda captures nothing, so its coroutine does not depend on the lambda object still
    // existing after a suspension.
    spawnGuarded(
        []() -> QCoro::Task<> {
            try {
                // Connects with no handlers of its own; a screen that connects meanwhile adds its
                // handlers and joins this attempt.
                auto connecting = DMSSignalRService::instance().connect();
                co_await connecting;
            } catch (...) {
                // The hub reconnects when a screen needs it; a failed warm-up
                // changes nothing.
            }
        },
        QStringLiteral("realtime.warmup"));
}

}  // namespace casoru
