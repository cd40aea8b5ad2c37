#pragma once
// The logic of VoiceIotPage.qml: one tap listens, the recognised sentence
// goes to the voice command engine, and its answer is shown and spoken.
// The page owns its recogniser and its voice; both end with it. Where no
// recogniser is ready, a typed line feeds the same final-result handler.
//
//   idle --tap, engine ready--> listening --final text--> busy --answer--> idle
//
// An answer that arrives after the page closed changes nothing and is not
// spoken.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

namespace casoru {

class IotCommandService;
class TextToSpeech;
class VoiceSttService;

class VoiceIotPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString heard READ heard NOTIFY changed)
    Q_PROPERTY(QString reply READ reply NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString micGlyph READ micGlyph NOTIFY changed)
    Q_PROPERTY(bool typingOffered READ typingOffered NOTIFY changed)
public:
    static QString initialReply();
    static QString mutedPrefix() { return QStringLiteral("\U0001F507 "); }

    explicit VoiceIotPageState(QObject* parent = nullptr);
    ~VoiceIotPageState() override;

    bool listening() const { return listening_; }
    bool busy() const { return busy_; }
    QString heard() const { return heard_; }
    QString reply() const { return reply_; }
    // "Listening…", "Working…", the whisper setup's progress or "Click to speak".
    QString statusText() const;
    // The microphone button's icon: "hourglass_empty", "stop" or "mic".
    QString micGlyph() const;
    // No recogniser got ready: the page offers a line to type into.
    bool typingOffered() const { return typingOffered_; }

    // The microphone button; nothing while a command runs.
    Q_INVOKABLE void toggleListen();
    // A typed sentence, handled as a final recognition result.
    Q_INVOKABLE void submitTyped(const QString& text);

    QCoro::Task<> toggleListenNow();
    // With the whisper command-line engine chosen and not yet installed, the
    // first listen installs it, its progress in the status line.
    QCoro::Task<> setUpWhisperIfChosen();
    bool settingUp() const { return settingUp_; }
    // What a recogniser's results do.
    void onFinal(const QString& text);
    void onPartial(const QString& text);
    // Completes when the command of `text` has been answered.
    QCoro::Task<> handle(QString text);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void say(const QString& text);
    QCoro::Task<> speak(QString text);

    IotCommandService& commands_;
    std::unique_ptr<VoiceSttService> stt_;
    std::unique_ptr<TextToSpeech> tts_;
    bool listening_ = false;
    bool busy_ = false;
    bool typingOffered_ = false;
    bool settingUp_ = false;
    QString setupStatus_;
    double setupProgress_ = -1;
    QString heard_;
    QString reply_;
};

}  // namespace casoru
