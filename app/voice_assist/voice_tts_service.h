#pragma once
// Speaking for one page or conversation: each language has a chain of
// engine steps (stored in "tts.langChains", else a default chain), tried in
// order until one speaks, with the system's default voice as the last
// resort. Each user makes its own instance; instances share only the stored
// preferences, and an instance keeps the chains it read until it writes
// them itself.
//
//   VoiceTtsService tts;
//   const bool spoke = co_await tts.speakFor(reply, std::nullopt);   // the platform's language
//   co_await tts.setPrimary(QStringLiteral("fa-IR"), {TtsEngineKind::system, QStringLiteral("Alan"), {}});
//   co_await tts.dispose();

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/voice_assist/tts_engine.h"

namespace casoru {

// Language key → chain, in the stored order.
using TtsChains = std::vector<std::pair<QString, QList<TtsChainEntry>>>;

class VoiceTtsService : public QObject {
    Q_OBJECT
public:
    using EngineBuilder = std::function<std::unique_ptr<TtsEngine>(TtsEngineKind)>;
    static constexpr const char* kChainsKey = "tts.langChains";

    // How every service makes its engines: buildTtsEngine unless replaced.
    static EngineBuilder& engineBuilder();

    static TtsChains parseChains(const std::optional<QString>& text);
    static QString encodeChains(const TtsChains& chains);

    explicit VoiceTtsService(QObject* parent = nullptr);
    ~VoiceTtsService() override;

    QCoro::Task<bool> speakFor(QString text, std::optional<QString> language);
    QCoro::Task<bool> speakWith(TtsEngineKind kind, QString text, QString locale, std::optional<QString> voiceId);
    QCoro::Task<QList<TtsChainEntry>> chainFor(QString language);
    QCoro::Task<TtsChains> chains();
    QCoro::Task<QList<TtsVoice>> voicesFor(TtsEngineKind kind);
    QCoro::Task<> setPrimary(QString language, TtsChainEntry entry);
    QCoro::Task<> setChain(QString language, QList<TtsChainEntry> chain);
    QCoro::Task<> stop();
    QCoro::Task<> dispose();

    // The chain of a language without a stored one (never stored itself).
    static QList<TtsChainEntry> defaultChain();
    // The platform's language as a tag ("en-US"); "" when unknown.
    static QString platformLanguageTag();

private:
    TtsEngine* engine(TtsEngineKind kind);
    const TtsChains& chainsNow();

    // In the order built.
    std::vector<std::pair<TtsEngineKind, std::unique_ptr<TtsEngine>>> engines_;
    std::optional<TtsChains> cachedChains_;
};

}  // namespace casoru
