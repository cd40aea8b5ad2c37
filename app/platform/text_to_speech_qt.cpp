// TextToSpeech over Qt TextToSpeech; on this system its engine is
// speech-dispatcher.
#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

#include <stdexcept>

#include "app/platform/text_to_speech.h"

namespace casoru {
namespace {

class QtTextToSpeech final : public TextToSpeech {
public:
    QtTextToSpeech() : engine_(new QTextToSpeech(this)) {}

    QCoro::Task<> stop() override
    {
        if (engine_->state() == QTextToSpeech::Speaking || engine_->state() == QTextToSpeech::Paused)
            engine_->stop();
        co_return;
    }

    QCoro::Task<int> speak(QString text) override
    {
        if (text.trimmed().isEmpty() || engine_->state() == QTextToSpeech::Error)
            co_return 0;
        engine_->say(text);
        co_return engine_->state() == QTextToSpeech::Error ? 0 : 1;
    }

    void setLanguage(const QString& localeTag) override
    {
        requireUsable();
        engine_->setLocale(QLocale(localeTag));
    }

    void setVoice(const QString& name, const QString& localeTag) override
    {
        requireUsable();
        const QLocale wanted(localeTag);
        for (const QVoice& voice : engine_->availableVoices()) {
            if (voice.name() == name) {
                engine_->setVoice(voice);
                return;
            }
        }
        // No voice of that name: the first one of the locale, if any.
        for (const QVoice& voice : engine_->availableVoices()) {
            if (voice.locale() == wanted) {
                engine_->setVoice(voice);
                return;
            }
        }
    }

private:
    void requireUsable() const
    {
        if (engine_->state() == QTextToSpeech::Error)
            throw std::runtime_error("The speech service is not available");
    }

    QTextToSpeech* engine_;
};

}  // namespace

TextToSpeechMaker::TextToSpeechMaker() : make_([] { return std::make_unique<QtTextToSpeech>(); }) {}

}  // namespace casoru
