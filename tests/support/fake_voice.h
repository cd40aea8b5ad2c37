#pragma once
// A voice and a recogniser for tests, with a record of what the page asked.
//
//   FakeVoice voice;                       // the root's makers give these fakes
//   voice.ttsAnswer = 0;                   // the engine cannot speak
//   voice.sttProblem = "No microphone";    // no recogniser gets ready
//   voice.recognizer->finish("turn on desk lamp");   // a final result
//   voice.holdSpeech = true;               // speaking lasts until stopped
//   voice.voicesProblem = "no service";    // listing the voices fails
//
// The voice signals as Qt's does: started when it takes a text, cancelled
// when a held speech is stopped, finished when a held speech ends otherwise.

#include <QPointer>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <utility>

#include "app/core/service_registry.h"
#include "app/platform/speech_recognizer.h"
#include "app/platform/text_to_speech.h"
#include "app/shared/utils/completion.h"

namespace casoru::testing {

class FakeTextToSpeech final : public TextToSpeech {
public:
    explicit FakeTextToSpeech(QStringList& log, const int& answer, const QList<QVariantMap>* voices = nullptr,
                              const bool* hold = nullptr, const QString* voicesProblem = nullptr)
        : log_(log), answer_(answer), voices_(voices), hold_(hold), voicesProblem_(voicesProblem)
    {}
    ~FakeTextToSpeech() override
    {
        if (speaking_)
            speaking_->finish();
    }
    QList<QVariantMap> listVoices() override
    {
        log_ << QStringLiteral("voices");
        if (voicesProblem_ && !voicesProblem_->isEmpty())
            throw std::runtime_error(voicesProblem_->toStdString());
        return voices_ ? *voices_ : QList<QVariantMap>{};
    }
    void setWaitForCompletion(bool wait) override
    {
        log_ << (wait ? QStringLiteral("wait") : QStringLiteral("no wait"));
        TextToSpeech::setWaitForCompletion(wait);
    }
    QCoro::Task<> stop() override
    {
        log_ << QStringLiteral("stop");
        if (speaking_) {
            stopped_ = true;
            speaking_->finish();
        }
        co_return;
    }
    QCoro::Task<int> speak(QString text) override
    {
        log_ << QStringLiteral("speak ") + text;
        // Copied first: the engine may be gone when a held speech ends.
        const int answer = answer_;
        if (answer == 1)
            emit started();
        if (hold_ && *hold_) {
            QPointer<FakeTextToSpeech> self(this);
            const auto speaking = std::make_shared<Completion>();
            speaking_ = speaking;
            stopped_ = false;
            co_await waitFor(speaking);
            if (self && answer == 1) {
                if (std::exchange(self->stopped_, false))
                    emit self->cancelled();
                else
                    emit self->finished();
            }
        }
        co_return answer;
    }
    void setLanguage(const QString& tag) override { log_ << QStringLiteral("language ") + tag; }
    void setRate(double rate) override { log_ << QStringLiteral("rate ") + QString::number(rate); }
    void setPitch(double pitch) override { log_ << QStringLiteral("pitch ") + QString::number(pitch); }
    void setVoice(const QString& name, const QString& tag) override
    {
        log_ << QStringLiteral("voice ") + name + QLatin1Char('/') + tag;
    }

private:
    QStringList& log_;
    const int& answer_;
    const QList<QVariantMap>* voices_;
    const bool* hold_;
    const QString* voicesProblem_;
    std::shared_ptr<Completion> speaking_;
    bool stopped_ = false;
};

class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    FakeSpeechRecognizer(QStringList& log, const QString& problem) : log_(log), problem_(problem) {}
    QString kind() const override { return QStringLiteral("fake"); }
    QCoro::Task<QString> prepare() override
    {
        log_ << QStringLiteral("prepare");
        co_return problem_;
    }
    QCoro::Task<bool> start(QString tag) override
    {
        log_ << (tag.isEmpty() ? QStringLiteral("listen") : QStringLiteral("listen ") + tag);
        listening_ = true;
        co_return true;
    }
    QCoro::Task<> stop() override
    {
        log_ << QStringLiteral("stt stop");
        listening_ = false;
        co_return;
    }
    bool isListening() const override { return listening_; }

    void partial(const QString& text) { emit recognized(text, false); }
    void finish(const QString& text)
    {
        listening_ = false;
        emit recognized(text, true);
    }

private:
    QStringList& log_;
    const QString& problem_;
    bool listening_ = false;
};

// Installs makers of fakes in the current root for its length.
class FakeVoice {
public:
    FakeVoice()
    {
        auto& r = ServiceRegistry::current();
        r.provide(std::make_unique<TextToSpeechMaker>([this] {
            return std::unique_ptr<TextToSpeech>(
                new FakeTextToSpeech(log, ttsAnswer, &voices, &holdSpeech, &voicesProblem));
        }));
        r.provide(std::make_unique<SpeechRecognizerMaker>([this] {
            std::vector<std::unique_ptr<SpeechRecognizer>> engines;
            if (withRecognizer) {
                auto engine = std::make_unique<FakeSpeechRecognizer>(log, sttProblem);
                recognizer = engine.get();
                engines.push_back(std::move(engine));
            }
            return engines;
        }));
    }

    QStringList log;
    int ttsAnswer = 1;
    // Each text is spoken until the engine is stopped.
    bool holdSpeech = false;
    // What the platform lists ("name", "locale", "gender", ...).
    QList<QVariantMap> voices;
    QString voicesProblem;
    QString sttProblem;
    bool withRecognizer = true;
    QPointer<FakeSpeechRecognizer> recognizer;
};

}  // namespace casoru::testing
