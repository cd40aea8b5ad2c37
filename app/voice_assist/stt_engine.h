#pragma once
// The speech-to-text engines behind VoiceSttService: their kinds, what the
// settings screens say about each, and the interface every engine keeps.
//
//   std::unique_ptr<SttEngine> engine = buildEngine(SttEngineKind::system);   // stt_engines.h
//   const bool ready = co_await engine->ensureReady(onError);   // onError(sentence)
//   co_await engine->listen([](const SttResult& r) { ... });    // results come later
//   co_await engine->stop();                                     // a last final may come first

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace casoru {

// Declaration order is the order of the descriptors' table; a kind is stored
// by its name ("whisperCli").
enum class SttEngineKind { system, whisper, whisperCli, windowsUwp, backendCloud };

QString sttEngineKindName(SttEngineKind kind);
// "SttEngineKind.whisperCli"
QString sttEngineKindText(SttEngineKind kind);
// The kind whose name is exactly name, or none.
std::optional<SttEngineKind> sttEngineKindFromName(const QString& name);
QList<SttEngineKind> allSttEngineKinds();

struct SttResult {
    QString text;
    bool isFinal = false;
};

struct SttLocale {
    QString id;
};

struct SttEngineDescriptor {
    SttEngineKind kind;
    QString title;
    QString description;
    bool available;
    std::optional<QString> unavailableReason;
    std::optional<QString> languages;
};

class SttEngine : public QObject {
    Q_OBJECT
public:
    using TextHandler = std::function<void(const QString&)>;
    using ResultHandler = std::function<void(const SttResult&)>;
    using QObject::QObject;

    virtual SttEngineKind kind() const = 0;
    virtual bool isReady() const = 0;
    virtual bool isListening() const = 0;
    // Yes once ready; on failure onError hears one sentence for the user.
    virtual QCoro::Task<bool> ensureReady(TextHandler onError = {}) = 0;
    virtual QCoro::Task<QList<SttLocale>> locales() = 0;
    // Completes once listening has started; results arrive through onResult.
    virtual QCoro::Task<> listen(ResultHandler onResult) = 0;
    // An engine that transcribes a recording delivers it before completing.
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> cancel() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

// The on-device whisper engine this application no longer carries: never
// ready, and says why.
class WhisperSttEngine final : public SttEngine {
    Q_OBJECT
public:
    static QString removedText();
    using SttEngine::SttEngine;
    SttEngineKind kind() const override { return SttEngineKind::whisper; }
    bool isReady() const override { return false; }
    bool isListening() const override { return false; }
    QCoro::Task<bool> ensureReady(TextHandler onError = {}) override;
    QCoro::Task<QList<SttLocale>> locales() override;
    QCoro::Task<> listen(ResultHandler onResult) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> dispose() override;
};

}  // namespace casoru
