#pragma once
// The text-to-speech engines behind VoiceTtsService: their kinds, the voice
// and descriptor records the settings show, the interface every engine
// keeps, and the steps of a per-language chain with their stored form.
//
//   std::unique_ptr<TtsEngine> engine = buildTtsEngine(TtsEngineKind::system);   // tts_engines.h
//   const bool spoke = co_await engine->speak(text, voiceId, QStringLiteral("fa-IR"));
//   TtsChainEntry step{TtsEngineKind::neural, QStringLiteral("sherpa-fa-gyro"), std::nullopt};

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

// Declaration order is the order of the kinds; a kind is stored by its name.
enum class TtsEngineKind { system, neural, backend };

QString ttsEngineKindName(TtsEngineKind kind);
// "TtsEngineKind.neural"
QString ttsEngineKindText(TtsEngineKind kind);
std::optional<TtsEngineKind> ttsEngineKindFromName(const QString& name);

struct TtsVoice {
    QString id;
    QString name;
    QString locale;                 // empty when the engine reports none
    std::optional<QString> gender;  // "Male", "Female" or none
    bool natural = false;
    bool operator==(const TtsVoice&) const = default;
};

struct TtsEngineDescriptor {
    TtsEngineKind kind;
    QString title;
    QString description;
    bool available;
    std::optional<QString> unavailableReason;
};

class TtsEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether it may speak as a step of a local chain (fixed per engine class).
    virtual bool isAvailable() const = 0;
    // Yes when the engine spoke the text.
    virtual QCoro::Task<bool> speak(QString text, std::optional<QString> voiceId = std::nullopt,
                                    std::optional<QString> locale = std::nullopt) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<QList<TtsVoice>> listVoices() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

// The placeholder for speech made on the user's computer or hub for a whole
// voice turn: never part of a local chain, speaks nothing.
class BackendTtsEngine final : public TtsEngine {
    Q_OBJECT
public:
    using TtsEngine::TtsEngine;
    bool isAvailable() const override { return false; }
    QCoro::Task<bool> speak(QString text, std::optional<QString> voiceId = std::nullopt,
                            std::optional<QString> locale = std::nullopt) override;
    QCoro::Task<> stop() override;
    QCoro::Task<QList<TtsVoice>> listVoices() override;
    QCoro::Task<> dispose() override;
};

// One step of a chain.
struct TtsChainEntry {
    TtsEngineKind engine = TtsEngineKind::system;
    std::optional<QString> voiceId;
    std::optional<QString> locale;

    bool operator==(const TtsChainEntry&) const = default;
    // "TtsChainEntry(neural, sherpa-fa-gyro, null)"
    QString toString() const;
    nlohmann::ordered_json toJson() const;
    // None for anything that is not an object naming a known engine; empty
    // texts read as missing.
    static std::optional<TtsChainEntry> fromJson(const nlohmann::ordered_json& value);
};

// The language key of a tag: trimmed, cut at the first "-" or "_", lower
// case ("fa-IR" → "fa"); "" for none or a blank tag.
QString foldTtsLanguage(const std::optional<QString>& tag);

// The three descriptors the settings show, neural first.
QList<TtsEngineDescriptor> describeAllTtsEngines();

}  // namespace casoru
