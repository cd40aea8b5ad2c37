/*
 * Runs a hands-free voice conversation for its sheet. Each question the controller hears comes to
 * ask, which tries the local tool loop and posts to the chat room only when that gives no answer.
 * The room id is shared state: the opener sets it and a cloud answer may replace it, so later
 * questions stay in one room. The object can go while a request is pending, so the coroutines hold
 * a QPointer to it and test it after waiting. The flags started_ and disposed_ let the
 * conversation start at most once, and not after disposal.
 */
#include "app/features/voice_ai/presentation/voice_chat_overlay_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <exception>

#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"
#include "app/features/voice_ai/data/voice_chat_answer.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

namespace {

// Takes the text by value, so it lives in the coroutine frame across the wait. No value means the
// cloud should be asked.
QCoro::Task<std::optional<QString>> voiceOverlayLocalAnswer(QString heard)
{
    std::optional<QString> answer;
    try {
        auto asking = LocalMcpToolLoop::instance().tryAsk(heard);
        answer = co_await asking;
    } catch (...) {
        // The loop reports its own failures; here one only means "ask the cloud".
        answer.reset();
    }
    co_return answer;
}

}  // namespace

VoiceChatOverlayState::VoiceChatOverlayState(QObject* parent) : QObject(parent)
{
    const QPointer<VoiceChatOverlayState> self(this);
    controller_ = new VoiceConversationController(
        [self](QString heard) -> QCoro::Task<QString> {
            // The conversation may outlive the sheet by one answer; it drops
            // that answer unseen, so an empty one is enough here.
            if (!self)
                co_return QString();
            auto asking = self->ask(heard);
            // Captures live in the lambda object, not in the coroutine frame, so after this wait
            // only locals are used.
            const QString reply = co_await asking;
            co_return reply;
        },
        this);
    // The phase is not stored here. Forwarding the signal makes QML read name, title and subtitle
    // again from the controller.
    connect(controller_, &VoiceConversationController::phaseChanged, this, &VoiceChatOverlayState::phaseChanged);
}

VoiceChatOverlayState::~VoiceChatOverlayState()
{
    dispose();
}

void VoiceChatOverlayState::setChatRoomId(const QString& id)
{
    if (roomId_ && *roomId_ == id)
        return;
    roomId_ = id;
    emit chatRoomIdChanged();
}

QCoro::Task<QString> VoiceChatOverlayState::ask(QString heard)
{
    const QPointer<VoiceChatOverlayState> self(this);
    const std::optional<QString> local = co_await voiceOverlayLocalAnswer(heard);
    // Any local answer, even an empty one, is the reply: the user's engine
    // chose to answer, so the question does not also go to the cloud.
    if (local)
        co_return *local;
    // Members may be touched only after this test, since the wait above can outlast the object;
    // heard and self live in the frame.
    if (!self)
        co_return QString();

    auto reading = AuthStorage::getUserId();
    const std::optional<QString> userId = co_await reading;
    if (!self)
        co_return QString();

    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("userId"), userId.value_or(QString())}};
    // A stored but empty id, as setChatRoomId("") leaves, counts as no room and sends no
    // parameter.
    if (roomId_ && !roomId_->isEmpty())
        o.query.push_back({QStringLiteral("chatRoomId"), *roomId_});
    o.body = Json{{"message", heard.toStdString()}};
    auto sending = ApiClient::request(QStringLiteral("/ChatRoom/sendMessage"), o);
    const ApiResponse answer = co_await sending;
    if (!self)
        co_return QString();
    if (!answer.data)
        co_return QString::fromUtf8(kNoReply);
    const VoiceChatAnswer read = readVoiceChatAnswer(*answer.data);
    // With no room held, an answer naming "r7" stores it, and the next question carries
    // chatRoomId=r7. An answer that names no room leaves the held one alone.
    if (read.roomId && roomId_ != read.roomId) {
        roomId_ = read.roomId;
        emit chatRoomIdChanged();
    }
    co_return read.reply.value_or(QString::fromUtf8(kNoReply));
}

void VoiceChatOverlayState::startAfterFirstFrame(QQuickItem* item)
{
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window) {
        // Without a window no frame will come, so begin runs on the next turn of the event loop.
        QTimer::singleShot(0, this, &VoiceChatOverlayState::begin);
        return;
    }
    // frameSwapped can be emitted on the render thread; the queued connection brings begin back to
    // this object's thread, and the single shot drops the connection after one frame.
    connect(window, &QQuickWindow::frameSwapped, this, &VoiceChatOverlayState::begin,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // An idle window may draw nothing by itself, so a frame is requested once the connection
    // stands.
    window->update();
}

void VoiceChatOverlayState::begin()
{
    if (started_ || disposed_ || !controller_)
        return;
    // Set before the signal and the start, so a handler that calls begin again returns at the
    // guard.
    started_ = true;
    emit startedChanged();
    spawnGuarded(controller_->start(), QStringLiteral("voice.overlay.start"));
    const QString look = LocalMcpService::isActive() ? QStringLiteral("local") : QStringLiteral("claude");
    if (look != orbEngine_) {
        orbEngine_ = look;
        emit orbEngineChanged();
    }
}

void VoiceChatOverlayState::cancel()
{
    if (controller_)
        controller_->stop();
    emit closeRequested();
}

void VoiceChatOverlayState::openLiveVision()
{
    NavigatorState* nav = NavigatorState::root();
    if (!nav || covered_ || disposed_)
        return;
    Route* route = nav->pushScreen(QStringLiteral("LiveVisionScreen"));
    if (!route)
        return;
    vision_ = route;
    // Using this object as context drops the connection if the sheet goes before the route
    // finishes.
    connect(route, &Route::finished, this, [this] { setCovered(false); });
    setCovered(true);
}

void VoiceChatOverlayState::dispose()
{
    if (disposed_)
        return;
    // Set first, so a nested call, or the destructor's after an explicit one, does nothing more.
    disposed_ = true;
    if (controller_)
        controller_->dispose();
}

QString VoiceChatOverlayState::phaseName() const
{
    // controller_ is a guarded pointer; once the controller is gone the phase reads as idle here
    // and in the two texts below.
    switch (controller_ ? controller_->phase() : VoicePhase::idle) {
    case VoicePhase::listening: return QStringLiteral("listening");
    case VoicePhase::thinking: return QStringLiteral("thinking");
    case VoicePhase::speaking: return QStringLiteral("speaking");
    case VoicePhase::error: return QStringLiteral("error");
    case VoicePhase::idle: break;
    }
    return QStringLiteral("idle");
}

QString VoiceChatOverlayState::phaseTitle() const
{
    switch (controller_ ? controller_->phase() : VoicePhase::idle) {
    case VoicePhase::listening: return QStringLiteral("Listening\u2026");
    case VoicePhase::thinking: return QStringLiteral("Thinking\u2026");
    case VoicePhase::speaking: return QStringLiteral("Speaking\u2026");
    case VoicePhase::error: return QStringLiteral("Voice error");
    case VoicePhase::idle: break;
    }
    return QStringLiteral("Ready");
}

QString VoiceChatOverlayState::phaseSubtitle() const
{
    switch (controller_ ? controller_->phase() : VoicePhase::idle) {
    case VoicePhase::listening: return QStringLiteral("Speak now");
    case VoicePhase::thinking: return QStringLiteral("On-device speech \u00b7 your chosen AI");
    case VoicePhase::speaking: return QStringLiteral("Listening when done");
    case VoicePhase::error: return QStringLiteral("Tap Cancel to close");
    case VoicePhase::idle: break;
    }
    return QStringLiteral("Tap Talk to start");
}

void VoiceChatOverlayState::setCovered(bool on)
{
    if (covered_ == on)
        return;
    covered_ = on;
    emit coveredChanged();
}

}  // namespace casoru
