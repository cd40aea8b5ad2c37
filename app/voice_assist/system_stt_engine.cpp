/*
 * Lets many engine objects take turns on one speech recogniser kept in the root's state. The
 * recogniser is made on first need, and its signal is connected once to a function that looks up
 * the current starter for each event, so listening hands the events over by changing that one
 * pointer. Engines can be destroyed while a coroutine waits, so each wait is followed by a check
 * of a guarded pointer before members are touched again.
 */
#include "app/voice_assist/system_stt_engine.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include <exception>

#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/speech_recognizer.h"

namespace casoru {
namespace {

// The one recogniser of the root and the engine its events belong to.
struct SharedRecognizer {
    // Marks the attempt, not its success: when the maker yields nothing, the recogniser stays null
    // and the maker is not asked again under this root.
    bool made = false;
    std::unique_ptr<SpeechRecognizer> recognizer;
    // Becomes null by itself when the engine is destroyed, so an event never reaches a dead one.
    QPointer<SystemSttEngine> starter;
};

SharedRecognizer& shared()
{
    return ServiceRegistry::current().state<SharedRecognizer>();
}

}  // namespace

SystemSttEngine::~SystemSttEngine()
{
    // The root may already be gone when an engine is destroyed; then there is no shared state left
    // to release.
    if (auto* s = ServiceRegistry::currentOrNull()) {
        auto& state = s->state<SharedRecognizer>();
        // An engine that goes while listening leaves the microphone off.
        if (state.starter == this) {
            // Cleared before stopping, so a last result finds no engine. A destructor cannot wait,
            // so the stop is spawned to run on its own.
            state.starter.clear();
            if (state.recognizer && state.recognizer->isListening())
                spawnGuarded(state.recognizer->stop(), QStringLiteral("voice.stt.system.end"));
        }
    }
}

QString SystemSttEngine::setUpText()
{
    return QStringLiteral(
        "Speech recognition could not start. The built-in recognizer needs two things on this computer:\n"
        "  1. The English speech model (the pocketsphinx-en-us package).\n"
        "  2. A microphone that the sound server offers as its default input.\n"
        "Then try again.");
}

std::optional<SttResult> SystemSttEngine::recognitionEvent(const QString& words, bool isFinal)
{
    // "  hello " becomes "hello"; a text of blanks alone gives no event, even when it is marked
    // final.
    const QString text = words.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return SttResult{text, isFinal};
}

std::optional<SttResult> SystemSttEngine::textRecognitionEvent(const QString& method, const QVariant& argument)
{
    if (method != QLatin1String("textRecognition") || argument.typeId() != QMetaType::QString)
        return std::nullopt;
    const nlohmann::ordered_json value = parseJsonBounded(argument.toString().toUtf8());
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    QString words;
    if (auto it = value.find("recognizedWords"); it != value.end() && it->is_string())
        words = QString::fromStdString(it->get<std::string>());
    const auto flag = value.find("finalResult");
    // A missing flag, the number 1 or the text "true" all leave the result partial; only the JSON
    // boolean true makes it final.
    const bool isFinal = flag != value.end() && flag->is_boolean() && flag->get<bool>();
    return recognitionEvent(words, isFinal);
}

SpeechRecognizer* SystemSttEngine::sharedRecognizer()
{
    SharedRecognizer& state = shared();
    if (!state.made) {
        state.made = true;
        // Only the first engine is kept; the rest are destroyed with the vector when this block
        // ends.
        std::vector<std::unique_ptr<SpeechRecognizer>> engines =
            ServiceRegistry::current().get<SpeechRecognizerMaker>().make();
        if (!engines.empty() && engines.front()) {
            state.recognizer = std::move(engines.front());
            // The slot captures no engine: the recogniser is both sender and context, so the
            // connection lasts as long as it does, whichever engines come and go.
            QObject::connect(state.recognizer.get(), &SpeechRecognizer::recognized, state.recognizer.get(),
                             [](const QString& words, bool isFinal) {
                                 if (const auto result = recognitionEvent(words, isFinal))
                                     deliver(*result);
                             });
        }
    }
    return state.recognizer.get();
}

void SystemSttEngine::deliver(const SttResult& result)
{
    QPointer<SystemSttEngine> starter = shared().starter;
    if (!starter || !starter->onResult_)
        return;
    // A copy: the handler may dispose the engine.
    const ResultHandler handler = starter->onResult_;
    // Runs inside the recogniser's signal, and an exception must not travel back through Qt's
    // signal delivery.
    try {
        handler(result);
    } catch (const std::exception& e) {
        qDebug() << "SystemSttEngine.deliver:" << e.what();
    }
}

bool SystemSttEngine::isStarter() const
{
    return shared().starter == this;
}

// Does nothing when another engine has taken over since, so a late call cannot cut off that
// engine's results.
void SystemSttEngine::releaseStarter()
{
    if (isStarter())
        shared().starter.clear();
}

QCoro::Task<bool> SystemSttEngine::ensureReady(TextHandler onError)
{
    if (initialised_)
        co_return true;
    QPointer<SystemSttEngine> self(this);
    QPointer<SpeechRecognizer> recognizer = sharedRecognizer();
    // With no recogniser there is no problem text to pass on, so the set-up sentence is given
    // instead.
    if (!recognizer) {
        if (onError)
            onError(setUpText());
        co_return false;
    }
    QString problem;
    try {
        problem = co_await recognizer->prepare();
    } catch (const std::exception& e) {
        qDebug() << "SystemSttEngine.ensureReady:" << e.what();
        problem = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return false;
    // An empty problem means ready. After a failure the flag stays false, so the next call
    // prepares again; after a success later calls return at once.
    initialised_ = problem.isEmpty();
    if (!initialised_ && onError)
        onError(problem);
    co_return initialised_;
}

QCoro::Task<QList<SttLocale>> SystemSttEngine::locales()
{
    QPointer<SystemSttEngine> self(this);
    if (!initialised_) {
        const bool ready = co_await ensureReady();
        if (!self || !ready)
            co_return QList<SttLocale>{};
    }
    QList<SttLocale> out;
    if (SpeechRecognizer* recognizer = sharedRecognizer())
        for (const QString& id : recognizer->locales())
            out.push_back(SttLocale{id});
    co_return out;
}

QCoro::Task<> SystemSttEngine::listen(ResultHandler onResult)
{
    QPointer<SystemSttEngine> self(this);
    if (!initialised_) {
        const bool ready = co_await ensureReady();
        if (!self || !ready)
            co_return;
    }
    QPointer<SpeechRecognizer> recognizer = sharedRecognizer();
    if (!recognizer)
        co_return;
    // Stored only once a recogniser is there, and before it starts, because results may arrive as
    // soon as it does.
    onResult_ = std::move(onResult);
    // Another caller's turn ends here; what it still says is not ours.
    if (recognizer->isListening()) {
        shared().starter.clear();
        co_await recognizer->stop();
        if (!self || !recognizer)
            co_return;
    }
    // Set before the start is awaited, or words recognised during that wait would be dropped by
    // deliver.
    shared().starter = this;
    listening_ = true;
    // No locale: the recogniser's own.
    const bool started = co_await recognizer->start(QString());
    if (!self)
        co_return;
    // Undone only if this engine is still the starter; another may have begun listening during the
    // wait.
    if (!started) {
        listening_ = false;
        releaseStarter();
    }
}

QCoro::Task<> SystemSttEngine::stop()
{
    QPointer<SystemSttEngine> self(this);
    // Read straight from the shared state, so stopping never makes a recogniser just to stop it.
    // The starter is kept, unlike in cancel, so a last final result still reaches the handler.
    QPointer<SpeechRecognizer> recognizer = shared().recognizer.get();
    if (recognizer && isStarter() && recognizer->isListening()) {
        try {
            co_await recognizer->stop();
        } catch (const std::exception& e) {
            qDebug() << "SystemSttEngine.stop:" << e.what();
        }
    }
    if (self)
        listening_ = false;
}

QCoro::Task<> SystemSttEngine::cancel()
{
    QPointer<SystemSttEngine> self(this);
    QPointer<SpeechRecognizer> recognizer = shared().recognizer.get();
    // Must be asked before the release below, after which the answer would always be no and the
    // microphone would stay on.
    const bool mine = isStarter();
    // Forgotten first, so what stopping still produces reaches no one.
    releaseStarter();
    listening_ = false;
    if (recognizer && mine && recognizer->isListening()) {
        try {
            co_await recognizer->stop();
        } catch (const std::exception& e) {
            qDebug() << "SystemSttEngine.cancel:" << e.what();
        }
    }
    Q_UNUSED(self);
}

QCoro::Task<> SystemSttEngine::dispose()
{
    QPointer<SystemSttEngine> self(this);
    // Emptied before the wait, so nothing more is delivered, and again after it, because a listen
    // begun meanwhile would have stored a new handler.
    onResult_ = {};
    co_await cancel();
    if (self)
        onResult_ = {};
}

}  // namespace casoru
