#pragma once
// The messages screen's own link to the AI chat-room hub ("/ChatHub"): the
// assistant's text answers are written to the chat cache (the whole room
// when the hub sends it, else one assistant row), and its spoken answers
// are cached, the room fetched again, and the sound played at once.
//
//   AiHubLink link(db, players);
//   co_await link.connectAiSignalR();   // never fails; the screen works on without it
//
// A spoken answer is written to a private audio file whose extension comes
// from its first bytes (wav, mp3, else bin) and played from there; when that
// fails it is played from memory. Each file is deleted once it has played
// or given way to the next answer. One answer plays at a time.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/features/messages/data/chat_room.h"
#include "app/platform/audio_player.h"

namespace casoru {
class ChatLocalDb;
class ChatSignalRService;
}  // namespace casoru

namespace casoru::messages {

class AiHubLink : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* kCreditFinished =
        "Your subscription credit is finished. Please top up to continue voice messages.";
    static constexpr const char* kNoAudio = "No audio to play";
    static constexpr const char* kPlayFailed = "Failed to play voice message";
    static constexpr const char* kVoiceRow = "[Voice response]";

    AiHubLink(ChatLocalDb& db, AudioPlayerMaker players, QObject* parent = nullptr);
    // Releases the hub client and the player; the last answer's file goes.
    ~AiHubLink() override;

    QCoro::Task<> connectAiSignalR();
    bool aiHubConnected() const { return aiHubConnected_; }
    const std::optional<ChatRoom>& aiRoom() const { return aiRoom_; }
    // The file of the answer playing now (or that played last), if any.
    std::optional<QString> aiVoiceTempPath() const { return aiVoiceTempPath_; }
    ChatSignalRService& hub() { return *aiHub_; }

    void handleTextReply(const QString& chatRoomId, const QString& message, const std::optional<Json>& chatRoom);
    void handleVoiceReply(const QString& chatRoomId, const QString& audioBase64);
    // Completes once playback has started or failed.
    QCoro::Task<> playAiVoiceMessage(QString audioBase64);
    static QString detectAudioExtension(const QByteArray& bytes);

signals:
    void changed();
    // A cache write of a reply finished (tests and views wait on it).
    void replyStored();

private:
    static QCoro::Task<> storeTextRow(QPointer<AiHubLink> self, QString chatRoomId, QString message);
    static QCoro::Task<> storeRoom(QPointer<AiHubLink> self, Json chatRoom);
    static QCoro::Task<> doVoiceReply(QPointer<AiHubLink> self, QString chatRoomId, QString audio);
    static QCoro::Task<> doPlay(QPointer<AiHubLink> self, QString audio);
    void forgetTempFile();
    AudioPlayer& player();

    ChatLocalDb& db_;
    AudioPlayerMaker players_;
    ChatSignalRService* aiHub_;
    bool aiHubConnected_ = false;
    std::optional<ChatRoom> aiRoom_;
    std::unique_ptr<AudioPlayer> aiAudioPlayer_;
    std::optional<QString> aiVoiceTempPath_;
};

}  // namespace casoru::messages
