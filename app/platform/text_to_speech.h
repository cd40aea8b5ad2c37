#pragma once
// A voice that speaks short texts. Each page that speaks makes its own
// engine through the maker the application's root provides; tests provide a
// maker of fakes.
//
//   std::unique_ptr<TextToSpeech> tts = ServiceRegistry::current().get<TextToSpeechMaker>().make();
//   tts->setLanguage("en-US");
//   const int spoke = co_await tts->speak("Turned on Desk lamp.");   // 0: it could not speak
//   tts->setWaitForCompletion(true);   // from now on speak answers once the text has been spoken
//   for (const QVariantMap& v : tts->listVoices()) v["name"], v["locale"], v["gender"]

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace casoru {

class TextToSpeech : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Ends what is being spoken; nothing when silent.
    virtual QCoro::Task<> stop() = 0;
    // 1 once the engine took the text, 0 when it cannot speak (no speech
    // service, an engine error, an empty text).
    virtual QCoro::Task<int> speak(QString text) = 0;
    // A BCP 47 tag ("fa-IR"). Fails (std::runtime_error) when the engine is
    // unusable.
    virtual void setLanguage(const QString& localeTag) = 0;
    // A voice of the engine by its listed name; a voice it does not have
    // leaves the current one. Fails like setLanguage.
    virtual void setVoice(const QString& name, const QString& localeTag) = 0;

    // The engine's voices: "name", "locale" (a BCP 47 tag) and, where the
    // engine knows it, "gender" ("male", "female"). Empty without a speech
    // service.
    virtual QList<QVariantMap> listVoices() { return {}; }
    // With it set, speak answers only once the utterance has ended: 1 when
    // it was spoken to its end, 0 when it failed or was stopped.
    virtual void setWaitForCompletion(bool wait) { waitForCompletion_ = wait; }
    bool waitsForCompletion() const { return waitForCompletion_; }
    // -1 (slowest) .. 1 (fastest), 0 normal; -1 (lowest) .. 1, 0 normal.
    virtual void setRate(double rate) { Q_UNUSED(rate); }
    virtual void setPitch(double pitch) { Q_UNUSED(pitch); }

signals:
    void started();
    void finished();
    void cancelled();
    void errorOccurred(const QString& message);

private:
    bool waitForCompletion_ = false;
};

class TextToSpeechMaker {
public:
    using Make = std::function<std::unique_ptr<TextToSpeech>()>;
    // Qt's text-to-speech engine (speech-dispatcher on this system).
    TextToSpeechMaker();
    explicit TextToSpeechMaker(Make make) : make_(std::move(make)) {}
    std::unique_ptr<TextToSpeech> make() const { return make_(); }

private:
    Make make_;
};

}  // namespace casoru
