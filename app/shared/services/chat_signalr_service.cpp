/*
 * Keeps one hub connection for chat and passes its events on to the callbacks given to connect().
 * A new hub is built in starting_ by run() and moves to connection_ only once it is up, so the
 * send methods never use a half-started one. Overlapping connect() calls share one attempt.
 * disconnect() and the destructor raise generation_, which run() compares after each await to
 * notice that it has been overtaken.
 */
#include "app/shared/services/chat_signalr_service.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "app/core/json_depth.h"
#include "app/platform/app_config.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// The first argument may be an object or JSON text holding one. Everything else, unparsable text
// included, becomes null, and the handlers drop the event.
Json eventObject(const Json& arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return nullptr;
    Json first = arguments.front();
    if (first.is_string())
        first = parseJsonBounded(first.get<std::string>());
    return first.is_object() ? first : Json(nullptr);
}

// The text of the first present key, in the order given.
QString firstText(const Json& object, std::initializer_list<const char*> keys)
{
    if (!object.is_object())
        return {};
    for (const char* key : keys) {
        const auto it = object.find(key);
        // A null value moves on to the next key, but a present value that cannot be read as text
        // ends the search with an empty result.
        if (it != object.end() && !it->is_null())
            return jsonread::asString(*it).value_or(QString());
    }
    return {};
}

// The pointer leads into object and is valid only as long as that lives; the handlers keep theirs
// in a local.
const Json* roomObject(const Json& object)
{
    for (const char* key : {"chatRoom", "ChatRoom"}) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_object())
            return &*it;
    }
    return nullptr;
}

// The texts are taken by value, so they live in the coroutine's frame while the call is pending.
QCoro::Task<> invokeWithRoom(SignalRHubClient* hub, QString method, QString chatRoomId)
{
    auto call = hub->invoke(std::move(method), Json::array({chatRoomId.toStdString()}));
    co_await call;
}

}  // namespace

ChatSignalRService::ChatSignalRService(QObject* parent) : QObject(parent) {}

ChatSignalRService::~ChatSignalRService()
{
    ++generation_;
    if (attempt_)
        attempt_->settle();
    drop(starting_);
    drop(connection_);
}

void ChatSignalRService::drop(std::unique_ptr<SignalRHubClient>& connection)
{
    if (!connection)
        return;
    // Cut first, so that nothing the hub emits while it is destroyed reaches reportState().
    QObject::disconnect(connection.get(), nullptr, this, nullptr);
    connection.reset();
}

void ChatSignalRService::reportState(bool connected)
{
    if (onConnectionState_)
        onConnectionState_(connected);
}

QCoro::Task<> ChatSignalRService::connect(StateCallback onConnectionState, MessageCallback onMessage,
                                          VoiceCallback onVoice)
{
    onConnectionState_ = std::move(onConnectionState);
    onMessage_ = std::move(onMessage);
    onVoice_ = std::move(onVoice);

    // The callbacks were already replaced above, and the hub's handlers look them up at each
    // event. A live connection is reported at once, because the new callback has not heard of it;
    // one still reconnecting reports through its signal.
    if (connection_ && connection_->state() != SignalRHubClient::State::Disconnected) {
        if (connection_->isConnected())
            reportState(true);
        co_return;
    }
    auto shared = hubs::shareAttempt(this, &ChatSignalRService::attempt_, [this] { return run(generation_); });
    co_await shared;
}

QCoro::Task<> ChatSignalRService::run(quint64 generation)
{
    // The service may be destroyed during an await. self has to be tested before generation_,
    // which is a member and gone with it.
    QPointer<ChatSignalRService> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || generation_ != generation)
        co_return;
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty())
        co_return;
    const QString base = apiBaseUrl();
    hubs::requireHttps(base);

    const bool withToken = !session.token.value_or(QString()).isEmpty();
    starting_ = std::make_unique<SignalRHubClient>(
        hubs::connectionOptions(hubs::hubAddress(base, QString::fromLatin1(kPath), userId), withToken));
    SignalRHubClient* hub = starting_.get();
    hub->on(QStringLiteral("ReceiveMessage"), [this](const Json& arguments) { onReceiveMessage(arguments); });
    hub->on(QStringLiteral("ReceiveVoice"), [this](const Json& arguments) { onReceiveVoice(arguments); });
    hub->on(QStringLiteral("ReceiveMessageDelta"), [](const Json&) {});
    QObject::connect(hub, &SignalRHubClient::reconnected, this, [this] { reportState(true); });
    QObject::connect(hub, &SignalRHubClient::closed, this, [this] { reportState(false); });

    const bool up = co_await hubs::startWithOneRetry(QPointer<SignalRHubClient>(hub), hubs::RetryRefresh::Quiet);
    // starting_ is compared by address only, since hub may already have been deleted. On a
    // mismatch the newer attempt owns the fields, and nothing here may touch them.
    if (!self || generation_ != generation || starting_.get() != hub)
        co_return;
    drop(connection_);  // one that gave up earlier
    if (up)
        connection_ = std::move(starting_);
    else
        drop(starting_);
    // Comes last, so a callback that sends at once already finds connection_ set.
    reportState(up);
}

void ChatSignalRService::onReceiveMessage(const Json& arguments)
{
    const Json o = eventObject(arguments);
    if (o.is_null())
        return;
    const Json* room = roomObject(o);
    // "chatRoomId" wins over the room object's own id, which wins over a bare "id".
    QString roomId = firstText(o, {"chatRoomId", "ChatRoomId"});
    if (roomId.isEmpty() && room)
        roomId = firstText(*room, {"Id", "id"});
    if (roomId.isEmpty())
        roomId = firstText(o, {"id", "Id"});
    if (roomId.isEmpty() || !onMessage_)
        return;
    std::optional<Json> roomCopy;
    if (room)
        roomCopy = *room;
    onMessage_(roomId, firstText(o, {"message", "Message"}), roomCopy);
}

void ChatSignalRService::onReceiveVoice(const Json& arguments)
{
    const Json o = eventObject(arguments);
    if (o.is_null())
        return;
    // Here the room object's id wins over "chatRoomId".
    QString roomId;
    // With {"chatRoomId": "5", "chatRoom": {"id": "9"}} a voice event goes to room 9, a message
    // event to room 5.
    if (const Json* room = roomObject(o))
        roomId = firstText(*room, {"Id", "id"});
    if (roomId.isEmpty())
        roomId = firstText(o, {"chatRoomId", "ChatRoomId"});
    // A voice event without audio is dropped, whereas a message event with empty text is still
    // delivered.
    const QString audio = firstText(o, {"audio", "Audio"});
    if (roomId.isEmpty() || audio.isEmpty() || !onVoice_)
        return;
    onVoice_(roomId, audio);
}

QCoro::Task<> ChatSignalRService::sendMessage(QString chatRoomId, QString message)
{
    // Without a connection the message is dropped silently; a failed invoke does reach the caller.
    if (!connection_)
        co_return;
    // The outer array is the argument list: one argument, an object with both fields. SendVoice
    // below passes three separate arguments instead, so their order matters.
    auto call = connection_->invoke(
        QStringLiteral("SendMessage"),
        Json::array({Json{{"message", message.toStdString()}, {"chatRoomId", chatRoomId.toStdString()}}}));
    co_await call;
}

QCoro::Task<> ChatSignalRService::sendVoice(QString audioBase64, QString chatRoomId, bool flag)
{
    if (!connection_)
        co_return;
    auto call = connection_->invoke(QStringLiteral("SendVoice"),
                                    Json::array({audioBase64.toStdString(), flag, chatRoomId.toStdString()}));
    co_await call;
}

// For calls whose loss does no harm to the caller: no connection and a failed invoke both end
// without an error.
QCoro::Task<> ChatSignalRService::quietly(QString method, QString chatRoomId)
{
    if (!connection_)
        co_return;
    auto call = ignoreFailure(invokeWithRoom(connection_.get(), std::move(method), std::move(chatRoomId)));
    co_await call;
}

QCoro::Task<> ChatSignalRService::setActiveChatRoom(QString chatRoomId)
{
    return quietly(QStringLiteral("SetActiveChatRoom"), std::move(chatRoomId));
}

QCoro::Task<> ChatSignalRService::clearActiveChatRoom(QString chatRoomId)
{
    return quietly(QStringLiteral("ClearActiveChatRoom"), std::move(chatRoomId));
}

QCoro::Task<> ChatSignalRService::disconnect()
{
    // Raised first, so a run() that resumes from its await finds a different generation and leaves
    // without reporting.
    ++generation_;
    if (attempt_) {
        attempt_->settle();
        attempt_.reset();
    }
    drop(starting_);
    // Moved into the frame before stop() is awaited: the hub lives until it has stopped, while a
    // connect() made meanwhile finds connection_ empty and can start a new one.
    std::unique_ptr<SignalRHubClient> connection = std::move(connection_);
    if (!connection)
        co_return;
    // The caller asked for it: its callbacks are not told.
    QObject::disconnect(connection.get(), nullptr, this, nullptr);
    auto stop = ignoreFailure(connection->stop());
    co_await stop;
}

}  // namespace casoru
