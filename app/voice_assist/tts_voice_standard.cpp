/*
 * Keeps the chosen voices in the preferences, applies them to a fresh platform engine and respells
 * the product name for speech. Nothing is cached here: each getter reads the store again, so a
 * change shows at the next call.
 */
#include "app/voice_assist/tts_voice_standard.h"

#include <QRegularExpression>

#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "app/platform/text_to_speech.h"

namespace casoru {

QString TtsVoiceStandard::normalizeBrand(const QString& text, const QString& locale)
{
    // Built once and shared by later calls. With an English locale "CASORU's" becomes "Casoru's".
    static const QRegularExpression name(QStringLiteral("casoru"), QRegularExpression::CaseInsensitiveOption);
    const QString spelling = locale.startsWith(QLatin1String("fa"))
        ? QStringLiteral("\u06A9\u0627\u0633\u0648\u0631\u0648")
        : QStringLiteral("Casoru");
    QString out = text;
    out.replace(name, spelling);
    return out;
}

std::optional<std::pair<QString, QString>> TtsVoiceStandard::getUserVoice()
{
    auto& prefs = PreferencesStore::instance();
    const QString name = prefs.getString(QString::fromLatin1(kUserVoiceNameKey)).value_or(QString());
    const QString locale = prefs.getString(QString::fromLatin1(kUserVoiceLocaleKey)).value_or(QString());
    // A name without a locale, or the reverse, counts as no saved voice, because initTts needs
    // both halves.
    if (name.isEmpty() || locale.isEmpty())
        return std::nullopt;
    return std::pair{name, locale};
}

void TtsVoiceStandard::setUserVoice(const QString& name, const QString& locale)
{
    auto& prefs = PreferencesStore::instance();
    prefs.setString(QString::fromLatin1(kUserVoiceNameKey), name);
    prefs.setString(QString::fromLatin1(kUserVoiceLocaleKey), locale);
}

void TtsVoiceStandard::clearUserVoice()
{
    auto& prefs = PreferencesStore::instance();
    prefs.remove(QString::fromLatin1(kUserVoiceNameKey));
    prefs.remove(QString::fromLatin1(kUserVoiceLocaleKey));
}

void TtsVoiceStandard::setNeuralVoice(const QString& id)
{
    auto& prefs = PreferencesStore::instance();
    if (id.isEmpty())
        prefs.remove(QString::fromLatin1(kNeuralVoiceKey));
    else
        prefs.setString(QString::fromLatin1(kNeuralVoiceKey), id);
}

std::optional<QString> TtsVoiceStandard::getNeuralVoice()
{
    const std::optional<QString> id = PreferencesStore::instance().getString(QString::fromLatin1(kNeuralVoiceKey));
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

// Nothing in here suspends, so the engine reference is used just during the call itself.
QCoro::Task<> TtsVoiceStandard::initTts(TextToSpeech& engine)
{
    const QString locale = QString::fromLatin1(kDefaultLocale);
    engine.setLanguage(locale);
    const QString voice = appConfig().defaultPersianVoice;
    // The configured voice is Persian, so it is set together with a Persian default locale and not
    // with another one.
    if (locale.startsWith(QLatin1String("fa")) && !voice.isEmpty())
        engine.setVoice(voice, locale);
    const auto saved = getUserVoice();
    if (!saved)
        co_return;
    // The saved voice goes second so that it overrides the default. The default is set outside
    // this try, which lets its failures through to the caller.
    try {
        engine.setLanguage(saved->second);
        engine.setVoice(saved->first, saved->second);
    } catch (...) {
        // What was set before stays in force.
    }
}

}  // namespace casoru
