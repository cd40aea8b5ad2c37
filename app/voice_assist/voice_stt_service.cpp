#include "app/voice_assist/voice_stt_service.h"

#include "app/core/service_registry.h"

namespace casoru {

VoiceSttService::VoiceSttService(QObject* parent) : QObject(parent) {}

VoiceSttService::~VoiceSttService()
{
    dispose();
}

QString VoiceSttService::noEngineMessage()
{
    return QStringLiteral("Speech recognition is not available on this computer. Type your command instead.");
}

void VoiceSttService::loadEngines()
{
    if (loaded_)
        return;
    loaded_ = true;
    engines_ = ServiceRegistry::current().get<SpeechRecognizerMaker>().make();
}

void VoiceSttService::attach(SpeechRecognizer* engine)
{
    if (current_)
        disconnect(current_, nullptr, this, nullptr);
    current_ = engine;
    connect(engine, &SpeechRecognizer::recognized, this, [this](const QString& text, bool isFinal) {
        const TextHandler& handler = isFinal ? onFinal_ : onPartial_;
        if (handler)
            handler(text);
    });
}

QCoro::Task<bool> VoiceSttService::ensureReady(TextHandler onError)
{
    QPointer<VoiceSttService> self(this);
    loadEngines();
    if (current_) {
        const QString problem = co_await current_->prepare();
        if (!self)
            co_return false;
        if (problem.isEmpty())
            co_return true;
    }
    QString lastProblem = noEngineMessage();
    for (std::size_t i = 0; i < engines_.size(); ++i) {
        QPointer<SpeechRecognizer> engine = engines_[i].get();
        const QString problem = co_await engine->prepare();
        if (!self || !engine)
            co_return false;
        if (problem.isEmpty()) {
            attach(engine);
            co_return true;
        }
        lastProblem = problem;
    }
    if (onError)
        onError(lastProblem);
    co_return false;
}

QCoro::Task<bool> VoiceSttService::listen(TextHandler onFinal, TextHandler onPartial)
{
    QPointer<VoiceSttService> self(this);
    onFinal_ = std::move(onFinal);
    onPartial_ = std::move(onPartial);
    if (!current_) {
        const bool ready = co_await ensureReady();
        if (!self || !ready)
            co_return false;
    }
    const QString locale = QString::fromLatin1(kDefaultLocale);
    QPointer<SpeechRecognizer> first = current_;
    const bool started = co_await first->start(locale);
    if (!self)
        co_return false;
    if (started)
        co_return true;
    // The next usable engine in order.
    for (std::size_t i = 0; i < engines_.size(); ++i) {
        QPointer<SpeechRecognizer> engine = engines_[i].get();
        if (engine == first)
            continue;
        const QString problem = co_await engine->prepare();
        if (!self || !engine)
            co_return false;
        if (!problem.isEmpty())
            continue;
        attach(engine);
        const bool next = co_await engine->start(locale);
        if (!self)
            co_return false;
        if (next)
            co_return true;
    }
    co_return false;
}

QCoro::Task<> VoiceSttService::stop()
{
    QPointer<SpeechRecognizer> engine = current_;
    if (engine)
        co_await engine->stop();
}

bool VoiceSttService::isListening() const
{
    return current_ && current_->isListening();
}

void VoiceSttService::dispose()
{
    if (current_)
        disconnect(current_, nullptr, this, nullptr);
    current_.clear();
    engines_.clear();
    onFinal_ = {};
    onPartial_ = {};
}

}  // namespace casoru
