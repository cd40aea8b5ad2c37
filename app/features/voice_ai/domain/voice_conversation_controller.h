#pragma once
// The hands-free voice conversation: listen, hand what was heard to the
// question callback, show and speak the answer, listen again, turn after
// turn until stopped or a failure ends it. It knows nothing of screens; the
// voice chat overlay draws its four observable values.
//
//   VoiceConversationController talk([](QString heard) -> QCoro::Task<QString> { ... });
//   spawnGuarded(talk.start(), "voice.talk");   // callers do not wait for it
//   talk.phase();  talk.heard();  talk.reply();  talk.errorText();
//   talk.stop();                                // silences everything
//
// Two roads. With a voice profile that routes speech through one of the
// user's computers (VoiceProfile::usesBridge) every turn is one backend
// request: a 6 s clip goes up to "/Speech/voiceTurn" and the spoken answer
// comes back as a WAV body. Otherwise this computer's speech-to-text
// listens, the callback answers and the text-to-speech service speaks. A
// refused backend turn moves the rest of the conversation to this
// computer's road. Clips and spoken answers live in the private audio
// folder only as long as their turn needs them.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace casoru {

class AudioPlayer;
class Completion;
class RequestAbort;
class SpeechRecorder;
class VoiceSttService;
class VoiceTtsService;
struct VoiceProfile;
struct VoiceTurnAnswer;

class VoiceConversationController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the voice chat overlay")
    Q_PROPERTY(VoicePhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString heard READ heard NOTIFY heardChanged)
    Q_PROPERTY(QString reply READ reply NOTIFY replyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    enum class VoicePhase { idle, listening, thinking, speaking, error };
    Q_ENUM(VoicePhase)

    // Takes the heard text and completes with the reply, or fails.
    using Ask = std::function<QCoro::Task<QString>(QString)>;

    static constexpr qint64 kClipMs = 6000;
    static constexpr qint64 kClipStepMs = 200;
    static constexpr qint64 kMinClipBytes = 2048;
    static constexpr qint64 kTurnTimeoutMs = 60000;
    static constexpr qint64 kPlaybackBoundMs = 60000;
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

    // Records with the root's speech recorder.
    explicit VoiceConversationController(Ask ask, QObject* parent = nullptr);
    VoiceConversationController(Ask ask, std::unique_ptr<SpeechRecorder> recorder, QObject* parent = nullptr);
    ~VoiceConversationController() override;

    // Starts the loop unless it runs. On this computer's road it completes
    // once listening has begun, on the backend road when the loop ends.
    QCoro::Task<> start();
    // Ends the loop and silences everything; an error stays shown.
    void stop();
    // Ends the loop for good and lets the services, recorder and player go.
    void dispose();

    VoicePhase phase() const { return phase_; }
    QString heard() const { return heard_; }
    QString reply() const { return reply_; }
    // Empty while there is none.
    QString errorText() const { return errorText_; }
    bool isRunning() const { return running_; }

signals:
    void phaseChanged();
    void heardChanged();
    void replyChanged();
    void errorTextChanged();

private:
    // Stops the recorder and the player and wakes the steps waiting on them.
    void haltMedia();
    enum class TurnEnd { next, local, ended, broken };
    struct BackendOutcome {
        TurnEnd end = TurnEnd::next;
        QString failure;
    };

    bool alive(quint64 run) const { return running_ && run == run_ && !disposed_; }
    bool useBackendVoice() const;
    void setPhase(VoicePhase phase);
    void setHeard(const QString& text);
    void setReply(const QString& text);
    void setErrorText(const QString& text);
    void fail(const QString& message);
    AudioPlayer* player();

    QCoro::Task<> ensureProfile();
    QCoro::Task<bool> providerReady();
    QCoro::Task<> listenTurn(quint64 run);
    QCoro::Task<bool> ensureSttReady();
    QCoro::Task<> onHeard(quint64 run, QString text);
    QCoro::Task<> speak(QString text);
    QCoro::Task<> silence();
    QCoro::Task<> backendLoop(quint64 run);
    QCoro::Task<BackendOutcome> backendTurn(quint64 run);
    QCoro::Task<std::optional<VoiceTurnAnswer>> postVoiceTurn(QByteArray clip);
    QCoro::Task<> playWav(quint64 run, QByteArray audio);

    Ask ask_;
    std::unique_ptr<VoiceSttService> stt_;
    std::unique_ptr<VoiceTtsService> tts_;
    std::unique_ptr<SpeechRecorder> recorder_;
    std::unique_ptr<AudioPlayer> player_;

    VoicePhase phase_ = VoicePhase::idle;
    QString heard_;
    QString reply_;
    QString errorText_;

    bool running_ = false;
    // Each start is a run of its own: a step of an earlier run that wakes
    // after a quick stop and start ends instead of joining the new loop.
    quint64 run_ = 0;
    bool whisperTried_ = false;
    std::unique_ptr<VoiceProfile> profile_;  // none: this computer's road
    bool profileLoaded_ = false;
    bool disposed_ = false;
    std::shared_ptr<Completion> playback_;
    std::shared_ptr<RequestAbort> upload_;
};

using VoicePhase = VoiceConversationController::VoicePhase;

}  // namespace casoru
