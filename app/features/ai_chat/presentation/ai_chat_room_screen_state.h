#pragma once
// The logic of AiChatRoomScreen.qml: one AI chat room (or a new chat until
// the first answer names a room), its typed and spoken turns, and the
// answers the chat-room hub pushes.
//
// A typed turn is first tried as a short command the application carries
// out itself (theme, settings, devices...), and is then always offered to
// the AI: this computer's engine when the user's provider lives here (or
// one that can take it), otherwise the cloud, over the screen's own hub
// connection when it is up and the room exists, else over REST. Voice
// messages always go to the cloud.
//
// The screen owns its hub client, recorder and player; they go with it.
// Every step that waited checks that the screen is still there before it
// touches it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/features/ai_chat/presentation/ai_chat_room_messages.h"
#include "app/features/messages/data/chat_room.h"

namespace casoru {

class AudioPlayer;
class ChatSignalRService;
class VoiceRecorderService;

class AiChatRoomScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool hubConnected READ hubConnected NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool processingVoice READ processingVoice NOTIFY changed)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    // The send button shows instead of the microphone.
    Q_PROPERTY(bool canSend READ canSend NOTIFY inputChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString playingKey READ playingKey NOTIFY changed)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY atBottomChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // A room with a non-empty id is shown.
    Q_PROPERTY(bool hasRoom READ hasRoomId NOTIFY changed)
    // Any room, the local one (empty id) included.
    Q_PROPERTY(bool showsRoom READ showsRoom NOTIFY changed)
    // The id of the room shown, empty for none and for the local room.
    Q_PROPERTY(QString shownRoomId READ shownRoomId NOTIFY changed)
    // The screen was opened on a room: back arrow always, no bottom bar.
    Q_PROPERTY(bool openedOnRoom READ openedOnRoom NOTIFY changed)
    // "Processing voice…" or "AI is thinking…"; empty when idle.
    Q_PROPERTY(QString busyText READ busyText NOTIFY changed)
    Q_PROPERTY(casoru::AiChatRoomMessages* messages READ messages CONSTANT)
public:
    using Json = nlohmann::ordered_json;

    static constexpr qreal kFollowPx = 100;

    explicit AiChatRoomScreenState(QObject* parent = nullptr);
    // Leaves the hub's active room, disconnects and lets go of the recorder
    // and the player, none of it waited for.
    ~AiChatRoomScreenState() override;

    bool loading() const { return loading_; }
    bool sending() const { return sending_; }
    bool hubConnected() const { return hubConnected_; }
    bool recording() const { return recording_; }
    bool processingVoice() const { return processingVoice_; }
    QString input() const { return input_; }
    void setInput(const QString& text);
    bool canSend() const { return !recording_ && !input_.trimmed().isEmpty(); }
    QString hint() const;
    QString playingKey() const { return playingKey_.value_or(QString()); }
    bool atBottom() const { return atBottom_; }
    QString title() const;
    bool hasRoomId() const { return roomId().has_value(); }
    bool showsRoom() const { return room_.has_value(); }
    bool openedOnRoom() const { return !routeRoomId_.isEmpty(); }
    QString busyText() const;
    QString shownRoomId() const;
    AiChatRoomMessages* messages() { return &messages_; }
    // The shown room's id when it is not empty.
    std::optional<QString> roomId() const;
    const std::optional<ChatRoom>& room() const { return room_; }
    ChatSignalRService& hub() { return *hub_; }
    QString userId() const { return userId_; }

    // Opening: reads the session, loads the room of the arguments' "roomId"
    // (any value, in its text form) and then connects the hub. Once.
    Q_INVOKABLE void open(const QVariant& arguments);
    QCoro::Task<> openNow(QVariant arguments);

    // The input's text as a turn; nothing while a turn runs.
    Q_INVOKABLE void send();
    QCoro::Task<> sendNow();
    // A suggestion: into the input, then sent.
    Q_INVOKABLE void sendSuggestion(const QString& text);
    // Back to a new chat, on the same screen and hub connection.
    Q_INVOKABLE void newChat();

    Q_INVOKABLE void startRecording();
    QCoro::Task<> startRecordingNow();
    Q_INVOKABLE void stopRecordingAndSend();
    QCoro::Task<> stopRecordingAndSendNow();
    Q_INVOKABLE void cancelRecording();

    // A bubble's play button: its audio under its key.
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void stopAudio();
    void playAudio(const QString& audioBase64, const QString& key);

    Q_INVOKABLE void openHistory();
    // The list's position: within 100 px of the end counts as at the end.
    Q_INVOKABLE void scrolled(qreal maxExtent, qreal offset);

    // What the hub delivers (room messages of this room, voice).
    void onRoomMessage(const QString& chatRoomId, const QString& message, const std::optional<Json>& chatRoom);
    void onRoomVoice(const QString& chatRoomId);
    QCoro::Task<> arriveVoiceNow(QString chatRoomId);

signals:
    void changed();
    void inputChanged();
    void atBottomChanged();
    // The list moves to its end after the next frame (300 ms, ease-out).
    void scrollToEndRequested();

private:
    static QCoro::Task<bool> runLocalCommand(QString text);
    static QCoro::Task<> runAiTurn(QPointer<AiChatRoomScreenState> self, QString text, bool wasNew, QString userId);
    static QCoro::Task<> runVoiceTurn(QPointer<AiChatRoomScreenState> self, QString audio);
    QCoro::Task<> connectHub();

    void showRoom(ChatRoom room);
    void appendMessage(const QString& role, const QString& text, std::optional<QString> via = std::nullopt);
    void scrollToEnd(bool force);
    void setSending(bool on);
    void markActive();

    AiChatRoomMessages messages_;
    std::optional<ChatRoom> room_;
    bool opened_ = false;
    bool loading_ = true;
    bool sending_ = false;
    bool hubConnected_ = false;
    bool recording_ = false;
    bool processingVoice_ = false;
    bool atBottom_ = true;
    // The latest text turn; an older one ending leaves `sending` to it.
    quint64 turn_ = 0;
    QString input_;
    QString userId_;
    QString routeRoomId_;
    std::optional<QString> playingKey_;
    ChatSignalRService* hub_;
    std::unique_ptr<VoiceRecorderService> recorder_;
    std::unique_ptr<AudioPlayer> player_;
};

}  // namespace casoru
