/*
 * Finds a speech recogniser by preparing engine kinds in priority order, keeps the first one that
 * gets ready as the primary, and turns to another when the primary cannot start. A successful
 * listen remembers which engine started, and stop, cancel and isListening then go to that one.
 * Coroutines that use the service again after an await first check a QPointer to it, since it may
 * have been destroyed meanwhile. Changing the kind or the priority takes the engines out and
 * disposes them, so the next use builds new ones.
 */
#include "app/voice_assist/voice_stt_service.h"

#include <QStringList>

#include <exception>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/preferences_store.h"
#include "app/voice_assist/backend_cloud_stt_engine.h"
#include "app/voice_assist/stt_engines.h"

namespace casoru {
namespace {

// Kept as registry state so that services under the same registry share one builder.
struct BuilderState {
    VoiceSttService::EngineBuilder builder = [](SttEngineKind kind) { return buildEngine(kind); };
};

// An engine's failures never escape the service.
QCoro::Task<bool> prepareQuietly(QPointer<SttEngine> engine, SttEngine::TextHandler onError)
{
    // The QPointer turns null if the engine is destroyed, so a vanished engine reads as not ready.
    if (!engine)
        co_return false;
    bool ready = false;
    try {
        ready = co_await engine->ensureReady(std::move(onError));
    } catch (const std::exception&) {
        ready = false;
    }
    co_return ready;
}

// The coroutine owns the engine until its dispose has finished, so the engine cannot be destroyed
// halfway through it.
QCoro::Task<> disposeQuietly(std::unique_ptr<SttEngine> engine)
{
    if (!engine)
        co_return;
    try {
        co_await engine->dispose();
    } catch (const std::exception&) {
    }
}

}  // namespace

// Assigning through this reference changes how later engines are built; those already made stay as
// they are.
VoiceSttService::EngineBuilder& VoiceSttService::engineBuilder()
{
    return ServiceRegistry::current().state<BuilderState>().builder;
}

VoiceSttService::VoiceSttService(QObject* parent) : QObject(parent) {}

VoiceSttService::~VoiceSttService()
{
    // The engines end in a task of their own that holds them.
    Engines engines = detachEngines();
    // A destructor cannot await, so the engines move into a separate task that does not refer to
    // this service.
    if (!engines.empty())
        spawnGuarded(disposeAll(std::move(engines)), QStringLiteral("voice.stt.dispose"));
}

void VoiceSttService::loadEngineKindOnce()
{
    if (kindLoaded_)
        return;
    // Set before reading, so an absent or unknown stored name leaves the default in place and is
    // not looked up again.
    kindLoaded_ = true;
    const std::optional<QString> stored = PreferencesStore::instance().getString(QString::fromLatin1(kEngineKey));
    if (stored)
        if (const auto kind = sttEngineKindFromName(*stored))
            preferred_ = *kind;
}

QCoro::Task<QList<SttEngineKind>> VoiceSttService::priority()
{
    if (priority_) {
        // Copied before answering, so the caller's list does not change when priority_ is
        // replaced.
        const QList<SttEngineKind> cached = *priority_;
        co_return cached;
    }
    QPointer<VoiceSttService> self(this);
    // Awaited before the descriptors are read, so their available flags are taken after the
    // refresh.
    co_await BackendCloudSttEngine::refreshSignedIn();
    QList<SttEngineKind> defaults;
    for (const SttEngineDescriptor& d : describeAllEngines())
        if (d.available)
            defaults.push_back(d.kind);
    // The service is gone, so the defaults are answered without touching its members.
    if (!self)
        co_return defaults;
    const QStringList stored =
        PreferencesStore::instance().getStringList(QString::fromLatin1(kPriorityKey)).value_or(QStringList{});
    // Stored kinds come first in their stored order, without unknown names or repeats; available
    // kinds not among them follow. With stored B, B and defaults A, B, C the result is B, A, C. A
    // stored kind stays in the list even when its descriptor says it is unavailable.
    QList<SttEngineKind> list;
    for (const QString& name : stored)
        if (const auto kind = sttEngineKindFromName(name); kind && !list.contains(*kind))
            list.push_back(*kind);
    for (SttEngineKind kind : defaults)
        if (!list.contains(kind))
            list.push_back(kind);
    // A list computed meanwhile by another call stays the one answered.
    if (!priority_)
        priority_ = list;
    const QList<SttEngineKind> answer = *priority_;
    co_return answer;
}

QCoro::Task<bool> VoiceSttService::ensureReady(TextHandler onError)
{
    QPointer<VoiceSttService> self(this);
    loadEngineKindOnce();
    // With a primary in place it alone is prepared again: no other kind is tried, and onError goes
    // straight to that engine.
    if (primary_) {
        QPointer<SttEngine> primary = primary_.get();
        const bool ready = co_await prepareQuietly(primary, std::move(onError));
        co_return ready;
    }
    const QList<SttEngineKind> kinds = co_await priority();
    if (!self)
        co_return false;
    // Kept by the engines as their error callback, so it outlives this call.
    auto lastFailure = std::make_shared<std::optional<QString>>();
    // Candidates are built one at a time, and a failed one is disposed before the next is made, so
    // two of them do not compete within this call.
    for (SttEngineKind kind : kinds) {
        std::unique_ptr<SttEngine> engine = engineBuilder()(kind);
        // Each failure overwrites the one before, so the caller hears about the last and not about
        // every kind that was passed over.
        const SttEngine::TextHandler record = [lastFailure](const QString& text) { *lastFailure = text; };
        QPointer<SttEngine> candidate = engine.get();
        const bool ready = co_await prepareQuietly(candidate, record);
        // The candidate belongs to this coroutine and not yet to the service, so it must be
        // disposed here when the service has gone.
        if (!self) {
            co_await disposeQuietly(std::move(engine));
            co_return false;
        }
        if (ready) {
            // A call that finished first keeps its engine.
            if (primary_) {
                co_await disposeQuietly(std::move(engine));
                co_return true;
            }
            primary_ = std::move(engine);
            // The preference follows the engine that got ready, in memory only; the stored kind is
            // left alone.
            preferred_ = kind;
            co_return true;
        }
        co_await disposeQuietly(std::move(engine));
        if (!self)
            co_return false;
    }
    // Reached after all the kinds have failed. An engine that fails without a sentence leaves
    // nothing to report, and then the false answer is the only sign.
    if (*lastFailure && onError)
        onError(**lastFailure);
    co_return false;
}

QCoro::Task<SttEngine*> VoiceSttService::ensureEngine()
{
    QPointer<VoiceSttService> self(this);
    loadEngineKindOnce();
    if (!primary_) {
        co_await ensureReady();
        if (!self)
            co_return nullptr;
        // No kind got ready, so an engine of the preferred kind is built unprepared; listen then
        // still has something to try before it looks for another.
        if (!primary_)
            primary_ = engineBuilder()(preferred_);
    }
    SttEngine* engine = primary_.get();
    co_return engine;
}

QCoro::Task<bool> VoiceSttService::tryListen(QPointer<SttEngine> engine, SttEngine::ResultHandler handler)
{
    if (!engine)
        co_return false;
    try {
        co_await engine->listen(std::move(handler));
    } catch (const std::exception&) {
        co_return false;
    }
    // The engine's state decides, since listen may return without having started. The pointer is
    // tested again because the engine may have been destroyed during the await.
    co_return engine && engine->isListening();
}

QCoro::Task<SttEngine*> VoiceSttService::nextUsableEngine(SttEngineKind skip)
{
    QPointer<VoiceSttService> self(this);
    const QList<SttEngineKind> kinds = co_await priority();
    for (SttEngineKind kind : kinds) {
        if (!self)
            co_return nullptr;
        if (kind == skip)
            continue;
        // Owns an engine just when it is built here. For one borrowed from fallbacks_ or primary_
        // it stays empty, which makes the later disposeQuietly(built) calls leave that engine
        // alone.
        std::unique_ptr<SttEngine> built;
        QPointer<SttEngine> candidate;
        if (auto it = fallbacks_.find(kind); it != fallbacks_.end() && it->second)
            candidate = it->second.get();
        else if (primary_ && primary_->kind() == kind)
            candidate = primary_.get();
        else {
            built = engineBuilder()(kind);
            candidate = built.get();
        }
        bool ready = candidate && candidate->isReady();
        if (!ready) {
            // A failure here just moves the search to the next kind, so its sentence is dropped.
            const SttEngine::TextHandler ignore = [](const QString&) {};
            ready = co_await prepareQuietly(candidate, ignore);
        }
        if (!self) {
            co_await disposeQuietly(std::move(built));
            co_return nullptr;
        }
        if (ready && candidate) {
            // The locales are asked for before the engine is handed out; the answer is not used
            // here, and a failure does not rule the engine out.
            try {
                co_await candidate->locales();
            } catch (const std::exception&) {
            }
            if (!self || !candidate) {
                co_await disposeQuietly(std::move(built));
                co_return nullptr;
            }
            if (built) {
                auto& slot = fallbacks_[kind];
                // Another call may have filled this slot during the awaits above. The new engine
                // goes in before the old one is disposed, so the map does not hold an engine that
                // is being taken down.
                std::unique_ptr<SttEngine> replaced = std::move(slot);
                slot = std::move(built);
                co_await disposeQuietly(std::move(replaced));
            }
            SttEngine* found = candidate.data();
            co_return found;
        }
        co_await disposeQuietly(std::move(built));
    }
    co_return nullptr;
}

QCoro::Task<bool> VoiceSttService::listen(TextHandler onFinal, TextHandler onPartial)
{
    QPointer<VoiceSttService> self(this);
    // Holds copies of both handlers, so it stays valid after this call returns and can be given to
    // either engine.
    const SttEngine::ResultHandler handler = [onFinal, onPartial](const SttResult& result) {
        const TextHandler& to = result.isFinal ? onFinal : onPartial;
        if (to)
            to(result.text);
    };
    QPointer<SttEngine> first = co_await ensureEngine();
    if (!self || !first)
        co_return false;
    const bool started = co_await tryListen(first, handler);
    if (!self)
        co_return false;
    if (started) {
        listening_ = first;
        co_return true;
    }
    // The first engine may have been destroyed during the await; preferred_ then stands in as the
    // kind to skip.
    const SttEngineKind failedKind = first ? first->kind() : preferred_;
    QPointer<SttEngine> next = co_await nextUsableEngine(failedKind);
    if (!self || !next)
        co_return false;
    const bool nextStarted = co_await tryListen(next, handler);
    if (!self)
        co_return false;
    if (nextStarted)
        listening_ = next;
    co_return nextStarted;
}

SttEngine* VoiceSttService::target() const
{
    // The pointer clears itself when that engine is destroyed, and the primary becomes the target
    // again.
    if (listening_)
        return listening_.data();
    return primary_.get();
}

QCoro::Task<> VoiceSttService::stop()
{
    QPointer<SttEngine> engine = target();
    if (engine)
        co_await engine->stop();
}

QCoro::Task<> VoiceSttService::cancel()
{
    QPointer<SttEngine> engine = target();
    if (engine)
        co_await engine->cancel();
}

bool VoiceSttService::isListening() const
{
    const SttEngine* engine = target();
    return engine && engine->isListening();
}

VoiceSttService::Engines VoiceSttService::detachEngines()
{
    Engines out;
    // Nothing in this method suspends, so no other call sees the engines half removed. A call made
    // during the disposal that follows finds none and builds its own.
    listening_.clear();
    for (auto& [kind, engine] : fallbacks_)
        if (engine)
            out.push_back(std::move(engine));
    fallbacks_.clear();
    // The primary goes last, as it was made first.
    if (primary_)
        out.push_back(std::move(primary_));
    return out;
}

QCoro::Task<> VoiceSttService::disposeAll(Engines engines)
{
    // One after the other, so each engine is gone before the next one is disposed.
    for (auto& engine : engines)
        co_await disposeQuietly(std::move(engine));
}

QCoro::Task<> VoiceSttService::setEngineKind(SttEngineKind kind)
{
    QPointer<VoiceSttService> self(this);
    // Marks the stored kind as loaded, or a later ensureReady would read the old one and overwrite
    // this choice.
    kindLoaded_ = true;
    preferred_ = kind;
    co_await disposeAll(detachEngines());
    if (!self)
        co_return;
    const QList<SttEngineKind> current = co_await priority();
    if (!self)
        co_return;
    // The chosen kind moves to the front and the others keep their order: A, B, C with C chosen
    // becomes C, A, B.
    QList<SttEngineKind> list{kind};
    for (SttEngineKind k : current)
        if (k != kind)
            list.push_back(k);
    // This detaches the engines a second time, which also catches any built by another call while
    // priority() was awaited.
    co_await setPriority(list);
    if (!self)
        co_return;
    PreferencesStore::instance().setString(QString::fromLatin1(kEngineKey), sttEngineKindName(kind));
}

QCoro::Task<> VoiceSttService::setPriority(QList<SttEngineKind> kinds)
{
    QPointer<VoiceSttService> self(this);
    // Set before the await, so a priority() call made during the disposal already answers the new
    // list. After the await just the local kinds and the store are used.
    priority_ = kinds;
    co_await disposeAll(detachEngines());
    QStringList names;
    for (SttEngineKind kind : kinds)
        names << sttEngineKindName(kind);
    PreferencesStore::instance().setStringList(QString::fromLatin1(kPriorityKey), names);
    Q_UNUSED(self);
}

QCoro::Task<> VoiceSttService::dispose()
{
    // Nothing of the service is touched once the engines are out of it.
    co_await disposeAll(detachEngines());
}

}  // namespace casoru
