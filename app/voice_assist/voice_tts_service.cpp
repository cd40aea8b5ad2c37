/*
 * Speaks a text by going through the steps stored for its language until one engine reports that
 * it spoke, with the system voice as the last resort. The chains are read from the preferences at
 * first use and cached; setChain updates the cache and the store together. Engines are also built
 * at first use and kept one per kind, until dispose or the destructor takes them out. A service
 * that was disposed can speak again, because a missing engine is simply built anew.
 */
#include "app/voice_assist/voice_tts_service.h"

#include <QLocale>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/preferences_store.h"
#include "app/voice_assist/tts_engines.h"
#include "app/voice_assist/tts_voice_standard.h"

namespace casoru {
namespace {

struct TtsBuilderState {
    VoiceTtsService::EngineBuilder builder = [](TtsEngineKind kind) { return buildTtsEngine(kind); };
};

// An engine's failures never escape the service: a failed speak is a no.
QCoro::Task<bool> ttsSpeakQuietly(QPointer<TtsEngine> engine, QString text, std::optional<QString> voiceId,
                                  std::optional<QString> locale)
{
    // Covers both a kind the builder made nothing for and an engine destroyed before its turn.
    if (!engine)
        co_return false;
    bool spoke = false;
    try {
        spoke = co_await engine->speak(text, voiceId, locale);
    } catch (const std::exception&) {
        spoke = false;
    }
    co_return spoke;
}

QCoro::Task<> ttsDisposeAll(std::vector<std::unique_ptr<TtsEngine>> engines)
{
    // The vector belongs to this coroutine and keeps the engines alive until the last is disposed;
    // a failure of one does not hold back the rest.
    for (std::unique_ptr<TtsEngine>& engine : engines) {
        try {
            co_await engine->dispose();
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

VoiceTtsService::EngineBuilder& VoiceTtsService::engineBuilder()
{
    return ServiceRegistry::current().state<TtsBuilderState>().builder;
}

VoiceTtsService::VoiceTtsService(QObject* parent) : QObject(parent) {}

VoiceTtsService::~VoiceTtsService()
{
    // A destructor cannot await, so the engines move to a task that owns them and does not need
    // this service.
    std::vector<std::unique_ptr<TtsEngine>> engines;
    for (auto& [kind, engine] : engines_)
        if (engine)
            engines.push_back(std::move(engine));
    engines_.clear();
    if (!engines.empty())
        spawnGuarded(ttsDisposeAll(std::move(engines)), QStringLiteral("voice.tts.dispose"));
}

TtsChains VoiceTtsService::parseChains(const std::optional<QString>& text)
{
    TtsChains out;
    if (!text || text->trimmed().isEmpty())
        return out;
    const nlohmann::ordered_json doc = parseJsonBounded(text->toUtf8());
    // Bad input costs as little as possible: an unreadable document gives no chains, a bad key or
    // value loses that language, and a bad step loses just itself.
    if (doc.is_discarded() || !doc.is_object())
        return out;
    for (const auto& [key, value] : doc.items()) {
        const QString language = foldTtsLanguage(QString::fromStdString(key));
        if (language.isEmpty() || !value.is_array())
            continue;
        QList<TtsChainEntry> steps;
        for (const auto& element : value) {
            const std::optional<TtsChainEntry> entry = TtsChainEntry::fromJson(element);
            // Of equal steps the first is kept, so its place in the order holds.
            if (entry && !steps.contains(*entry))
                steps << *entry;
        }
        // Skipped before the lookup below, so a later key without usable steps does not wipe an
        // earlier one. With "fa-IR": [a] and then "fa": [b], the result is one entry, fa with b,
        // in the first place.
        if (steps.isEmpty())
            continue;
        // A later key of the same language takes the earlier one's place.
        auto same = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == language; });
        if (same != out.end())
            same->second = steps;
        else
            out.emplace_back(language, steps);
    }
    return out;
}

QString VoiceTtsService::encodeChains(const TtsChains& chains)
{
    // Starting from an explicit object makes an empty set of chains store as "{}" and not as
    // "null".
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [language, chain] : chains) {
        // An empty chain means the same as none, so it is not stored.
        if (chain.isEmpty())
            continue;
        nlohmann::ordered_json steps = nlohmann::ordered_json::array();
        for (const TtsChainEntry& entry : chain)
            steps.push_back(entry.toJson());
        doc[language.toStdString()] = steps;
    }
    return QString::fromStdString(doc.dump());
}

QString VoiceTtsService::platformLanguageTag()
{
    return QLocale::system().bcp47Name();
}

QList<TtsChainEntry> VoiceTtsService::defaultChain()
{
    // The order is the saved neural voice, the saved system voice, then the plain system voice.
    // Each read has its own try, so a failure of one does not lose the other, and the plain step
    // is added in any case, which keeps the chain from being empty.
    QList<TtsChainEntry> chain;
    try {
        if (const std::optional<QString> neural = TtsVoiceStandard::getNeuralVoice())
            chain << TtsChainEntry{TtsEngineKind::neural, neural, std::nullopt};
    } catch (const std::exception&) {
    }
    try {
        if (const auto user = TtsVoiceStandard::getUserVoice())
            chain << TtsChainEntry{TtsEngineKind::system, user->first, user->second};
    } catch (const std::exception&) {
    }
    chain << TtsChainEntry{TtsEngineKind::system, std::nullopt, std::nullopt};
    return chain;
}

TtsEngine* VoiceTtsService::engine(TtsEngineKind kind)
{
    for (auto& [k, e] : engines_)
        if (k == kind)
            return e.get();
    // When the list grows, the owners move but the engines do not, so pointers given out earlier
    // stay valid. A null from the builder is kept as well, and that kind is not built again until
    // dispose.
    engines_.emplace_back(kind, engineBuilder()(kind));
    return engines_.back().second.get();
}

const TtsChains& VoiceTtsService::chainsNow()
{
    // Read once per service; a change made to the store by anyone else is not seen afterwards.
    if (!cachedChains_)
        cachedChains_ = parseChains(PreferencesStore::instance().getString(QString::fromLatin1(kChainsKey)));
    return *cachedChains_;
}

QCoro::Task<TtsChains> VoiceTtsService::chains()
{
    const TtsChains copy = chainsNow();
    co_return copy;
}

QCoro::Task<QList<TtsChainEntry>> VoiceTtsService::chainFor(QString language)
{
    const QString key = foldTtsLanguage(language);
    for (const auto& [k, chain] : chainsNow()) {
        if (k == key && !chain.isEmpty()) {
            // Copied, because the caller awaits between steps and setChain may replace the cache
            // during that time.
            const QList<TtsChainEntry> stored = chain;
            co_return stored;
        }
    }
    co_return defaultChain();
}

QCoro::Task<bool> VoiceTtsService::speakFor(QString text, std::optional<QString> language)
{
    if (text.trimmed().isEmpty())
        co_return false;
    QPointer<VoiceTtsService> self(this);
    const QString lang = language && !language->trimmed().isEmpty() ? language->trimmed() : platformLanguageTag();
    const QList<TtsChainEntry> steps = co_await chainFor(lang);
    for (const TtsChainEntry& step : steps) {
        if (!self)
            co_return false;
        // The engine is looked up anew for each step, since a dispose during the last await may
        // have removed it.
        QPointer<TtsEngine> candidate = engine(step.engine);
        if (!candidate || !candidate->isAvailable())
            continue;
        // The step's own locale wins over the requested language and also decides how the product
        // name is spelled: for "fa-IR" with a step locale of "en-US" it is spoken as "Casoru".
        const QString locale = step.locale.value_or(lang);
        const bool spoke =
            co_await ttsSpeakQuietly(candidate, TtsVoiceStandard::normalizeBrand(text, locale), step.voiceId, locale);
        if (spoke)
            co_return true;
    }
    if (!self)
        co_return false;
    // The last resort: the system's own voice, with the language and then without.
    QPointer<TtsEngine> system = engine(TtsEngineKind::system);
    // A chain without any system step gets here too, so one made of neural steps can still end in
    // speech. Both tries below use this spelling, even the one that passes no locale.
    const QString spoken = TtsVoiceStandard::normalizeBrand(text, lang);
    const bool withLanguage = co_await ttsSpeakQuietly(system, spoken, std::nullopt, lang);
    if (withLanguage)
        co_return true;
    // Uses just locals and the guarded engine pointer, so the service need not be checked again.
    const bool plain = co_await ttsSpeakQuietly(system, spoken, std::nullopt, std::nullopt);
    co_return plain;
}

QCoro::Task<bool> VoiceTtsService::speakWith(TtsEngineKind kind, QString text, QString locale,
                                             std::optional<QString> voiceId)
{
    if (text.trimmed().isEmpty())
        co_return false;
    // One engine and one voice, with no fallback: unlike in speakFor, a no here is the final
    // answer.
    QPointer<TtsEngine> chosen = engine(kind);
    if (!chosen || !chosen->isAvailable())
        co_return false;
    const bool spoke =
        co_await ttsSpeakQuietly(chosen, TtsVoiceStandard::normalizeBrand(text, locale), voiceId, locale);
    co_return spoke;
}

QCoro::Task<QList<TtsVoice>> VoiceTtsService::voicesFor(TtsEngineKind kind)
{
    // Availability is not asked, so the backend kind is allowed and answers with an empty list.
    QPointer<TtsEngine> chosen = engine(kind);
    if (!chosen)
        co_return QList<TtsVoice>{};
    const QList<TtsVoice> voices = co_await chosen->listVoices();
    co_return voices;
}

QCoro::Task<> VoiceTtsService::setChain(QString language, QList<TtsChainEntry> chain)
{
    const QString key = foldTtsLanguage(language);
    // A blank language has no key to store under, so nothing changes.
    if (key.isEmpty())
        co_return;
    TtsChains copy = chainsNow();
    auto same = std::find_if(copy.begin(), copy.end(), [&](const auto& p) { return p.first == key; });
    // An empty chain removes the entry, and the language goes back to defaultChain().
    if (chain.isEmpty()) {
        if (same != copy.end())
            copy.erase(same);
    } else if (same != copy.end()) {
        // Replaced in place, so the language keeps its position in the stored document.
        same->second = chain;
    } else {
        copy.emplace_back(key, chain);
    }
    cachedChains_ = copy;
    PreferencesStore::instance().setString(QString::fromLatin1(kChainsKey), encodeChains(copy));
}

QCoro::Task<> VoiceTtsService::setPrimary(QString language, TtsChainEntry entry)
{
    QPointer<VoiceTtsService> self(this);
    const QList<TtsChainEntry> current = co_await chainFor(language);
    if (!self)
        co_return;
    // The entry goes first and an equal step further down is dropped: A, B, C with C becomes C, A,
    // B. For a language with nothing stored, current is the default chain, which is then saved
    // beneath the entry.
    QList<TtsChainEntry> next{entry};
    for (const TtsChainEntry& step : current)
        if (!(step == entry))
            next << step;
    co_await setChain(language, next);
}

QCoro::Task<> VoiceTtsService::stop()
{
    QPointer<VoiceTtsService> self(this);
    // Gathered first because engines_ may grow or be cleared during the awaits, which would break
    // a loop over it. The guarded pointers skip engines destroyed meanwhile.
    std::vector<QPointer<TtsEngine>> built;
    for (auto& [kind, e] : engines_)
        if (e)
            built.emplace_back(e.get());
    for (const QPointer<TtsEngine>& e : built) {
        if (!e)
            continue;
        try {
            co_await e->stop();
        } catch (const std::exception&) {
        }
    }
}

QCoro::Task<> VoiceTtsService::dispose()
{
    std::vector<std::unique_ptr<TtsEngine>> engines;
    for (auto& [kind, e] : engines_)
        if (e)
            engines.push_back(std::move(e));
    // Emptied before the first await, so speech asked for during the disposal gets a new engine
    // and not one being taken down.
    engines_.clear();
    co_await ttsDisposeAll(std::move(engines));
}

}  // namespace casoru
