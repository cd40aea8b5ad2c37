#pragma once
// Voice notes of the open chat: the microphone button records while it is
// held, letting go sends the recording over the direct-message hub, and
// sliding 60 px or more away to a point outside the button cancels it. A
// note shorter than a second is discarded. Voice notes are never queued: a
// note that cannot go out is marked "failed" and offers a retry. Each voice
// bubble plays through its own player, so several notes can play at once.
//
//   VoiceNoteController voice(session, thread, router, composer, ensureConnected, recorders, players);
//   voice.setButton(micItem);                  // the hit test measures this item
//   voice.handleVoicePressStart(scenePos);      // raw pointer events, scene positions
//   voice.handleVoiceDragUpdate(scenePos);
//   voice.handleVoicePressEnd();               // "SendVoice"(peer, base64, reply id or "")
//
// Recordings and played notes are files of the private audio folder
// (PrivateAudioFiles), each deleted after sending or playing. A release that
// arrives while the recorder is still starting is remembered: the start that
// completes afterwards is stopped and its file deleted. A note's status is
// written to the chat cache as it changes, and a cached "pending" note with
// no send running reads "failed".

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/platform/audio_player.h"
#include "app/platform/voice_note_recorder.h"

namespace casoru {
class ClockTimer;
}

namespace casoru::messages {

struct MessagesSession;
class ChatThreadController;
class ComposerController;
class DmEventRouter;

class VoiceNoteController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the messages screen owns it")
    Q_PROPERTY(bool recording READ isRecordingVoice NOTIFY changed)
    Q_PROPERTY(bool cancelArmed READ voiceCancelArmed NOTIFY changed)
    Q_PROPERTY(int recordingSeconds READ recordingSeconds NOTIFY changed)
    Q_PROPERTY(QStringList playingIds READ playingIds NOTIFY playersChanged)
    Q_PROPERTY(QQuickItem* button READ button WRITE setButton NOTIFY buttonChanged)
    // Why the last press recorded nothing (no microphone, one that would not
    // open); empty once a recording ran.
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;
    using EnsureConnected = std::function<QCoro::Task<bool>()>;

    static constexpr double kCancelDistancePx = 60;
    static constexpr qint64 kTickMs = 1000;
    static constexpr const char* kCancelled = "Voice cancelled";
    static constexpr const char* kNotFound = "Voice recording file not found";
    static constexpr const char* kTooShort = "Hold to record a voice message";
    static constexpr const char* kReadFailed = "Failed to read voice recording: ";
    static constexpr const char* kOffline =
        "No connection — voice messages aren't queued offline. Click retry when back online.";
    static constexpr const char* kSendFailed = "Failed to send voice message: ";
    static constexpr const char* kPlayFailed = "Failed to play voice message";
    static constexpr const char* kNoMicrophone = "No microphone is connected";
    static constexpr const char* kMicrophoneFailed = "The microphone could not be opened";

    VoiceNoteController(MessagesSession& session, ChatThreadController& thread, DmEventRouter& router,
                        ComposerController& composer, EnsureConnected ensureConnected,
                        const VoiceNoteRecorderMaker& recorders, AudioPlayerMaker players, QObject* parent = nullptr);
    // Disposal: the ticker stops, every player is released with its file,
    // and a recording under way is stopped and its file deleted.
    ~VoiceNoteController() override;

    bool isRecordingVoice() const { return isRecordingVoice_; }
    bool voiceCancelArmed() const { return voiceCancelArmed_; }
    int recordingSeconds() const { return recordingSeconds_; }
    QStringList playingIds() const { return voicePlayers_.keys(); }
    bool isPlaying(const QString& id) const { return voicePlayers_.contains(id); }
    QQuickItem* button() const { return voiceButton_; }
    QString problem() const { return problem_; }
    void setButton(QQuickItem* button);
    // Whether a recorder start is still under way.
    bool isStarting() const { return starting_; }

    // --- the microphone button (scene positions) ---
    Q_INVOKABLE void handleVoicePressStart(QPointF position);
    Q_INVOKABLE void handleVoiceDragUpdate(QPointF position);
    Q_INVOKABLE void handleVoicePressEnd();
    Q_INVOKABLE void handleVoicePressCancel();
    bool isPointerInsideVoiceButton(QPointF position) const;
    // Inside when 0 ≤ x ≤ width and 0 ≤ y ≤ height of item (edges count).
    static bool isPointerInsideKey(const QQuickItem* item, QPointF position);

    QCoro::Task<> startVoiceRecording();
    QCoro::Task<> stopVoiceRecording();
    QCoro::Task<> cancelVoiceRecording();
    QCoro::Task<> sendVoiceMessage(QString audio, QString localId, QString recipient,
                                   std::optional<QString> replyToMessageId = std::nullopt);
    void markVoiceMessageFailed(const QString& localId);
    void retryVoiceMessage(Json message);
    QString generateVoiceLocalId();

    // Starts or stops the playback of a voice note.
    QCoro::Task<> playVoiceMessage(QString id, std::optional<QString> audio);

    // --- the voice bubble (by the timeline's row key) ---
    Q_INVOKABLE void play(const QString& key);
    Q_INVOKABLE void retry(const QString& key);
    // The notes sent from this screen, by local id.
    const QHash<QString, Json>& pendingVoiceMessages() const { return pendingVoiceMessages_; }

signals:
    void changed();
    void playersChanged();
    void buttonChanged();

private:
    struct Playback {
        std::unique_ptr<AudioPlayer> player;
        QString file;
    };
    static QCoro::Task<> doStart(QPointer<VoiceNoteController> self, quint64 press);
    static QCoro::Task<> doStop(QPointer<VoiceNoteController> self);
    static QCoro::Task<> doCancel(QPointer<VoiceNoteController> self);
    static QCoro::Task<> doSend(QPointer<VoiceNoteController> self, QString audio, QString localId, QString recipient,
                                QString replyTo);
    void setStatus(const QString& localId, const char* status);
    void releasePlayer(const QString& id);
    void failPlayback(const QString& id, const QString& error);
    void stopTicker();
    void discardRecordingFile();
    void reconcileStaleNotes();
    std::optional<Json> recordByKey(const QString& key) const;

    MessagesSession& session_;
    ChatThreadController& thread_;
    DmEventRouter& router_;
    ComposerController& composer_;
    EnsureConnected ensureConnected_;
    AudioPlayerMaker players_;
    // Made at the first press: a screen that never records opens no capture session.
    VoiceNoteRecorderMaker recorders_;
    std::unique_ptr<VoiceNoteRecorder> voiceRecorder_;

    void setProblem(const char* problem);

    QPointer<QQuickItem> voiceButton_;
    QString problem_;
    bool isRecordingVoice_ = false;
    bool voiceCancelArmed_ = false;
    std::optional<QPointF> voicePressOrigin_;
    ClockTimer* recordingTicker_ = nullptr;
    int recordingSeconds_ = 0;
    std::optional<QDateTime> recordingStartedAt_;
    QHash<QString, std::shared_ptr<Playback>> voicePlayers_;
    QHash<QString, Json> pendingVoiceMessages_;
    int voiceLocalIdCounter_ = 0;

    // Each press gets a number; a start belongs to the press that began it
    // and is kept only while that press is still held.
    quint64 press_ = 0;
    bool pressHeld_ = false;
    bool starting_ = false;
    quint64 recordingEpoch_ = 0;
    QString recordingFile_;
    QSet<QString> sending_;
};

}  // namespace casoru::messages
