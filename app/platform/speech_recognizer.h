#pragma once
// One speech-to-text engine. VoiceSttService walks a list of them in the
// user's priority; the engines this computer has come from the maker the
// application's root provides.
//
//   std::vector<std::unique_ptr<SpeechRecognizer>> engines = maker.make();
//   const QString problem = co_await engine->prepare();   // "" when ready
//   connect(engine, &SpeechRecognizer::recognized, ...);  // (text, isFinal)
//   const bool started = co_await engine->start("en-US");
//   co_await engine->stop();                               // a final result may follow

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace casoru {

class SpeechRecognizer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A short name of the engine kind ("system", "pocketsphinx").
    virtual QString kind() const = 0;
    // Gets ready to listen: "" when ready, else a message for the user.
    virtual QCoro::Task<QString> prepare() = 0;
    // Starts recognising speech in that language; false when it cannot.
    virtual QCoro::Task<bool> start(QString localeTag) = 0;
    // Stops listening; what was heard so far may still come as a final result.
    virtual QCoro::Task<> stop() = 0;
    virtual bool isListening() const = 0;
    // The languages it recognises, as locale identifiers.
    virtual QStringList locales() const { return {}; }

signals:
    void recognized(const QString& text, bool isFinal);
};

class SpeechRecognizerMaker {
public:
    using Make = std::function<std::vector<std::unique_ptr<SpeechRecognizer>>()>;
    // The engines of this computer, in their default order.
    SpeechRecognizerMaker();
    explicit SpeechRecognizerMaker(Make make) : make_(std::move(make)) {}
    std::vector<std::unique_ptr<SpeechRecognizer>> make() const { return make_(); }

private:
    Make make_;
};

}  // namespace casoru
