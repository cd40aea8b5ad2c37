/*
 * Turns engine kinds and chain steps into their stored text and back, folds language tags into
 * chain keys, and supplies the engine descriptions along with an engine that does nothing. A step
 * written by toJson returns through fromJson, which reads its parts with the shared text helper
 * and finds the kind by name. The functions keep no state between calls, so they need no
 * particular order.
 */
#include "app/voice_assist/tts_engine.h"

#include <nlohmann/json.hpp>

namespace casoru {
namespace {

using TtsJson = nlohmann::ordered_json;

// The value as text when it is one that reads as text; none otherwise.
std::optional<QString> ttsJsonText(const TtsJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    QString text;
    // A number or boolean keeps its JSON spelling, so 7 reads as "7" and true as "true"; an array
    // or object counts as missing.
    if (it->is_string())
        text = QString::fromStdString(it->get<std::string>());
    else if (it->is_number() || it->is_boolean())
        text = QString::fromStdString(it->dump());
    else
        return std::nullopt;
    // An empty text reads as missing, so a step stored with "voiceId": "" compares equal to one
    // stored without that key.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

}  // namespace

QString ttsEngineKindName(TtsEngineKind kind)
{
    switch (kind) {
    case TtsEngineKind::system: return QStringLiteral("system");
    case TtsEngineKind::neural: return QStringLiteral("neural");
    case TtsEngineKind::backend: return QStringLiteral("backend");
    }
    // The switch covers the three kinds; this line answers for a value cast from outside the enum.
    return QStringLiteral("system");
}

QString ttsEngineKindText(TtsEngineKind kind)
{
    return QStringLiteral("TtsEngineKind.") + ttsEngineKindName(kind);
}

std::optional<TtsEngineKind> ttsEngineKindFromName(const QString& name)
{
    // Comparing through ttsEngineKindName keeps both directions in step, but a new kind must be
    // added to this list too. Case matters: "Neural" gives none.
    for (TtsEngineKind kind : {TtsEngineKind::system, TtsEngineKind::neural, TtsEngineKind::backend})
        if (ttsEngineKindName(kind) == name)
            return kind;
    return std::nullopt;
}

QCoro::Task<bool> BackendTtsEngine::speak(QString, std::optional<QString>, std::optional<QString>)
{
    // A no tells the caller that nothing was heard, so it can try something else.
    co_return false;
}

QCoro::Task<> BackendTtsEngine::stop()
{
    co_return;
}

QCoro::Task<QList<TtsVoice>> BackendTtsEngine::listVoices()
{
    co_return QList<TtsVoice>{};
}

QCoro::Task<> BackendTtsEngine::dispose()
{
    co_return;
}

QString TtsChainEntry::toString() const
{
    // Passing the three texts to one arg call fills the places in a single pass, so a "%3" inside
    // a voice id is left as it is.
    return QStringLiteral("TtsChainEntry(%1, %2, %3)")
        .arg(ttsEngineKindName(engine), voiceId.value_or(QStringLiteral("null")),
             locale.value_or(QStringLiteral("null")));
}

nlohmann::ordered_json TtsChainEntry::toJson() const
{
    // The keys keep the order engine, voiceId, locale, and a missing part gets no key at all
    // instead of a null.
    TtsJson json{{"engine", ttsEngineKindName(engine).toStdString()}};
    if (voiceId)
        json["voiceId"] = voiceId->toStdString();
    if (locale)
        json["locale"] = locale->toStdString();
    return json;
}

std::optional<TtsChainEntry> TtsChainEntry::fromJson(const nlohmann::ordered_json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> name = ttsJsonText(value, "engine");
    // A missing name becomes the empty text, which matches no kind, so both cases end in the same
    // none. An unreadable voiceId or locale does not reject the step: it is just left out.
    const std::optional<TtsEngineKind> kind = ttsEngineKindFromName(name.value_or(QString()));
    if (!kind)
        return std::nullopt;
    return TtsChainEntry{*kind, ttsJsonText(value, "voiceId"), ttsJsonText(value, "locale")};
}

QString foldTtsLanguage(const std::optional<QString>& tag)
{
    if (!tag)
        return {};
    const QString trimmed = tag->trimmed();
    if (trimmed.isEmpty())
        return {};
    // Starting at the full length keeps a tag without a separator whole. "zh_Hant-TW" is cut at 2
    // and gives "zh"; "-US" is cut at 0 and gives the empty key.
    qsizetype cut = trimmed.size();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (trimmed.at(i) == QLatin1Char('-') || trimmed.at(i) == QLatin1Char('_')) {
            cut = i;
            break;
        }
    }
    return trimmed.left(cut).toLower();
}

QList<TtsEngineDescriptor> describeAllTtsEngines()
{
    return {
        {TtsEngineKind::neural, QStringLiteral("Neural voices (on-device)"),
         QStringLiteral("Natural human voices (Piper via sherpa-onnx) that run fully on this device. Each voice "
                        "downloads on demand (~64 MB) so the app stays small; only installed voices are listed."),
         true, std::nullopt},
        {TtsEngineKind::system, QStringLiteral("System voices"),
         QStringLiteral("The voices built into your device \u2014 iOS/macOS AVSpeechSynthesizer, Android "
                        "text-to-speech, Windows SAPI. Natural voices are shown first; the robotic ones are hidden "
                        "behind \u201CShow all system voices\u201D but never removed."),
         true, std::nullopt},
        {TtsEngineKind::backend, QStringLiteral("Cloud voices (via your host)"),
         QStringLiteral("Azure / edge-tts running on your computer or hub. Configured in Settings \u2192 AI Provider "
                        "\u2192 Voice profile \u2014 when a bridge is selected the whole voice turn (speech in, "
                        "spoken reply out) runs on the host, so it is not part of the local fallback chain here."),
         false,
         QStringLiteral("Managed by the Voice profile (whole-turn server synthesis), not selectable as a local "
                        "fallback yet.")},
    };
}

}  // namespace casoru
