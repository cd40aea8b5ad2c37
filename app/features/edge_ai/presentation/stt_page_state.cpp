/*
 * Drives speech recognition for one page as a small state machine over coroutines. Activation
 * resolves a catalog id to an entry, the entry to an engine kind, and gets the service ready;
 * until that has succeeded once, the microphone toggle does nothing. While listening, the service
 * hands texts back through callbacks that write the transcript. The flags and texts are shared by
 * all these paths and announced by one changed signal, emitted after the fields are set. The page
 * can be destroyed during a co_await, so the coroutines hold a QPointer to it and test that before
 * touching members again.
 */
#include "app/features/edge_ai/presentation/stt_page_state.h"

#include <exception>
#include <stdexcept>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/features/edge_ai/presentation/catalog_entry_lookup.h"
#include "app/observability/message_service.h"
#include "app/voice_assist/voice_stt_service.h"

namespace casoru {
namespace {

// Cancels first, so a recording engine drops what it holds instead of
// transcribing it for nobody; the service goes once both are done.
QCoro::Task<> endSttService(std::unique_ptr<VoiceSttService> stt)
{
    // Each step has its own try, so a cancel that throws does not skip dispose. The service is a
    // by-value parameter and is destroyed with the coroutine.
    try {
        co_await stt->cancel();
    } catch (const std::exception&) {
    }
    try {
        co_await stt->dispose();
    } catch (const std::exception&) {
    }
}

// The chosen kind first in the stored order, then the first kind of that
// order that gets ready.
QCoro::Task<bool> prepareSttEngine(QPointer<VoiceSttService> stt, SttEngineKind kind,
                                   VoiceSttService::TextHandler onError)
{
    if (!stt)
        co_return false;
    co_await stt->setEngineKind(kind);
    // Tested again because the service may have been destroyed during the wait; after the next
    // wait it is no longer touched, so no third test is needed.
    if (!stt)
        co_return false;
    const bool ready = co_await stt->ensureReady(std::move(onError));
    co_return ready;
}

}  // namespace

QString SttPageState::unavailableText()
{
    return QStringLiteral(
        "Speech recognition is not available on this device or permission was denied. Open Settings \u25B8 "
        "Microphone / Speech Recognition for this app and grant access, then try again.");
}

SttEngineKind SttPageState::engineKindForEntry(const ModelEntry& entry)
{
    if (entry.id == QLatin1String("whisper-cli"))
        return SttEngineKind::whisperCli;
    if (entry.id == QLatin1String("whisper-ffi"))
        return SttEngineKind::whisper;
    // Ids other than the two above fall through to the system engine, including ones added to the
    // catalog later.
    return SttEngineKind::system;
}

SttPageState::SttPageState(QObject* parent) : QObject(parent), stt_(std::make_unique<VoiceSttService>()) {}

// The service outlives the page until endSttService is done, so a callback may still arrive after
// this; the handlers therefore capture a QPointer instead of this.
SttPageState::~SttPageState()
{
    // Not waited for: the task holds the service until its engines are gone.
    spawnGuarded(endSttService(std::move(stt_)), QStringLiteral("local_ai.stt.close"));
}

void SttPageState::setContainer(LocalAiContainer* container)
{
    if (container_ == container)
        return;
    container_ = container;
    emit containerChanged();
}

QString SttPageState::statusText() const
{
    // Tested before listening_, because a final text that arrives while stop() is pending can set
    // listening_ again from the service's own state.
    if (transcribing_)
        return QStringLiteral("Transcribing\u2026");
    if (listening_)
        return QStringLiteral("Listening\u2026 tap to stop");
    return QStringLiteral("Tap to speak");
}

QVariant SttPageState::activeEntry() const
{
    // The map is looked up by id on each read, so without a container the result is an invalid
    // QVariant even when an entry is active.
    if (!activeEntry_ || !container_)
        return {};
    return container_->entryMapOf(activeEntry_->id);
}

QString SttPageState::activeId() const
{
    return activeEntry_ ? activeEntry_->id : QString();
}

void SttPageState::activate(const QString& modelId)
{
    spawnGuarded(activateNow(modelId), QStringLiteral("local_ai.stt.activate"));
}

// The id is taken by value because the coroutine can outlive the string its caller passed.
QCoro::Task<> SttPageState::activateNow(QString modelId)
{
    QPointer<SttPageState> self(this);
    const std::optional<ModelEntry> entry = co_await catalogEntryOf(container_, modelId);
    if (!self)
        co_return;
    if (!entry)
        throw std::runtime_error(pickedIdMissingText(modelId).toStdString());
    co_await activateEntry(*entry);
}

QCoro::Task<> SttPageState::activateEntry(ModelEntry entry)
{
    QPointer<SttPageState> self(this);
    busy_ = true;
    errorText_.clear();
    emit changed();
    const SttEngineKind kind = engineKindForEntry(entry);
    // The service may go with the page while it prepares; it checks itself.
    QPointer<VoiceSttService> stt = stt_.get();
    // The text lands in errorText_, where the branch for an engine that is not ready picks it up.
    const VoiceSttService::TextHandler onError = [self](const QString& text) {
        if (!self)
            return;
        self->errorText_ = text;
        emit self->changed();
    };
    bool ready = false;
    std::exception_ptr failure;
    try {
        ready = co_await prepareSttEngine(stt, kind, onError);
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged before the page is tested, since logging needs no member; the lines after that test
    // do.
    if (failure) {
        const QString text = describeException(failure);
        // A C++ exception carries no stack trace to add.
        debugPrint(QStringLiteral("STT activate failed: ") + text + QLatin1Char('\n'));
        if (!self)
            co_return;
        busy_ = false;
        errorText_ = QStringLiteral("Could not start speech engine: ") + text;
        emit changed();
        MessageService::instance()->dismiss();
        MessageService::showFor(QStringLiteral("Could not start speech engine\n") + text, kFailureNoticeMs);
        co_return;
    }
    if (!self)
        co_return;
    if (!ready) {
        // The engine's own message wins; the general text stands in when onError reported nothing.
        const QString message = errorText_.isEmpty() ? unavailableText() : errorText_;
        busy_ = false;
        errorText_ = message;
        emit changed();
        MessageService::instance()->dismiss();
        MessageService::showFor(message, kUnavailableNoticeMs);
        co_return;
    }
    // Reached only with a ready engine. A failed attempt leaves the previous entry and active_ as
    // they were, so a page that was already active stays on its listening view.
    activeEntry_ = entry;
    active_ = true;
    busy_ = false;
    emit changed();
}

void SttPageState::toggleListen()
{
    spawnGuarded(toggleListenNow(), QStringLiteral("local_ai.stt.listen"));
}

QCoro::Task<> SttPageState::toggleListenNow()
{
    if (!active_)
        co_return;
    QPointer<SttPageState> self(this);
    QPointer<VoiceSttService> stt = stt_.get();
    if (listening_) {
        // Both flags change before the wait, so the page shows "Transcribing…" while stop() is
        // still running.
        listening_ = false;
        transcribing_ = true;
        emit changed();
        co_await stt->stop();
        if (!self)
            co_return;
        transcribing_ = false;
        emit changed();
        co_return;
    }
    // finalText_ is kept, so a new recording adds to the transcript; clear() is what empties it.
    partialText_.clear();
    listening_ = true;
    errorText_.clear();
    emit changed();
    const VoiceSttService::TextHandler onFinal = [self](const QString& text) {
        if (self)
            self->onFinal(text);
    };
    const VoiceSttService::TextHandler onPartial = [self](const QString& text) {
        if (self)
            self->onPartial(text);
    };
    const bool started = co_await stt->listen(onFinal, onPartial);
    if (!self)
        co_return;
    // No engine could start: saying "Listening…" would have the user talk
    // to nobody. A stop or a final text that came meanwhile already settled
    // the state.
    if (!started && listening_ && !(stt && stt->isListening())) {
        listening_ = false;
        emit changed();
    }
}

void SttPageState::onFinal(const QString& text)
{
    // The break goes before each text but the first: "one" then "two" gives "one\ntwo", with no
    // trailing break.
    if (!finalText_.isEmpty())
        finalText_ += QLatin1Char('\n');
    finalText_ += text;
    partialText_.clear();
    // Asks the service instead of assuming the end, so the page keeps listening when the engine
    // goes on after a final text.
    listening_ = stt_ && stt_->isListening();
    emit changed();
}

void SttPageState::onPartial(const QString& text)
{
    // Replaces the previous partial text; onFinal empties it so that the same words do not show
    // twice.
    partialText_ = text;
    emit changed();
}

void SttPageState::clear()
{
    if (!canClear())
        return;
    finalText_.clear();
    partialText_.clear();
    emit changed();
}

}  // namespace casoru
