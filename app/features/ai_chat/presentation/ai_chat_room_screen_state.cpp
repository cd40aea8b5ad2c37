/*
 * One AI conversation is run here, from loading its room to text turns, voice turns and playback.
 * A text turn first tries a local command, then asks the local AI, and falls back to the chat hub
 * or a plain request; a voice turn goes over the hub, or opens a room first if there is none.
 * Answers reach the message model through showRoom() or appendMessage(), either from the awaited
 * call or later from a hub callback. Coroutines hold the screen by QPointer and test it after a
 * wait before touching it again, because it may be destroyed meanwhile. The flags for sending,
 * recording and voice processing are set around these waits and keep turns from overlapping.
 */
#include "app/features/ai_chat/presentation/ai_chat_room_screen_state.h"

#include <QByteArray>
#include <QDateTime>

#include <exception>
#include <functional>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/navigation/route_entry.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/voice_command_matcher.h"
#include "app/features/ai_chat/data/voice_chat_api.h"
#include "app/features/ai_chat/domain/ai_chat_turn_texts.h"
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"
#include "app/features/ai_settings/domain/ai_chat_routing.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/features/messages/data/chat_service.h"
#include "app/observability/app_errors.h"
#include "app/observability/message_service.h"
#include "app/platform/audio_player.h"
#include "app/platform/preferences_store.h"
#include "app/services/chat_room_name_store.h"
#include "app/services/voice_recorder_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/chat_signalr_service.h"

namespace casoru {
namespace {

using Json = AiChatRoomScreenState::Json;

// An empty result means a new chat. That covers arguments that are no map, a map without "roomId"
// and a null id; a number such as 42 becomes "42".
QString roomIdArgument(const QVariant& given)
{
    const QVariant arguments = plainRouteArgument(given);
    if (arguments.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant id = arguments.toMap().value(QStringLiteral("roomId"));
    if (!id.isValid() || id.isNull())
        return {};
    return id.toString().trimmed();
}

ChatMessage localMessage(const QString& role, const QString& text)
{
    ChatMessage m;
    m.role = role;
    m.text = text;
    m.createdDate = Clock::instance().now();
    return m;
}

// Rows built from a loaded room are never pending, so applying them over a voice placeholder also
// ends its pending state.
QList<AiChatRow> rowsOf(const QList<ChatMessage>& messages)
{
    QList<AiChatRow> rows;
    rows.reserve(messages.size());
    for (const ChatMessage& m : messages)
        rows.append(AiChatRow{m, false});
    return rows;
}

// A turn whose work may throw; its caller catches.
QCoro::Task<bool> localCommandOrThrow(QString text)
{
    // Application actions are tried before devices. A matched action that fails returns false at
    // once, and the text is not tried as a device command.
    if (const std::optional<VoiceCommand> command = matchVoiceCommand(text)) {
        const ClientActionResult r =
            co_await AppActionRegistry::instance().perform(command->action, command->args, ActionOrigin::user);
        if (!r.ok)
            co_return false;
        MessageService::show(commandConfirmation(command->action, command->args), false);
        co_return true;
    }
    const std::optional<DeviceCommand> device = matchDeviceCommand(text);
    if (!device)
        co_return false;
    const QString name = device->all ? QStringLiteral("all") : device->name;
    const IotCommandResult r =
        co_await ServiceRegistry::current().get<IotCommandService>().controlByName(name, device->on);
    // The spoken result is shown for a failed device command too; the return value alone tells the
    // caller whether it worked.
    MessageService::show(r.spoken);
    co_return r.ok;
}

QCoro::Task<> loadRoomOrThrow(QPointer<AiChatRoomScreenState> self, QString roomId,
                              std::function<void(QString)> keepUser, std::function<void(std::optional<ChatRoom>)> show)
{
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    // The user id is handed over before the room is requested, so it is kept even when loading the
    // room throws.
    keepUser(session.userId.value_or(QString()).trimmed());
    if (roomId.isEmpty()) {
        show(std::nullopt);
        co_return;
    }
    ChatRoom room = co_await ChatService::getRoom(roomId);
    if (!self)
        co_return;
    show(std::move(room));
}

}  // namespace

// The hub is a child object of the screen, while the recorder is owned by pointer. The audio
// player is not made here but at the first playback.
AiChatRoomScreenState::AiChatRoomScreenState(QObject* parent)
    : QObject(parent),
      hub_(new ChatSignalRService(this)),
      recorder_(std::make_unique<VoiceRecorderService>(ServiceRegistry::current().get<SpeechRecorderMaker>().make()))
{}

AiChatRoomScreenState::~AiChatRoomScreenState()
{
    // Both calls send at once; the connection stops after the screen is gone.
    if (const std::optional<QString> id = roomId())
        spawnGuarded(hub_->clearActiveChatRoom(*id), QStringLiteral("ai_chat.close"));
    spawnGuarded(hub_->disconnect(), QStringLiteral("ai_chat.close"));
    if (player_) {
        // The player's signals are cut before stop(), so a signal raised by stopping cannot run a
        // handler on a screen that is being destroyed.
        QObject::disconnect(player_.get(), nullptr, this, nullptr);
        player_->stop();
    }
    recorder_->dispose();
}

// Setting the text it already has emits nothing, which keeps a field bound in both directions from
// echoing its own change.
void AiChatRoomScreenState::setInput(const QString& text)
{
    // The field cannot be edited while the microphone is held.
    if (text == input_ || recording_)
        return;
    input_ = text;
    emit inputChanged();
}

QString AiChatRoomScreenState::hint() const
{
    return recording_ ? QStringLiteral("Recording...") : QStringLiteral("Ask anything\u2026");
}

QString AiChatRoomScreenState::title() const
{
    return roomId() ? QStringLiteral("AI Chat Room") : QStringLiteral("New AI Chat");
}

QString AiChatRoomScreenState::busyText() const
{
    if (processingVoice_)
        return QStringLiteral("Processing voice\u2026");
    if (sending_)
        return QStringLiteral("AI is thinking\u2026");
    return {};
}

QString AiChatRoomScreenState::shownRoomId() const
{
    return room_ ? room_->id : QString();
}

// No value means the server has no room for this chat yet. That holds with no room at all and also
// for a room with an empty id, as a local AI answer creates it, so callers must not take a set
// room_ as proof of an id.
std::optional<QString> AiChatRoomScreenState::roomId() const
{
    if (!room_ || room_->id.isEmpty())
        return std::nullopt;
    return room_->id;
}

// --- opening -------------------------------------------------------------

void AiChatRoomScreenState::open(const QVariant& arguments)
{
    if (opened_)
        return;
    spawnGuarded(openNow(arguments), QStringLiteral("ai_chat.open"));
}

QCoro::Task<> AiChatRoomScreenState::openNow(QVariant arguments)
{
    if (opened_)
        co_return;
    // The flag is set before the first wait, so a second call during loading finds it and leaves.
    opened_ = true;
    QPointer<AiChatRoomScreenState> self(this);
    routeRoomId_ = roomIdArgument(arguments);
    loading_ = true;
    emit changed();

    std::exception_ptr failure;
    try {
        auto load = loadRoomOrThrow(
            self, routeRoomId_, [self](QString user) { self->userId_ = std::move(user); },
            [self](std::optional<ChatRoom> room) {
                if (room)
                    self->showRoom(std::move(*room));
                else
                    self->room_.reset();
            });
        co_await load;
    } catch (...) {
        // The exception is kept and handled below, so a failed load takes the same way out as a
        // successful one: loading_ falls and the hub is still connected.
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[AiChat] room load failed: ") + describeException(failure));
        MessageService::show(QStringLiteral("Failed to load room"));
    }
    if (!self)
        co_return;
    loading_ = false;
    emit changed();
    scrollToEnd(true);
    // Connecting starts after the room is in place, so markActive() finds its id and hub messages
    // for it pass the id check in onRoomMessage().
    spawnGuarded(connectHub(), QStringLiteral("ai_chat.connect"));
}

QCoro::Task<> AiChatRoomScreenState::connectHub()
{
    QPointer<AiChatRoomScreenState> self(this);
    // The callbacks hold a QPointer instead of the bare object, since the hub may call them after
    // the screen is gone. This one sets hubConnected_, which decides whether turns go over the
    // hub, and stays silent when the state is unchanged.
    ChatSignalRService::StateCallback onState = [self](bool connected) {
        if (!self || self->hubConnected_ == connected)
            return;
        self->hubConnected_ = connected;
        emit self->changed();
    };
    ChatSignalRService::MessageCallback onMessage = [self](const QString& roomId, const QString& message,
                                                           const std::optional<Json>& room) {
        if (self)
            self->onRoomMessage(roomId, message, room);
    };
    ChatSignalRService::VoiceCallback onVoice = [self](const QString& roomId, const QString&) {
        if (self)
            self->onRoomVoice(roomId);
    };
    std::exception_ptr failure;
    try {
        auto connecting = hub_->connect(std::move(onState), std::move(onMessage), std::move(onVoice));
        co_await connecting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A hub that could not be reached is reported without a throw.
    if (failure || !self->hub_->isConnected()) {
        if (failure)
            debugPrint(QStringLiteral("[AiChat] hub: ") + describeException(failure));
        MessageService::show(QStringLiteral("SignalR connection failed"));
        co_return;
    }
    self->markActive();
}

// Both an id and a connection are needed, and either can come last. The call is therefore made
// after connecting and again after a turn that may have given the chat its id; if one is still
// lacking, nothing is sent.
void AiChatRoomScreenState::markActive()
{
    if (const std::optional<QString> id = roomId(); id && hubConnected_)
        spawnGuarded(hub_->setActiveChatRoom(*id), QStringLiteral("ai_chat.active"));
}

// --- the room on screen --------------------------------------------------

void AiChatRoomScreenState::showRoom(ChatRoom room)
{
    // A room without an id uses the key "null", the same one the empty model starts with, so its
    // bubble keys read "null_0", "null_1" and so on.
    const QString key = room.id.isEmpty() ? QStringLiteral("null") : room.id;
    // The rows are taken over before the room's own list is emptied. From then on room_->messages
    // is empty, and code that needs the messages must read messages_.
    messages_.apply(rowsOf(room.messages), key);
    // The list model holds the messages; the room keeps what describes it.
    room.messages.clear();
    room_ = std::move(room);
    emit changed();
}

// The message goes to the list model alone and room_ is not changed, so callers check first that
// there is a room on screen.
void AiChatRoomScreenState::appendMessage(const QString& role, const QString& text, std::optional<QString> via)
{
    ChatMessage m = localMessage(role, text);
    m.resolvedProviderName = std::move(via);
    messages_.append(AiChatRow{std::move(m), false});
}

// Forced scrolling follows the user's own action or a fresh load. Without force the list moves
// only if the user was already at its end, so reading older messages is not interrupted.
void AiChatRoomScreenState::scrollToEnd(bool force)
{
    if (force || atBottom_)
        emit scrollToEndRequested();
}

void AiChatRoomScreenState::scrolled(qreal maxExtent, qreal offset)
{
    // The difference is the distance left below the view: extent 1000 and offset 1000 give 0, the
    // very end. The signal goes out just when the limit is crossed, not on every scroll step.
    const bool bottom = maxExtent - offset <= kFollowPx;
    if (bottom == atBottom_)
        return;
    atBottom_ = bottom;
    emit atBottomChanged();
}

// Dropping the room makes roomId() empty, so the next text or voice turn is treated as the first
// of a new chat.
void AiChatRoomScreenState::newChat()
{
    room_.reset();
    messages_.apply({}, QStringLiteral("null"));
    input_.clear();
    sending_ = false;
    emit inputChanged();
    emit changed();
}

void AiChatRoomScreenState::openHistory()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/ai-rooms"));
}

// --- text turns ----------------------------------------------------------

void AiChatRoomScreenState::send()
{
    spawnGuarded(sendNow(), QStringLiteral("ai_chat.send"));
}

void AiChatRoomScreenState::sendSuggestion(const QString& text)
{
    // The check comes before input_ is overwritten, so a suggestion tapped during a running turn
    // does not wipe what the user has typed.
    if (sending_)
        return;
    input_ = text;
    emit inputChanged();
    send();
}

// A command that throws counts as not handled: the failure is logged and the turn goes on to the
// AI.
QCoro::Task<bool> AiChatRoomScreenState::runLocalCommand(QString text)
{
    bool handled = false;
    try {
        auto command = localCommandOrThrow(std::move(text));
        handled = co_await command;
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[AiChat] local command failed: ") + QString::fromUtf8(e.what()));
        handled = false;
    }
    co_return handled;
}

QCoro::Task<> AiChatRoomScreenState::sendNow()
{
    // Enter, like the button, starts no second turn while one runs.
    const QString text = input_.trimmed();
    if (text.isEmpty() || sending_)
        co_return;
    QPointer<AiChatRoomScreenState> self(this);
    // newChat() clears sending_ while a turn may still be waiting, so a second can start. If turn
    // 1 ends while turn_ is 2, the numbers differ and sending_ stays set for turn 2.
    const quint64 turn = ++turn_;
    sending_ = true;
    // This is read before the turn runs, because the answer may give the room its id. A local room
    // without an id still counts as new.
    const bool wasNew = !roomId();
    // With no room on screen the user's text is not shown yet; it appears together with the answer
    // when the turn brings a room.
    if (room_) {
        appendMessage(QStringLiteral("user"), text);
        scrollToEnd(true);
    }
    input_.clear();
    emit inputChanged();
    emit changed();

    // The AI turn follows whether or not the command was handled. The result is used only to
    // decide if a failure of that AI turn is worth a notice.
    const bool handled = co_await runLocalCommand(text);
    if (!self)
        co_return;

    std::exception_ptr failure;
    try {
        auto answered = runAiTurn(self, text, wasNew, self->userId_);
        co_await answered;
    } catch (...) {
        failure = std::current_exception();
    }
    // A screen that went has nothing to tell: its own hub went with it.
    if (!self)
        co_return;
    if (failure) {
        const CapturedError error(failure);
        AppErrors::report(error, QStringLiteral("ai_chat.send"));
        // The failure was reported above in either case. After a handled command the user has
        // already seen its confirmation, so no error notice is added.
        if (!handled)
            MessageService::show(aiChatErrorNotice(error.text));
    }
    if (self->turn_ == turn)
        self->sending_ = false;
    emit self->changed();
    self->scrollToEnd(false);
}

// There are three ways to an answer, tried in order: the local AI, the hub for a room with an id,
// and a request that returns the whole room. The object is passed as a QPointer and checked again
// after waits whose result is put on screen.
QCoro::Task<> AiChatRoomScreenState::runAiTurn(QPointer<AiChatRoomScreenState> self, QString text, bool wasNew,
                                               QString userId)
{
    // The user's routing choice selects which local call is made. Either may return no value, and
    // then the turn goes on to the server.
    const bool preferLocal = co_await AiChatRouting::instance().prefersLocal();
    std::optional<QString> local;
    if (preferLocal)
        local = co_await LocalMcpToolLoop::instance().askLocal(text);
    else
        local = co_await LocalMcpToolLoop::instance().tryAsk(text);
    if (!self)
        co_return;

    if (local) {
        const QString via = QString::fromLatin1(aichat::kLocalVia);
        // sendNow() has already added the user's bubble if a room was on screen, so only the
        // answer is appended. Otherwise the room built below has to carry both messages.
        if (self->room_) {
            self->appendMessage(QStringLiteral("assistant"), *local, via);
        } else {
            // A room of this computer's own: its empty id keeps the chat new.
            ChatRoom room;
            room.server = QStringLiteral("local-mcp");
            room.model = QStringLiteral("local");
            room.createdDate = Clock::instance().now();
            room.messages = {localMessage(QStringLiteral("user"), text),
                             localMessage(QStringLiteral("assistant"), *local)};
            room.messages.last().resolvedProviderName = via;
            self->showRoom(std::move(room));
        }
        co_return;
    }

    // This notice is limited to users who prefer the local AI; for others, going on to the server
    // is the normal course.
    if (preferLocal)
        MessageService::show(QString::fromUtf8(aichat::kLocalUnavailable), false);

    if (const std::optional<QString> id = self->roomId(); id && self->hubConnected_) {
        // The answer arrives as a room message.
        auto sent = self->hub_->sendMessage(*id, text);
        // The turn ends once the text is sent, so the busy state does not wait for the answer,
        // which onRoomMessage() puts on screen.
        co_await sent;
        co_return;
    }

    // An empty id goes out for a new chat, and the room in the answer then replaces what is shown.
    const QString roomId = self->roomId().value_or(QString());
    const ChatSendResult answer = co_await ChatService::sendMessageMeta(text, userId, roomId);
    if (!self)
        co_return;
    self->showRoom(answer.chatRoom);
    // The id is read again because showRoom() has just replaced the room. A title is saved only if
    // the chat had no id before this turn, so later messages do not rename it.
    const std::optional<QString> id = self->roomId();
    if (wasNew && id) {
        if (const std::optional<QString> title = ChatRoomNameStore::deriveTitle(text))
            spawnGuarded(
                [roomId = *id, title = *title]() -> QCoro::Task<> {
                    ChatRoomNameStore names(PreferencesStore::instance());
                    co_await names.save(roomId, title);
                },
                QStringLiteral("ai_chat.title"));
    }
    const QString via = answer.resolvedProviderName.value_or(QString()).trimmed();
    if (answer.usedFallback && !via.isEmpty())
        MessageService::show(
            QStringLiteral("Answered by ") + via + QStringLiteral(" (your default AI was unavailable)"), false);
    // A room created by this request has its id only now, so it could not be made active when the
    // hub connected.
    self->markActive();
}

// --- what the hub brings -------------------------------------------------

void AiChatRoomScreenState::onRoomMessage(const QString& chatRoomId, const QString& message,
                                          const std::optional<Json>& chatRoom)
{
    const std::optional<QString> id = roomId();
    // Messages for another room are dropped, and a chat without an id takes none.
    if (!id || chatRoomId != *id)
        return;
    // The whole trimmed text must equal the phrase, in any letter case. An answer that merely
    // quotes it inside a longer sentence is shown as a message.
    if (message.trimmed().toLower() == QLatin1String("failed to process audio")) {
        debugPrint(QStringLiteral("[AiChat] the server could not process audio: ") + message);
        MessageService::show(QString::fromUtf8(aichat::kCreditFinished));
        return;
    }
    if (chatRoom) {
        ChatRoom room;
        try {
            room = ChatRoom::fromMap(*chatRoom);
        } catch (const std::exception& e) {
            debugPrint(QStringLiteral("[AiChat] dropped a room message of another shape: ") +
                       QString::fromUtf8(e.what()));
            // The list on screen stays as it was when the room object cannot be read.
            return;
        }
        // The event names its room; a room object without an id is still this one.
        if (room.id.isEmpty())
            room.id = chatRoomId;
        // The name in the event belongs to the newest answer. For user, assistant A, user,
        // assistant B, the walk from the end stops at B and names it unless it has a name already;
        // A is left alone.
        if (const std::optional<QString> name = ChatMessage::providerNameFromMap(*chatRoom)) {
            for (auto it = room.messages.rbegin(); it != room.messages.rend(); ++it) {
                if (it->role != QLatin1String("assistant"))
                    continue;
                if (!it->resolvedProviderName)
                    it->resolvedProviderName = name;
                break;
            }
        }
        showRoom(std::move(room));
        scrollToEnd(false);
        return;
    }
    if (room_) {
        appendMessage(QStringLiteral("assistant"), message);
        scrollToEnd(false);
    }
}

void AiChatRoomScreenState::onRoomVoice(const QString& chatRoomId)
{
    const std::optional<QString> id = roomId();
    // A chat that has no id yet lets the event through, and arriveVoiceNow() then shows the room
    // it names.
    if (id && *id != chatRoomId)
        return;
    // A room that cannot be loaded reaches the error guard.
    spawnGuarded(arriveVoiceNow(chatRoomId), QStringLiteral("ai_chat.voice"));
}

QCoro::Task<> AiChatRoomScreenState::arriveVoiceNow(QString chatRoomId)
{
    QPointer<AiChatRoomScreenState> self(this);
    // The event serves only as a signal: the room is loaded anew and the audio is taken from its
    // messages.
    ChatRoom room = co_await ChatService::getRoom(chatRoomId);
    if (!self)
        co_return;
    showRoom(std::move(room));
    scrollToEnd(false);
    const QList<AiChatRow>& rows = messages_.rows();
    // The walk starts at the newest message and stops after one playback, so older spoken answers
    // are not replayed.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const ChatMessage& m = it->message;
        if (m.role != QLatin1String("assistant") || !m.voice || m.voice->isEmpty())
            continue;
        // A key no bubble has: no bubble shows a stop button for it.
        const QString audio = *m.voice;
        playAudio(audio, QStringLiteral("auto_") + QString::number(Clock::instance().now().toMSecsSinceEpoch()));
        break;
    }
}

// --- voice messages ------------------------------------------------------

void AiChatRoomScreenState::startRecording()
{
    spawnGuarded(startRecordingNow(), QStringLiteral("ai_chat.record"));
}

QCoro::Task<> AiChatRoomScreenState::startRecordingNow()
{
    if (recording_)
        co_return;
    QPointer<AiChatRoomScreenState> self(this);
    const bool started = co_await recorder_->startRecording();
    if (!started || !self) {
        MessageService::show(QStringLiteral("Microphone permission required"));
        co_return;
    }
    // The flag is raised only after the recorder reports a start, so a refused microphone leaves
    // the text field editable.
    recording_ = true;
    emit changed();
    // input_ itself is unchanged, but hint() and setInput() depend on recording_, so the input's
    // signal goes out as well.
    emit inputChanged();
}

void AiChatRoomScreenState::stopRecordingAndSend()
{
    spawnGuarded(stopRecordingAndSendNow(), QStringLiteral("ai_chat.voice_send"));
}

QCoro::Task<> AiChatRoomScreenState::stopRecordingAndSendNow()
{
    if (!recording_)
        co_return;
    QPointer<AiChatRoomScreenState> self(this);
    // Both flags change before the first wait, so a second stop finds recording_ false and cannot
    // send the recording twice.
    recording_ = false;
    processingVoice_ = true;
    emit changed();
    emit inputChanged();

    const std::optional<QString> audio = co_await recorder_->stopRecordingAndEncode();
    if (!self)
        co_return;
    std::exception_ptr failure;
    if (!audio || audio->isEmpty()) {
        MessageService::show(QStringLiteral("Recording failed"));
    } else {
        try {
            auto voiceTurn = runVoiceTurn(self, *audio);
            co_await voiceTurn;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The busy state ends here for every outcome: sent, failed or nothing recorded.
    if (self) {
        self->processingVoice_ = false;
        emit self->changed();
    }
    if (failure) {
        const QString text = describeException(failure);
        debugPrint(QStringLiteral("[AiChat] voice message failed: ") + text);
        MessageService::show(voiceChatErrorNotice(text));
    }
}

QCoro::Task<> AiChatRoomScreenState::runVoiceTurn(QPointer<AiChatRoomScreenState> self, QString audio)
{
    // The caller has just checked the screen and nothing has been awaited since, so it is used
    // here without another test. The placeholder carries the recording itself, which lets the user
    // play it before the room comes back.
    if (self->room_) {
        ChatMessage placeholder = localMessage(QStringLiteral("user"), QString::fromUtf8(aichat::kVoicePlaceholder));
        placeholder.voice = audio;
        self->messages_.append(AiChatRow{std::move(placeholder), true});
        self->scrollToEnd(true);
    }
    // A room with an id takes voice over the hub only; without a connection the turn ends with a
    // notice and no other way is tried.
    if (const std::optional<QString> id = self->roomId()) {
        if (!self->hubConnected_) {
            MessageService::show(QStringLiteral("Not connected to chat server"));
            co_return;
        }
        // The answer arrives as room voice and room messages.
        auto sent = self->hub_->sendVoice(audio, *id, false);
        co_await sent;
        co_return;
    }

    const SessionRecord session = co_await AuthStorage::read();
    // The id inside the token comes first, then the stored one, then an empty text, which the
    // check below turns into an error.
    const QString userId =
        AuthStorage::userIdFromToken(session.token).value_or(session.userId.value_or(QString())).trimmed();
    if (userId.isEmpty())
        throw VoiceChatError("User not authenticated");
    const QString roomId = co_await VoiceChatApi::processJson(userId, audio);
    ChatRoom room = co_await ChatService::getRoom(roomId);
    // The waits since the session was read used local values only, so one check before touching
    // the screen is enough.
    if (!self)
        co_return;
    self->showRoom(std::move(room));
    self->scrollToEnd(true);
    self->markActive();
}

void AiChatRoomScreenState::cancelRecording()
{
    spawnGuarded(
        [self = QPointer<AiChatRoomScreenState>(this)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            // The flag falls only after the recorder has finished cancelling; until then
            // setInput() goes on refusing text.
            co_await self->recorder_->cancelRecording();
            if (!self)
                co_return;
            self->recording_ = false;
            emit self->changed();
            emit self->inputChanged();
        },
        QStringLiteral("ai_chat.record_cancel"));
}

// --- playback ------------------------------------------------------------

void AiChatRoomScreenState::play(int row)
{
    // The row comes from the view and may be out of date, and at() must not be called outside the
    // list.
    if (row < 0 || row >= messages_.count())
        return;
    const std::optional<QString>& audio = messages_.at(row).message.voice;
    if (!audio || audio->isEmpty())
        return;
    playAudio(*audio, messages_.keyOf(row));
}

void AiChatRoomScreenState::playAudio(const QString& audioBase64, const QString& key)
{
    // Decoding is strict, since the default would skip foreign characters and hand damaged audio
    // to the player. A text starting with "data:audio/wav;base64," fails at the colon and ends in
    // the notice below.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(audioBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        debugPrint(QStringLiteral("[AiChat] dropped audio that is not base64 (%1 characters)").arg(audioBase64.size()));
        // Audio that was already playing is stopped too, so that clearing the key does not leave
        // sound without a bubble marked as playing.
        if (player_)
            player_->stop();
        playingKey_.reset();
        emit changed();
        MessageService::show(QStringLiteral("Failed to play audio"));
        return;
    }
    // The player is made once and reused, so its signals are connected a single time and a handler
    // does not run twice for one playback.
    if (!player_) {
        player_ = ServiceRegistry::current().get<AudioPlayerMaker>().make();
        connect(player_.get(), &AudioPlayer::finished, this, [this] {
            playingKey_.reset();
            emit changed();
        });
        connect(player_.get(), &AudioPlayer::failed, this, [this](const QString& error) {
            debugPrint(QStringLiteral("[AiChat] playback failed: ") + error);
            playingKey_.reset();
            emit changed();
            MessageService::show(QStringLiteral("Failed to play audio"));
        });
    }
    // The old playback is stopped before the new key is stored. In the reverse order, a finished
    // signal raised by the stop would clear the new key.
    player_->stop();
    playingKey_ = key;
    emit changed();
    player_->playData(decoded.decoded);
}

void AiChatRoomScreenState::stopAudio()
{
    if (player_)
        player_->stop();
    // The key is cleared here directly, so the stop button goes away even if the player sends no
    // signal on stop().
    playingKey_.reset();
    emit changed();
}

}  // namespace casoru
