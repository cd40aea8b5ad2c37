/*
 * Turns each user action into entries of the conversation list and runs the service calls as
 * spawned coroutines. A typed turn goes through send(), a spoken one through toggleVoice(), which
 * starts a recording and on the next tap sends it. Both roads share conversationId_ and raise
 * sending_ while an answer is awaited. Each coroutine holds a QPointer and tests it after its
 * wait, since the screen may close before the answer comes.
 */
#include "app/features/support/presentation/support_screen_state.h"

#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/support/data/support_ai_service.h"
#include "app/features/support/data/support_voice_service.h"
#include "app/observability/message_service.h"

namespace casoru {

QString supportFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SupportAiException& e) {
        return e.message();
    } catch (const SupportVoiceException& e) {
        return e.message();
    } catch (...) {
    }
    // The empty catch-all ends the rethrow, and the failure is described from the pointer, which
    // still holds it.
    QString text = describeException(failure);
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

SupportScreenState::SupportScreenState(QObject* parent)
    : QObject(parent), voice_(std::make_unique<SupportVoiceService>())
{}

SupportScreenState::~SupportScreenState()
{
    voice_->dispose();
}

void SupportScreenState::setInput(const QString& text)
{
    if (text == input_)
        return;
    input_ = text;
    emit inputChanged();
}

void SupportScreenState::setSending(bool on)
{
    if (sending_ == on)
        return;
    sending_ = on;
    emit changed();
}

void SupportScreenState::addWarning(const std::exception_ptr& failure)
{
    entries_.append(SupportEntry{QStringLiteral("\u26A0\uFE0F ") + supportFailureText(failure), false, false, {}});
}

void SupportScreenState::send()
{
    const QString text = input_.trimmed();
    if (text.isEmpty() || sending_)
        return;
    // Shown at once, before the service answers; if the call fails, the text stays and the warning
    // follows it.
    entries_.append(SupportEntry{text, true, false, {}});
    setSending(true);
    setInput(QString());
    emit scrollToEndRequested();
    spawnGuarded(
        [self = QPointer<SupportScreenState>(this), text, id = conversationId_]() -> QCoro::Task<> {
            std::optional<SupportReply> reply;
            std::exception_ptr failure;
            try {
                // id was copied when the turn was sent; it is empty until an answer has named a
                // conversation.
                reply = co_await SupportAiService::ask(id, text);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (reply) {
                // An answer without an id keeps the conversation already held.
                if (!reply->conversationId.isEmpty())
                    self->conversationId_ = reply->conversationId;
                self->entries_.append(SupportEntry{reply->text, false, false, {}});
            } else {
                self->addWarning(failure);
            }
            self->setSending(false);
            emit self->scrollToEndRequested();
        },
        QStringLiteral("support.send"));
}

void SupportScreenState::toggleVoice()
{
    // startingVoice_ covers the gap between the tap and the recorder running, when recording_ is
    // still false and a second tap would start again.
    if (sending_ || startingVoice_)
        return;
    if (recording_)
        stopAndSendVoice();
    else
        startVoice();
}

void SupportScreenState::startVoice()
{
    if (!voice_->hasPermission()) {
        MessageService::show(QStringLiteral("Microphone permission is needed to send a voice message."));
        return;
    }
    startingVoice_ = true;
    spawnGuarded(
        [self = QPointer<SupportScreenState>(this)]() -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                co_await self->voice_->startRecording();
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            self->startingVoice_ = false;
            if (failure) {
                self->addWarning(failure);
                emit self->scrollToEndRequested();
                co_return;
            }
            // Asks the service instead of assuming: a start that returned without recording leaves
            // the button ready for a new start.
            self->recording_ = self->voice_->isRecording();
            emit self->changed();
        },
        QStringLiteral("support.startVoice"));
}

void SupportScreenState::stopAndSendVoice()
{
    recording_ = false;
    // From here until the answer, sending_ makes both send() and toggleVoice() return at once.
    setSending(true);
    emit changed();
    spawnGuarded(
        [self = QPointer<SupportScreenState>(this)]() -> QCoro::Task<> {
            std::optional<SupportVoiceReply> reply;
            std::exception_ptr failure;
            try {
                reply = co_await self->voice_->stopAndSend(false);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (reply) {
                // Typed turns after a voice message go on in the voice conversation.
                if (const std::optional<QString> id = self->voice_->conversationId())
                    self->conversationId_ = *id;
                // One voice turn makes two entries: what was heard, marked as the user's, then the
                // reply, each with its own file, if any, for play().
                self->entries_.append(SupportEntry{reply->transcript, true, true, reply->recordingPath});
                self->entries_.append(SupportEntry{reply->replyText, false, true, reply->replyAudioPath});
                if (reply->replyAudioPath)
                    self->voice_->play(*reply->replyAudioPath);
            } else if (failure) {
                self->addWarning(failure);
            }
            // Reached on success, on failure and when the service gave neither, so sending_ is
            // cleared once the call ends.
            self->setSending(false);
            emit self->scrollToEndRequested();
        },
        QStringLiteral("support.voice"));
}

void SupportScreenState::play(int row)
{
    // at() gives null for a row outside the list, and a typed entry has no file; in both cases
    // nothing plays.
    const SupportEntry* e = entries_.at(row);
    if (e && e->audioPath && !e->audioPath->isEmpty())
        voice_->play(*e->audioPath);
}

void SupportScreenState::openCall()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/support-call"));
}

void SupportScreenState::openAccessCode()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/support-code"));
}

}  // namespace casoru
