/*
 * Speaks through the platform's text-to-speech plugin and turns its raw voice maps into a clean,
 * sorted list. An utterance first stops the one before, then settles language and voice, then
 * waits for the plugin's answer; exceptions are caught in the public calls and become no or an
 * empty list. The voice list is cached after the first good read and also serves to find the
 * locale of a voice asked for without one. The engine may be destroyed during a wait, so the
 * speaking path checks guarded pointers before going on.
 */
#include "app/voice_assist/system_tts_engine.h"

#include <QPointer>

#include <algorithm>
#include <exception>

#include "app/core/debug_print.h"
#include "app/platform/text_to_speech.h"

namespace casoru {

SystemTtsEngine::SystemTtsEngine(std::unique_ptr<TextToSpeech> plugin, QObject* parent)
    : TtsEngine(parent), plugin_(std::move(plugin))
{}

SystemTtsEngine::~SystemTtsEngine() = default;

bool SystemTtsEngine::isNaturalVoice(const QVariantMap& voice, const QString& name)
{
    // The name is judged first and overrules the quality: "Anna Compact" with quality "high" is
    // not natural. A voice that states neither quality nor features passes the later tests and
    // counts as natural.
    const QString lower = name.toLower();
    for (const char* robotic : {"eloquence", "compact", "espeak", "pico", "fallback", "robot"})
        if (lower.contains(QLatin1String(robotic)))
            return false;
    const QString quality = voice.value(QStringLiteral("quality")).toString().toLower();
    if (quality == u"low" || quality == u"normal")
        return false;
    const QVariant features = voice.value(QStringLiteral("features"));
    // Features may come as a list or as one text; both are reduced to one string, so a single
    // search covers them.
    const QString featureText =
        features.canConvert<QStringList>() ? features.toStringList().join(u',') : features.toString();
    return !featureText.toLower().contains(QLatin1String("notinstalled"));
}

std::optional<QString> SystemTtsEngine::genderOfVoice(const QVariantMap& voice, const QString& name)
{
    const QString gender = voice.value(QStringLiteral("gender")).toString().toLower();
    // Must come before the test for "male", since "female" contains "male" and every female voice
    // would otherwise be called Male.
    if (gender.contains(QLatin1String("female")) || gender == u"f")
        return QStringLiteral("Female");
    if (gender.contains(QLatin1String("male")) || gender == u"m")
        return QStringLiteral("Male");
    // Used only when the platform's gender field settles nothing. An entry counts anywhere in the
    // name, so "en-us-Samantha-premium" gives Female; with no hit the gender stays unknown.
    const QString lower = name.toLower();
    for (const char* female : {"samantha", "karen", "moira", "tessa", "fiona", "victoria", "allison", "ava", "susan",
                               "zoe", "nicky", "serena", "kate", "martha", "catherine"})
        if (lower.contains(QLatin1String(female)))
            return QStringLiteral("Female");
    for (const char* male : {"daniel", "onyx", "fred", "aaron", "arthur", "oliver", "rishi", "tom", "gordon", "lee",
                             "reed", "ralph", "albert", "cedar"})
        if (lower.contains(QLatin1String(male)))
            return QStringLiteral("Male");
    return std::nullopt;
}

QList<TtsVoice> SystemTtsEngine::voicesFrom(const QList<QVariantMap>& platformVoices)
{
    QList<TtsVoice> merged;
    for (const QVariantMap& map : platformVoices) {
        const QString name = map.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            continue;
        // A "locale" key wins by being present, even when its value is empty; "language" is read
        // only when the key is missing.
        const QString locale = map.contains(QStringLiteral("locale"))
            ? map.value(QStringLiteral("locale")).toString()
            : map.value(QStringLiteral("language")).toString();
        const TtsVoice voice{name, name, locale, genderOfVoice(map, name), isNaturalVoice(map, name)};
        // One voice is kept per name, ignoring case. If "Karen" comes first with quality "low" and
        // "karen" follows with "high", the second takes over the first's place, locale included; a
        // further natural one is ignored.
        const auto same = std::find_if(merged.begin(), merged.end(),
                                       [&](const TtsVoice& v) { return v.name.toLower() == name.toLower(); });
        if (same == merged.end())
            merged << voice;
        else if (!same->natural && voice.natural)
            *same = voice;
    }
    // Stable, so voices of one locale keep the order in which their names first appeared.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const TtsVoice& a, const TtsVoice& b) { return a.locale < b.locale; });
    return merged;
}

QCoro::Task<int> SystemTtsEngine::speakOrThrow(QString text, std::optional<QString> voiceId,
                                               std::optional<QString> locale)
{
    // Both are taken before the first wait: the engine, and the plugin it holds, may be gone when
    // the wait ends. Leaving early answers 0, which speak turns into no.
    QPointer<SystemTtsEngine> self(this);
    QPointer<TextToSpeech> plugin = plugin_.get();
    co_await plugin->stop();
    if (!self || !plugin)
        co_return 0;
    const QString given = locale.value_or(QString());
    QString voiceLocale = given;
    // The voice's own locale is looked up only when the caller gave none. An id that is not in the
    // list leaves it empty.
    if (voiceId && given.isEmpty()) {
        const QList<TtsVoice> voices = co_await listVoices();
        if (!self || !plugin)
            co_return 0;
        for (const TtsVoice& v : voices) {
            if (v.id == *voiceId) {
                voiceLocale = v.locale;
                break;
            }
        }
    }
    // Only a locale the caller gave changes the language; one found through the voice is handed to
    // setVoice alone.
    if (!given.isEmpty()) {
        try {
            plugin->setLanguage(given);
        } catch (const std::exception&) {
            // The language in force stays.
        }
    }
    if (voiceId && !voiceId->isEmpty())
        plugin->setVoice(*voiceId, voiceLocale);
    const int answer = co_await plugin->speak(text);
    co_return answer;
}

QCoro::Task<bool> SystemTtsEngine::speak(QString text, std::optional<QString> voiceId, std::optional<QString> locale)
{
    if (text.trimmed().isEmpty())
        co_return false;
    if (!completionSet_) {
        completionSet_ = true;
        try {
            plugin_->setWaitForCompletion(true);
        } catch (const std::exception&) {
            // Not asked again: utterances then end when the platform says so.
        }
    }
    std::optional<QString> failure;
    int answer = 0;
    try {
        answer = co_await speakOrThrow(text, voiceId, locale);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        debugPrint(QStringLiteral("[SystemTtsEngine] speak failed: ") + *failure);
        co_return false;
    }
    // Only 1 counts as spoken. Nothing after the wait touches the engine, which may no longer
    // exist by then.
    co_return answer == 1;
}

QCoro::Task<> SystemTtsEngine::stop()
{
    try {
        co_await plugin_->stop();
    } catch (const std::exception&) {
    }
}

QCoro::Task<QList<TtsVoice>> SystemTtsEngine::listVoices()
{
    // Once filled, the list is served without asking the platform again, even when it is empty.
    if (cachedVoices_) {
        const QList<TtsVoice> cached = *cachedVoices_;
        co_return cached;
    }
    QList<TtsVoice> voices;
    std::optional<QString> failure;
    try {
        voices = voicesFrom(plugin_->listVoices());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A failed read is not kept: the next call asks the platform again.
    if (failure) {
        debugPrint(QStringLiteral("[SystemTtsEngine] listVoices failed: ") + *failure);
        co_return QList<TtsVoice>{};
    }
    cachedVoices_ = voices;
    co_return voices;
}

QCoro::Task<> SystemTtsEngine::dispose()
{
    co_await stop();
}

}  // namespace casoru
