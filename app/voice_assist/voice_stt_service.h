#pragma once
// Speech-to-text for one page or controller: a priority list of engine
// kinds (stored in the preferences), the first engine of it that gets ready,
// and exactly one other engine tried when that one cannot start listening.
// Each user makes its own and disposes it when done; instances share only
// the stored preferences, the signed-in flag and the one system recogniser.
//
//   VoiceSttService stt;
//   const bool ready = co_await stt.ensureReady(onError);   // onError(sentence), at most once
//   co_await stt.listen(onFinal, onPartial);                 // handlers of texts
//   co_await stt.stop();                                     // a final text may come first
//   co_await stt.dispose();

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/voice_assist/stt_engine.h"

namespace casoru {

class VoiceSttService : public QObject {
    Q_OBJECT
public:
    using TextHandler = std::function<void(const QString&)>;
    using EngineBuilder = std::function<std::unique_ptr<SttEngine>(SttEngineKind)>;

    static constexpr const char* kEngineKey = "voiceAssist.sttEngine";
    static constexpr const char* kPriorityKey = "voiceAssist.sttPriority";

    // How every service makes its engines: buildEngine unless replaced.
    static EngineBuilder& engineBuilder();

    explicit VoiceSttService(QObject* parent = nullptr);
    ~VoiceSttService() override;

    // True once an engine is ready; otherwise onError hears the last
    // engine's sentence once and the answer is false.
    QCoro::Task<bool> ensureReady(TextHandler onError = {});
    // Listens with the prepared engine, or one other if it cannot start.
    // True when listening started; engine failures are not reported.
    QCoro::Task<bool> listen(TextHandler onFinal, TextHandler onPartial);
    QCoro::Task<> stop();
    QCoro::Task<> cancel();
    bool isListening() const;

    // The kinds in the order to try (computed once per service).
    QCoro::Task<QList<SttEngineKind>> priority();
    QCoro::Task<> setEngineKind(SttEngineKind kind);
    QCoro::Task<> setPriority(QList<SttEngineKind> kinds);
    SttEngineKind preferredKind() const { return preferred_; }

    // Lets the engines go; the service may be used again afterwards.
    QCoro::Task<> dispose();

private:
    using Engines = std::vector<std::unique_ptr<SttEngine>>;
    void loadEngineKindOnce();
    QCoro::Task<SttEngine*> ensureEngine();
    QCoro::Task<SttEngine*> nextUsableEngine(SttEngineKind skip);
    static QCoro::Task<bool> tryListen(QPointer<SttEngine> engine, SttEngine::ResultHandler handler);
    // The primary engine and the fallbacks, taken out of the service.
    Engines detachEngines();
    static QCoro::Task<> disposeAll(Engines engines);
    SttEngine* target() const;

    std::unique_ptr<SttEngine> primary_;
    SttEngineKind preferred_ = SttEngineKind::system;
    bool kindLoaded_ = false;
    std::optional<QList<SttEngineKind>> priority_;
    std::map<SttEngineKind, std::unique_ptr<SttEngine>> fallbacks_;
    QPointer<SttEngine> listening_;
};

}  // namespace casoru
