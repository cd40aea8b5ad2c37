#pragma once
// Speech-to-text for one page or controller: the engines of this computer in
// their order, the first that gets ready used, the next tried when it cannot
// start. Each user makes its own and disposes it when done.
//
//   VoiceSttService stt;                 // engines from the root's SpeechRecognizerMaker
//   const bool ready = co_await stt.ensureReady(onError);   // onError(message)
//   co_await stt.listen(onFinal, onPartial);                 // handlers of texts
//   co_await stt.stop();                 // a final result may still follow
//   stt.dispose();

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/platform/speech_recognizer.h"

namespace casoru {

class VoiceSttService : public QObject {
    Q_OBJECT
public:
    using TextHandler = std::function<void(const QString&)>;
    static constexpr const char* kDefaultLocale = "en-US";

    explicit VoiceSttService(QObject* parent = nullptr);
    ~VoiceSttService() override;

    // True once an engine is ready; otherwise onError hears the last
    // engine's message (or that there is none) and the answer is false.
    QCoro::Task<bool> ensureReady(TextHandler onError = {});
    // Starts listening with the ready engine, else the next one that gets
    // ready. Completes once listening started, or when no engine could.
    QCoro::Task<bool> listen(TextHandler onFinal, TextHandler onPartial);
    QCoro::Task<> stop();
    // Lets the engines go; results no longer arrive.
    void dispose();

    bool isListening() const;
    static QString noEngineMessage();

private:
    void loadEngines();
    void attach(SpeechRecognizer* engine);

    bool loaded_ = false;
    std::vector<std::unique_ptr<SpeechRecognizer>> engines_;
    QPointer<SpeechRecognizer> current_;
    TextHandler onFinal_;
    TextHandler onPartial_;
};

}  // namespace casoru
